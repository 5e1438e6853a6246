// The pedigree of a world, as its births and deaths are told.
#include "app/pedigree.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "app/csv_row.h"
#include "app/run_stats.h"
#include "sim/world.h"

// Keeps one row per being, at the position equal to its lineage number, and converts the rows to
// and from CSV text. A pedigree begins with pedigree_start, which makes rows for the living, or
// with pedigree_continue, which reads them from earlier text and checks them against the world.
// Both end by putting born and died in the world's lineage hook, through which later births add
// rows and deaths fill in a minute. Rows are not removed when a being dies, so a parent's number
// stays a valid position. pedigree_text writes the table that pedigree_continue reads.
const char pedigree_header[] =
    "id,ancestor_list,origin_time,destruction_time,mother,father,generation,genes,female\n";

namespace {

// The pointer goes into the vector, so it holds only until the next resize; born therefore grows
// the vector before it looks up parents.
pedigree_being* find(pedigree& p, std::uint64_t number) {
    return number < p.beings.size() ? &p.beings[number] : nullptr;
}

// Numbers come from the world's count, which the pedigree set when it
// started, so a child's number is one past the last; the test only guards
// against a world numbered afresh behind the pedigree's back.
void born(void* context, const group& g, std::uint32_t child, std::int32_t father) {
    pedigree& p = *static_cast<pedigree*>(context);
    const std::uint64_t number = g.lineage.number[child];
    if (number >= p.beings.size()) p.beings.resize(number + 1);
    // Built apart and stored only once the parents are looked up; until then the row at `number`
    // holds defaults.
    pedigree_being b;
    b.origin = run_minute(*g.land);
    b.genes = g.beings[child].id_number;
    std::uint32_t older = 0;
    // Does three things for one parent: counts the child on its row, raises `older` to its
    // generation and returns its number. A parent without a row, or one whose slot carries the
    // child's own number, gives -1 and counts nothing.
    const auto parent = [&](std::uint32_t slot) -> std::int64_t {
        const std::uint64_t of = g.lineage.number[slot];
        pedigree_being* known = find(p, of);
        if (known == nullptr || of == number) return -1;
        ++known->children;
        older = std::max(older, known->generation);
        return static_cast<std::int64_t>(of);
    };
    // The mother is taken from g.current, so the hook has to be called while the mother is still
    // the current being.
    b.mother = parent(g.current);
    if (father >= 0) b.father = parent(static_cast<std::uint32_t>(father));
    b.generation = older + 1;
    // Stored before the watcher is told, so that the watcher can already find the child by its
    // number.
    p.beings[number] = b;
    if (p.watch.born != nullptr) p.watch.born(p.watch.context, g, child);
}

void died(void* context, const group& g, std::uint32_t index) {
    pedigree& p = *static_cast<pedigree*>(context);
    // The number is read from the being's slot, so this must run before the slot is given to
    // another being. The row stays and only gains its minute.
    if (pedigree_being* b = find(p, g.lineage.number[index]); b != nullptr) {
        b->destruction = run_minute(*g.land);
    }
    if (p.watch.died != nullptr) p.watch.died(p.watch.context, g, index);
}

// Replaces whatever hook the world had, and hands it the address of `p` as the context born and
// died cast back.
void listen(pedigree& p, world& w) {
    w.g.lineage.hook = lineage_hook{&p, born, died};
}

// The fields of one CSV line: commas split it except inside double quotes,
// where two quotes stand for one.
std::vector<std::string> fields_of(std::string_view line) {
    // Starting with one empty field makes n commas give n + 1 fields, and an empty line one. The
    // text 3,"[0,1]",5 gives three fields, the middle one [0,1] without its quotes.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                fields.back() += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                // Steps over the second quote of the pair, which would otherwise be taken as the
                // closing one.
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A whole number in plain decimal, at most `most`.
std::optional<std::uint64_t> number_of(const std::string& text, std::uint64_t most) {
    // Twenty digits is the length of the largest 64-bit number. Leading zeros pass, so 007 is 7.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n cannot overflow. With `most` 65535 and n 6553, digit 5
        // passes as 65530 / 10 is 6553, while digit 6 fails as 65529 / 10 is 6552. `most` must be
        // at least 9, or the subtraction wraps.
        if (n > (most - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// "[none]", "[M,F]" or "[M]" as the columns beside it give the parents.
std::string ancestors_of(std::int64_t mother, std::int64_t father) {
    if (mother < 0) return "[none]";
    std::string list = "[";
    list += std::to_string(mother);
    if (father >= 0) {
        list += ',';
        list += std::to_string(father);
    }
    list += ']';
    return list;
}

// Thrown by row_of and caught in pedigree_continue, which puts the line number before `why`.
struct read_fault {
    std::string why;
};

// One row of an earlier table: being `id` (its row's place), whose parents
// are rows before it.
pedigree_being row_of(const std::vector<std::string>& f, std::uint64_t id,
                      const std::vector<pedigree_being>& before) {
    constexpr std::uint64_t minute_most = std::numeric_limits<std::uint32_t>::max();
    const auto whole = [](const std::string& text, const char* column, std::uint64_t most) {
        const std::optional<std::uint64_t> n = number_of(text, most);
        if (!n) {
            throw read_fault{std::string(column) + " is '" + text +
                             "', not a whole number of 0 to " + std::to_string(most)};
        }
        return *n;
    };
    // Holding each id to its row's place is what lets a number serve directly as an index into the
    // rows.
    if (whole(f[0], "id", std::numeric_limits<std::int64_t>::max()) != id) {
        throw read_fault{"id is " + f[0] + " where " + std::to_string(id) +
                         " comes next: the rows are every number from 0, in order"};
    }
    const auto parent = [&](const std::string& text, const char* column) -> std::int64_t {
        if (text.empty()) return -1;
        const std::uint64_t n = whole(text, column, std::numeric_limits<std::int64_t>::max());
        // A parent must come earlier in the table, which also keeps the lookup in `before` further
        // down within range.
        if (n >= id) {
            throw read_fault{std::string(column) + " " + text + " is not older than being " +
                             std::to_string(id)};
        }
        return static_cast<std::int64_t>(n);
    };
    pedigree_being b;
    b.origin = static_cast<std::uint32_t>(whole(f[2], "origin_time", minute_most));
    // An empty field means still living and leaves -1. Being born and removed in the same minute
    // is accepted.
    if (!f[3].empty()) {
        const std::uint64_t gone = whole(f[3], "destruction_time", minute_most);
        if (gone < b.origin) throw read_fault{"destruction_time is before origin_time"};
        b.destruction = static_cast<std::int64_t>(gone);
    }
    b.mother = parent(f[4], "mother");
    b.father = parent(f[5], "father");
    if (b.mother < 0 && b.father >= 0) throw read_fault{"a father is named without a mother"};
    if (f[1] != ancestors_of(b.mother, b.father)) {
        throw read_fault{"ancestor_list is " + f[1] + " where mother and father give " +
                         ancestors_of(b.mother, b.father)};
    }
    b.generation = static_cast<std::uint32_t>(
        whole(f[6], "generation", std::numeric_limits<std::uint32_t>::max()));
    // Stays 0 when there are no parents; parents of generations 0 and 3 make it 4.
    std::uint32_t expected = 0;
    for (const std::int64_t parent_number : {b.mother, b.father}) {
        if (parent_number < 0) continue;
        const pedigree_being& of = before[static_cast<std::size_t>(parent_number)];
        expected = std::max(expected, of.generation + 1);
        if (of.origin > b.origin) {
            throw read_fault{"its parent " + std::to_string(parent_number) + " was born after it"};
        }
        // A parent must outlast the birth minute: one gone at minute 500 can have a child of
        // minute 499 but not of 500.
        if (of.destruction >= 0 && of.destruction <= b.origin) {
            throw read_fault{"its parent " + std::to_string(parent_number) +
                             " was gone before it was born"};
        }
    }
    if (b.generation != expected) {
        throw read_fault{"generation is " + f[6] + " where its parents give " +
                         std::to_string(expected)};
    }
    b.genes = static_cast<std::uint16_t>(whole(f[7], "genes", 65535));
    if (f[8] != (b.genes & 1u ? "1" : "0")) {
        throw read_fault{"female is '" + f[8] + "' where the genes give " +
                         std::to_string(b.genes & 1u)};
    }
    // `children` is still 0 here, as the table has no column for it; pedigree_continue counts it
    // once all rows are read.
    return b;
}

} // namespace

// Drops any rows kept before but leaves the watcher in place. Rows are laid down in index order,
// to match the numbers the living get from the restart.
void pedigree_start(pedigree& p, world& w) {
    group& g = w.g;
    lineage_restart(g);
    p.beings.assign(g.number_beings, pedigree_being{});
    const std::uint32_t now = run_minute(*g.land);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        p.beings[i].origin = now;
        p.beings[i].genes = g.beings[i].id_number;
    }
    listen(p, w);
}

// Reads and checks everything in local variables; the pedigree and the world are written only
// after the last check, so an early return leaves both as they were.
pedigree_continue_result pedigree_continue(pedigree& p, world& w, std::string_view text) {
    std::vector<pedigree_being> read;
    std::vector<std::uint64_t> living;
    std::uint64_t line = 1;
    const auto not_a_pedigree = [&line](const std::string& why) {
        return pedigree_continue_result{pedigree_continued::not_a_pedigree,
                                        "line " + std::to_string(line) + ": " + why};
    };
    std::size_t at = 0;
    // Takes lines ending in LF or CRLF, and a last line with no ending. A final newline adds no
    // empty row, but a blank line in between is handed on and refused for its field count.
    const auto next_line = [&](std::string_view& out) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        out = text.substr(at, end - at);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        at = end + 1;
        return true;
    };
    std::string_view row;
    // The 2 taken off are the header's newline and the terminating zero that sizeof counts, since
    // next_line gives lines without their ending.
    const std::string header(pedigree_header, sizeof pedigree_header - 2);
    if (!next_line(row) || row != header) {
        return not_a_pedigree("the header is not " + header);
    }
    while (next_line(row)) {
        ++line;
        const std::vector<std::string> f = fields_of(row);
        if (f.size() != 9) {
            return not_a_pedigree("it has " + std::to_string(f.size()) + " fields, not 9");
        }
        try {
            read.push_back(row_of(f, read.size(), read));
        } catch (const read_fault& fault) {
            return not_a_pedigree(fault.why);
        }
        // Rows come in number order, so `living` is ascending and its entry i can be paired with
        // the world's being i.
        if (read.back().destruction < 0) living.push_back(read.size() - 1);
    }

    group& g = w.g;
    const std::uint32_t now = run_minute(*g.land);
    const auto other_world = [](const std::string& why) {
        return pedigree_continue_result{pedigree_continued::other_world, why};
    };
    // Must come before the pairing below, which indexes `living` by the world's count.
    if (living.size() != g.number_beings) {
        return other_world("it has " + std::to_string(living.size()) +
                           " living beings, the world " + std::to_string(g.number_beings));
    }
    for (const pedigree_being& b : read) {
        // A row's last event is its death if it has one, else its birth; one in the world's
        // present minute is still accepted.
        const std::uint32_t latest =
            b.destruction >= 0 ? static_cast<std::uint32_t>(b.destruction) : b.origin;
        if (latest > now) {
            return other_world("it goes on to minute " + std::to_string(latest) +
                               ", after the world's own minute " + std::to_string(now));
        }
    }
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const pedigree_being& b = read[living[i]];
        const being& in_world = g.beings[i];
        const std::string which = "its living being " + std::to_string(living[i]) +
                                  " is the world's being " + std::to_string(i) + ", but ";
        if (b.genes != in_world.id_number) {
            return other_world(which + "its genes are " + std::to_string(b.genes) + " there and " +
                               std::to_string(in_world.id_number) + " here");
        }
        // The day of birth is known for those born in the pedigree's time.
        if (b.mother >= 0 && b.origin / 1440u != in_world.date_of_birth) {
            return other_world(which + "it was born on day " + std::to_string(b.origin / 1440u) +
                               " there and on day " + std::to_string(in_world.date_of_birth) +
                               " here");
        }
    }
    // Rebuilds the counts that born would have kept; row_of has already made sure that each parent
    // number is a valid row.
    for (pedigree_being& b : read) {
        for (const std::int64_t parent : {b.mother, b.father}) {
            if (parent >= 0) ++read[static_cast<std::size_t>(parent)].children;
        }
    }
    p.beings = std::move(read);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) g.lineage.number[i] = living[i];
    // After 10 rows, 0 to 9, the next number is 10, so the next birth adds its row right at the
    // end.
    g.lineage.next = p.beings.size();
    listen(p, w);
    return {};
}

