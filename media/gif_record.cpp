// Recording a run straight into a GIF.
#include "media/gif_record.h"

namespace {

// Lives on the stack of gif_record and is the context of both the sink and the hooks, so the
// writer must be finished or abandoned before it goes.
struct recording {
    file_output* out;
    gif_writer gif;
    std::vector<std::uint8_t> pending; // the bytes of the picture being written
    bool (*cycled)(void* context, std::uint64_t cycle);
    void* context;
};

// Empties the buffer even when the output refuses, so the same bytes are not offered twice.
bool pending_flush(recording& r) {
    const bool written = file_output_write(*r.out, r.pending.data(), r.pending.size()).ok();
    r.pending.clear();
    return written;
}

// giflib hands over a few bytes at a time; they wait for the rest of their
// picture.
bool sink_write(void* context, const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t>& pending = static_cast<recording*>(context)->pending;
    pending.insert(pending.end(), bytes, bytes + size);
    // Nothing is written here, so a refusing output never shows in the writer's status; gif_record
    // has to ask `out.result` for it.
    return true;
}

bool frame_take(void* context, const record_frame& frame) {
    recording& r = *static_cast<recording*>(context);
    // The header waits in the buffer too and goes out with the first picture.
    return gif_write_frame(r.gif, frame) == gif_status::ok && pending_flush(r);
}

bool cycle_done(void* context, std::uint64_t cycle) {
    const recording& r = *static_cast<recording*>(context);
    return r.cycled == nullptr || r.cycled(r.context, cycle);
}

} // namespace

gif_recording gif_record(world& w, const record_options& options, const gif_settings& settings,
                         file_output& out, bool (*cycled)(void* context, std::uint64_t cycle),
                         void* context, std::uint8_t (*batch)(world& w), watched_script* script) {
    recording r{&out, gif_writer{}, {}, cycled, context};
    gif_write_start(r.gif, gif_sink{&r, sink_write}, settings);
    gif_recording done;
    done.run = record_run(w, options, record_hooks{&r, frame_take, cycle_done, batch, script});
    const bool failed = r.gif.status != gif_status::ok || !out.result.ok();
    // Abandoning closes giflib without a trailer, and what is still pending is dropped. With the
    // being gone, `gif` may stay ok while `written` is false.
    if (done.run.outcome == record_outcome::no_such_being || failed) {
        gif_write_abandon(r.gif);
        done.gif = !out.result.ok() ? gif_status::sink_failed : r.gif.status;
        return done;
    }
    const gif_status finished = gif_write_finish(r.gif);
    // Closing puts the trailer into the buffer, so one more flush is needed. That flush can fail
    // too, which is why `out.result` is read after it.
    done.written = finished == gif_status::ok && pending_flush(r);
    done.gif = !out.result.ok() ? gif_status::sink_failed : finished;
    return done;
}
