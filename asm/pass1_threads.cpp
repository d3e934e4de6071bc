// Pass 1 spread over worker threads.
//
// Pass 1 has to go through the source in order: a label takes the location
// counter as the statements above it left it. But nearly all of the work on
// a line, splitting its fields and reading its operands to find the size of
// the statement, depends only on the line, on the options and on the names
// equated to registers above it. So workers size the lines of the stretches
// ahead of the main thread, against a copy of the register names the main
// thread had defined when they started, and note every register-name lookup
// with the answer they got. The main thread takes the lines in order: it
// checks a line's lookups against the real table, then defines its label at
// the real location counter and adds its size.
//
// A worker leaves a line to the main thread, which assembles it as pass 1 on
// one thread would, when the line sets the location counter, the register
// pointer base, a name or the macro state (.ORG, .EQU, .SETRP, SRP, .MACRO,
// .ENDM), or needs the value of a label or of "$" for more than its bytes.
// The main thread also assembles a line itself when one of its lookups has
// another answer now, or when the worker assumed another macro state for it.
// The first stretch is assembled by the main thread alone: the register
// names of a program usually stand at its top, and the workers start with them.
#include "assembler.hpp"
#include "worker_pool.hpp"

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

enum : std::uint8_t {
    LINE_REDO = 1,      // the main thread assembles the line itself
    LINE_WHOLE = 2,     // the line ends with a newline (not a piece of a long one)
    LINE_IN_MACRO = 4,  // the worker sized it inside .MACRO/.ENDM
};

// A line as a worker sized it.
struct line_note {
    std::uint64_t end = 0;      // offset after the line in the stretch's text
    std::uint64_t label_hash = 0;  // sym_hash of its label
    std::uint32_t lookups = 0;  // end of its lookups in the stretch's log
    std::uint16_t size = 0;     // bytes of its statement
    std::uint8_t label = 0;     // length of its label field
    std::uint8_t bits = 0;
};

struct sized_stretch {
    bool ready = false;
    bool ok = false;            // false: the main thread assembles the whole stretch
    std::string store;          // the text, for a file source
    std::string_view text;
    std::uint64_t offset = 0;   // of text[0] in the source
    std::uint64_t regs_version = 0;  // of the register names it was sized against
    std::vector<line_note> lines;
    std::vector<reg_lookup> log;
};

struct sizing_queue {
    const assembler& main;
    source_reader& src;
    std::size_t stretch_bytes;
    std::vector<sized_stretch> slots;  // stretch i waits in slots[i % slots.size()]
    std::shared_ptr<const symbol_table> regs;  // the register names new stretches are sized against
    std::uint64_t regs_version = 0;            // the table's reg_version when they were copied
    std::mutex m;
    std::condition_variable room;   // a worker waits for room in `slots`
    std::condition_variable ready;  // the main thread waits for its next stretch
    std::size_t next = 0;           // next stretch to cut off the source
    std::size_t written = 0;        // stretches the main thread is done with
    std::size_t count = SIZE_MAX;   // stretches in all, once the source's end is reached
    bool stop = false;
    // Cutting the source: where the next stretch starts, and for a file the
    // bytes already read beyond the last stretch.
    std::uint64_t offset = 0;
    std::string carry;
    bool at_end = false;
    bool read_failed = false;
    bool cut_failed = false;  // no memory to cut the next stretch: the main thread goes on alone

    sizing_queue(const assembler& a, source_reader& s, std::size_t window)
        : main(a), src(s), stretch_bytes(a.plan.sizing_bytes ? a.plan.sizing_bytes : 1), slots(window) {}
};

// Reads on from the file into `out` (which starts with the bytes read
// before) up to a newline at or past stretch_bytes, or to the end; what was
// read past the newline goes to q.carry.
void cut_from_file(sizing_queue& q, std::string& out) {
    std::size_t searched = 0;  // no newline at or after stretch_bytes - 1 before this
    for (;;) {
        if (out.size() >= q.stretch_bytes) {
            const std::size_t look = std::max(searched, q.stretch_bytes - 1);
            const std::size_t nl = out.find('\n', look);
            if (nl != std::string::npos) {
                q.carry.assign(out, nl + 1, std::string::npos);
                out.resize(nl + 1);
                break;
            }
            searched = out.size();
        }
        const std::size_t old = out.size();
        out.resize(old + (1 << 16));
        const std::size_t n = std::fread(out.data() + old, 1, 1 << 16, q.src.file);
        out.resize(old + n);
        if (n == 0) {
            if (std::ferror(q.src.file)) q.read_failed = true;
            q.at_end = true;
            break;
        }
    }
}

