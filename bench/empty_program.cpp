// empty_program: a C++ program that does nothing, linked as the three
// programs are (with the C++ runtime in it or not, see Z8_STATIC_RUNTIME).
// bench/run counts the instructions it takes to start and end, the part of
// a talma run on an empty source that is not talma's own work. The throw
// never happens; it only makes the program need the C++ runtime as talma does.
#include <stdexcept>

int main(int argc, char**) {
    if (argc > 1000000) throw std::runtime_error("never");
    return 0;
}
