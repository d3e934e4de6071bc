// talma's main routine: banner, command line or prompts, file names, the two
// passes, the closing report and the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Source name with ".asm" added when its file name has no extension; the
// object or listing name from it, with `ext` (".hex", ".lst") in place of the
// extension, in the source's own directory.
std::string source_file_name(const std::string& name);
std::string derived_file_name(const std::string& src_name, const char* ext);

// Bytes of memory still available to the program: MemAvailable from
// `meminfo`, or else the system's free memory (0 when neither is known).
std::uint64_t free_memory_bytes(const char* meminfo = "/proc/meminfo");

// Runs talma with the program's arguments (argv[0] is skipped), reading the
// prompt answers from `in`; returns the exit status.
int talma_main(int argc, char** argv, std::FILE* in);
