// Pass 2: walk the image from 000Ch to `last` and print the source: the
// vector table as .WORD lines, an instruction line at every instruction start
// that pass 1 found (labelled when it is a start point), and every other byte
// as data, printable characters gathered into .ASCII lines and each other
// byte on a .BYTE line of its own.
//
// In exact mode (-e) the source is meant for talma -r: it opens with a
// comment that says so, the decoder writes registers in exact notation, and
// every label that a line names but no line carries (a target in the vector
// table, inside another instruction or past `last`) is defined at the end by
// an .EQU line, so that the source assembles to the image's own bytes.
#include "source_lines.hpp"
#include "srcgen.hpp"

namespace {

// Prints the pending run as its kind's line and empties it.
void print_run(gen_state& st) {
    std::string& out = st.source->buf;
    const std::size_t start = out.size();
    if (st.run_ascii)
        line_ascii(out, st.run_buf.data(), st.run_len);
    else
        line_bytes(out, st.run_buf.data(), 1);
    if (st.opt_addresses)
        line_address(out, start, st.run_adr);
    st.run_len = 0;
    sink_maybe_write(*st.source);
}

void note_label_use(gen_state& st, std::uint16_t a, std::uint8_t use) {
    if (st.label_use)
        st.label_use[a] |= use;
}

bool names_target(flow_kind flow) {
    return flow == FLOW_BRANCH || flow == FLOW_CALL || flow == FLOW_JUMP;
}

void print_label_line(gen_state& st, std::uint16_t a) {
    note_label_use(st, a, USE_DEFINED);
    line_generated_label(st.source->buf, a);
}

void print_vectors(gen_state& st) {
    std::string& out = st.source->buf;
    out += VECTOR_HEAD;
    std::string name;
    for (unsigned k = 0; k < IRQ_COUNT; ++k) {
        const auto target = static_cast<std::uint16_t>(st.image[2 * k] * 256u + st.image[2 * k + 1]);
        note_label_use(st, target, USE_NAMED);
        name.clear();
        append_generated_name(name, target);
        const std::size_t start = out.size();
        line_vector(out, k, name);
        if (st.opt_addresses)
            line_address(out, start, static_cast<std::uint16_t>(2 * k));
    }
}

void print_insn(gen_state& st) {
    std::string& out = st.source->buf;
    const std::size_t start = out.size();
    if (names_target(st.cur.flow))
        note_label_use(st, st.cur.target, USE_NAMED);
    if (st.memflg[st.adr] & FLG_LABEL) {
        note_label_use(st, st.adr, USE_DEFINED);
        append_generated_name(out, st.adr);
        out += ':';
    }
    line_insn(out, st.cur);
    if (st.opt_addresses)
        line_address(out, start, st.adr);
    sink_maybe_write(*st.source);
}

// A step of data: as many bytes as the instruction decoded here would take,
// cut short at the next label so that the label's line can follow.
// Returns the step's length.
unsigned data_step(gen_state& st) {
    if (!st.in_data) {
        line_data_head(st.source->buf, st.adr);
        st.in_data = true;
    }
    // Bytes past FFFFh would be those of 0000h again; the step stops at FFFFh.
    const unsigned room = static_cast<unsigned>(IMAGE_SIZE - st.adr);
    const unsigned len = st.cur.len < room ? st.cur.len : room;
    unsigned n = 0;
    if (st.memflg[st.adr] & FLG_LABEL) {
        // A start point that pass 1 left untraced. Its label still has to be
        // defined at its true address, so it gets a line of its own, and its
        // bytes follow as data.
        run_flush(st);
        std::string& con = st.console->buf;
        con += "memflg[adr+i]=";
        append_hex2(con, st.memflg[st.adr]);
        con += '\n';
        sink_maybe_write(*st.console);
        print_label_line(st, st.adr);
        run_put(st, st.adr, st.image[st.adr]);
        n = 1;
    }
    for (; n < len; ++n) {
        const std::uint16_t a = static_cast<std::uint16_t>(st.adr + n);
        if (st.memflg[a] & FLG_LABEL) {
            run_flush(st);
            return n;
        }
        run_put(st, a, st.image[a]);
    }
    return len;
}

// One step at `adr`; false when the walk is over (the step would begin past
// `last`, or the one just printed ended at FFFFh).
bool emit_step(gen_state& st) {
    if (st.adr > st.last)
        return false;
    // Data steps are decoded too: their length is that of the instruction
    // the bytes would form, and with -r an SRP opcode in data still counts.
    decode_at(st, st.adr);
    unsigned len;
    if (st.memflg[st.adr] & FLG_CODE) {
        st.in_data = false;
        run_flush(st);
        print_insn(st);
        len = st.cur.len;
    } else {
        len = data_step(st);
    }
    const unsigned next = st.adr + len;
    if (next >= IMAGE_SIZE)  // the walk ends at FFFFh, it does not wrap to 0000h
        return false;
    st.adr = static_cast<std::uint16_t>(next);
    return true;
}

// Exact mode, after the last line: an .EQU line for each label that is named
// but stands at no line.
void print_equates(gen_state& st) {
    std::string& out = st.source->buf;
    bool any = false;
    for (unsigned a = 0; a < IMAGE_SIZE; ++a) {
        if ((st.label_use[a] & (USE_NAMED | USE_DEFINED)) != USE_NAMED)
            continue;
        if (!any) {
            out += EQUATES_HEAD;
            any = true;
        }
        std::string name;
        append_generated_name(name, static_cast<std::uint16_t>(a));
        line_label_equate(out, name, static_cast<std::uint16_t>(a));
        sink_maybe_write(*st.source);
    }
}

}  // namespace

void run_put(gen_state& st, std::uint16_t adr, std::uint8_t b) {
    if (printable(b)) {
        if (st.run_ascii) {
            if (st.run_len == RUN_MAX)
                print_run(st);
        } else {
            if (st.run_len != 0)
                print_run(st);
            st.run_ascii = true;
        }
    } else {
        if (st.run_len != 0)
            print_run(st);
        st.run_ascii = false;
    }
    if (st.run_len == 0)
        st.run_adr = adr;
    st.run_buf[st.run_len++] = b;
}

void run_flush(gen_state& st) {
    if (st.run_len != 0)
        print_run(st);
}

void gen_pass2(gen_state& st) {
    if (st.dsc) {
        gen_pass2_described(st);
        return;
    }
    if (st.settings.exact)
        (st.source->buf += EXACT_HEAD) += '\n';
    print_vectors(st);
    st.source->buf += RESET_HEAD;
    st.adr = RESET_ADR;
    while (emit_step(st)) {
    }
    run_flush(st);
    if (st.settings.exact)
        print_equates(st);
    sink_maybe_write(*st.source);
}
