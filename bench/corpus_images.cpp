/*
 * Builds the code/data map of one corpus image from its sources and cross-checks it against the
 * image bytes. The image is loaded first, then each source is walked into the same map while a
 * table of produced addresses catches overlaps and gaps. Only when that succeeds does the decoder
 * go over the finished map. Messages are appended to the caller's string, which is not cleared
 * here.
 */
#include "corpus_images.hpp"

#include "image.hpp"
#include "z8dec.hpp"

bool corpus_truth(const std::string& dir, const corpus_image& row, loaded_image& image, code_map& map,
                  std::vector<peer_walk>& walks, std::string& errors) {
    image = loaded_image{};
    map = code_map{};
    walks.clear();
    if (!load_raw(dir + "/" + row.file, row.load, image, errors)) {
        errors += "\n";
        return false;
    }
    bool ok = true;
    std::vector<bool> produced(65536, false);
    for (const char* source : row.sources) {
        if (!source) continue;
        std::string text;
        if (!read_text_file(dir + "/" + source, text)) {
            errors += std::string(source) + ": cannot be read\n";
            return false;
        }
        walks.emplace_back();
        // The walk stands left of && so that a second source is still walked, and its messages
        // collected, after the first one failed.
        ok = walk_peer_source(text, source, image, map, walks.back(), errors) && ok;
        for (std::size_t a = 0; a < 65536; ++a) {
            if (walks.back().produced[a] && produced[a]) {
                errors += std::string(row.file) + ": address produced by two sources\n";
                return false;
            }
            produced[a] = produced[a] || walks.back().produced[a];
        }
    }
    // A program's .img has zero fill below its load address that no source
    // produces: it is not part of the program.
    for (std::size_t a = 0; a < 65536 && ok; ++a) {
        if (image.loaded[a] && !produced[a]) {
            // Extends b to the end of the gap, so 0810h to 0812h gives one message; ok then ends
            // the loop, leaving later gaps unreported.
            std::size_t b = a;
            while (b + 1 < 65536 && image.loaded[b + 1] && !produced[b + 1]) ++b;
            char line[96];
            std::snprintf(line, sizeof line, "%s: %04zXh-%04zXh produced by no source line\n", row.file, a, b);
            errors += line;
            ok = false;
        }
    }
    return ok && check_map(image, map, row.file, errors);
}

bool check_map(const loaded_image& image, const code_map& map, const std::string& name, std::string& errors) {
    decoder_settings settings;
    bool ok = true;
    char line[128];
    for (std::size_t a = 0; a < 65536; ++a) {
        if ((map.kind[a] != MAP_NONE) != image.loaded[a]) {
            std::snprintf(line, sizeof line, "%s: %04zXh is %s in the map\n", name.c_str(), a,
                          image.loaded[a] ? "loaded but not" : "not loaded but");
            errors += line;
            return false;
        }
        if (!map.insn_start[a]) continue;
        insn in;
        in.adr = static_cast<std::uint16_t>(a);
        wrap_source src(image.bytes.data(), in.adr);
        decode_flow(in, src, settings);
        bool inside = true;
        // The cast wraps the address: a 3-byte instruction at FFFFh is checked at FFFFh, 0000h and
        // 0001h.
        for (unsigned i = 0; i < in.len; ++i) inside = inside && map.kind[static_cast<std::uint16_t>(a + i)] == MAP_CODE;
        // Counts from 1 because a is itself a start; a second start among the operand bytes means
        // two instructions overlap.
        for (unsigned i = 1; i < in.len; ++i) inside = inside && !map.insn_start[static_cast<std::uint16_t>(a + i)];
        if (in.flow == FLOW_INVALID || !inside) {
            std::snprintf(line, sizeof line, "%s: the instruction at %04zXh %s\n", name.c_str(), a,
                          in.flow == FLOW_INVALID ? "does not decode" : "does not lie wholly in code");
            errors += line;
            ok = false;
        }
    }
    return ok;
}
