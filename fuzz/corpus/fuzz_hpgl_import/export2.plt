CO "Exported by Velka Vector Editor "
SP1;
PU-50,60;
PD70,60;
PD70,-80;
PD-50,-80;
PD-50,60;
SP1;
PU1,-2;
PD-3,-4;
PD5,6;
SP1;
PU1000,-1000;
PD1200,-1000;
SP0;
