IN;SC0,100,0,100;PA10-20,1.5.3,+.5;LB text, with; stuffDT*;LBx*PE7:G>ÃGe_<=GG
Â;.I81;;17:.N;19:SP3;PW0.5,3;SP12;