CO "Exported by Velka Vector Editor C:\CH\A.KVC"
SP1;
PU100,-200;
PD300,-200;
PD300,-400;
SP0;
