// quorra's command line and listing over arbitrary arguments and images.
// The input holds up to three NUL-terminated arguments after the image name
// (the first byte says how many), then the image. The listing must start
// with the vector table and end with a complete line.
#include <cstdint>
#include <string>
#include <vector>

#include "quorra.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::string> args{"image.bin"};
    std::size_t pos = 1;
    for (unsigned k = 0; k < (data[0] & 3u); ++k) {
        std::string arg;
        while (pos < size && data[pos] != 0) arg += static_cast<char>(data[pos++]);
        if (pos < size) ++pos;  // the NUL
        args.push_back(arg);
    }
    quorra_options options;
    check(parse_command_line(args, options));
    const std::vector<std::uint8_t> image(data + pos, data + size);
    out_sink sink;
    list_image(image, options.settings, sink);
    const std::string& out = sink.buf;
    check(out.compare(0, 13, "; irq vector\n") == 0);
    check(out.back() == '\n');
    check(out.find("; reset start\n") != std::string::npos);
    return 0;
}
