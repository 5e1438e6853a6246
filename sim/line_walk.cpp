// The integer line walker.
#include "sim/line_walk.h"

bool line_walk(line_walker& walk, line_visitor visit) {
    if (visit(walk)) return true;
    if (walk.dx == 0) {
        const std::int32_t end = walk.y + walk.dy;
        if (walk.dy < 0) {
            while (walk.y > end) {
                --walk.y;
                if (visit(walk)) return true;
            }
        } else {
            while (walk.y < end) {
                ++walk.y;
                if (visit(walk)) return true;
            }
        }
        return false;
    }
    const std::int32_t sy = walk.dy > 0 ? 1 : (walk.dy < 0 ? -1 : 0);
    const std::int32_t ady = walk.dy < 0 ? -walk.dy : walk.dy;
    const std::int32_t dx = walk.dx;
    if (dx >= ady) {
        std::int32_t e = dx >> 1;
        for (std::int32_t n = 0; n < dx; ++n) {
            e += ady;
            if (e >= dx) {
                e -= dx;
                walk.y += sy;
            }
            ++walk.x;
            if (visit(walk)) return true;
        }
    } else {
        std::int32_t e = ady >> 1;
        for (std::int32_t n = 0; n < ady; ++n) {
            e += dx;
            if (e >= ady) {
                e -= ady;
                ++walk.x;
            }
            walk.y += sy;
            if (visit(walk)) return true;
        }
    }
    return false;
}
