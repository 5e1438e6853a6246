/* Hunger in the brain.

   Each ape draws its energy into its own brain as a bar of cells along the
   brain's x axis, at y 16 and z 16: one cell at 255 for every 120 units of
   energy, the rest at 0. Select an ape and the Brain view shows the bar
   shrink as it grows hungry and grow again as it eats. Meanwhile the ape
   walks and grazes like a simple forager. */

function(draw_hunger){
    level = energy / 120;
    brain_y = 16;
    brain_z = 16;
    brain_x = 0;
    while (brain_x < 32) {
        lit = brain_x < level;
        brain_value = lit * 255;
        brain_x = brain_x + 1;
    }
}

function(being){
    run(draw_hunger);

    speed = 9;
    starving = energy < hungry;
    dry = location_z > 127;
    meal = starving && dry;
    if (meal) {
        speed = 0;
        energy = energy + 240;
    }
    wet = dry == 0;
    if (wet) {
        facing = facing + 2;
    }
}
