// The arena, the world's lifecycle and the simulation cycle.
#include <gtest/gtest.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstring>

#include "core/error_list.h"
#include "core/memory.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "sim/brain.h"
#include "sim/rate.h"
#include "sim/world.h"
#include "test_world.h"
#include "tests/test_world.h"

namespace {

// FNV-1a over the saved state of the world and every brain in use.
std::uint64_t world_hash(const group& g) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(g.land, 13);
    mix(land_heights(g), map_cells);
    mix(&g.number_beings, sizeof g.number_beings);
    mix(&g.selected, sizeof g.selected);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        mix(&g.beings[i], being_saved_size);
        mix(being_brain(g, g.beings[i]), brain_size);
    }
    return h;
}

struct memory_limit_guard {
    explicit memory_limit_guard(std::size_t bytes) { memory_set_limit(bytes); }
    ~memory_limit_guard() { memory_set_limit(0); }
};

} // namespace

TEST(Arena, EachGrantedSizeGivesItsCapacityAndLayout) {
    struct size_case {
        std::size_t limit;
        std::uint32_t slots;
        std::uint32_t founders;
    };
    const size_case cases[] = {
        {0, 92, 23}, {6291456, 92, 23}, {6291455, 68, 17}, {4718592, 68, 17}, {3538944, 50, 12}};
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.limit);
        memory_limit_guard limit(c.limit);
        std::uint8_t* arena = sim_init(test_world(), sim_kind_first, 0);
        ASSERT_NE(arena, nullptr);
        const group& g = test_world().g;
        EXPECT_EQ(g.max_beings, c.slots);
        EXPECT_EQ(g.number_beings, c.founders);
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(g.land) - arena, 140864);
        EXPECT_EQ(g.land->heights, 140884u);
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(g.beings) - arena, 206420);
        for (std::uint32_t i = 0; i < g.max_beings; ++i) {
            ASSERT_EQ(g.beings[i].brain, 206420 + 32 * c.slots + 65536 * i) << "slot " << i;
        }
        EXPECT_LE(g.beings[g.max_beings - 1].brain + brain_size, g.arena_size);
    }
    sim_close(test_world());
}

// The bytes after the last brain belong to no record, yet are part of the
// world; they must not keep what the memory held before. Blocks of the
// arena's size are dirtied and freed first, from the heap rather than from
// fresh pages of the system, so that the allocator hands them back. (The
// allocator's settings stay changed for the rest of the process: ctest runs
// each test in a process of its own.) Where the allocator hands out other
// memory, as a sanitizer's does, there is nothing to show.
TEST(Arena, BytesAfterTheLastBrainAreZero) {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    bool reused = false;
    for (const std::size_t size : arena_sizes) {
        SCOPED_TRACE(size);
        void* dirty = nullptr;
        for (int round = 0; round < 2; ++round) {
            dirty = memory_new(size, false);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xAB, size);
            // Kept, though freed at once.
            asm volatile("" : : "r"(dirty) : "memory");
            memory_free(dirty);
        }
        memory_limit_guard limit(size);
        ASSERT_NE(sim_init(test_world(), sim_kind_first, 0), nullptr);
        const group& g = test_world().g;
        reused = reused || static_cast<void*>(g.arena) == dirty;
        const std::size_t used = g.beings[g.max_beings - 1].brain + brain_size;
        ASSERT_LT(used, g.arena_size);
        for (std::size_t i = used; i < g.arena_size; ++i) ASSERT_EQ(g.arena[i], 0) << "byte " << i;
        sim_close(test_world());
    }
    if (!reused) GTEST_SKIP() << "the allocator never handed a dirtied block back";
}

