// vendrik: generates talma source from a raw Z8 program-memory image.
#include "srcgen.hpp"

int main(int argc, char** argv) {
    return vendrik_main(argc, argv);
}
