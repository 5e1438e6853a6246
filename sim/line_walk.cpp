// The integer line walker.
#include "sim/line_walk.h"

bool line_walk(line_walker& walk, line_visitor visit) {
    return line_walk_each(walk, visit);
}
