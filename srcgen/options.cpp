// What vendrik says about an option it reads otherwise than a user may
// think: a start address that is dropped or cut, and a bare word that
// stands where a start address was meant. The options themselves act as
// they always have; these are warnings on standard error only.
#include "srcgen.hpp"

void warn_start_option(const char* arg, std::string& warnings) {
    const char* digits = arg + 2;
    std::size_t n = 0;
    while (hex_digit_value(digits[n]) >= 0)
        ++n;
    unsigned value = 0;
    read_hex(digits, value);
    std::string text;
    if (n == 0) {
        text = "gives no start address and is ignored";
    } else if (digits[n] != '\0' && !((digits[n] == 'H' || digits[n] == 'h') && digits[n + 1] == '\0')) {
        text = "is read as the start address ";
        append_hex4(text, value);
        text += std::string("h (the hexadecimal digits before '") + digits[n] + "')";
    } else {
        std::size_t first = 0;  // leading zeros do not count
        while (first + 1 < n && digits[first] == '0')
            ++first;
        if (n - first <= 4)
            return;
        text = "is read as the start address ";
        append_hex4(text, value);
        text += "h (cut to 16 bits)";
    }
    warnings += std::string(arg) + ": warning: " + text + "\n";
}

void warn_bare_after_start(const char* word, const char* before, std::string& warnings) {
    if ((before[0] != '-') || (before[1] != 's' && before[1] != 'S') || before[2] != '\0')
        return;
    unsigned value = 0;
    if (!read_hex(word, value))
        return;
    std::string text = std::string(word) + ": warning: read as the register-pointer value ";
    append_hex2(text, value & 0xFF);
    text += std::string("h, not as a start address (write -s") + word + ")\n";
    warnings += text;
}
