// talma's texts beyond the short help: the full help of --help and the
// version text of --version, each printed alone on standard output.
#pragma once

extern const char talma_full_help[];
extern const char talma_version[];
