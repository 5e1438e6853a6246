// Keys and held pointer input on the selected being.
#include "app/user_control.h"

#include <algorithm>
#include <cassert>

#include "core/trig.h"
#include "sim/land.h"

namespace {

// A coordinate from a 64-bit sum, wrapped to the opposite edge; a sum far
// beyond the map wraps as one just past the nearest edge does.
std::uint16_t wrap_wide(std::int64_t v) {
    // Clamping first also keeps the narrowing to 32 bits lossless, whatever the 64-bit sum was.
    return location_wrap(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -1, location_max + 1)));
}

// Unlike wrap_wide, this stops at the edge, so a being dragged past the map's border stays there
// instead of appearing on the opposite side.
std::uint16_t clamp_location(std::int64_t v) {
    if (v < 0) return 0;
    if (v > location_max) return static_cast<std::uint16_t>(location_max);
    return static_cast<std::uint16_t>(v);
}

bool has_selection(const group& g) {
    return g.selected >= 0 && g.number_beings > 0;
}

// Call only after has_selection. The reference stays with this being even if g.selected changes
// afterwards.
being& selected_being(group& g) {
    return g.beings[g.selected];
}

// The being nearest map cell (x, y) within a squared distance of 30 cells;
// the lowest index wins a tie, and the selection stays when none is near.
std::int32_t nearest_being(const group& g, std::int32_t x, std::int32_t y) {
    // With the strict comparison below, 31 admits squared distances up to 30: offsets (5, 2) give
    // 29 and count, (4, 4) give 32 and do not.
    std::int64_t best = 31;
    std::int32_t pick = g.selected;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        // Plain differences, not wrapped ones: a being just across the map's edge counts as far
        // away.
        const std::int64_t dx =
            location_cell(g.beings[i].location_x) - static_cast<std::int64_t>(x);
        const std::int64_t dy =
            location_cell(g.beings[i].location_y) - static_cast<std::int64_t>(y);
        const std::int64_t d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            pick = static_cast<std::int32_t>(i);
        }
    }
    return pick;
}

} // namespace

void being_steer(being& b, std::int32_t amount, int mode) {
    assert(mode == steer_turn || mode == steer_step || mode == steer_shift);
    assert(mode != steer_shift || (amount >= 0 && amount <= 3));
    if (mode == steer_turn) {
        // The mask wraps both ways: facing 0 turned by 1 becomes 63, and 63 turned by -1 becomes
        // 0.
        b.facing = static_cast<std::uint8_t>((b.facing - static_cast<std::int64_t>(amount)) & 63);
        return;
    }
    std::int64_t x = b.location_x;
    std::int64_t y = b.location_y;
    // For an amount of 32 and a cosine of 840, the product 26880 shifts down to 52; for -32 it
    // gives -53.
    if (mode == steer_step) {
        // >> on the signed products rounds toward minus infinity, so a step
        // back is one unit longer than a step forward.
        x += (static_cast<std::int64_t>(amount) * facing_cos(b.facing)) >> 9;
        y += (static_cast<std::int64_t>(amount) * facing_sin(b.facing)) >> 9;
    } else if (mode == steer_shift) {
        // Amount 0 adds 100 to y and 1 takes 100 away; below, 2 adds 100 to x and 3 takes 100
        // away.
        if (amount < 2) {
            y -= static_cast<std::int64_t>(amount) * 200 - 100;
        } else {
            x += 500 - static_cast<std::int64_t>(amount) * 200;
        }
    } else {
        return;
    }
    b.location_x = wrap_wide(x);
    b.location_y = wrap_wide(y);
}

// Plain arrows depend on the window: they shift the being along the axes in Map, and turn or step
// it by its facing elsewhere. The control combinations do the same in every window.
std::uint8_t key_action(group& g, int window, int code) {
    if (!has_selection(g)) return 0;
    being& b = selected_being(g);
    if (code >= key_left && code <= key_down) {
        if (window == window_type_map) {
            // Relies on the four arrow codes being consecutive: down, up, right and left become 0,
            // 1, 2 and 3, the amounts steer_shift expects.
            being_steer(b, key_down - code, steer_shift);
        } else if (code == key_left) {
            being_steer(b, 1, steer_turn);
        } else if (code == key_right) {
            being_steer(b, -1, steer_turn);
        } else if (code == key_up) {
            being_steer(b, 32, steer_step);
        } else {
            being_steer(b, -32, steer_step);
        }
        return user_redraw;
    }
    // Signed, so that the arithmetic with g.selected below stays signed.
    const auto n = static_cast<std::int64_t>(g.number_beings);
    switch (code) {
    case key_control + key_left:
        being_steer(b, 1, steer_turn);
        return user_redraw;
    case key_control + key_right:
        being_steer(b, -1, steer_turn);
        return user_redraw;
    case key_next_being:
        g.selected = static_cast<std::int32_t>((g.selected + 1) % n);
        return user_redraw;
    case key_previous_being:
        // Adding n before taking 1 keeps the remainder from going negative: from 0 among 5 beings,
        // (0 + 5 - 1) % 5 selects 4.
        g.selected = static_cast<std::int32_t>((g.selected + n - 1) % n);
        return user_redraw;
    default:
        return 0;
    }
}

int view_region(int window, std::int32_t x, std::int32_t y) {
    if (window == window_type_terrain) {
        // The signs of s and d tell the side of each diagonal of a 256-pixel square. Point (200,
        // 128) gives s = 72 and d = 72, so region 4; the centre gives 0 for both and falls to
        // region 3.
        const std::int64_t s = static_cast<std::int64_t>(x) + y - 256;
        const std::int64_t d = static_cast<std::int64_t>(x) - y;
        if (s > 0) return d > 0 ? 4 : 1;
        return d > 0 ? 2 : 3;
    }
    if (window == window_type_brain) return y < 128 ? 6 : 5;
    return 0;
}

std::uint8_t pointer_action(group& g, view_state& view, int window, std::int32_t x, std::int32_t y,
                            bool control) {
    // Tested before the window is looked at, so tilting the Brain view needs a selected being too.
    if (!has_selection(g)) return 0;
    being& b = selected_being(g);
    switch (window) {
    case window_type_map:
        if (control) {
            // A map cell is 64 location units wide.
            b.location_x = clamp_location(static_cast<std::int64_t>(x) * 64);
            b.location_y = clamp_location(static_cast<std::int64_t>(y) * 64);
            return user_redraw;
        } else {
            const std::int32_t pick = nearest_being(g, x, y);
            // Also true when no being was near, since nearest_being then returns the current
            // selection.
            if (pick == g.selected) return 0;
            g.selected = pick;
            return user_redraw;
        }
    case window_type_terrain:
        // The triangles use the same amounts as the arrow keys in key_action.
        switch (view_region(window, x, y)) {
        case 1:
            being_steer(b, -32, steer_step);
            break;
        case 2:
            being_steer(b, 32, steer_step);
            break;
        case 3:
            being_steer(b, 1, steer_turn);
            break;
        default:
            being_steer(b, -1, steer_turn);
            break;
        }
        return user_redraw;
    case window_type_brain:
        // Adding 255 in eight bits takes 1 away: 10 + 255 = 265 is stored as 9.
        view.brain_view_angle = static_cast<std::uint8_t>(
            view.brain_view_angle + (view_region(window, x, y) == 5 ? 255 : 1));
        return 0;
    default:
        return 0;
    }
}
