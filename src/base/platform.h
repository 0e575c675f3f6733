// The platform layer: the only code that knows the operating system. The
// build takes platform_posix.cpp or platform_windows.cpp.
#pragma once

double now_real(); // seconds of a monotonic clock
double now_cpu();  // processor seconds of this process

// Makes standard input and output unbuffered.
void platform_unbuffer_stdio();

// True when standard error is shown to a person (a terminal or console):
// progress lines are for them, not for files and pipes.
bool platform_stderr_is_terminal();

// True when reading standard input would not block: a line is waiting or the
// writer has closed its end.
bool platform_stdin_ready();
