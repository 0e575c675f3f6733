// Windows services: a monotonic clock, the process's processor time, a
// non-blocking readiness test of standard input for a pipe or a console, the
// engine's directories and large-page memory for the transposition table.
#include "base/platform_windows.h"
#include "base/platform.h"

#include <fcntl.h>
#include <io.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The input test's state, set up at start-up.
bool input_set_up = false;
HANDLE input_handle = INVALID_HANDLE_VALUE;
bool input_is_pipe = true;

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
  input_is_pipe = !GetConsoleMode(input_handle, &mode);
  // Window and mouse events would only lengthen the queue. What is queued
  // already was typed by a person and stays.
  if (!input_is_pipe) {
    SetConsoleMode(input_handle, mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
  }
}

bool event_is_enter(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT || !event.Event.KeyEvent.bKeyDown) return false;
  return event.Event.KeyEvent.wVirtualKeyCode == VK_RETURN || event.Event.KeyEvent.uChar.AsciiChar == '\r';
}

// The console's line reader blocks until Enter, and the event count rises
// with every key: only a queued Enter means a whole line is waiting, so a
// person typing does not freeze the search.
bool console_line_waiting() {
  DWORD queued = 0;
  if (!GetNumberOfConsoleInputEvents(input_handle, &queued)) return true;
  if (queued == 0) return false;
  const DWORD window = queued < CONSOLE_WINDOW ? queued : static_cast<DWORD>(CONSOLE_WINDOW);
  DWORD peeked = 0;
  if (!PeekConsoleInputA(input_handle, console_events, window, &peeked)) return true;
  return platform_console_line_queued(console_events, peeked);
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
  // Input is read in binary mode: in text mode a Ctrl-Z byte anywhere in a
  // line would end the input, and with it the engine. The CR of a CR LF is
  // dropped by the line reader, as on every system. Output ends its lines with CR LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_TEXT);
#if defined(_UCRT)
  // This runtime hides how much it has read ahead, so the input test could
  // not see a buffered line: read byte by byte.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
#endif
  // Otherwise input stays buffered: a read per byte costs a system call,
  // and a GUI sends the whole game's moves before every search.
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
#if !defined(_UCRT)
  // Characters the stream has already read ahead are invisible to the pipe.
  if (stdin->_cnt > 0) return true;
#endif
  if (!input_set_up) input_set_up_once();
  if (!input_is_pipe) return console_line_waiting();
  DWORD available = 0;
  // A failed query means the writer is gone: the next read sees the end.
  if (!PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr)) return true;
  return available > 0;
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
