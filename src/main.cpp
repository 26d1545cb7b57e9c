#include "shell/entry_point.h"

int main(int argc, char** argv) { return kestrova::runProgram(argc, argv); }
