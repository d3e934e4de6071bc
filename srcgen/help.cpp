// vendrik's full help (--help): every option, -e as well, which the usage
// text leaves out, the output file's name and the exit statuses.
#include "srcgen.hpp"

// Holds the help as one string, joined from adjacent literals, so a line breaks only where its
// piece ends in \n. The extern declaration in srcgen.hpp must come first: a const array at
// namespace scope otherwise has internal linkage, and run.cpp would not link. run passes the text
// to long_option_text before it sets the banner or opens an image; when that returns true, the run
// ends with status 0, or 1 if the console cannot be written.
const char vendrik_full_help[] =
    "Usage: vendrik IMAGE [nn] [-r] [-e] [-f] [-sXXXX]...\n"
    "  or:  vendrik --help | --version\n"
    "Traces the code of the raw Z8 program-memory image IMAGE (file offset n is\n"
    "address n) from the reset address 000Ch, the six interrupt vectors and the\n"
    "start addresses given, and writes talma source: the traced instructions\n"
    "with labels LXXXX, everything else as .ASCII and .BYTE data.\n"
    "\n"
    "Arguments after IMAGE, in any order (option letters in either case):\n"
    "  nn       register-pointer value, hexadecimal: the registers of its group\n"
    "           are written R0-R15 (R16 -> R0 etc. when it is 10h)\n"
    "  -r       each SRP instruction sets the register-pointer value\n"
    "  -e       exact source: talma -r assembles it to the image's own bytes\n"
    "  -f       write the source to a file instead of the console: IMAGE's name\n"
    "           with \".ASM\" in place of its extension (prog.bin gives prog.ASM)\n"
    "  -sXXXX   a start address of code, hexadecimal; may be given again\n"
    "As the only argument:\n"
    "  --help      this help\n"
    "  --version   the version and the licence\n"
    "\n"
    "Exit status: 0 the source was written; 1 the usage text was shown, or a\n"
    "file could not be read or written.\n";
