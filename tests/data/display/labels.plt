IN;SP1;PU500,7000;LBKestrova 0123 ABC xyz
SI0.5,0.8;PU500,5500;LBBig text
SI0.1,0.15;PU500,4500;LBsmall, one line
SI;SR1,2;PU500,3500;LBrelative size
SP3;PU6000,500;PD6000,7500;PU;SI0.25,0.35;PU500,1000;LB!"#$%&()*+,-./:<=>?@[\]^_`{|}~
DT#;SP2;SI0.3,0.4;PU500,2000;LBTerminator changed#
DT;SP4;SI0.3,0.5;DI0,1;PU9000,1000;LBup the pageDI-1,0;PU9500,7500;LBupside downDI0,-1;PU7000,7000;LBdown the pageDI;
SP5;LO5;PU4000,2700;LBcentred
on two linesLO1;SI;
