// The buffered output sink of vendrik and quorra.
#include "runner.hpp"

#include <unistd.h>

void sink_attach(out_sink& sink, std::FILE* file, const std::string& name) {
    sink.file = file;
    sink.name = name;
    sink.at_terminal = isatty(fileno(file)) == 1;
}

void sink_write_out(out_sink& sink) {
    if (!sink.file || sink.buf.empty())
        return;
    // After one failure nothing more is written, yet buf is still emptied below, so unwritable
    // text does not pile up.
    if (!sink.failed && std::fwrite(sink.buf.data(), 1, sink.buf.size(), sink.file) != sink.buf.size())
        sink.failed = true;
    if (sink.at_terminal && !sink.failed && std::fflush(sink.file) != 0)
        sink.failed = true;
    sink.buf.clear();
}

bool sink_end(out_sink& sink) {
    sink_write_out(sink);
    // Flushed even when buf was empty: stdio may still hold earlier blocks, whose write error
    // shows only here.
    if (sink.file && std::fflush(sink.file) != 0)
        sink.failed = true;
    return !sink.failed;
}
