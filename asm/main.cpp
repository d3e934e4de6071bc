// talma, the Z8 cross assembler.
#include "run.hpp"

int main(int argc, char** argv) { return talma_main(argc, argv, stdin); }
