// Windows services: a monotonic clock, the process's processor time,
// standard input read without blocking a search, the engine's directories
// and large-page memory for the transposition table.
#include "base/platform_windows.h"
#include "base/platform.h"
#include "base/util.h"

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A console is read on the main thread: its queue shows whether a whole
// line was typed. For every other kind of standard input (a pipe, a file,
// the null device, a pipe Wine makes of a POSIX one) no query tells whether
// a read would block, so a thread of its own reads it, blocking as it likes,
// and hands over whole lines; the search's poll only looks whether one
// arrived. The reader keeps one line ahead, and a line of any length fits.
// A process has one standard input and one reader, so their state is the
// process's, not an engine's: embedded engines read their own inputs.
enum { INPUT_CHUNK_SIZE = 4096, INPUT_LINE_RESERVE = 65536 };

// A line's bytes without its end. Raw memory, not a string: the exit runs
// destructors while the reader still runs.
struct InputLine {
  char* bytes;
  size_t length;
  size_t capacity;
  bool lost; // memory ran out: the line is dropped whole, not cut
};

struct InputHandOver {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE changed; // a line handed over or taken, or the input ended
  InputLine line;             // the line handed over
  size_t taken;               // bytes of it already read
  bool line_waiting;
  bool ended; // no line follows the one waiting, if any
};

InputHandOver input;
InputLine reader_line; // the reader's line being put together
char reader_chunk[INPUT_CHUNK_SIZE];

void input_line_append(InputLine* line, const char* bytes, size_t count) {
  if (line->lost || count == 0) return;
  if (line->length + count > line->capacity) {
    size_t capacity = line->capacity * 2 > line->length + count ? line->capacity * 2 : line->length + count;
    char* grown = static_cast<char*>(std::realloc(line->bytes, capacity));
    if (grown == nullptr) {
      line->lost = true;
      return;
    }
    line->bytes = grown;
    line->capacity = capacity;
  }
  std::memcpy(line->bytes + line->length, bytes, count);
  line->length += count;
}

// Waits until the line before has been taken, then swaps buffers with it.
void input_hand_over(InputLine* line) {
  if (line->length > 0 && line->bytes[line->length - 1] == '\r') line->length--;
  if (!line->lost) {
    EnterCriticalSection(&input.lock);
    while (input.line_waiting) SleepConditionVariableCS(&input.changed, &input.lock, INFINITE);
    const InputLine taken = input.line;
    input.line = *line;
    *line = taken;
    input.taken = 0;
    input.line_waiting = true;
    WakeAllConditionVariable(&input.changed);
    LeaveCriticalSection(&input.lock);
  }
  line->length = 0;
  line->lost = false;
}

DWORD WINAPI input_read_all(void*) {
  const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    DWORD count = 0;
    // A file or the null device at its end reads nothing, a closed pipe fails.
    if (!ReadFile(handle, reader_chunk, sizeof reader_chunk, &count, nullptr) || count == 0) break;
    const char* p = reader_chunk;
    const char* end = reader_chunk + count;
    while (p < end) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (newline == nullptr) {
        input_line_append(&reader_line, p, static_cast<size_t>(end - p));
        break;
      }
      input_line_append(&reader_line, p, static_cast<size_t>(newline - p));
      input_hand_over(&reader_line);
      p = newline + 1;
    }
  }
  // A last line without its newline is a line too.
  if (reader_line.length > 0 || reader_line.lost) input_hand_over(&reader_line);
  EnterCriticalSection(&input.lock);
  input.ended = true;
  WakeAllConditionVariable(&input.changed);
  LeaveCriticalSection(&input.lock);
  return 0;
}

// Started at the first look at the input, not at start-up: "vorn bench"
// must leave its standard input unread.
bool reader_started = false;

void input_start_reader() {
  reader_started = true;
  InitializeCriticalSection(&input.lock);
  InitializeConditionVariable(&input.changed);
  InputLine* lines[] = {&input.line, &reader_line};
  for (InputLine* line : lines) {
    line->bytes = static_cast<char*>(std::malloc(INPUT_LINE_RESERVE));
    line->capacity = line->bytes != nullptr ? INPUT_LINE_RESERVE : 0;
  }
  HANDLE thread = CreateThread(nullptr, 0, input_read_all, nullptr, 0, nullptr);
  if (thread != nullptr) {
    CloseHandle(thread);
  } else {
    input.ended = true;
  }
}

