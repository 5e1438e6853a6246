// Who is who in a run: the beings' numbers through births and compactions,
// the pedigree and the events and gene tables against the stats of the same
// run, a pedigree taken up again from a checkpoint, and the tables of other
// worlds refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/pedigree.h"
#include "app/run_evolution.h"
#include "app/run_session.h"
#include "app/run_stats.h"
#include "sim/being.h"
#include "sim/world.h"
#include "tests/test_files.h"
#include "tests/test_world.h"

namespace {

// A world of seed 42, in which apes are born from the third day on and
// fill the island on the sixth; a run of it takes an ape's last energy now
// and then from then on, so that deaths come often too, and births go on in
// the places they leave.
void start(world& w) {
    ASSERT_NE(sim_init(w, sim_kind_first, 42), nullptr);
    w.brains.sweep = false; // nothing here looks at them
}

constexpr std::uint64_t run_cycles = 12000;

void doom(world& w, std::uint64_t cycle) {
    group& g = w.g;
    if (cycle > 7700 && cycle % 37 == 0 && g.number_beings > 2) {
        g.beings[cycle * 7 % g.number_beings].energy = 1;
    }
}

// Every table of a run, as the sink takes them.
struct tables {
    std::string stats, events, genes;
};

bool keep(std::string& to, const std::string& lines) {
    to += lines;
    return true;
}

run_sink sink_of(tables& t, pedigree& p) {
    run_sink sink;
    sink.context = &t;
    sink.stats = [](void* c, const std::string& l) {
        return keep(static_cast<tables*>(c)->stats, l);
    };
    sink.events = [](void* c, const std::string& l) {
        return keep(static_cast<tables*>(c)->events, l);
    };
    sink.genes = [](void* c, const std::string& l) {
        return keep(static_cast<tables*>(c)->genes, l);
    };
    sink.cycled = [](void*, world& w, std::uint64_t cycle) {
        doom(w, cycle);
        return true;
    };
    sink.lineage = &p;
    return sink;
}

// The rows of a table below its header, split at commas outside quotes.
std::vector<std::vector<std::string>> rows_of(const std::string& table, const char* header) {
    std::vector<std::string> lines = test_lines_of(table);
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines[0] + "\n", header);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f(1);
        bool quoted = false;
        for (const char c : lines[i]) {
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                f.emplace_back();
            } else {
                f.back() += c;
            }
        }
        rows.push_back(f);
    }
    return rows;
}

// A run of the world with every table, its pedigree kept from the start.
void run_with_tables(world& w, pedigree& p, tables& t, std::uint64_t cycles) {
    start(w);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    pedigree_start(p, w);
    ASSERT_EQ(run_session(w, {cycles, 50, 0, 0}, sink_of(t, p)).outcome, run_outcome::done);
}

long long number(const std::string& field) {
    return field.empty() ? -1 : std::stoll(field);
}

// The numbers of the living, in index order.
std::vector<std::uint64_t> numbers_of(const world& w) {
    return {w.g.lineage.number, w.g.lineage.number + w.g.number_beings};
}

} // namespace

