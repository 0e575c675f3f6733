// Output, fatal errors, checked allocation and text helpers.
#pragma once

#include <cstddef>
#include <cstdio>

// Every protocol line goes through here: printf-style, one newline appended.
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints the message on standard error exactly as given and exits with code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

void* my_malloc(std::size_t size);
void mem_free(void* block);

char* text_copy(const char* text);
// Releases the text the holder owns (if any), then stores a fresh copy.
void text_assign(char** holder, const char* text);
bool text_equal(const char* a, const char* b);
bool text_equal_nocase(const char* a, const char* b);

// One line without its newline (or "\r\n"); false at end of input. A line
// longer than the buffer minus one arrives in pieces: whole (when given) is
// false for every piece but the last.
bool my_file_read_line(std::FILE* stream, char* buffer, int size, bool* whole = nullptr);
