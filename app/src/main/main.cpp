// main.cpp: the palomerine-desktop executable.
#include "app/src/main/app_main.h"

int main(int argc, char** argv) { return palomerine::app::app_main(argc, argv); }
