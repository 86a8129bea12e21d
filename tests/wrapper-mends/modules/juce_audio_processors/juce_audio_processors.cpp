// Stands for the framework's module unit, which the parameter state mend copies
// beside its mended source (the checks never compile that source).
int fixtureModuleUnit() { return 0; }