TEST(Arena, NoGrantedSizeEndsStartWithoutAnArena) {
    {
        memory_limit_guard limit(3538943);
        EXPECT_EQ(sim_init(test_world(), sim_kind_first, 0), nullptr);
        EXPECT_EQ(test_world().g.arena, nullptr);
        // The other kinds have nothing to work on and say so the same way.
        EXPECT_EQ(sim_init(test_world(), sim_kind_new, 0), nullptr);
        EXPECT_EQ(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    }
    EXPECT_NE(sim_init(test_world(), sim_kind_first, 0), nullptr);
    sim_close(test_world());
}

TEST(Arena, FirstStartWhitensTheDisplayBuffers) {
    const std::uint8_t* arena = sim_init(test_world(), sim_kind_first, 7);
    ASSERT_NE(arena, nullptr);
    for (std::size_t i = 0; i < arena_display_size; ++i) {
        // The Map buffer served as scratch for the land and holds its last blur.
        if (i >= arena_map_offset && i < arena_map_offset + arena_map_size) continue;
        ASSERT_EQ(arena[i], 0xFF) << "byte " << i;
    }
    sim_close(test_world());
}

TEST(Arena, BrainsClearZeroesOnlyTheBrains) {
    group& g = test_world_flat();
    for (int i = 0; i < 3; ++i)
        test_add_being(g, static_cast<std::uint16_t>(64 * i), 0, 1, 2, 300, 7);
    std::memset(being_brain(g, g.beings[0]), 0xAB, brain_size * g.max_beings);
    brains_clear(g, g.max_beings);
    for (std::uint32_t i = 0; i < g.max_beings; ++i) {
        const std::uint8_t* brain = being_brain(g, g.beings[i]);
        for (std::size_t c = 0; c < brain_size; c += 4093) ASSERT_EQ(brain[c], 0) << i;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g.beings[i].location_x, 64 * i);
        EXPECT_EQ(g.beings[i].energy, 300);
        EXPECT_EQ(g.beings[i].id_number, 7);
    }
    sim_close(test_world());
}

TEST(WorldInit, FirstStartAndNewSimulation) {
    ASSERT_NE(sim_init(test_world(), sim_kind_first, 123456789), nullptr);
    group& g = test_world().g;
    EXPECT_EQ(g.number_beings, 23u);
    EXPECT_EQ(g.selected, 0);
    EXPECT_EQ(g.land->time, 1);
    EXPECT_EQ(g.land->date, 0);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        EXPECT_EQ(g.beings[i].energy, being_start_energy);
        EXPECT_EQ(g.beings[i].date_of_birth, 0);
    }

    g.land->date = 40;
    report_error(test_world().errors, "stale message");
    ASSERT_NE(sim_init(test_world(), sim_kind_new, 987654321), nullptr);
    EXPECT_EQ(g.number_beings, 23u);
    EXPECT_EQ(g.land->time, 0);
    EXPECT_EQ(g.land->date, 0);
    EXPECT_EQ(g.selected, 0);
    EXPECT_EQ(error_lines(test_world().errors), 0);
    sim_close(test_world());
}

TEST(WorldInit, SameSeedSameWorldDifferentSeedDifferentWorld) {
    sim_init(test_world(), sim_kind_first, 99);
    const std::uint64_t first = world_hash(test_world().g);
    sim_init(test_world(), sim_kind_new, 99);
    // New starts at minute 0, first start at minute 1; otherwise the same world.
    test_world().g.land->time = 1;
    const std::uint8_t weather = test_world().g.land->weather;
    sim_init(test_world(), sim_kind_first, 99);
    EXPECT_EQ(world_hash(test_world().g), first);
    EXPECT_EQ(test_world().g.land->weather, weather);
    sim_init(test_world(), sim_kind_first, 100);
    EXPECT_NE(world_hash(test_world().g), first);
    sim_close(test_world());
}

