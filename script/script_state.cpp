// The script state of a world and the hook that plugs its script into the
// simulation cycle.
#include "script/script_state.h"

#include <chrono>
#include <thread>

#include "script/script_compile.h"

namespace {
// Keeps a world's script state behind its behaviour hook and recognises it by the address of
// close_state stored there. script_state_of makes the state on first need, while script_state_in
// only looks. The state owns the loaded program, which is released when another takes its place or
// the state closes.
void close_state(world& w);
} // namespace

script_state* script_state_in(const world& w) {
    // Only this layer plugs into the hook, so a state there is ours.
    return w.behaviour.close == close_state ? static_cast<script_state*>(w.behaviour.state)
                                            : nullptr;
}

namespace {

int run_loaded(world& w, std::uint32_t index) {
    // Needs a loaded program: script_put_in_place sets this as the hook's run only while there is
    // one.
    return script_run_being(w, *script_state_in(w)->loaded, index);
}

void drop_loaded(world& w) {
    script_release(w);
}

void close_state(world& w) {
    script_state* st = script_state_in(w);
    if (st == nullptr) return;
    script_program_free(st->loaded);
    delete st;
    w.behaviour = behaviour_hook{};
}

} // namespace

script_state& script_state_of(world& w) {
    if (script_state* st = script_state_in(w)) return *st;
    auto* st = new script_state{script_names_fresh(), nullptr, nullptr, nullptr};
    // Breeding may be set before any state exists, and the new hook would lose it, so it is
    // carried over.
    const bool breeding = w.behaviour.breeding;
    w.behaviour = behaviour_hook{st, nullptr, drop_loaded, close_state};
    w.behaviour.breeding = breeding;
    return *st;
}

script_program* script_loaded(const world& w) {
    const script_state* st = script_state_in(w);
    return st == nullptr ? nullptr : st->loaded;
}

void script_put_in_place(world& w, script_program* program) {
    script_state& st = script_state_of(w);
    // The old program goes first, so `program` must not be the one already in place.
    script_program_free(st.loaded);
    st.loaded = program;
    w.behaviour.run = program != nullptr ? run_loaded : nullptr;
    // Worked out once per program, from whether its code names index 35 anywhere, even in a branch
    // no run reaches.
    w.behaviour.touches_brains =
        program != nullptr && script_names_name(*program, script_brain_value);
}

void script_release(world& w) {
    // Without this test, releasing would create a state just to leave it empty.
    if (script_state_in(w) != nullptr) script_put_in_place(w, nullptr);
}

void script_watch_runs(world& w, script_watch* watch) {
    script_state_of(w).watch = watch;
}

void script_set_pause_handler(world& w, script_pause_handler handler) {
    script_state_of(w).pause = handler;
}

void script_set_breeding(world& w, bool breeding) {
    w.behaviour.breeding = breeding;
}

void script_pause_sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

script_name_table& script_names(world& w) {
    return script_state_of(w).names;
}

void script_names_reset(world& w) {
    script_state_of(w).names = script_names_fresh();
}
