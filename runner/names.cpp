// Output names and the same-file check.
#include "runner.hpp"

#include <filesystem>
#include <system_error>

#include "whole_file.hpp"

std::string output_name(const std::string& input_name, const char* extension) {
    const std::size_t slash = input_name.find_last_of('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    while (base < input_name.size() && input_name[base] == '.')
        ++base;
    // The search starts past the leading dots: for "a.d/.rom.bin" base is 5, the dot found is at
    // 8, and "a.d/.rom" is kept. With no dot, find gives npos and substr keeps the whole name.
    const std::size_t dot = input_name.find('.', base);
    return input_name.substr(0, dot) + extension;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool same_output(const std::string& a, const std::string& b) {
    if (same_file(a, b))
        return true;
    // Outputs not yet created cannot match in same_file, so their resolved paths are compared;
    // weakly_canonical accepts a missing tail.
    std::error_code ea, eb;
    const std::filesystem::path pa = std::filesystem::weakly_canonical(output_target(a), ea);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(output_target(b), eb);
    return !ea && !eb && pa == pb;
}
