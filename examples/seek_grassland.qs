/* Seek grassland.

   Every awake ape scores the grass where it stands and two cells ahead of
   it. It walks on at a steady pace, turning whenever the grass ahead is
   poorer than the grass underfoot. A hungry ape on dry land stops and
   grazes, and goes on grazing until it is well fed. */

function(graze){
    speed = 0;
    energy = energy + 160;
}

function(turn){
    facing = facing + 12;
}

function(being){
    biology_operator = biology_grass;

    /* the grass underfoot */
    test_x = location_x;
    test_y = location_y;
    here = biology_output;

    /* the grass two cells ahead; vector_x and vector_y run from -840 to 840
       and a cell is 64 units, so a sixth of them is about two cells. The
       test point must stay on the map, 0 to 16383: the & wraps it. */
    vector_angle = facing;
    step = vector_x / 6;
    test_x = location_x + step;
    test_x = test_x & 16383;
    step = vector_y / 6;
    test_y = location_y + step;
    test_y = test_y & 16383;
    ahead = biology_output;

    /* what the ape was doing when this cycle began */
    still = speed == 0;
    dry = location_z > 127;

    speed = 8;
    if (ahead < here) {
        run(turn);
    }

    /* start grazing when hungry, keep grazing while below 3000 */
    starving = energy < hungry;
    peckish = energy < 3000;
    grazing = still && peckish;
    eat = starving || grazing;
    eat = eat && dry;
    if (eat) {
        run(graze);
    }
}
