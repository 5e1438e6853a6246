// What a checkpoint's world file leaves out, kept in a small file beside it
// so that a run resumed from the checkpoint goes on exactly as the whole run
// went: the weather as it was (opening a world recomputes it) and, when the
// run sweeps them, the brains (opening a world empties them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct world;

// The state of one world file's world beyond its text.
struct run_resume_state {
    // Which world file it belongs to: the FNV-1a digest and the size of its
    // bytes as written.
    std::uint64_t digest = 0;
    std::uint64_t size = 0;
    std::uint8_t weather = 0;
    bool brains = false;                   // the brains below were swept by the run
    std::uint32_t beings = 0;              // beings whose brains follow
    std::vector<std::uint8_t> brain_bytes; // beings × brain_size, in being order
};

// The file beside the checkpoint `world_path`.
std::string run_resume_path(const std::string& world_path);

// The digest a state names its world file by.
std::uint64_t run_resume_digest(const std::uint8_t* bytes, std::size_t size);

// The state of `w` as it stands, for the world file whose bytes are `text`.
run_resume_state run_resume_take(const world& w, const std::vector<std::uint8_t>& text);

// A resume file of `states`, newest first: a checkpoint keeps the state of
// the world file it replaces too, so that whichever of the two a kill left
// in place finds its state.
std::vector<std::uint8_t> run_resume_text(const std::vector<const run_resume_state*>& states);

enum class run_resume_outcome : std::uint8_t {
    restored,
    damaged,       // not a resume file, or cut short
    other_world,   // no state in it belongs to this world file
    beings_differ, // its brains are of another number of beings
    no_brains,     // the run sweeps the brains and the file holds none
};

// Puts back into `w`, just opened from the world file whose bytes are
// `world_text`, the state `resume_text` keeps for it. `sweeps` says whether
// the run to come sweeps the brains. Anything but `restored` leaves `w` as it
// was.
run_resume_outcome run_resume_restore(world& w, const std::vector<std::uint8_t>& world_text,
                                      const std::vector<std::uint8_t>& resume_text, bool sweeps);

// Why a restore was refused, in a few words.
std::string run_resume_reason(run_resume_outcome outcome);
