// quorra: lists a Z8 program-memory image as a disassembly.
#include "quorra.hpp"

int main(int argc, char** argv) { return run_quorra(argc, argv); }
