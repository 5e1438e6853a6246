// SIGINT, SIGTERM and SIGHUP (the session ending, a terminal closed) end the
// desktop program as closing Meters does, so that it goes through its own
// end: what it made for the run, such as the folder Qt's settings go to, is
// removed. A second signal ends it at once, as the signal would.
#pragma once

// Starts watching for the signals; call once the application object exists.
void quit_signals_watch();