TEST(WorldInit, RebuildKeepsTheRecordsAndClearsBrains) {
    ASSERT_NE(sim_init(test_world(), sim_kind_first, 5), nullptr);
    group& g = test_world().g;
    for (int i = 0; i < 30; ++i) sim_batch(test_world());
    const std::uint32_t count = g.number_beings;
    being saved[92];
    std::memcpy(saved, g.beings, sizeof(being) * count);
    const land before = *g.land;
    g.selected = 3;
    report_error(test_world().errors, "from an earlier script");

    ASSERT_NE(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    EXPECT_EQ(g.number_beings, count);
    EXPECT_EQ(g.selected, 0);
    EXPECT_EQ(std::memcmp(saved, g.beings, sizeof(being) * count), 0);
    EXPECT_EQ(g.land->time, before.time);
    EXPECT_EQ(g.land->random_state[0], before.random_state[0]);
    EXPECT_EQ(g.land->random_state[1], before.random_state[1]);
    EXPECT_EQ(error_lines(test_world().errors), 0);
    for (std::uint32_t i = 0; i < g.max_beings; ++i) {
        const std::uint8_t* brain = being_brain(g, g.beings[i]);
        for (std::size_t c = 0; c < brain_size; c += 509) ASSERT_EQ(brain[c], 0) << i;
    }
    sim_close(test_world());
}

TEST(WorldInit, AnEmptyPopulationHasNoSelection) {
    ASSERT_NE(sim_init(test_world(), sim_kind_first, 5), nullptr);
    test_world().g.number_beings = 0;
    ASSERT_NE(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    EXPECT_EQ(test_world().g.selected, -1);
    sim_close(test_world());
}

// Opening reads a file into an empty arena: the island and founders a first
// start would grow there first are all replaced by the read and the rebuild
// after it, so the world comes out as it does over a first start (every byte
// of the arena but the records of slots no being lives in, which a birth
// writes afresh), for a file of more beings than a start founds, of fewer,
// and of none.
TEST(WorldInit, OpeningIntoAnEmptyArenaEqualsOpeningOverAFirstStart) {
    world grown;
    ASSERT_NE(sim_init(grown, sim_kind_first, 0x2545F491u), nullptr);
    for (int i = 0; i < 300; ++i) sim_batch(grown);
    while (grown.g.number_beings < 60) being_birth(grown.g, -1);
    const std::string texts[] = {
        test_world_text(grown), test_dying_world_text(),
        "sim{sig=20822;ver=675;};lnd{rnd=9,8;tim=0;dat=2;gen=7,6;wea=0;};"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        world opened;
        ASSERT_TRUE(test_world_load(opened, text));
        world over;
        ASSERT_NE(sim_init(over, sim_kind_first, 0), nullptr);
        std::vector<script_check_message> refused;
        ASSERT_EQ(sim_read_placed(over, {text.begin(), text.end()}, refused), 0);
        ASSERT_NE(sim_init(over, sim_kind_rebuild, 0), nullptr);

        const group &a = opened.g, &b = over.g;
        ASSERT_EQ(a.arena_size, b.arena_size);
        ASSERT_EQ(a.number_beings, b.number_beings);
        const auto living_end = static_cast<std::size_t>(
            reinterpret_cast<const std::uint8_t*>(b.beings + b.number_beings) - b.arena);
        const auto records_end = static_cast<std::size_t>(
            reinterpret_cast<const std::uint8_t*>(b.beings + b.max_beings) - b.arena);
        EXPECT_EQ(std::memcmp(a.arena, b.arena, living_end), 0);
        EXPECT_EQ(
            std::memcmp(a.arena + records_end, b.arena + records_end, b.arena_size - records_end),
            0);
        EXPECT_EQ(a.selected, b.selected);
        for (std::uint32_t i = 0; i < b.number_beings; ++i) {
            EXPECT_EQ(a.lineage.number[i], b.lineage.number[i]) << i;
        }
    }
}

// A world releases what it owns when it goes out of scope, and closing it
// first, even twice, releases nothing twice.
TEST(WorldClose, ScopeEndClosesOnceWhateverWasClosedBefore) {
    for (const int explicit_closes : {0, 1, 2}) {
        SCOPED_TRACE(explicit_closes);
        static int closed = 0;
        closed = 0;
        {
            world w;
            ASSERT_NE(sim_init(w, sim_kind_first, 3), nullptr);
            brain_set_threads(w, 2);
            w.behaviour.run = [](world&, std::uint32_t) { return 0; };
            w.behaviour.close = [](world&) { ++closed; };
            for (int k = 0; k < explicit_closes; ++k) {
                sim_close(w);
                EXPECT_EQ(w.g.arena, nullptr);
                EXPECT_EQ(w.brains.crew, nullptr);
                EXPECT_EQ(w.behaviour.run, nullptr);
            }
        }
        EXPECT_EQ(closed, 1);
    }
}

TEST(WorldCycle, FlagsFollowWhetherAnyBeingIsAwake) {
    group& g = test_world_flat();
    test_add_being(g, 1000, 1000, 0, 0, 3000);
    g.land->time = 100; // night: a fed being standing on land sleeps
    g.land->weather = 3;
    EXPECT_EQ(sim_cycle(test_world()), view_meters);
    g.beings[0].energy = 1000; // hungry, so awake at night
    EXPECT_EQ(sim_cycle(test_world()), view_meters | view_terrain | view_map);
    sim_close(test_world());
}

TEST(WorldCycle, AnEmptyWorldKeepsItsClockAndStopsCounting) {
    group& g = test_world_flat();
    test_add_being(g, 1000, 1000, 0, 0, 1);
    g.land->time = 1439;
    g.land->date = 65535;
    rate_counter& rate = test_world().rate;
    rate.count = 0;
    // The being pays for the cycle, dies and is removed in the same cycle.
    EXPECT_EQ(sim_cycle(test_world()), view_all);
    EXPECT_EQ(g.number_beings, 0u);
    EXPECT_EQ(g.selected, -1);
    EXPECT_EQ(g.land->time, 0);
    EXPECT_EQ(g.land->date, 0);
    EXPECT_EQ(sim_cycle(test_world()), view_all);
    EXPECT_EQ(g.land->time, 1);
    EXPECT_EQ(rate.count, 0u);
    sim_close(test_world());
}

TEST(WorldCycle, RateCountsBeingsPerCycleAndClosesAfterSixSeconds) {
    group& g = test_world_flat();
    for (int i = 0; i < 4; ++i)
        test_add_being(g, static_cast<std::uint16_t>(500 * i), 700, 0, 0, 3000);
    rate_counter& rate = test_world().rate;
    rate = rate_counter{0, 1000, 77};
    sim_cycle(test_world());
    sim_cycle(test_world());
    EXPECT_EQ(rate.count, 8u);
    rate_update(test_world().rate, 7000);
    EXPECT_EQ(rate.shown, 77u) << "exactly 6000 ms closes nothing";
    rate_update(test_world().rate, 7001);
    EXPECT_EQ(rate.shown, 8u);
    EXPECT_EQ(rate.count, 0u);
    EXPECT_EQ(rate.start, 7001u);
    // The difference is unsigned, so a clock that wrapped still closes.
    rate = rate_counter{5, 0xFFFFFF00u, 0};
    rate_update(test_world().rate, 6000);
    EXPECT_EQ(rate.shown, 5u);
    sim_close(test_world());
}

TEST(WorldCycle, BatchRunsBothBrainHalvesThenTheCycle) {
    group& g = test_world_flat();
    for (int i = 0; i < 3; ++i) {
        test_add_being(g, static_cast<std::uint16_t>(800 * i + 64), 640, 0, 0, 3000);
    }
    const std::uint16_t time = g.land->time;
    sim_batch(test_world());
    EXPECT_EQ(g.land->time, time + 1);
    // Each brain had one cell stirred and was stepped: its previous state now
    // holds that cell, unless the value drawn was 0.
    int stepped = 0;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint8_t* previous = being_brain(g, g.beings[i]) + brain_half_size;
        bool any = false;
        for (std::size_t c = 0; c < brain_half_size && !any; ++c) any = previous[c] != 0;
        stepped += any;
    }
    EXPECT_GE(stepped, 2);
    sim_close(test_world());
}

// The same world, cycle for cycle, in every build: the sanitizer build runs
// this at another optimisation level.
TEST(WorldCycle, GoldenRunIsReproducible) {
    ASSERT_NE(sim_init(test_world(), sim_kind_first, 42), nullptr);
    for (int i = 0; i < 300; ++i) sim_batch(test_world());
    const std::uint64_t first = world_hash(test_world().g);
    ASSERT_NE(sim_init(test_world(), sim_kind_first, 42), nullptr);
    for (int i = 0; i < 300; ++i) sim_batch(test_world());
    EXPECT_EQ(world_hash(test_world().g), first);
    EXPECT_EQ(first, 6201022361893232294ull) << "pinned value";
    sim_close(test_world());
}

// Values a file may load: every field at its largest. Nothing may read or
// write outside the arena, and the records must stay valid.
TEST(WorldCycle, HostileFieldValuesStayInsideTheArena) {
    ASSERT_NE(sim_init(test_world(), sim_kind_first, 3), nullptr);
    group& g = test_world().g;
    g.number_beings = g.max_beings;
    for (std::uint32_t i = 0; i < g.max_beings; ++i) {
        being& b = g.beings[i];
        const std::uint32_t brain = b.brain;
        std::memset(&b, 0xFF, being_saved_size);
        b.brain = brain;
        if (i % 3 == 1) b.location_x = static_cast<std::uint16_t>(16384 + i);
        if (i % 3 == 2) b.id_number = 0xFFFE; // males too, so mates are sought
    }
    g.land->time = 0xFFFF;
    g.land->date = 0xFFFF;
    g.land->weather = 0xFF;
    g.land->genetics[0] = g.land->genetics[1] = 0xFFFF;
    ASSERT_NE(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    for (int i = 0; i < 200; ++i) {
        sim_batch(test_world());
        ASSERT_LE(g.number_beings, g.max_beings);
        if (g.number_beings == 0) {
            ASSERT_EQ(g.selected, -1);
        } else {
            ASSERT_GE(g.selected, 0);
            ASSERT_LT(static_cast<std::uint32_t>(g.selected), g.number_beings);
        }
    }
    sim_close(test_world());
}
