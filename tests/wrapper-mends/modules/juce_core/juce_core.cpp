// Stands for the framework's module unit, which the String mend copies beside
// its mended source (the checks never compile that source).
int fixtureCoreUnit() { return 0; }
