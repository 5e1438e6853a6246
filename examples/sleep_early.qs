/* Sleep early.

   The apes keep early hours: they stop walking at seven in the evening and
   stay put until seven in the morning, resting on dry land, where rest gives
   back a little energy. By day they walk at a steady pace and stop to eat
   when hungry. An ape in the water always swims on. */

function(being){
    /* minutes of the day: 0 is midnight, 420 seven in the morning,
       1140 seven in the evening */
    late = time > 1139;
    early = time < 420;
    resting = late || early;
    dry = location_z > 127;
    wet = dry == 0;

    if (resting) {
        speed = 0;
        if (dry) {
            energy = energy + 2;
        }
    }

    day = resting == 0;
    if (day) {
        speed = 10;
        starving = energy < hungry;
        if (starving) {
            speed = 0;
            if (dry) {
                energy = energy + 200;
            }
        }
    }

    if (wet) {
        speed = 12;
    }
}