// The input's state, set up at start-up.
bool input_set_up = false;
HANDLE input_handle = INVALID_HANDLE_VALUE;
bool input_is_console = false;

// The console's queue is peeked whole, up to this many events, into a static
// buffer so that a poll inside the search allocates nothing. A key typed
// queues its press and release, with Shift two more: the window holds a line
// of 2048 keys at least. A longer one, and what is typed after it, waits
// for the end of the search.
enum { CONSOLE_WINDOW = 8192 };
INPUT_RECORD console_events[CONSOLE_WINDOW];

void input_set_up_once() {
  input_set_up = true;
  input_handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  input_is_console = GetConsoleMode(input_handle, &mode) != 0;
  if (!input_is_console) return;
  // Window and mouse events would only lengthen the queue. What is queued
  // already was typed by a person and stays.
  SetConsoleMode(input_handle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
}

bool event_is_enter(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) return false;
  return event.Event.KeyEvent.wVirtualKeyCode == VK_RETURN || event.Event.KeyEvent.uChar.AsciiChar == '\r';
}

// The console's line reader blocks until Enter, and the event count rises
// with every key: only a queued Enter means a whole line is waiting, so a
// person typing does not freeze the search.
bool console_line_waiting() {
#if !defined(_UCRT)
  // Characters the stream has already read ahead are invisible to the console.
  if (stdin->_cnt > 0) return true;
#endif
  DWORD queued = 0;
  if (!GetNumberOfConsoleInputEvents(input_handle, &queued)) return true;
  if (queued == 0) return false;
  const DWORD window = queued < CONSOLE_WINDOW ? queued : static_cast<DWORD>(CONSOLE_WINDOW);
  DWORD peeked = 0;
  if (!PeekConsoleInputA(input_handle, console_events, window, &peeked)) return true;
  return platform_console_line_queued(console_events, peeked);
}

bool reader_line_waiting() {
  if (!reader_started) input_start_reader();
  EnterCriticalSection(&input.lock);
  const bool ready = input.line_waiting || input.ended;
  LeaveCriticalSection(&input.lock);
  return ready;
}

bool reader_read_line(char* buffer, int size, bool* whole) {
  if (!reader_started) input_start_reader();
  EnterCriticalSection(&input.lock);
  while (!input.line_waiting && !input.ended) SleepConditionVariableCS(&input.changed, &input.lock, INFINITE);
  if (!input.line_waiting) {
    LeaveCriticalSection(&input.lock);
    return false;
  }
  const size_t left = input.line.length - input.taken;
  const size_t count = left < static_cast<size_t>(size - 1) ? left : static_cast<size_t>(size - 1);
  std::memcpy(buffer, input.line.bytes + input.taken, count);
  buffer[count] = '\0';
  input.taken += count;
  const bool ends = input.taken == input.line.length;
  if (ends) {
    input.line_waiting = false;
    WakeAllConditionVariable(&input.changed);
  }
  LeaveCriticalSection(&input.lock);
  if (whole != nullptr) *whole = ends;
  return true;
}

// Paths pass through the system's UTF-16 calls; the longest a path can be.
enum { WIDE_PATH_SIZE = 32768 };
wchar_t wide_path[WIDE_PATH_SIZE];

bool wide_to_utf8(const wchar_t* wide, char* buffer, int size) {
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, size, nullptr, nullptr) > 0;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

} // namespace

bool platform_console_line_queued(const INPUT_RECORD* events, DWORD count) {
  for (DWORD i = 0; i < count; i++) {
    if (event_is_enter(events[i])) return true;
  }
  return false;
}

