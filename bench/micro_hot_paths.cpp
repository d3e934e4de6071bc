// Micro-benchmarks of the hot paths, through the public functions of the
// assembler core (talma_core), the decoding core (z8dec) and the listing core
// (quorra_core): field scanning, symbol lookup in a table of 100,000 symbols,
// instruction decoding (with and without the text), and listing-line
// formatting in both listing programs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assembler.hpp"
#include "image.hpp"
#include "inputs.hpp"
#include "quorra.hpp"
#include "z8dec.hpp"

namespace {

std::vector<std::string> source_lines(std::uint64_t n, std::uint64_t seed) {
    const std::string text = generate_source(n, seed);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.emplace_back(text, start, end - start);
        start = end;
    }
    return lines;
}

// Field scanning: label, opcode (with the opcode-table lookup) and operand of
// every line of a generated source: the plan pass 1 makes of each line.
void BM_scan_fields(benchmark::State& state) {
    const std::vector<std::string> lines = source_lines(10000, 3);
    std::size_t bytes = 0;
    for (const std::string& l : lines) bytes += l.size();
    for (auto _ : state) {
        for (const std::string& l : lines) {
            const line_plan p = plan_line(l, 0);
            benchmark::DoNotOptimize(p.operand_len);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_scan_fields);

// sym_find in a table of 100,000 labels: names found (written in another
// case than defined) and names that are not there, in a mixed order.
void BM_sym_find_100k(benchmark::State& state) {
    constexpr int count = 100000;
    auto a = std::make_unique<assembler>();
    std::vector<std::string> probes;
    for (int i = 0; i < count; ++i) {
        std::string name = "loop_" + std::to_string(i * 7919 % 1000003);
        sym_add(*a, name);
        if (i % 3 == 0) {
            for (char& c : name) c = ascii_upper(c);
            probes.push_back(name);
        } else if (i % 3 == 1) {
            probes.push_back("miss_" + std::to_string(i));
        }
    }
    for (auto _ : state) {
        for (const std::string& p : probes) benchmark::DoNotOptimize(sym_find(*a, p, false));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * probes.size()));
}
BENCHMARK(BM_sym_find_100k);

// decode_insn (or decode_flow, vendrik's pass-1 decode without the text) over
// a whole image, one instruction after the other from 000Ch.
void decode_image(benchmark::State& state, const std::vector<std::uint8_t>& image,
                  void (*decode)(insn&, byte_source&, decoder_settings&) = decode_insn) {
    decoder_settings settings;
    settings.style = target_style::label;
    insn in;
    std::int64_t decoded = 0;
    for (auto _ : state) {
        std::uint32_t adr = 0x000C;
        while (adr < image.size()) {
            in.adr = static_cast<std::uint16_t>(adr);
            wrap_source src(image.data(), static_cast<std::uint16_t>(adr));  // images of 64 KiB
            decode(in, src, settings);
            benchmark::DoNotOptimize(in.target);
            adr += in.len;
            ++decoded;
        }
    }
    state.SetItemsProcessed(decoded);
}
void BM_decode_insn_worst(benchmark::State& state) { decode_image(state, worst_image(1)); }
void BM_decode_insn_random(benchmark::State& state) { decode_image(state, random_image(1)); }
void BM_decode_flow_worst(benchmark::State& state) { decode_image(state, worst_image(1), decode_flow); }
BENCHMARK(BM_decode_insn_worst);
BENCHMARK(BM_decode_insn_random);
BENCHMARK(BM_decode_flow_worst);

// quorra's listing of a whole image: decoding plus the formatting of every
// listing line.
void BM_quorra_list_image(benchmark::State& state) {
    const std::vector<std::uint8_t> image = worst_image(1);
    out_sink sink;  // without a file: the lines are only collected
    const std::string& out = sink.buf;
    std::size_t lines = 0;
    for (auto _ : state) {
        sink.buf.clear();
        decoder_settings settings;
        settings.style = target_style::plain;
        list_image(image, settings, sink);
        benchmark::DoNotOptimize(out.data());
        lines = 0;
        for (char c : out) lines += c == '\n';
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_quorra_list_image);

// talma on a 20,000-line source in memory, both passes, with and without the
// listing: the difference is the cost of formatting the listing lines.
void assemble(benchmark::State& state, bool listing) {
    const std::string source = generate_source(20000, 5);
    std::size_t listing_bytes = 0;
    for (auto _ : state) {
        auto a = std::make_unique<assembler>();
        a->opt.opt_nolist = !listing;
        a->opt.opt_noobj = true;
        assemble_source(*a, source);
        listing_bytes = a->lst.text().size();
        benchmark::DoNotOptimize(a->lst.text().data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 20000));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing_bytes));
}
void BM_talma_assemble_listing(benchmark::State& state) { assemble(state, true); }
void BM_talma_assemble_nolist(benchmark::State& state) { assemble(state, false); }
BENCHMARK(BM_talma_assemble_listing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_talma_assemble_nolist)->Unit(benchmark::kMillisecond);

}  // namespace
