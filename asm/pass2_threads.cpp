// Pass 2 spread over worker threads.
//
// Pass 1 noted, every few thousand lines, where the next line starts and the
// location counter, register pointer base and macro skipping it had there. A
// worker runs pass 2 over one such stretch from the noted state, with its own
// listing, console and object buffers, reading the symbol table that pass 1
// finished and writing none of it. The main thread takes the stretches in
// source order and writes their outputs, so the files are exactly those of a
// run on one thread.
//
// A stretch is used only while pass 2 agrees with pass 1: it must start from
// the state the stretch before it ended with, and its run must not have
// needed to change a table record (that happens after phase errors and with
// names defined twice, and the stretches after it might have read the old
// record). At the first stretch that fails, the workers are stopped and the
// main thread assembles the rest of the source itself.
#include "assembler.hpp"
#include "worker_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What a worker made of one stretch.
struct stretch_result {
    bool ready = false;
    bool ok = false;
    std::string lst;
    std::string console;
    std::vector<object_run> runs;
    std::vector<std::uint8_t> bytes;
    std::uint64_t error_count = 0;
    std::uint32_t line_no = 0;  // as the stretch's last read left it
    std::uint16_t loc = 0;
    std::uint16_t rp_base = 0;
    bool macro_skip = false;
};

struct work_queue {
    const assembler& main;
    source_reader& src;
    const std::vector<chunk_start>& starts;
    std::vector<stretch_result> slots;  // stretch i waits in slots[i % slots.size()]
    std::mutex m;
    std::condition_variable room;   // a worker waits for room in `slots`
    std::condition_variable ready;  // the main thread waits for its next stretch
    std::size_t next = 0;           // next stretch to take
    std::size_t written = 0;        // stretches the main thread is done with
    bool stop = false;

    work_queue(const assembler& a, source_reader& s, std::size_t window)
        : main(a), src(s), starts(a.plan.starts), slots(window) {}
};

// The text of stretch `i`: up to the next noted start, the last one up to
// the end of the source. Called in increasing order of `i`, with the queue's
// lock held, so a file is read straight on. Empty with `ok` false when it
// cannot be read.
std::string_view stretch_text(work_queue& q, std::size_t i, std::string& store, bool& ok) {
    const std::uint64_t from = q.starts[i].offset;
    const bool last = i + 1 == q.starts.size();
    ok = true;
    if (!q.src.file) {
        const std::string_view all = q.src.text;
        const std::size_t to = last ? all.size() : static_cast<std::size_t>(q.starts[i + 1].offset);
        return all.substr(static_cast<std::size_t>(from), to - static_cast<std::size_t>(from));
    }
    try {
        if (!last) {
            store.resize(static_cast<std::size_t>(q.starts[i + 1].offset - from));
            ok = std::fread(store.data(), 1, store.size(), q.src.file) == store.size();
        } else {
            store.clear();
            char block[1 << 16];
            std::size_t n;
            while ((n = std::fread(block, 1, sizeof block, q.src.file)) > 0) store.append(block, n);
            ok = !std::ferror(q.src.file);
        }
    } catch (...) {
        ok = false;
    }
    return store;
}

// Pass 2 over one stretch, speculatively; `r.ok` tells whether it got
// through. The outputs go into r's buffers, which keep their room from one
// stretch to the next: freeing and mapping large buffers while other threads
// run costs more than the assembling.
void run_stretch(const assembler& main, const chunk_start& start, std::string_view text, stretch_result& r) {
    assembler w;
    try {
        w.opt = main.opt;
        w.shared = &main.symbols;
        w.speculative = true;
        w.pass = 2;
        w.line_no = start.line_no;
        w.loc = start.loc;
        w.rp_base = start.rp_base;
        w.macro_skip = start.macro_skip;
        w.lst.text.swap(r.lst);
        w.console.text.swap(r.console);
        w.obj_runs.swap(r.runs);
        w.obj_bytes.swap(r.bytes);
        source_reader src{text};
        while (read_line(w, src)) assemble_line(w);
        r.ok = true;
    } catch (...) {  // speculation_failed, or no memory: the main thread redoes it
        r.ok = false;
    }
    r.lst.swap(w.lst.text);
    r.console.swap(w.console.text);
    r.runs.swap(w.obj_runs);
    r.bytes.swap(w.obj_bytes);
    r.error_count = w.error_count;
    r.line_no = w.line_no;
    r.loc = w.loc;
    r.rp_base = w.rp_base;
    r.macro_skip = w.macro_skip;
}

