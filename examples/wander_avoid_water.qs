/* Wander and avoid water.

   The apes walk with a small random sway. Each one looks three cells ahead;
   when it sees water there it looks half a quarter-turn to either side and
   turns towards the side that is higher, or turns round when both sides are
   alike. A hungry ape on dry land stops to eat. */

/* The height of the land three cells away in the direction look_facing;
   the result is left in seen. */
function(look){
    vector_angle = look_facing;
    step = vector_x / 4;
    test_x = location_x + step;
    test_x = test_x & 16383;
    step = vector_y / 4;
    test_y = location_y + step;
    test_y = test_y & 16383;
    seen = test_z;
}

function(being){
    speed = 12;

    /* random is 0 to 65535: one cycle in eight sway left, one in eight right;
       the facing wraps, so adding 63 turns one step the other way */
    sway = random & 7;
    if (sway == 0) {
        facing = facing + 1;
    }
    if (sway == 1) {
        facing = facing + 63;
    }

    look_facing = facing;
    run(look);
    if (seen < water_level) {
        look_facing = facing + 8;
        run(look);
        left = seen;
        look_facing = facing + 56;
        run(look);
        right = seen;
        if (left > right) {
            facing = facing + 8;
        }
        if (left < right) {
            facing = facing + 56;
        }
        same = left == right;
        if (same) {
            facing = facing + 32;
        }
    }

    starving = energy < hungry;
    dry = location_z > 127;
    meal = starving && dry;
    if (meal) {
        speed = 0;
        energy = energy + 240;
    }
}
