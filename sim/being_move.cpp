// Movement, energy and removal of the dead.
#include <cassert>

#include "core/memory.h"
#include "core/trig.h"
#include "sim/being.h"
#include "sim/land.h"

// Spends each being's energy on sleep or walking, then closes the gaps left by those that ran out.
// beings_move advances `current` because being_awake reads the being there, not an argument.
// Energy stops at zero, the value by which beings_remove_dead picks out the dead.
int being_awake(const group& g) {
    assert(g.current < g.number_beings);
    const being& b = g.beings[g.current];
    if (g.land->weather <= 2) return 2;
    if (land_height(g, location_cell(b.location_x), location_cell(b.location_y)) < water_level)
        return 2;
    if (b.energy < being_hungry || b.speed > 0) return 1;
    return 0;
}

namespace {

// `b` must be the being at `current`, or the wrong being's wakefulness decides the cost.
void being_move(group& g, being& b) {
    std::int32_t energy = b.energy;
    if (being_awake(g) == 0) {
        b.speed = 0;
        energy -= 1;
    } else {
        const std::int32_t dx = facing_cos(b.facing);
        const std::int32_t dy = facing_sin(b.facing);
        std::int32_t x = b.location_x;
        std::int32_t y = b.location_y;
        if (b.speed > 0) {
            x += (b.speed * dx) >> 9;
            y += (b.speed * dy) >> 9;
            b.location_x = location_wrap(x);
            b.location_y = location_wrap(y);
        }
        // The slope is read where the step landed, before the wrap.
        const std::int32_t cx = location_cell(x);
        const std::int32_t cy = location_cell(y);
        const int h = land_height(g, cx, cy);
        const int hx = h - land_height(g, cx + 1, cy);
        const int hy = h - land_height(g, cx, cy + 1);
        // Positive when the ground falls along the facing, which makes the step cheaper.
        const std::int32_t slope = ((hx * dx + hy * dy) >> 5) / 3;
        std::int32_t cost = ((512 - slope) * b.speed) / 80;
        cost = (cost * cost) >> 9;
        // On level land, speed 39 gives 249, then 121 after squaring and scaling, and costs 31;
        // standing still costs 1, or 2 in water.
        energy -= h >= water_level ? (cost + 5) >> 2 : (cost + 9) >> 2;
    }
    // Without the floor, a negative energy would wrap to a large 16-bit value.
    b.energy = static_cast<std::uint16_t>(energy < 0 ? 0 : energy);
}

} // namespace

void beings_move(group& g) {
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        being_move(g, g.beings[g.current]);
    }
}

void beings_remove_dead(group& g) {
    std::uint32_t kept = 0;
    std::int32_t selection = -1;
    being_lineage& lineage = g.lineage;
    for (std::uint32_t j = 0; j < g.number_beings; ++j) {
        being& from = g.beings[j];
        if (from.energy == 0) {
            // Slot j is still intact here, since only slots below it have been overwritten.
            if (lineage.hook.died != nullptr) lineage.hook.died(lineage.hook.context, g, j);
            continue;
        }
        // The selection follows its being: with slot 1 dead, selected 2 becomes 1.
        if (static_cast<std::int32_t>(j) == g.selected) selection = static_cast<std::int32_t>(kept);
        if (kept != j) {
            // Records, brains and numbers move; each slot keeps its own brain
            // reference.
            being& to = g.beings[kept];
            memory_copy(&from, &to, being_saved_size);
            memory_copy(being_brain(g, from), being_brain(g, to), brain_size);
            lineage.number[kept] = lineage.number[j];
        }
        ++kept;
    }
    g.number_beings = kept;
    // If the selected being died or none was selected, slot 0 is taken; with no survivors it is
    // -1.
    g.selected = (selection == -1 && kept > 0) ? 0 : selection;
}
