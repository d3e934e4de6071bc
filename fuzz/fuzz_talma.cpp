// One source text through both passes of the assembler. The first byte of
// the input chooses the options; the rest is the source, and the files it
// may include: each NUL byte starts the next file of a set held in memory
// (a.inc, b.inc, sub/c.inc, sub/d.inc, then a.inc again), which the source
// and one another include by those names. Besides the
// sanitizers' own checks, every object record must be well formed, and pass
// 2 checks every line plan of pass 1 against the text.
#include <cstdint>
#include <map>
#include <string>

#include "assembler.hpp"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every line ":LLAAAATT<data>CC" with upper-case digits, a matching length
// and a checksum that brings the sum of its bytes to 0.
bool well_formed_hex(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos || text[pos] != ':') return false;
        std::size_t digits = nl - pos - 1;
        if (digits < 10 || digits % 2 != 0) return false;
        unsigned sum = 0;
        for (std::size_t i = pos + 1; i < nl; i += 2) {
            int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
            if (hi < 0 || lo < 0) return false;
            sum += static_cast<unsigned>(hi * 16 + lo);
        }
        unsigned count = static_cast<unsigned>(hex_value(text[pos + 1]) * 16 + hex_value(text[pos + 2]));
        if ((sum & 0xFF) != 0 || digits != 10 + 2 * count || count > 32) return false;
        pos = nl + 1;
    }
    return text.size() >= 12 && text.compare(text.size() - 12, 12, ":00000001FF\n") == 0;
}

options options_of(std::uint8_t f) {
    options opt;
    opt.opt_rcase = f & 0x01;
    opt.opt_trunc = f & 0x02;
    opt.opt_symlist = f & 0x04;
    opt.opt_console = f & 0x08;
    opt.opt_nolist = (f & 0x08) || (f & 0x10);
    opt.opt_noobj = f & 0x20;
    opt.opt_stderr = f & 0x40;
    return opt;
}

using file_set = std::map<std::string, std::string, std::less<>>;

// The main source (up to the first NUL) into `main`, each piece after a NUL
// into the next name of the set.
file_set split_files(const std::string& input, std::string& main) {
    static const char* const names[] = {"a.inc", "b.inc", "sub/c.inc", "sub/d.inc"};
    file_set files;
    std::size_t end = input.find('\0');
    main = input.substr(0, end);
    for (std::size_t n = 0; end != std::string::npos; ++n) {
        const std::size_t start = end + 1;
        end = input.find('\0', start);
        files[names[n % 4]] = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string source;
    const file_set files = split_files(std::string(reinterpret_cast<const char*>(data + 1), size - 1), source);
    assembler a;
    a.opt = options_of(data[0]);
    a.check_plans = true;
    a.source.memory_files = &files;
    if (data[0] & 0x80) a.source.include_dirs = {"sub"};
    // Expansions are bounded (4,194,304 lines a pass); a smaller bound keeps
    // each run within the fuzzer's time under the sanitizers.
    a.macros.line_limit = 20000;
    if (assemble_source(a, source) == run_end::plan_differs) __builtin_trap();
    if (a.opt.opt_symlist) sym_list(a);
    if (!a.opt.opt_noobj && !well_formed_hex(std::string(a.obj.text()))) __builtin_trap();
    if (a.opt.opt_noobj && !a.obj.text().empty()) __builtin_trap();
    return 0;
}
