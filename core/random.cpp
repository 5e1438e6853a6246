// The one random generator of the simulation.
#include "core/random.h"

std::uint16_t math_random(std::uint16_t (&state)[2]) {
    std::uint16_t a = state[0];
    std::uint16_t b = state[1];
    // An all-zero state would stay zero for ever; it is the only one replaced.
    if (a == 0 && b == 0) {
        a = 0x95F2;
        b = 0x4DAB;
    }
    state[0] = b;
    std::uint16_t next = static_cast<std::uint16_t>(b ^ (a >> 1));
    if (a & 1) next ^= 0xD028;
    state[1] = next;
    return b;
}
