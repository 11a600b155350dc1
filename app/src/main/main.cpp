// main.cpp: the palomerine-desktop executable.
int main() { return 0; }
