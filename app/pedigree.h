// The pedigree of a world: every being that lived since it was started, by
// its number, with its parents, its generation, the minutes it came and went
// and its genes, kept up to date through the lineage hook as the world runs,
// and written as the phylogeny table researchers' tools read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct world;
struct group;

struct pedigree_being {
    std::int64_t mother = -1; // numbers; -1 for a being present at the start
    std::int64_t father = -1; // -1 too when its birth did not name him
    // The minute (run_minute) of the cycle it was born in, as that cycle's
    // stats row shows it; for a being present at the start, the start's.
    std::uint32_t origin = 0;
    // The minute of the cycle whose removal pass removed it; -1 while it lives.
    std::int64_t destruction = -1;
    std::uint32_t generation = 0; // 0 at the start, else 1 + the older parent's
    std::uint32_t children = 0;
    std::uint16_t genes = 0; // its id_number
};

// Told of each birth and death once the pedigree holds it.
struct pedigree_watch {
    void* context = nullptr;
    void (*born)(void* context, const group& g, std::uint32_t child) = nullptr;
    void (*died)(void* context, const group& g, std::uint32_t index) = nullptr;
};

// A pedigree listens to one world from pedigree_start (or a continue) until
// pedigree_stop or the world's next sim_init, which lets the hook go; the
// world's hook points at it, so it must not move meanwhile.
struct pedigree {
    std::vector<pedigree_being> beings; // by number: being k has number k
    pedigree_watch watch;
};

// Starts keeping the pedigree of `w`: the living are numbered 0, 1, 2, ... in
// index order, each of generation 0 since the world's minute now, and every
// later birth and death is added.
void pedigree_start(pedigree& p, world& w);

enum class pedigree_continued : std::uint8_t {
    started,
    not_a_pedigree, // the text is not a table pedigree_text writes
    other_world,    // it is, but not of this world as it stands
};
struct pedigree_continue_result {
    pedigree_continued outcome = pedigree_continued::started;
    std::string why; // "line N: WHAT", or what does not match, when not started
};

// Starts from the text of an earlier pedigree of the same world (a run's,
// or a checkpoint's): its living rows, in number order, are the world's
// beings in index order, and must agree with them in genes and (for those
// born in it) the day of birth; numbering goes on after its last row. When
// it does not start, nothing is changed.
pedigree_continue_result pedigree_continue(pedigree& p, world& w, std::string_view text);

// The world's hook lets the pedigree go; what it holds stays.
void pedigree_stop(pedigree& p, world& w);

// The being of number `number`, or nullptr when the pedigree has none.
const pedigree_being* pedigree_find(const pedigree& p, std::uint64_t number);

// The table: the header, then a row for every being in number order.
extern const char pedigree_header[];
std::string pedigree_text(const pedigree& p);
