// Output names and the same-file check.
#include "runner.hpp"

#include <filesystem>
#include <system_error>

std::string output_name(const std::string& input_name, const char* extension) {
    const std::size_t slash = input_name.find_last_of('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    while (base < input_name.size() && input_name[base] == '.')
        ++base;
    const std::size_t dot = input_name.find('.', base);
    return input_name.substr(0, dot) + extension;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}
