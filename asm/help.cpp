// The full help names every option (e as well, which the short help and the
// option list leave out), the file names and the exit statuses.
#include "help.hpp"

// Two constant texts, each joined by the compiler from adjacent literals into one null-terminated
// array, so printing them needs no formatting step. A const array at namespace scope is local to
// its file by default; the extern declarations in help.hpp, included above, are what let other
// files link to these. Those declarations give no size, so users have to go by the terminating
// null and cannot apply sizeof. Each line carries its own \n, as joining literals adds none.
const char talma_full_help[] =
    "Usage: talma [SOURCE [OPTION]...]\n"
    "  or:  talma -h | --help | --version\n"
    "Assembles the Zilog Z8 source file SOURCE in two passes into an Intel HEX\n"
    "object file and a listing. A SOURCE whose file name has no extension gets\n"
    "\".asm\"; the outputs take its name with \".hex\" and \".lst\" in place of the\n"
    "extension, in its directory: talma prog reads prog.asm and writes prog.hex\n"
    "and prog.lst. Without arguments talma asks for the source name and then\n"
    "for the option letters, separated by commas (c,s).\n"
    "\n"
    "Options, after SOURCE (a letter after \"-\", in either case):\n"
    "  -c   console listing: the listing, the errors and the symbol list go to\n"
    "       the console; no listing file\n"
    "  -o   object only: no listing file (the errors still go to the console)\n"
    "  -l   listing only: no object file\n"
    "  -s   symbol list after the listing\n"
    "  -t   truncate listing lines at 79 columns\n"
    "  -r   only lower-case r0-r15 are working registers; upper-case R0-R15\n"
    "       are the 8-bit registers 00h-0Fh\n"
    "  -e   also write every error to standard error as FILE:LINE: error: TEXT,\n"
    "       the form editors and build tools follow to the line\n"
    "Options, after SOURCE, each a whole argument (the value attached or next):\n"
    "  -D NAME[=VALUE]  define NAME (1, or VALUE) before each pass, as .SET does\n"
    "  -I DIR           look for include files in DIR too, after the folder of\n"
    "                   the including file\n"
    "  -M               also write SOURCE.d, a make rule of the object file, the\n"
    "                   source and every file it includes\n"
    "As the only argument:\n"
    "  -h, -?      the short help\n"
    "  --help      this help\n"
    "  --version   the version and the licence\n"
    "\n"
    "Exit status: 0 no errors; 1 a file cannot be opened or written; 2 the\n"
    "symbol table is full; 3 errors in the source; 4 a bad option.\n";

// Z8_TOOLSET_VERSION has to be a macro that expands to a string literal, since only literals join:
// "1.2" would make the first line end in "1.2", while a bare 1.2 would not compile. help.hpp does
// not define it, so the build has to. Keep the blank before it, or the name is read as a suffix of
// the literal.
const char talma_version[] =
    "talma (Z8 tool set) " Z8_TOOLSET_VERSION "\n"
    "Copyright (c) 2026 the Z8 tool set developers\n"
    "Free software under the MIT licence (see LICENSE); there is no warranty.\n";