double now_real() {
  // The performance counter neither wraps nor jumps with the calendar.
  static LARGE_INTEGER frequency = {};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double now_cpu() {
  // The C library's clock() counts wall time here, not processor time.
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  ULARGE_INTEGER k, u;
  k.LowPart = kernel.dwLowDateTime;
  k.HighPart = kernel.dwHighDateTime;
  u.LowPart = user.dwLowDateTime;
  u.HighPart = user.dwHighDateTime;
  return static_cast<double>(k.QuadPart + u.QuadPart) / 1e7; // 100-nanosecond units
}

void platform_unbuffer_stdio() {
  // A console is read in binary mode: in text mode a Ctrl-Z byte anywhere in
  // a line would end the input, and with it the engine. The reader thread
  // reads the system's bytes as they are. The CR of a CR LF is dropped by
  // the line readers, as on every system. Output ends its lines with CR LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_TEXT);
#if defined(_UCRT)
  // This runtime hides how much it has read ahead, so the console test could
  // not see a buffered line: read byte by byte.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
#endif
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The console's mode is set before the first line is read, not in the
  // middle of a search, when a person may have typed ahead.
  if (!input_set_up) input_set_up_once();
}

bool platform_stderr_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool platform_stdin_ready() {
  if (!input_set_up) input_set_up_once();
  return input_is_console ? console_line_waiting() : reader_line_waiting();
}

bool platform_stdin_read_line(char* buffer, int size, bool* whole) {
  if (!input_set_up) input_set_up_once();
  return input_is_console ? my_file_read_line(stdin, buffer, size, whole) : reader_read_line(buffer, size, whole);
}

bool platform_executable_directory(char* buffer, int size) {
  DWORD length = GetModuleFileNameW(nullptr, wide_path, WIDE_PATH_SIZE);
  if (length == 0 || length >= WIDE_PATH_SIZE) return false;
  while (length > 0 && !is_separator(wide_path[length - 1])) length--;
  if (length == 0) return false;
  wide_path[length] = L'\0';
  return wide_to_utf8(wide_path, buffer, size);
}

bool platform_working_directory(char* buffer, int size) {
  DWORD length = GetCurrentDirectoryW(WIDE_PATH_SIZE - 1, wide_path);
  if (length == 0 || length >= WIDE_PATH_SIZE - 1) return false;
  if (!is_separator(wide_path[length - 1])) {
    wide_path[length] = L'\\';
    wide_path[length + 1] = L'\0';
  }
  return wide_to_utf8(wide_path, buffer, size);
}

bool platform_path_is_absolute(const char* path) {
  // A drive letter, a share or the current drive's root: the same file from
  // any working directory.
  if (path[0] == '\\' || path[0] == '/') return true;
  return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::FILE* platform_open_read(const char* path) {
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide_path, WIDE_PATH_SIZE) > 0) {
    return _wfopen(wide_path, L"rb");
  }
  // Not UTF-8: a name in the system's code page.
  return std::fopen(path, "rb");
}

char platform_path_list_separator() { return ';'; }

long long platform_file_size(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  BOOL found = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide_path, WIDE_PATH_SIZE) > 0
                   ? GetFileAttributesExW(wide_path, GetFileExInfoStandard, &data)
                   : GetFileAttributesExA(path, GetFileExInfoStandard, &data);
  if (!found || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool platform_folder_exists(const char* path) {
  DWORD attributes = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide_path, WIDE_PATH_SIZE) > 0
                         ? GetFileAttributesW(wide_path)
                         : GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool platform_read_at(std::FILE* file, long long at, unsigned char* out, int count) {
  if (_fseeki64(file, at, SEEK_SET) != 0) return false;
  return std::fread(out, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
}

namespace {

// Large pages need the right to lock memory, which an administrator grants
// to the account; the process must then switch it on in its token.
bool lock_memory_right_enabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES wanted = {};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &wanted.Privileges[0].Luid) &&
                 AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) &&
                 GetLastError() == ERROR_SUCCESS; // not ERROR_NOT_ALL_ASSIGNED: the account lacks the right
  CloseHandle(token);
  return enabled;
}

} // namespace

void* platform_table_alloc(std::size_t size, PlatformPages* pages) {
  const SIZE_T large_page = GetLargePageMinimum();
  if (large_page != 0 && lock_memory_right_enabled()) {
    const SIZE_T length = (size + large_page - 1) / large_page * large_page;
    void* block = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (block != nullptr) {
      *pages = PLATFORM_PAGES_LARGE;
      return block;
    }
  }
  // Refused (no right, or too little unfragmented memory): normal pages.
  *pages = PLATFORM_PAGES_NORMAL;
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void platform_table_free(void* block, std::size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

long long platform_table_large_bytes(const void*, std::size_t) { return -1; } // granted whole or not at all