// Births append the next number and the removal pass keeps the order, so
// the living are in number order at every cycle; their numbers, genes and
// the selection follow every compaction, and a pedigree holds each living
// being as living.
TEST(Pedigree, NumbersFollowEveryCompactionInIndexOrder) {
    world w;
    start(w);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(numbers_of(w),
              (std::vector<std::uint64_t>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                          12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
    pedigree p;
    pedigree_start(p, w);
    std::uint64_t births = 0, deaths = 0;
    w.g.selected = 5;
    std::uint64_t selected = w.g.lineage.number[5];
    for (std::uint64_t cycle = 1; cycle <= run_cycles; ++cycle) {
        const std::vector<std::uint64_t> before = numbers_of(w);
        doom(w, cycle);
        sim_batch(w);
        const std::vector<std::uint64_t> after = numbers_of(w);
        ASSERT_TRUE(std::is_sorted(after.begin(), after.end())) << "cycle " << cycle;
        ASSERT_EQ(std::adjacent_find(after.begin(), after.end()), after.end());
        const std::set<std::uint64_t> old(before.begin(), before.end());
        for (const std::uint64_t n : after) births += old.count(n) == 0 ? 1u : 0u;
        const std::set<std::uint64_t> now(after.begin(), after.end());
        for (const std::uint64_t n : before) deaths += now.count(n) == 0 ? 1u : 0u;
        for (std::uint32_t i = 0; i < w.g.number_beings; ++i) {
            const pedigree_being* b = pedigree_find(p, after[i]);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->destruction, -1) << "number " << after[i];
            EXPECT_EQ(b->genes, w.g.beings[i].id_number) << "number " << after[i];
        }
        // The selection stays on its being while it lives.
        if (now.count(selected) != 0) {
            EXPECT_EQ(after[static_cast<std::size_t>(w.g.selected)], selected);
        } else {
            selected = after[static_cast<std::size_t>(w.g.selected)];
        }
    }
    EXPECT_GT(births, 20u);
    EXPECT_GT(deaths, 20u);
    EXPECT_EQ(w.g.lineage.next, 23 + births);
    EXPECT_EQ(p.beings.size(), 23 + births);

    // New numbers the beings afresh and lets the pedigree go.
    sim_init(w, sim_kind_new, 9);
    EXPECT_EQ(w.g.lineage.hook.born, nullptr);
    EXPECT_EQ(numbers_of(w).back(), w.g.number_beings - 1);
    sim_close(w);
}

// A birth tells the hook the mother (the being at `current`) and the father
// the mate search chose, by his index at that moment: of two males equally
// near, the first.
TEST(Pedigree, TheFatherIsTheMateTheSearchChose) {
    group& g = test_world_flat();
    test_add_being(g, 1002, 1000, 0, 0, being_start_energy, 0); // a male, too far
    test_add_being(g, 1000, 1000, 0, 0, being_start_energy, 1); // the female
    test_add_being(g, 1001, 1000, 0, 0, being_start_energy, 0); // the nearest male
    test_add_being(g, 1000, 1001, 0, 0, being_start_energy, 0); // as near, after him
    lineage_restart(g);
    struct told {
        std::vector<std::int64_t> seen; // mother, child, father of each birth
    } heard;
    g.lineage.hook.context = &heard;
    g.lineage.hook.born = [](void* c, const group& in, std::uint32_t child, std::int32_t father) {
        auto& t = *static_cast<told*>(c);
        t.seen.insert(t.seen.end(), {in.current, child, father});
        EXPECT_EQ(in.lineage.number[child], 4u);
    };
    g.current = 1;
    ASSERT_EQ(being_mate(g), 2);
    being_behave(g);
    ASSERT_EQ(g.number_beings, 5u);
    EXPECT_EQ(heard.seen, (std::vector<std::int64_t>{1, 4, 2}));
    EXPECT_EQ(g.lineage.next, 5u);
    g.lineage.hook = {};
    sim_close(test_world());
}

// Every birth and death the stats count is a row of the pedigree and of the
// events, at the minute of the stats row that counts it; every row of the
// gene table counts the living of its stats row; every parent was there
// and of the right sex when its child was born, and generations follow.
TEST(Pedigree, TheTablesAgreeWithTheStatsAndWithThemselves) {
    world w;
    pedigree p;
    tables t;
    run_with_tables(w, p, t, run_cycles);
    ASSERT_FALSE(HasFatalFailure());

    const auto stats = rows_of(t.stats, run_stats_header);
    const auto ped = rows_of(pedigree_text(p), pedigree_header);
    const auto events = rows_of(t.events, run_events_header);
    const auto genes = rows_of(t.genes, run_genes_header);
    ASSERT_EQ(genes.size(), 32 * stats.size());

    // Births and deaths by minute, as each table has them.
    std::map<long long, int> born, died, event_born, event_died;
    for (const auto& r : ped) {
        if (number(r[4]) >= 0) ++born[number(r[2])];
        if (!r[3].empty()) ++died[number(r[3])];
    }
    for (const auto& r : events) {
        ASSERT_TRUE(r[2] == "birth" || r[2] == "death") << r[2];
        ++(r[2] == "birth" ? event_born : event_died)[number(r[1])];
    }
    EXPECT_EQ(event_born, born);
    EXPECT_EQ(event_died, died);
    const auto between = [](const std::map<long long, int>& by, long long after, long long upto) {
        int n = 0;
        for (auto it = by.upper_bound(after); it != by.end() && it->first <= upto; ++it) {
            n += it->second;
        }
        return n;
    };
    int births = 0, deaths = 0;
    for (std::size_t k = 0; k < stats.size(); ++k) {
        const long long minute = number(stats[k][9]);
        const long long before = k == 0 ? minute : number(stats[k - 1][9]);
        SCOPED_TRACE("the stats row of cycle " + stats[k][0]);
        EXPECT_EQ(number(stats[k][6]), between(born, before, minute));
        EXPECT_EQ(number(stats[k][7]), between(died, before, minute));
        births += static_cast<int>(number(stats[k][6]));
        deaths += static_cast<int>(number(stats[k][7]));
        for (std::size_t gene = 0; gene < 8; ++gene) {
            long long count = 0;
            for (std::size_t value = 0; value < 4; ++value) {
                const auto& g = genes[32 * k + 4 * gene + value];
                ASSERT_EQ(g[0], stats[k][0]);
                ASSERT_EQ(number(g[1]), minute);
                EXPECT_EQ(g[2] + "," + g[3], std::to_string(gene) + "," + std::to_string(value));
                count += number(g[4]);
            }
            EXPECT_EQ(count, number(stats[k][4])) << "gene " << gene;
        }
    }
    EXPECT_GT(births, 20);
    EXPECT_GT(deaths, 20);

    for (std::size_t id = 0; id < ped.size(); ++id) {
        const auto& r = ped[id];
        SCOPED_TRACE("being " + r[0]);
        ASSERT_EQ(number(r[0]), static_cast<long long>(id));
        const long long mother = number(r[4]), father = number(r[5]);
        if (mother < 0) {
            EXPECT_EQ(r[1], "[none]");
            EXPECT_EQ(father, -1);
            EXPECT_EQ(number(r[6]), 0);
            continue;
        }
        EXPECT_EQ(r[1], "[" + r[4] + "," + r[5] + "]");
        long long older = 0;
        for (const auto& [parent, sex] : {std::pair{mother, "1"}, {father, "0"}}) {
            ASSERT_GE(parent, 0);
            ASSERT_LT(parent, static_cast<long long>(id)) << "a parent is older";
            const auto& of = ped[static_cast<std::size_t>(parent)];
            EXPECT_LE(number(of[2]), number(r[2]));
            // Removed in a cycle, a parent gives birth in none after it.
            if (!of[3].empty()) {
                EXPECT_GT(number(of[3]), number(r[2]));
            }
            EXPECT_EQ(of[8], sex);
            older = std::max(older, number(of[6]));
        }
        EXPECT_EQ(number(r[6]), older + 1);
        EXPECT_EQ(number(r[8]), number(r[7]) & 1);
    }
    sim_close(w);
}

// A run stopped at a checkpoint goes on, from the world and the pedigree
// written there, to the pedigree of the whole run, byte for byte, and to the
// rest of its events.
TEST(Pedigree, ACheckpointGoesOnToTheWholeRunsPedigree) {
    world whole;
    pedigree all;
    tables t;
    run_with_tables(whole, all, t, run_cycles);
    ASSERT_FALSE(HasFatalFailure());

    for (const std::uint64_t at : {std::uint64_t{5000}, std::uint64_t{7601}, std::uint64_t{9000}}) {
        SCOPED_TRACE("a checkpoint at cycle " + std::to_string(at));
        world first;
        pedigree part;
        tables before;
        run_with_tables(first, part, before, at);
        ASSERT_FALSE(HasFatalFailure());
        const std::string saved = test_world_text(first);
        const std::string saved_pedigree = pedigree_text(part);
        sim_close(first);

        world rest;
        ASSERT_TRUE(test_world_load(rest, saved));
        rest.brains.sweep = false;
        pedigree resumed;
        const pedigree_continue_result r = pedigree_continue(resumed, rest, saved_pedigree);
        ASSERT_EQ(r.outcome, pedigree_continued::started) << r.why;
        tables after;
        run_sink sink = sink_of(after, resumed);
        // The doom of the whole run's cycles, counted on from the checkpoint.
        static std::uint64_t offset;
        offset = at;
        sink.cycled = [](void*, world& w, std::uint64_t cycle) {
            doom(w, cycle + offset);
            return true;
        };
        ASSERT_EQ(run_session(rest, {run_cycles - at, 50, 0, 0}, sink).outcome, run_outcome::done);
        EXPECT_EQ(pedigree_text(resumed), pedigree_text(all));
        EXPECT_EQ(test_world_text(rest), test_world_text(whole));
        // The events after the checkpoint, their cycle counted from it.
        std::string later;
        for (auto row : rows_of(t.events, run_events_header)) {
            if (std::stoull(row[0]) <= at) continue;
            row[0] = std::to_string(std::stoull(row[0]) - at);
            std::string line;
            for (const std::string& f : row) line += f + ",";
            later += line.substr(0, line.size() - 1) + "\n";
        }
        EXPECT_EQ(run_events_header + later, after.events);
        sim_close(rest);
    }
    sim_close(whole);
}

// A table that is not a pedigree the tool writes, or one of another world
// or another time, is refused with the first thing wrong, and leaves the
// world's numbers and hook as they were.
TEST(Pedigree, AnotherTableOrAnotherWorldIsRefused) {
    world w;
    pedigree p;
    tables t;
    run_with_tables(w, p, t, 9000);
    ASSERT_FALSE(HasFatalFailure());
    const std::string good = pedigree_text(p);
    pedigree_stop(p, w);
    ASSERT_GT(p.beings.size(), 30u);
    const std::vector<std::string> lines = test_lines_of(good);
    // Row `id` with field `field` replaced.
    const auto edited = [&](std::size_t id, std::size_t field, const std::string& to) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (i == id + 1) {
                std::vector<std::string> f = test_split(line, ',');
                // A quoted list of two is two fields here; join it again.
                if (f[1].front() == '"') {
                    f[1] += "," + f[2];
                    f.erase(f.begin() + 2);
                }
                f[field] = to;
                line.clear();
                for (const std::string& part : f) line += part + ",";
                line.pop_back();
            }
            text += line + "\n";
        }
        return text;
    };
    // The first child of the table, a living being of it, and a living
    // child whose mother was there from the start, born a day after it.
    std::size_t child = 0;
    while (p.beings[child].mother < 0) ++child;
    std::size_t living = p.beings.size() - 1;
    while (p.beings[living].destruction >= 0) --living;
    const std::uint16_t genes = p.beings[living].genes;
    const auto late_child = [&p](const pedigree_being& b) {
        const auto at = [&p](std::int64_t n) {
            return n >= 0 ? &p.beings[static_cast<std::size_t>(n)] : nullptr;
        };
        const pedigree_being* mother = at(b.mother);
        const pedigree_being* father = at(b.father);
        return b.destruction < 0 && mother != nullptr && mother->mother < 0 && father != nullptr &&
               father->mother < 0 && b.origin >= mother->origin + 1440;
    };
    const auto late = std::find_if(p.beings.begin(), p.beings.end(), late_child);
    ASSERT_NE(late, p.beings.end());
    const std::size_t late_id = static_cast<std::size_t>(late - p.beings.begin());
    std::size_t dead = 0;
    while (p.beings[dead].destruction < 0) ++dead;

    struct refusal_case {
        const char* name;
        std::string text;
        pedigree_continued outcome;
        const char* why;
    };
    const refusal_case cases[] = {
        {"another header", "id,parents\n0,[none]\n", pedigree_continued::not_a_pedigree,
         "line 1: the header is not id,ancestor_list,"},
        {"a gap", edited(3, 0, "4"), pedigree_continued::not_a_pedigree,
         "line 5: id is 4 where 3 comes next"},
        {"a mother not older", edited(child, 4, std::to_string(child)),
         pedigree_continued::not_a_pedigree, "is not older than being"},
        {"a generation that does not follow", edited(child, 6, "7"),
         pedigree_continued::not_a_pedigree, "generation is 7 where its parents give"},
        {"the wrong sex", edited(2, 8, (p.beings[2].genes & 1u) != 0 ? "0" : "1"),
         pedigree_continued::not_a_pedigree, "female is"},
        {"a list that is not the parents", edited(child, 1, "[none]"),
         pedigree_continued::not_a_pedigree, "ancestor_list is [none] where mother and father"},
        {"a number that is none", edited(1, 2, "x1"), pedigree_continued::not_a_pedigree,
         "origin_time is 'x1', not a whole number"},
        {"a row short", lines[0] + "\n" + lines[1].substr(0, lines[1].rfind(',')) + "\n",
         pedigree_continued::not_a_pedigree, "line 2: it has 8 fields, not 9"},
        {"fewer living", edited(living, 3, std::to_string(p.beings[living].origin + 1)),
         pedigree_continued::other_world, "living beings, the world"},
        {"other genes", edited(living, 7, std::to_string(genes ^ 4u)),
         pedigree_continued::other_world, "its genes are"},
        {"another day of birth", edited(late_id, 2, std::to_string(late->origin - 1440)),
         pedigree_continued::other_world, "it was born on day"},
        {"a parent born after its child", edited(child, 2, "0"), pedigree_continued::not_a_pedigree,
         "was born after it"},
        {"a later time", edited(dead, 3, std::to_string(run_minute(*w.g.land) + 5)),
         pedigree_continued::other_world, "after the world's own minute"},
    };
    const std::vector<std::uint64_t> numbers = numbers_of(w);
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        pedigree other;
        other.beings.resize(3);
        const pedigree_continue_result r = pedigree_continue(other, w, c.text);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_NE(r.why.find(c.why), std::string::npos) << r.why;
        EXPECT_EQ(other.beings.size(), 3u);
        EXPECT_EQ(numbers_of(w), numbers);
        EXPECT_EQ(w.g.lineage.hook.context, nullptr);
    }
    // The table itself goes on where it stopped.
    pedigree again;
    ASSERT_EQ(pedigree_continue(again, w, good).outcome, pedigree_continued::started);
    EXPECT_EQ(pedigree_text(again), good);
    EXPECT_EQ(numbers_of(w), numbers);
    EXPECT_EQ(w.g.lineage.next, p.beings.size());
    EXPECT_EQ(w.g.lineage.hook.context, &again);
    sim_close(w);
}