// Cuts the next stretch off the source into `s`: about stretch_bytes, up to
// and including a newline, or the rest of the source. False when nothing is
// left. A stretch thus always starts a line, as read_line sees the source.
// Called in increasing order, by one thread at a time.
bool cut_stretch(sizing_queue& q, sized_stretch& s) {
    if (q.at_end) return false;
    s.offset = q.offset;
    if (!q.src.file) {
        const std::string_view all = q.src.text;
        const std::size_t from = static_cast<std::size_t>(q.offset);
        std::size_t to = all.size();
        if (all.size() - from > q.stretch_bytes) {
            const std::size_t look = from + q.stretch_bytes - 1;
            if (const void* nl = std::memchr(all.data() + look, '\n', all.size() - look))
                to = static_cast<std::size_t>(static_cast<const char*>(nl) - all.data()) + 1;
        }
        s.text = all.substr(from, to - from);
        q.at_end = to == all.size();
    } else {
        std::string& out = s.store;
        out.swap(q.carry);
        q.carry.clear();
        try {
            cut_from_file(q, out);
        } catch (const std::bad_alloc&) {
            // What was read waits in `carry` for the main thread, which goes on alone.
            q.carry.swap(out);
            q.cut_failed = q.at_end = true;
            return false;
        }
        s.text = out;
    }
    q.offset += s.text.size();
    return !s.text.empty() && !q.read_failed;
}

// Sizes the lines of a stretch (see the top of the file).
void size_stretch(const assembler& main, const symbol_table& regs, sized_stretch& s) {
    s.lines.clear();
    s.log.clear();
    s.ok = false;
    try {
        assembler w;
        w.opt = main.opt;
        w.pass = 1;
        w.speculative = true;
        w.shared = &regs;
        w.reg_log = &s.log;
        source_reader src{s.text};
        for (;;) {
            line_note n;
            if (w.macro_skip) n.bits |= LINE_IN_MACRO;
            if (!read_line(w, src)) break;
            n.end = src.offset();
            if (w.line_buf.back() == '\n') n.bits |= LINE_WHOLE;
            try {
                assemble_line(w);
                n.size = static_cast<std::uint16_t>(w.code_bytes.size());
                n.label = static_cast<std::uint8_t>(w.stmt.label.size());
                if (n.label) n.label_hash = sym_hash(w.stmt.label);
            } catch (const speculation_failed&) {
                n.bits |= LINE_REDO;
            }
            n.lookups = static_cast<std::uint32_t>(s.log.size());
            s.lines.push_back(n);
        }
        s.ok = true;
    } catch (...) {  // no memory: the main thread assembles the stretch
        s.ok = false;
    }
}

void worker(sizing_queue& q) {
    for (;;) {
        sized_stretch s;
        std::shared_ptr<const symbol_table> regs;
        std::size_t i;
        {
            std::unique_lock lock(q.m);
            q.room.wait(lock, [&] { return q.stop || q.at_end || q.next < q.written + q.slots.size(); });
            if (q.stop || q.at_end) return;
            i = q.next;
            std::swap(s, q.slots[i % q.slots.size()]);  // its buffers, emptied
            const bool got = cut_stretch(q, s);
            if (!got) {
                q.count = i;
                std::swap(s, q.slots[i % q.slots.size()]);
                q.ready.notify_all();
                q.room.notify_all();
                return;
            }
            ++q.next;
            if (q.at_end) {
                q.count = q.next;
                q.room.notify_all();
            }
            regs = q.regs;
            s.regs_version = q.regs_version;
        }
        size_stretch(q.main, *regs, s);
        s.ready = true;
        {
            std::lock_guard lock(q.m);
            std::swap(s, q.slots[i % q.slots.size()]);
        }
        q.ready.notify_all();
    }
}

// Pass 1 over a stretch's text on this thread, as run_pass does.
void assemble_text(assembler& a, std::string_view text, std::uint64_t offset, std::uint32_t& next_start) {
    source_reader src{text};
    src.base = offset;
    pass1_lines(a, src, next_start);
    --a.line_no;  // the read that met the stretch's end read no line
}

// Whether a worker's lookup has the same answer from the real table now.
bool lookup_holds(const assembler& a, std::string_view line, const reg_lookup& e) {
    const symbol* s = sym_find(a, line.substr(e.name_at, e.name_len), true);
    if (!s) return !e.found;
    return e.found && s->value == e.value && s->flags == e.flags;
}

