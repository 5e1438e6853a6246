// Recording a run straight into a GIF: the pictures of app/record.h encoded
// as they are drawn and written to an output of the file layer, a whole
// picture at a time, so that the file only ever grows by whole pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "app/record.h"
#include "file/file_replace.h"
#include "media/gif_write.h"

struct gif_recording {
    record_result run;
    // Why the GIF is not whole: the writer's failure, sink_failed when the
    // output refused bytes (its result says why), or ok.
    gif_status gif = gif_status::ok;
    // The GIF reached the output whole, trailer and all: the run went to the
    // end or `cycled` stopped it, and nothing failed.
    bool written = false;
};

// Runs the world as record_run does, writing the GIF of its pictures into
// `out`, which the caller has opened and then finishes and commits when
// `written`, or abandons. `cycled` (when not nullptr) is told after every
// cycle with `context` and may stop the run there; the GIF then holds the
// pictures so far. `batch` (when not nullptr) runs each batch in place of
// sim_batch, and `script` (when not nullptr) is watched as record_hooks
// says. A being `selected` that is gone leaves the GIF unended.
gif_recording gif_record(world& w, const record_options& options, const gif_settings& settings,
                         file_output& out, bool (*cycled)(void* context, std::uint64_t cycle),
                         void* context, std::uint8_t (*batch)(world& w) = nullptr,
                         watched_script* script = nullptr);
