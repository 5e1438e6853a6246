/* Gather and rest.

   Every awake ape walks towards the place where ape 0 stands, slowing as
   it comes near, so that the apes come together. An ape whose energy is
   below the threshold stops and grazes, if it stands on dry land, until
   its energy is back above it. The threshold is a parameter: it starts at
   0, which never rests, unless the run sets it (run --set threshold=2000,
   or a plan's [set] axis). */

function(being){
    /* where ape 0 is, from here */
    select_being = 0;
    dx = location_x;
    dy = location_y;
    select_being = current_being;
    dx = dx - location_x;
    dy = dy - location_y;

    /* along the axis with the longer way to go, half of it a cycle */
    ax = dx;
    if (dx < 0) { ax = 0 - dx; }
    ay = dy;
    if (dy < 0) { ay = 0 - dy; }
    along_x = ax > ay;
    along_y = along_x == 0;
    if (along_x) {
        facing = 0;
        if (dx < 0) { facing = 32; }
        speed = ax / 2;
    }
    if (along_y) {
        facing = 16;
        if (dy < 0) { facing = 48; }
        speed = ay / 2;
    }

    /* rest and graze below the threshold */
    tired = energy < threshold;
    dry = location_z > 127;
    graze = tired && dry;
    if (graze) {
        speed = 0;
        energy = energy + 24;
    }
}
