// Measures over the beings, and the stop condition over a stats row.
#include "app/run_measure.h"

#include <algorithm>
#include <array>

#include "core/map.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/world.h"

namespace {

using field_values = std::array<run_value, run_field_count>;

// Every field of the being at the group's `current`, in run_field order.
field_values fields_of(const group& g) {
    const being& b = g.beings[g.current];
    const land& l = *g.land;
    field_values f{};
    // Each slot is found by its enumerator's value and marked known, so the order of these calls
    // does not matter and a condition read against the array never meets an unknown field.
    const auto set = [&f](run_field field, std::int64_t value) {
        f[static_cast<std::size_t>(field)] = {value, true};
    };
    set(run_field::being, g.current);
    set(run_field::id, b.id_number);
    set(run_field::x, b.location_x);
    set(run_field::y, b.location_y);
    set(run_field::facing, b.facing);
    set(run_field::speed, b.speed);
    set(run_field::energy, b.energy);
    set(run_field::female, b.id_number & 1);
    set(run_field::date_of_birth, b.date_of_birth);
    set(run_field::state, b.state);
    set(run_field::awake, being_awake(g));
    // A gene is two bits of the id number, lowest first: an id of 13 (binary 1101) gives gene_0 =
    // 1 and gene_1 = 3. The eight gene fields must stay consecutive in run_field, since only
    // gene_0 is named here.
    for (int gene = 0; gene < 8; ++gene) {
        f[static_cast<std::size_t>(run_field::gene_0) + static_cast<std::size_t>(gene)] = {
            (b.id_number >> (2 * gene)) & 3, true};
    }
    // The six rules likewise fill consecutive fields from awake_r1 on, in the order brain_rules
    // holds them.
    for (std::size_t k = 0; k < 6; ++k) {
        f[static_cast<std::size_t>(run_field::awake_r1) + k] = {b.brain_rules[k], true};
    }
    // The day counter wraps at 65536 as the record's day of birth does, so
    // their difference is taken in 16 bits.
    const auto days = static_cast<std::uint16_t>(l.date - b.date_of_birth);
    set(run_field::age, std::int64_t{days} * 1440 + l.time);
    set(run_field::height,
        land_height(g, location_cell(b.location_x), location_cell(b.location_y)));
    return f;
}

// A measure without a condition takes in every being, and the empty case is settled before the
// evaluator is called.
bool where_holds(const run_measure& m, const field_values& f) {
    return m.where.empty() || run_condition_holds(m.where, f.data());
}

// The zeros in least and most are no bounds: both mean something only once count is above 0.
struct tally {
    std::int64_t count = 0;
    std::int64_t sum = 0;
    std::int64_t least = 0;
    std::int64_t most = 0;
};

// Floor division: the fields are never negative, but a mean is rounded down
// whatever the sign.
std::int64_t mean_of(const tally& t) {
    // Integer division truncates toward zero, so a negative sum with a remainder needs one less:
    // -7 over 2 gives -3 and becomes -4, while 7 over 2 stays 3. The count must not be 0.
    const std::int64_t q = t.sum / t.count;
    return (t.sum % t.count != 0 && t.sum < 0) ? q - 1 : q;
}

} // namespace

// One pass over the beings fills a tally for each measure, and a second turns the tallies into
// values. Value k belongs to measure k, the order the header and the row cells also keep.
std::vector<run_value> run_measures_take(const world& w, const std::vector<run_measure>& measures) {
    std::vector<run_value> values(measures.size());
    if (measures.empty()) return values;
    std::vector<tally> tallies(measures.size());
    // being_awake asks about the being at `current`; a copy of the group
    // leaves the world's own untouched.
    group g = w.g;
    // The loop counts with `current` itself because fields_of and being_awake both read the being
    // from there.
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        const field_values f = fields_of(g);
        for (std::size_t k = 0; k < measures.size(); ++k) {
            const run_measure& m = measures[k];
            if (!where_holds(m, f)) continue;
            tally& t = tallies[k];
            // A negative field names no field: the being adds 0 to the sum but still counts.
            const std::int64_t v = m.field < 0 ? 0 : f[static_cast<std::size_t>(m.field)].value;
            // The first being sets both bounds. Starting from 0 instead would make the least of 5
            // and 9 come out as 0.
            t.least = t.count == 0 ? v : std::min(t.least, v);
            t.most = t.count == 0 ? v : std::max(t.most, v);
            t.sum += v;
            ++t.count;
        }
    }
    for (std::size_t k = 0; k < measures.size(); ++k) {
        const tally& t = tallies[k];
        run_value& out = values[k];
        // Over no beings a minimum still carries the value 0, but it is not known, so its cell is
        // left empty rather than showing a false 0.
        out.known = t.count != 0 || measures[k].aggregate == run_aggregate::count;
        switch (measures[k].aggregate) {
        case run_aggregate::count:
            out.value = t.count;
            break;
        case run_aggregate::sum:
            out.value = t.sum;
            break;
        case run_aggregate::mean:
            out.value = t.count != 0 ? mean_of(t) : 0;
            break;
        case run_aggregate::min:
            out.value = t.least;
            break;
        case run_aggregate::max:
            out.value = t.most;
            break;
        }
    }
    return values;
}

std::string run_stats_header_of(const std::vector<run_measure>& measures) {
    std::string text = run_stats_header;
    if (measures.empty()) return text;
    // The line feed comes off so that the names continue the same line, and goes back on at the
    // end.
    text.pop_back();
    for (const run_measure& m : measures) text += "," + m.name;
    return text + "\n";
}

std::string run_stats_row_of(const run_stats_sample& sample, const std::vector<run_value>& values) {
    std::string text = run_stats_text(sample);
    if (values.empty()) return text;
    text.pop_back();
    for (const run_value& v : values) {
        // The comma is written even for an unknown value, which keeps later cells under their
        // headings: 3, unknown and 7 add ",3,,7".
        text += ',';
        if (v.known) text += std::to_string(v.value);
    }
    return text + "\n";
}

bool run_stop_holds(const run_condition& stop, const run_stats_sample& s,
                    const std::vector<run_value>& values) {
    // An empty stop condition never holds, the opposite of an empty `where`.
    if (stop.empty()) return false;
    std::vector<run_value> columns;
    // The condition finds its columns by position, so this list follows run_stats_header exactly;
    // a column added to one must be added to the other at the same place.
    for (const std::int64_t v :
         {static_cast<std::int64_t>(s.cycle), std::int64_t{s.time}, std::int64_t{s.date},
          std::int64_t{s.weather}, std::int64_t{s.number_beings}, std::int64_t{s.females},
          std::int64_t{s.births}, std::int64_t{s.deaths}, static_cast<std::int64_t>(s.mean_energy),
          std::int64_t{s.minute}}) {
        columns.push_back({v, true});
    }
    // The measures start at index 10, right after the stats columns, and keep their own known
    // flags.
    columns.insert(columns.end(), values.begin(), values.end());
    return run_condition_holds(stop, columns.data());
}
