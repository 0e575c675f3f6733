// Output, fatal errors, checked allocation and text helpers.
#pragma once

#include <cstddef>
#include <cstdio>

// Every protocol line goes through here: printf-style, one newline appended.
void send_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True drops every protocol line: tools that run searches keep their own
// output clean of the search's reports.
extern bool send_quiet;

// Prints the message on standard error exactly as given and exits with code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the engine when the memory cannot be had.
void* my_malloc(std::size_t size);
// Null when the memory cannot be had: for what the engine can go on without.
void* mem_try_alloc(std::size_t size);
void mem_free(void* block);
// Tests make allocations fail: asked before each one, true fails it. Null
// (always, but in tests): none fails.
extern bool (*mem_fail_hook)(std::size_t size);

char* text_copy(const char* text);
// Releases the text the holder owns (if any), then stores a fresh copy.
void text_assign(char** holder, const char* text);
bool text_equal(const char* a, const char* b);
bool text_equal_nocase(const char* a, const char* b);

// The protocol's tokens are separated by any white space (blanks, tabs, the
// other spaces of the C locale), before, between and after them.
bool text_is_space(char c);
// The next token at *cursor (null at the end of the text) and its length;
// the cursor moves past it.
const char* text_next_token(const char** cursor, int* length);
bool text_token_is(const char* token, int length, const char* word);
// Rewrites the text in place with its tokens one blank apart and no white
// space around them.
void text_squeeze(char* text);

// One line without its newline (or "\r\n"); false at end of input. A line
// longer than the buffer minus one arrives in pieces: whole (when given) is
// false for every piece but the last.
bool my_file_read_line(std::FILE* stream, char* buffer, int size, bool* whole = nullptr);

// Writes the bytes to a new file beside file_name, then renames it over
// file_name: a reader never meets a half-written file, and a failure leaves
// file_name as it was. False with errno set on failure.
bool file_replace(const char* file_name, const void* data, std::size_t size);
// True when both names denote the same file, by any path.
bool file_is_same(const char* a, const char* b);
