// What a display test program needs beyond its tests: the window manager that it starts when
// KALV_WINDOW_MANAGER names one, and an end for a test that cannot wind down.
#ifndef KALV_PLATFORM_WIN_WX_TESTING_WINDOW_MANAGER_H
#define KALV_PLATFORM_WIN_WX_TESTING_WINDOW_MANAGER_H

#include <source_location>
#include <string>

// Reports the test's failure and ends the test program at once: a box of the program may stand
// waiting for an answer that will not come, and its loop lets nothing else end it. The program's
// windows leave the display with it, and the window manager and the settings manager it started
// end too, so the next test program finds the display as this one found it.
[[noreturn]] void EndFailedTestProgram(const std::string& why,
                                       std::source_location where = std::source_location::current());

#endif
