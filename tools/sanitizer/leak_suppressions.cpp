// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every program of the sanitizer build, so that LeakSanitizer counts the
// project's leaks and no system library's.
//
// The suppressions name system libraries only, by their file names (a test holds the list
// to that), so that a leak in the project's own code always fails its run. A leak is
// matched by the frames its allocation was seen through, and those stop at the first
// library built without frame pointers: the library that allocated.
//   libdbus-1.so: SDL's session-bus connection keeps a buffer the bus library never frees.
//   libX11.so: SDL frees the text Xlib converts a window's caption into only when all of it
//   converted, and in the C locale a dash (as in the two-machine captions) does not.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libX11.so\n"; }
// What was suppressed is not worth a word: a run's standard error stays the game's own.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// A library unloaded before the end takes its globals with it, and what it still held
// through them (as the off-screen driver's graphics libraries do) would be counted as
// leaked: in this build every library stays loaded until the process ends.
extern "C" int dlclose(void*) { return 0; }
