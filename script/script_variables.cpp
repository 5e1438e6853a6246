// The script's variables: what each name reads from the world and stores.
#include "core/error_list.h"
#include "core/trig.h"
#include "script/script_biology.h"
#include "script/script_run.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/line_walk.h"
#include "sim/world.h"

namespace {

// Gives script names their meaning in the world. script_read turns an operand into a number, a
// constant, a stored variable or an output worked out at that moment by read_output; script_write
// stores variables, or a brain cell directly in the world. Several outputs take their arguments
// from variables the script sets beforehand, such as the test point or the selected being.
// script_bind_being fills the being's variables before a run and script_store_being brings them
// back into range afterwards.
std::int32_t& variable(script_program& s, int index) {
    return s.variables[index - script_first_variable];
}
std::int32_t variable(const script_program& s, int index) {
    return s.variables[index - script_first_variable];
}

bool outside(std::int32_t v, std::int32_t low, std::int32_t high) {
    // Both bounds belong to the range.
    return v < low || v > high;
}

// The test point of biology_output, test_z and is_visible.
int test_point(world& w, const script_program& s, std::int32_t& x, std::int32_t& y) {
    x = variable(s, script_test_x);
    y = variable(s, script_test_y);
    // The variables accept any value when assigned, so the range is checked here, when an output
    // uses them. x and y are filled in even on failure.
    if (outside(x, 0, location_max) || outside(y, 0, location_max)) {
        return report_error(w.errors, "Test value(s) out of range");
    }
    return 0;
}

// The cell of brain_value in the first half of the current being's brain,
// the half that holds its current state.
std::uint8_t* brain_cell(world& w, const script_program& s) {
    const std::int32_t x = variable(s, script_brain_x);
    const std::int32_t y = variable(s, script_brain_y);
    const std::int32_t z = variable(s, script_brain_z);
    if (outside(x, 0, 31) || outside(y, 0, 31) || outside(z, 0, 31)) {
        report_error(w.errors, "Brain location(s) out of range");
        return nullptr;
    }
    const group& g = w.g;
    // x runs fastest, then y, then z: 1, 2, 3 gives 1 + 64 + 3072 = 3137, and the largest offset
    // is 32767.
    return being_brain(g, g.beings[s.current_being]) + x + 32 * y + 1024 * z;
}

// The being chosen by select_being, or nullptr after reporting.
const being* selected_being(world& w, const script_program& s) {
    const group& g = w.g;
    const std::int32_t i = variable(s, script_select_being);
    // The negative test must come first, as the cast would turn a negative index into a large
    // positive one.
    if (i < 0 || static_cast<std::uint32_t>(i) >= g.number_beings) {
        report_error(w.errors, "Selected being out of range");
        return nullptr;
    }
    return &g.beings[i];
}

// vector_angle is in 64ths of a turn and may hold any value; only its low
// six bits count.
int angle_step(const script_program& s) {
    // Four table steps make one script step, and the mask keeps a single turn: 65 gives 260 & 255
    // = 4, the same as 1, and -1 gives 252, the same as 63. The unsigned product wraps without
    // harm for large angles.
    return static_cast<int>((4u * static_cast<std::uint32_t>(variable(s, script_vector_angle))) &
                            255u);
}

// The simulation's outputs, 4..7 and 21..35.
int read_output(world& w, const script_program& s, std::uint8_t index, std::int32_t& value) {
    group& g = w.g;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Outputs are computed on every read, so one that follows a change of its input variables sees
    // the new values. A result of -1 leaves `value` unset.
    switch (index) {
    case script_vector_x:
        value = table_cos(angle_step(s)) >> 5;
        return 0;
    case script_vector_y:
        value = table_sin(angle_step(s)) >> 5;
        return 0;
    case script_random:
        value = math_random(*g.land);
        return 0;
    case script_water_level:
        value = water_level;
        return 0;
    case script_biology_output: {
        if (test_point(w, s, x, y) < 0) return -1;
        // The pattern comes from biology_operator and is checked only after the test point, so
        // with both wrong only the test point is reported.
        const std::int32_t pattern = variable(s, script_biology_operator);
        if (outside(pattern, 0, biology_patterns - 1)) {
            return report_error(w.errors, "Operator out of range");
        }
        value = land_operator(*g.land, land_heights(g), location_cell(x) & 255,
                              location_cell(y) & 255, pattern);
        return 0;
    }
    case script_hungry:
        value = being_hungry;
        return 0;
    case script_location_z: {
        const being& b = g.beings[s.current_being];
        value = land_height(g, location_cell(b.location_x), location_cell(b.location_y));
        return 0;
    }
    case script_test_z:
        if (test_point(w, s, x, y) < 0) return -1;
        value = land_height(g, location_cell(x), location_cell(y));
        return 0;
    case script_is_visible:
        if (test_point(w, s, x, y) < 0) return -1;
        // being_can_see is given a point but no being, so the being that looks has to be made the
        // group's current one first.
        g.current = s.current_being;
        value = being_can_see(g, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
        return 0;
    case script_time:
        value = g.land->time;
        return 0;
    case script_date:
        value = g.land->date;
        return 0;
    case script_current_being:
        value = static_cast<std::int32_t>(s.current_being);
        return 0;
    case script_number_beings:
        value = static_cast<std::int32_t>(g.number_beings);
        return 0;
    case script_location_x:
    case script_location_y:
    case script_id_number:
    case script_date_of_birth: {
        // These four describe the being in select_being, which is the running being itself until
        // the script assigns another.
        const being* b = selected_being(w, s);
        if (b == nullptr) return -1;
        value = index == script_location_x   ? b->location_x
                : index == script_location_y ? b->location_y
                : index == script_id_number  ? b->id_number
                                             : b->date_of_birth;
        return 0;
    }
    case script_weather:
        value = g.land->weather;
        return 0;
    case script_brain_value: {
        const std::uint8_t* cell = brain_cell(w, s);
        if (cell == nullptr) return -1;
        value = *cell;
        return 0;
    }
    default:
        return -1;
    }
}

// The facing wraps into 0..63; a negative value lands one step short of the
// plain modulo: -1 gives 62 and -64 gives 63.
std::uint8_t facing_from(std::int32_t f) {
    if (f >= 0) return static_cast<std::uint8_t>(f % 64);
    // Negating as unsigned also copes with the most negative value: its size is a multiple of 64,
    // so it gives 63. For -65 the remainder is 1 and the result 62.
    return static_cast<std::uint8_t>(63 - (0u - static_cast<std::uint32_t>(f)) % 64);
}

std::int32_t clamp(std::int32_t v, std::int32_t low, std::int32_t high) {
    return v < low ? low : v > high ? high : v;
}

} // namespace

int script_read(world& w, const script_program& s, std::uint8_t kind, std::uint8_t index,
                std::int32_t& value) {
    if (kind == script_kind_number) {
        value = s.numbers[index];
        return 0;
    }
    // Keywords have no value. This fails without a message, and script_expression then reports
    // which operand it was.
    if (kind != script_kind_name || index <= script_if) return -1;
    // These names are constants numbered from script_biology_area, which reads as 0, so their
    // order in the names table fixes their values.
    if (index >= script_biology_area && index <= script_biology_eagle) {
        value = index - script_biology_area;
        return 0;
    }
    // Must come before read_output, which knows only the simulation's outputs and fails for a
    // plain variable.
    if (index >= script_first_variable) {
        value = variable(s, index);
        return 0;
    }
    return read_output(w, s, index, value);
}

int script_write(world& w, script_program& s, std::uint8_t index, std::int32_t value) {
    if (index == script_brain_value) {
        // The value is checked before the cell is looked up, and it must fit a byte: 256 is
        // refused, not cut to 0.
        if (outside(value, 0, 255)) return report_error(w.errors, "Brain value out of range");
        std::uint8_t* cell = brain_cell(w, s);
        if (cell == nullptr) return -1;
        *cell = static_cast<std::uint8_t>(value);
        return 0;
    }
    // The remaining lower names cannot be stored into. No message is added here; the callers
    // report the failure.
    if (index < script_first_variable) return -1;
    variable(s, index) = value;
    return 0;
}

void script_bind_being(const world& w, script_program& s, std::uint32_t index) {
    // brain_cell and several outputs depend on current_being, so this has to be set before the
    // first statement runs.
    s.current_being = index;
    const being& b = w.g.beings[index];
    variable(s, script_facing) = b.facing;
    variable(s, script_speed) = b.speed;
    variable(s, script_energy) = b.energy;
    // With this the location and birth outputs describe the being itself by default.
    variable(s, script_select_being) = static_cast<std::int32_t>(index);
}

void script_store_being(world& w, const script_program& s, std::uint32_t index) {
    being& b = w.g.beings[index];
    // A script may leave any 32-bit value in these variables. Facing wraps, so 70 is stored as 6,
    // while speed and energy stop at their bounds.
    b.facing = facing_from(variable(s, script_facing));
    b.speed = static_cast<std::uint8_t>(clamp(variable(s, script_speed), 0, being_speed_max));
    // Clamped before the cast, which would otherwise drop high bits: 4000 becomes 3840 and -5
    // becomes 0.
    b.energy = static_cast<std::uint16_t>(clamp(variable(s, script_energy), 0, 3840));
}
