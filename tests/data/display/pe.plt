IN;SP1;PU1000,1000;
PE:Ã<=OÞOÞo\À¿¿o\Àp\À¿¿p\À;
PE:Å<=O[ÁOÞgÎOÞgÎPÞgÎOÞgÎPÞgÎOÞgÎPÞgÎOÞgÎPÞ<;
PE7:g<=O]`OWh?\
b__?\b;
PE>Ã:ç<=?pÈ?pÈ?vÄ_zÁ`zÁ?|À;
PEºË¼½OXÃOÞ¿_zÁ;
