// The resume file beside a checkpoint: its states, written and put back.
#include "app/run_resume.h"

#include <cstring>

#include "sim/records.h"
#include "sim/world.h"

namespace {

// The file begins with these bytes, then the number of states; each state is
// its digest and size, the weather, whether brains follow, the number of
// beings and, with brains, their bytes. Numbers are little-endian.
constexpr char resume_magic[] = "QVRESUME1\n";
// The array's size counts the terminating null, which is not written to the file, so the magic
// takes 10 bytes.
constexpr std::size_t resume_magic_size = sizeof resume_magic - 1;
// More than two states is never written; a file that says so is damaged.
constexpr std::uint32_t resume_states_most = 2;

// Writes the low byte first, whatever the machine's own order: 258 in 4 bytes becomes 2, 1, 0, 0.
// Bits above the given width are dropped.
void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads the file from its start, refusing to read past its end.
struct reader {
    // Held by reference, so the buffer must outlive the reader.
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool ok = true;

    // A failure sticks: every later take returns 0 without moving, so a caller can read several
    // numbers and test `ok` once. `n` may be at most 8, the bytes a value holds.
    std::uint64_t take(int n) {
        // Comparing with what is left works only while `at` is within the buffer; code that moves
        // `at` itself must keep it there.
        if (!ok || bytes.size() - at < static_cast<std::size_t>(n)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= std::uint64_t{bytes[at + static_cast<std::size_t>(i)]} << (8 * i);
        at += static_cast<std::size_t>(n);
        return value;
    }
};

// Either reason to sweep is enough, but `skipped` overrules both.
bool brains_swept(const world& w) {
    return (w.brains.sweep || w.behaviour.touches_brains) && !w.brains.skipped;
}

} // namespace

std::string run_resume_path(const std::string& world_path) {
    return world_path + ".resume";
}

// The byte is mixed in before the multiplication, which wraps at 64 bits. Digests are stored in
// files, so a change to the constants or the order would make existing resume files match no
// world.
std::uint64_t run_resume_digest(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

// `text` must be the file written from `w` in this same state, since only its digest and size tie
// the two together. Without swept brains, beings stays 0 and no brain bytes follow.
run_resume_state run_resume_take(const world& w, const std::vector<std::uint8_t>& text) {
    run_resume_state s;
    s.digest = run_resume_digest(text.data(), text.size());
    s.size = text.size();
    s.weather = w.g.land->weather;
    s.brains = brains_swept(w);
    if (s.brains) {
        s.beings = w.g.number_beings;
        s.brain_bytes.reserve(std::size_t{s.beings} * brain_size);
        // The brains are laid end to end by being index, the order in which run_resume_restore
        // hands them back.
        for (std::uint32_t i = 0; i < s.beings; ++i) {
            const std::uint8_t* brain = being_brain(w.g, w.g.beings[i]);
            s.brain_bytes.insert(s.brain_bytes.end(), brain, brain + brain_size);
        }
    }
    return s;
}

// A state takes 22 bytes before its brains (8 + 8 + 1 + 1 + 4), so a file with one brainless state
// is 10 + 4 + 22 = 36 bytes long.
std::vector<std::uint8_t> run_resume_text(const std::vector<const run_resume_state*>& states) {
    std::vector<std::uint8_t> out(resume_magic, resume_magic + resume_magic_size);
    put(out, states.size(), 4);
    for (const run_resume_state* s : states) {
        put(out, s->digest, 8);
        put(out, s->size, 8);
        put(out, s->weather, 1);
        put(out, s->brains ? 1 : 0, 1);
        put(out, s->beings, 4);
        out.insert(out.end(), s->brain_bytes.begin(), s->brain_bytes.end());
    }
    return out;
}

// Walks the states until one matches the world file by both digest and size. All checks on that
// state come before the first write to `w`.
run_resume_outcome run_resume_restore(world& w, const std::vector<std::uint8_t>& world_text,
                                      const std::vector<std::uint8_t>& resume_text, bool sweeps) {
    if (resume_text.size() < resume_magic_size ||
        std::memcmp(resume_text.data(), resume_magic, resume_magic_size) != 0) {
        return run_resume_outcome::damaged;
    }
    reader r{resume_text, resume_magic_size};
    const std::uint64_t count = r.take(4);
    // A file cut short within the count also ends here, because a failed take returns 0.
    if (count == 0 || count > resume_states_most) return run_resume_outcome::damaged;
    const std::uint64_t digest = run_resume_digest(world_text.data(), world_text.size());
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t d = r.take(8), size = r.take(8);
        const auto weather = static_cast<std::uint8_t>(r.take(1));
        const std::uint64_t brains = r.take(1), beings = r.take(4);
        if (!r.ok || brains > 1 || weather > 6) return run_resume_outcome::damaged;
        const std::uint64_t brain_bytes = brains == 1 ? beings * brain_size : 0;
        // Tested before `at` moves past the brains, so it never leaves the buffer and the next
        // take can subtract.
        if (resume_text.size() - r.at < brain_bytes) return run_resume_outcome::damaged;
        const std::size_t brains_at = r.at;
        r.at += static_cast<std::size_t>(brain_bytes);
        // The brains of this state have already been stepped over, so the next round starts at the
        // following state.
        if (d != digest || size != world_text.size()) continue;
        // Missing brains matter only to a run that sweeps them. Brains that are present are put
        // back whatever `sweeps` says.
        if (brains == 0 && sweeps) return run_resume_outcome::no_brains;
        if (brains == 1 && beings != w.g.number_beings) return run_resume_outcome::beings_differ;
        // Nothing can fail from here on, so the world is never left half restored.
        w.g.land->weather = weather;
        for (std::uint32_t i = 0; brains == 1 && i < w.g.number_beings; ++i) {
            std::memcpy(being_brain(w.g, w.g.beings[i]),
                        resume_text.data() + brains_at + std::size_t{i} * brain_size, brain_size);
        }
        return run_resume_outcome::restored;
    }
    // With no match, a file that ends exactly after its last state is sound but belongs elsewhere;
    // bytes left over mean damage.
    return r.at == resume_text.size() ? run_resume_outcome::other_world
                                      : run_resume_outcome::damaged;
}

// The words follow the file's name as its predicate. A restored state has no reason and gives an
// empty string.
std::string run_resume_reason(run_resume_outcome outcome) {
    switch (outcome) {
    case run_resume_outcome::restored:
        break;
    case run_resume_outcome::damaged:
        return "is not a resume file a checkpoint wrote, or was cut short";
    case run_resume_outcome::other_world:
        return "belongs to another world: it was not written with this world file";
    case run_resume_outcome::beings_differ:
        return "holds the brains of another number of beings than the world file";
    case run_resume_outcome::no_brains:
        return "holds no brains (the run that wrote it did not sweep them), and this run "
               "sweeps them: it cannot go on as that run went";
    }
    return {};
}
