// Output, fatal errors, checked allocation and text helpers.
#pragma once

#include <cstddef>
#include <cstdio>

// Where an engine's lines go: write gets one whole line, its newline
// included, and the context given here. A null write drops every line.
struct Sink {
  void (*write)(void* context, const char* line, int length);
  void* context;
};

// printf-style, one newline appended, one write per line.
void sink_line(const Sink* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The stand-alone program's sink: standard output, one write per line.
void sink_stdout(void* context, const char* line, int length);

// Prints the message on standard error exactly as given and exits with code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the engine when the memory cannot be had.
void* mem_alloc(std::size_t size);
// Null when the memory cannot be had: for what the engine can go on without.
void* mem_try_alloc(std::size_t size);
void mem_free(void* block);
// Starts loading the line at the address into the cache, for a read soon:
// a hint that never faults. Compilers without the intrinsic skip it.
inline void mem_prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}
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