void pedigree_stop(pedigree& p, world& w) {
    // Lets go only of its own hook; if another pedigree has since started on this world, that one
    // keeps listening.
    if (w.g.lineage.hook.context == &p) w.g.lineage.hook = lineage_hook{};
}

// The pointer is good until a later birth grows the vector or the pedigree is started again, so
// look it up afresh rather than keep it.
const pedigree_being* pedigree_find(const pedigree& p, std::uint64_t number) {
    return number < p.beings.size() ? &p.beings[number] : nullptr;
}

std::string pedigree_text(const pedigree& p) {
    std::string text = pedigree_header;
    // Forty bytes a row is only a reservation; longer rows still fit, as the string grows.
    text.reserve(text.size() + p.beings.size() * 40);
    std::string row;
    for (std::size_t id = 0; id < p.beings.size(); ++id) {
        const pedigree_being& b = p.beings[id];
        row.clear();
        csv_put(row, id);
        // The list form of the table quotes a list of two.
        const bool two = b.father >= 0;
        // A list such as [3,4] holds a comma and would split into two fields without quotes; [3]
        // and [none] need none.
        if (two) row += '"';
        row += ancestors_of(b.mother, b.father);
        if (two) row += '"';
        row += ',';
        csv_put(row, b.origin);
        csv_put_known(row, b.destruction);
        csv_put_known(row, b.mother);
        csv_put_known(row, b.father);
        csv_put(row, b.generation);
        csv_put(row, b.genes);
        csv_put(row, b.genes & 1u);
        // A living being 5 of parents 3 and 4, born at minute 100 in generation 2 with genes 9,
        // gives 5,"[3,4]",100,,3,4,2,9,1.
        csv_end(row);
        text += row;
    }
    return text;
}
