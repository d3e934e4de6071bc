// The image helpers of vendrik and quorra.
#include "image.hpp"

// The search starts at the first address that was not loaded (its byte is
// 00h, or it holds nothing); an image that fills the whole address space
// starts at FFFFh.
std::uint16_t find_last(const std::uint8_t* image, std::size_t loaded) {
    std::size_t a = loaded < IMAGE_SIZE ? loaded : IMAGE_SIZE;
    while (a > 0 && (image[a - 1] == 0x00 || image[a - 1] == 0xFF))
        --a;
    return static_cast<std::uint16_t>(a > 0 ? a - 1 : 0);
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool read_hex(const char* text, unsigned& value) {
    value = 0;
    bool any = false;
    for (int d; (d = hex_digit_value(*text)) >= 0; ++text) {
        value = (value << 4 | static_cast<unsigned>(d)) & 0xFFFF;
        any = true;
    }
    return any;
}