void worker(work_queue& q) {
    std::string store;
    for (;;) {
        std::size_t i;
        std::string_view text;
        bool readable;
        stretch_result r;
        {
            std::unique_lock lock(q.m);
            q.room.wait(lock, [&] {
                return q.stop || q.next >= q.starts.size() || q.next < q.written + q.slots.size();
            });
            if (q.stop || q.next >= q.starts.size()) return;
            i = q.next++;
            text = stretch_text(q, i, store, readable);
            std::swap(r, q.slots[i % q.slots.size()]);  // its buffers, emptied
        }
        if (readable) run_stretch(q.main, q.starts[i], text, r);
        r.ready = true;
        {
            std::lock_guard lock(q.m);
            std::swap(r, q.slots[i % q.slots.size()]);
        }
        q.ready.notify_all();
    }
}

// Writes a stretch's outputs as pass 2 on one thread would have written them.
void write_stretch(assembler& a, const stretch_result& r) {
    if (!r.lst.empty()) a.lst.put(r.lst);
    if (!r.console.empty()) a.console.put(r.console);
    std::size_t k = 0;
    for (const object_run& run : r.runs)
        for (std::uint16_t j = 0; j < run.count; ++j)
            hex_put(a, static_cast<std::uint16_t>(run.addr + j), r.bytes[k++]);
    a.error_count += r.error_count;
}

}  // namespace

unsigned worker_count(const assembler& a) {
    if (a.plan.threads) return a.plan.threads - 1;
    // One processor stays for the main thread, which takes the workers'
    // results in order. More than eight workers gain nothing: they then wait
    // for memory, not work.
    const unsigned n = std::thread::hardware_concurrency();
    return n > 1 ? std::min(n - 1, 8u) : 0;
}

void run_pass2(assembler& a, source_reader& src) {
    const std::vector<chunk_start>& starts = a.plan.starts;
    const std::size_t count = starts.size();
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(worker_count(a), count));
    if (count < 2 || workers < 1) {
        run_pass(a, 2, src);
        return;
    }
    a.pass = 2;
    a.errors.clear();

    work_queue q(a, src, 2 * std::size_t{workers});
    worker_pool pool(q, workers, worker);
    if (pool.threads.empty()) {
        run_pass(a, 2, src);
        return;
    }

    // The state pass 2 really has where stretch i begins.
    chunk_start state = starts[0];
    std::size_t i = 0;
    for (; i < count; ++i) {
        // The slot is the main thread's from the moment it is ready until
        // `written` passes it: no worker takes it before.
        stretch_result& r = q.slots[i % q.slots.size()];
        {
            std::unique_lock lock(q.m);
            q.ready.wait(lock, [&] { return r.ready; });
        }
        const chunk_start& noted = starts[i];
        if (!r.ok || state.loc != noted.loc || state.rp_base != noted.rp_base || state.macro_skip != noted.macro_skip)
            break;
        write_stretch(a, r);
        state.line_no = i + 1 < count ? starts[i + 1].line_no : r.line_no;
        state.loc = r.loc;
        state.rp_base = r.rp_base;
        state.macro_skip = r.macro_skip;
        r.ready = false;
        r.lst.clear();
        r.console.clear();
        r.runs.clear();
        r.bytes.clear();
        {
            std::lock_guard lock(q.m);
            q.written = i + 1;
        }
        q.room.notify_all();
    }
    pool.stop();
    a.plan.stretches_used = i;

    a.line_no = state.line_no;
    a.loc = state.loc;
    a.rp_base = state.rp_base;
    a.macro_skip = state.macro_skip;
    if (i < count) {  // the rest on this thread, from where pass 2 really stands
        src.seek(starts[i].offset);
        while (read_line(a, src)) assemble_line(a);
    }
}