// Takes a sized stretch's lines in order (see the top of the file).
void take_stretch(assembler& a, const sized_stretch& s, std::uint32_t& next_start) {
    if (!s.ok) {
        assemble_text(a, s.text, s.offset, next_start);
        return;
    }
    std::uint64_t start = 0;
    std::uint32_t lookup = 0;
    // The index places of the labels a few lines on are fetched ahead: the
    // index is far larger than the caches, and defining a label would
    // otherwise wait for memory each time.
    constexpr std::size_t fetch_ahead = 24;
    const std::size_t count = s.lines.size();
    for (std::size_t k = 0; k < fetch_ahead && k < count; ++k)
        if (s.lines[k].label) sym_prefetch(a.symbols, s.lines[k].label_hash);
    for (std::size_t j = 0; j < count; ++j) {
        const line_note& n = s.lines[j];
        if (j + fetch_ahead < count && s.lines[j + fetch_ahead].label)
            sym_prefetch(a.symbols, s.lines[j + fetch_ahead].label_hash);
        const std::string_view line = s.text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n.end - start));
        bool holds = !(n.bits & LINE_REDO) && ((n.bits & LINE_IN_MACRO) != 0) == a.macro_skip;
        // While the register space is as it was copied, every answer holds.
        if (a.symbols.reg_version != s.regs_version)
            for (; holds && lookup < n.lookups; ++lookup) holds = lookup_holds(a, line, s.log[lookup]);
        lookup = n.lookups;
        if (holds) {
            ++a.line_no;
            define_sized_line(a, line.substr(0, n.label), n.label_hash, n.size);
            ++a.plan.lines_sized;
        } else {
            source_reader one{line};
            read_line(a, one);
            assemble_line(a);
        }
        note_stretch(a, s.offset + n.end, (n.bits & LINE_WHOLE) != 0, next_start);
        start = n.end;
    }
}

// Goes on with pass 1 on this thread alone from where the stretches were
// cut off: the bytes read beyond them first (q.carry), then the rest of the file.
void assemble_rest(assembler& a, sizing_queue& q, std::uint32_t& next_start) {
    source_reader& src = q.src;
    if (src.file) {
        src.block.swap(q.carry);
        src.text = src.block;
        src.pos = 0;
        src.base = q.offset;
    } else {
        src.pos = static_cast<std::size_t>(q.offset);
    }
    pass1_lines(a, src, next_start);
}

// Sizes stretches on the workers and takes them in order, until the source
// ends or the workers cannot go on. Returns true when the whole source was taken.
bool take_sized_stretches(assembler& a, sizing_queue& q, unsigned workers, std::uint32_t& next_start) {
    std::uint64_t version;
    std::uint64_t copied;  // register names copied so far
    try {
        auto regs = std::make_shared<symbol_table>();
        sym_copy_registers(a.symbols, *regs);
        q.regs = std::move(regs);
        version = q.regs_version = a.symbols.reg_version;
        copied = a.symbols.reg_entries.size();
    } catch (const std::bad_alloc&) {
        return false;
    }
    worker_pool pool(q, workers, worker);
    if (pool.threads.empty()) return false;
    for (std::size_t i = 1;; ++i) {
        sized_stretch* s = nullptr;
        {
            std::unique_lock lock(q.m);
            sized_stretch& slot = q.slots[i % q.slots.size()];
            q.ready.wait(lock, [&] { return slot.ready || i >= q.count; });
            if (!slot.ready) break;
            s = &slot;
        }
        // The slot is this thread's until `written` passes it.
        take_stretch(a, *s, next_start);
        s->ready = false;
        // The register names are copied again when they have changed, but
        // never more of them in all than twice the lines taken: a source full
        // of register names costs no more than linear time.
        if (a.symbols.reg_version != version && copied + a.symbols.reg_entries.size() <= 2 * std::uint64_t{a.line_no}) {
            try {
                auto fresh = std::make_shared<symbol_table>();
                sym_copy_registers(a.symbols, *fresh);
                copied += a.symbols.reg_entries.size();
                version = a.symbols.reg_version;
                std::lock_guard lock(q.m);
                q.regs = std::move(fresh);
                q.regs_version = version;
            } catch (const std::bad_alloc&) {
                // The workers go on with the copy they have; the lines are checked anyway.
            }
        }
        {
            std::lock_guard lock(q.m);
            q.written = i + 1;
        }
        q.room.notify_all();
    }
    return !q.cut_failed;
}

}  // namespace

void run_pass1(assembler& a, source_reader& src) {
    const unsigned workers = worker_count(a);
    if (workers < 1) {
        run_pass(a, 1, src);
        return;
    }
    a.pass = 1;
    a.macro_skip = false;
    a.line_no = 0;
    a.loc = 0;
    a.rp_base = 0;
    a.errors.clear();
    a.plan.starts.assign(1, chunk_start{});
    a.plan.lines_sized = 0;
    std::uint32_t next_start = a.plan.chunk_lines ? a.plan.chunk_lines : 1;

    sizing_queue q(a, src, 2 * std::size_t{workers});
    {
        sized_stretch first;
        if (cut_stretch(q, first)) assemble_text(a, first.text, first.offset, next_start);
    }
    if (!q.at_end || q.cut_failed) {
        q.next = q.written = 1;
        if (q.cut_failed || !take_sized_stretches(a, q, workers, next_start)) {
            q.at_end = q.cut_failed = false;
            assemble_rest(a, q, next_start);
            return;
        }
    }
    if (q.read_failed) src.read_error = true;
    ++a.line_no;  // the read that met the end of the source
}
