// The platform layer: the only code that knows the operating system. The
// build takes platform_posix.cpp or platform_windows.cpp.
#pragma once

#include <cstdio>

double now_real(); // seconds of a monotonic clock
double now_cpu();  // processor seconds of this process

// Sets standard input and output up for the protocol; called at start-up,
// before any line is read.
void platform_unbuffer_stdio();

// True when standard error is shown to a person (a terminal or console):
// progress lines are for them, not for files and pipes.
bool platform_stderr_is_terminal();

// True when reading standard input would not block: a whole line is waiting
// or the writer has closed its end.
bool platform_stdin_ready();
// Reads the next piece of standard input's current line, at most size - 1
// bytes, into buffer as text without the line's end (LF or CR LF); *whole
// tells whether the piece ends the line. False at the end of the input.
bool platform_stdin_read_line(char* buffer, int size, bool* whole);

// The directory of the running executable and the working directory, each
// ending in its separator so that a file name can follow; false when the
// system cannot tell or the buffer is too small. Names are UTF-8.
bool platform_executable_directory(char* buffer, int size);
bool platform_working_directory(char* buffer, int size);
// True for a name whose file does not depend on the working directory.
bool platform_path_is_absolute(const char* path);
// Opens a file for binary reading, null when it cannot be opened.
std::FILE* platform_open_read(const char* path);
// The character that separates folders in a list of them (a search path).
char platform_path_list_separator();
// The size in bytes of a regular file; -1 when there is none by that name.
long long platform_file_size(const char* path);
bool platform_folder_exists(const char* path);
// Reads count bytes at the offset of a file opened for reading (64-bit offsets everywhere).
bool platform_read_at(std::FILE* file, long long at, unsigned char* out, int count);
