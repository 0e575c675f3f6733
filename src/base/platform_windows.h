// The Windows layer's console input test, apart from the console itself so
// that a test can hand it events of its own making.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// True when a console's queued events, oldest first, hold a whole line: its
// line reader returns only at the press of Enter.
bool platform_console_line_queued(const INPUT_RECORD* events, DWORD count);
