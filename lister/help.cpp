// quorra's full help (--help): every argument, the listing file's name and
// the exit statuses.
#include "quorra.hpp"

const char quorra_full_help[] =
    "Usage: quorra IMAGE [nn] [-r] [-f] [-lXXXX] [-iFILE]\n"
    "  or:  quorra --help | --version\n"
    "Lists the raw Z8 program-memory image IMAGE (file offset n is address n):\n"
    "the six interrupt vectors, then every instruction from 000Ch to the last\n"
    "byte that is neither 00h nor FFh, with its address, its bytes and its text.\n"
    "\n"
    "Arguments after IMAGE (the first two count; option letters in either case):\n"
    "  nn   register-pointer value, hexadecimal: the registers of its group are\n"
    "       written R0-R15 (R16 -> R0 etc. when it is 10h)\n"
    "  -r   each SRP instruction sets the register-pointer value\n"
    "  -f   write the listing to a file instead of the console: IMAGE's name\n"
    "       with \".LIS\" in place of its extension (prog.bin gives prog.LIS)\n"
    "-l and -i count wherever they stand:\n"
    "  -lXXXX   the load address of a raw image, hexadecimal (also -l XXXX): file\n"
    "           offset n is address XXXX+n (an Intel HEX image is read as such)\n"
    "  -iFILE   the description file FILE (also -i FILE): names, data ranges,\n"
    "           comments; see z8desc(5)\n"
    "As the only argument:\n"
    "  --help      this help\n"
    "  --version   the version and the licence\n"
    "\n"
    "Exit status: 0 the listing was written; 1 the usage text was shown, or a\n"
    "file could not be read or written.\n";
