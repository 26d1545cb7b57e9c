IN;SP1;PU500,7000;LBKestrova 0123 ABC xyz
SI0.5,0.8;PU500,5500;LBBig text
SI0.1,0.15;PU500,4500;LBsmall, one line
SI;SR1,2;PU500,3500;LBrelative size
SP3;PU6000,500;PD6000,7500;PU;SI0.25,0.35;PU500,1000;LB!"#$%&()*+,-./:<=>?@[\]^_`{|}~
DT#;SP2;SI0.3,0.4;PU500,2000;LBTerminator changed#
