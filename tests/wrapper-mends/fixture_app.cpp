// Stands for a program that links the core library.
int fixtureAnswer();

int main() { return fixtureAnswer() == 42 ? 0 : 1; }
