// code_map: the code/data maps of the discovery benchmark.
//
//   code_map corpus DIR [OUTDIR]   walks the source of every corpus image in
//                                  DIR, checks it, prints a line per image and
//                                  writes OUTDIR/STEM.map
//   code_map walk DIR STEM         every statement of one image's walk
//                                  (address, kind, length, source line) and
//                                  its labels, for reading along a source
//   code_map images                the corpus images: file, stem, load address
//   code_map listing FILE.lst      the map of a talma listing (what was
//                                  assembled as code, what as data)
//   code_map score TRUTH.map RUN.lst BASE.lst [REF.lst [BEFORE.lst]]
//                                  compares what a run of vendrik took as
//                                  code (the talma listing of its source)
//                                  with the truth, over the program's
//                                  addresses: one line of counts, see score()
//
// Exit status 0 when everything checked out, 1 otherwise, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_map.hpp"
#include "corpus_images.hpp"

namespace {

int usage() {
    std::fprintf(stderr, "usage: code_map corpus DIR [OUTDIR] | walk DIR STEM | images | listing FILE.lst\n"
                         "       code_map score TRUTH.map RUN.lst BASE.lst [REF.lst [BEFORE.lst]]\n");
    return 2;
}

int corpus(const std::string& dir, const char* outdir) {
    int status = 0;
    std::printf("%-22s %6s %6s %6s\n", "image", "loaded", "code", "data");
    for (const corpus_image& row : corpus_images) {
        loaded_image image;
        code_map map;
        std::vector<peer_walk> walks;
        std::string errors;
        bool ok = corpus_truth(dir, row, image, map, walks, errors);
        std::fputs(errors.c_str(), stderr);  // the faults, or notes on the source
        if (!ok) {
            status = 1;
            continue;
        }
        std::size_t code = map_count(map, MAP_CODE), data = map_count(map, MAP_DATA);
        std::printf("%-22s %6zu %6zu %6zu\n", row.file, code + data, code, data);
        if (outdir && !write_text_file(std::string(outdir) + "/" + row.stem + ".map", map_text(map))) {
            std::fprintf(stderr, "%s/%s.map: cannot be written\n", outdir, row.stem);
            status = 1;
        }
    }
    return status;
}

int walk(const std::string& dir, const std::string& stem) {
    for (const corpus_image& row : corpus_images) {
        if (stem != row.stem) continue;
        loaded_image image;
        code_map map;
        std::vector<peer_walk> walks;
        std::string errors;
        bool ok = corpus_truth(dir, row, image, map, walks, errors);
        std::fputs(errors.c_str(), stderr);
        for (std::size_t s = 0; s < walks.size(); ++s) {
            std::string text;
            read_text_file(dir + "/" + row.sources[s], text);
            std::vector<std::string> lines(1);
            for (char c : text) {
                if (c == '\n') lines.emplace_back();
                else lines.back() += c;
            }
            for (const peer_statement& st : walks[s].statements)
                std::printf("%04X %s %4u | %s\n", st.adr, st.kind == MAP_CODE ? "code" : "data", st.len,
                            lines[static_cast<std::size_t>(st.line - 1)].c_str());
            for (const peer_label& l : walks[s].labels) std::printf("label %04X %s\n", l.adr, l.name.c_str());
        }
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "code_map: no corpus image %s\n", stem.c_str());
    return 1;
}

bool load_listing_map(const std::string& path, code_map& map);

int listing(const std::string& path) {
    code_map map;
    if (!load_listing_map(path, map)) return 1;
    std::fputs(map_text(map).c_str(), stdout);
    return 0;
}

bool load_listing_map(const std::string& path, code_map& map) {
    std::string text, error;
    if (!read_text_file(path, text)) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return false;
    }
    if (!map_from_listing(text, map, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Prints, counting only addresses of the program (code or data in the truth):
//   truth_code truth_data found data_as_code claimed ref_code ref_reached base_reached
// found: true code the run took as code; data_as_code: true data it took as
// code; claimed: the part of data_as_code that the base run (the same bytes
// without the analysis) did not take as code, i.e. what the analysis added;
// ref_code: the true code that the reference run (the listed start points)
// reached; ref_reached and base_reached: how much of that the run and the
// base run reached. The last three are 0 without REF.lst. Then
//   base_data_as_code beyond_before before_data_as_code
// base_data_as_code: true data the base run took as code; with BEFORE.lst
// (an earlier analysis run of the same bytes), beyond_before: true data the
// run took as code that the earlier one did not, and before_data_as_code:
// true data the earlier run took as code (both 0 without BEFORE.lst).
// Every count is of addresses: a byte is code in a listing when an
// instruction line covers it.
int score(int argc, char** argv) {
    std::string text, error;
    code_map truth, run, base, ref;
    if (!read_text_file(argv[2], text) || !map_read(text, truth, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.empty() ? "cannot be read" : error.c_str());
        return 1;
    }
    if (!load_listing_map(argv[3], run) || !load_listing_map(argv[4], base)) return 1;
    bool with_ref = argc >= 6, with_before = argc == 7;
    code_map before;
    if (with_ref && !load_listing_map(argv[5], ref)) return 1;
    if (with_before && !load_listing_map(argv[6], before)) return 1;
    std::size_t truth_code = 0, truth_data = 0, found = 0, data_as_code = 0, claimed = 0;
    std::size_t ref_code = 0, ref_reached = 0, base_reached = 0;
    std::size_t base_data = 0, beyond_before = 0, before_data = 0;
    for (std::size_t a = 0; a < 65536; ++a) {
        map_kind t = truth.kind[a];
        if (t == MAP_NONE) continue;
        bool in_run = run.kind[a] == MAP_CODE;
        truth_code += t == MAP_CODE;
        truth_data += t == MAP_DATA;
        found += t == MAP_CODE && in_run;
        data_as_code += t == MAP_DATA && in_run;
        claimed += t == MAP_DATA && in_run && base.kind[a] != MAP_CODE;
        base_data += t == MAP_DATA && base.kind[a] == MAP_CODE;
        if (with_before && t == MAP_DATA) {
            before_data += before.kind[a] == MAP_CODE;
            beyond_before += in_run && before.kind[a] != MAP_CODE;
        }
        if (with_ref && t == MAP_CODE && ref.kind[a] == MAP_CODE) {
            ++ref_code;
            ref_reached += in_run;
            base_reached += base.kind[a] == MAP_CODE;
        }
    }
    std::printf("%zu %zu %zu %zu %zu %zu %zu %zu %zu %zu %zu\n", truth_code, truth_data, found, data_as_code, claimed,
                ref_code, ref_reached, base_reached, base_data, beyond_before, before_data);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && argc <= 4 && !std::strcmp(argv[1], "corpus")) return corpus(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 4 && !std::strcmp(argv[1], "walk")) return walk(argv[2], argv[3]);
    if (argc == 2 && !std::strcmp(argv[1], "images")) {
        for (const corpus_image& row : corpus_images) std::printf("%s %s %04X\n", row.file, row.stem, row.load);
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "listing")) return listing(argv[2]);
    if (argc >= 5 && argc <= 7 && !std::strcmp(argv[1], "score")) return score(argc, argv);
    return usage();
}
