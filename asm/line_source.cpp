// The line source's files: finding an included file beside the file that
// includes it or in the -I folders, reading it once, and the stack of files
// being read.
#include "line_source.hpp"

#include "assembler.hpp"
#include "messages.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <sys/stat.h>

namespace {

// The folder part of a file name, with its "/" ("" for a name without one).
std::string_view folder_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// What tells one file from another: its path with the links resolved (one
// file under two names is one file), or, for the files held in memory, the
// name with "." and ".." worked out.
std::string file_key(const line_source& s, const std::string& path) {
    if (s.memory_files) return std::filesystem::path(path).lexically_normal().string();
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

enum class probe { absent, present, not_a_file };

probe probe_file(const line_source& s, const std::string& path) {
    if (s.memory_files) return s.memory_files->count(path) ? probe::present : probe::absent;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return probe::absent;
    return S_ISDIR(st.st_mode) ? probe::not_a_file : probe::present;
}

// Reads the file at `path` into `file`; a FOUND_ code when it cannot.
std::int32_t read_into(const line_source& s, const std::string& path, source_file& file) {
    if (s.memory_files) {
        const std::string& text = s.memory_files->find(path)->second;
        file.data.reset(new (std::nothrow) char[text.size() + 1]);
        if (!file.data) return FOUND_NO_MEMORY;
        if (!text.empty()) std::memcpy(file.data.get(), text.data(), text.size());
        file.text = std::string_view(file.data.get(), text.size());
        return 0;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FOUND_UNREADABLE;
    source_text text;
    const read_result r = read_source(f, text);
    std::fclose(f);
    if (r == read_result::unreadable) return FOUND_UNREADABLE;
    if (r == read_result::no_memory) return FOUND_NO_MEMORY;
    file.text = text.view();
    file.data = std::move(text.data);
    return 0;
}

// The file `name` names when `parent` includes it: a relative name beside
// `parent`, then in each -I folder in order; an absolute name as it stands.
// Read the first time it is found; its index, or a FOUND_ code.
std::int32_t find_file(line_source& s, std::uint32_t parent, std::string_view name) {
    if (name.empty()) return FOUND_NOTHING;
    std::vector<std::string> candidates;
    if (name.front() == '/') {
        candidates.emplace_back(name);
    } else {
        candidates.push_back(joined(folder_of(s.files[parent]->name), name));
        for (const std::string& dir : s.include_dirs) candidates.push_back(joined(dir, name));
    }
    for (const std::string& path : candidates) {
        const probe p = probe_file(s, path);
        if (p == probe::absent) continue;
        if (p == probe::not_a_file) return FOUND_UNREADABLE;
        std::string key = file_key(s, path);
        if (const auto known = s.by_key.find(key); known != s.by_key.end())
            return static_cast<std::int32_t>(known->second);
        auto file = std::make_unique<source_file>();
        file->name = path;
        file->key = key;
        if (const std::int32_t failed = read_into(s, path, *file); failed < 0) return failed;
        file->lines = static_cast<std::uint64_t>(std::count(file->text.begin(), file->text.end(), '\n')) +
                      (!file->text.empty() && file->text.back() != '\n');
        const auto index = static_cast<std::uint32_t>(s.files.size());
        s.files.push_back(std::move(file));
        s.by_key.emplace(std::move(key), index);
        return static_cast<std::int32_t>(index);
    }
    return FOUND_NOTHING;
}

void queue_named(assembler& a, msg m, std::string_view name) {
    err_queue(a, strfmt(message(m), std::string(name).c_str()));
}

}  // namespace

void source_set_main_name(assembler& a, const std::string& name) {
    line_source& s = a.source;
    if (s.files.empty()) s.files.push_back(std::make_unique<source_file>());
    s.files[0]->name = name;
    s.files[0]->key = file_key(s, name);
    s.by_key[s.files[0]->key] = 0;
}

void source_begin_pass(assembler& a, std::string_view main_text) {
    line_source& s = a.source;
    if (s.files.empty()) s.files.push_back(std::make_unique<source_file>());
    s.files[0]->text = main_text;
    s.frames.clear();
    s.frames.push_back(source_frame{});
    s.current = 0;
    s.mark.clear();
    s.expansions = 0;
    s.named_file = 0;
}

std::string_view current_file_name(const assembler& a) {
    const std::uint32_t file = current_file_index(a.source);
    return file == 0 ? std::string_view(a.diag_name) : std::string_view(a.source.files[file]->name);
}

void source_include(assembler& a, std::string_view name) {
    line_source& s = a.source;
    if (s.frames.empty()) return;  // a statement handed over on its own has no file to include from
    const std::uint32_t parent = current_file_index(s);
    std::string key = std::to_string(parent);
    key += '\0';
    key += name;
    std::int32_t found;
    if (const auto known = s.found.find(key); known != s.found.end()) {
        found = known->second;
    } else {
        found = find_file(s, parent, name);
        s.found.emplace(std::move(key), found);
    }
    switch (found) {
    case FOUND_NOTHING: queue_named(a, msg::include_not_found, name); return;
    case FOUND_UNREADABLE: queue_named(a, msg::include_unreadable, name); return;
    case FOUND_NO_MEMORY: stop_run(a, run_end::no_memory_storage); return;
    default: break;
    }
    const auto file = static_cast<std::uint32_t>(found);
    std::size_t files_open = 0;
    for (const source_frame& f : s.frames) {
        if (f.kind != frame_kind::file) continue;
        ++files_open;
        if (f.file == file) {
            queue_named(a, msg::include_loop, name);
            return;
        }
    }
    if (files_open > max_include_depth) {
        queue_named(a, msg::include_too_deep, name);
        return;
    }
    if (!expansion_room(a, s.files[file]->lines)) return;
    source_frame f;
    f.file = file;
    s.frames.push_back(std::move(f));
    ++s.changes;
}

void source_expand(assembler& a, frame_kind kind, std::string text, std::uint32_t times) {
    line_source& s = a.source;
    if (s.frames.empty() || times == 0 || text.empty()) return;
    source_frame f;
    f.file = current_file_index(s);
    f.line_no = a.line_no;
    f.kind = kind;
    f.repeats = times - 1;
    f.text = std::make_shared<const std::string>(std::move(text));
    s.frames.push_back(std::move(f));
    ++s.changes;
}

bool source_exit_expansion(assembler& a) {
    line_source& s = a.source;
    for (std::size_t i = s.frames.size(); i-- > 0;) {
        source_frame& f = s.frames[i];
        if (f.kind == frame_kind::macro) {
            f.exited = true;
            f.repeats = 0;
            // Everything above it (a .REPT inside the macro) goes too.
            for (std::size_t j = i + 1; j < s.frames.size(); ++j) s.frames[j].exited = true;
            ++s.changes;
            return true;
        }
    }
    return false;
}

std::vector<std::string> source_dependencies(const assembler& a) {
    std::vector<std::string> names;
    for (const auto& f : a.source.files) names.push_back(f->name);
    return names;
}
