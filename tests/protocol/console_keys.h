// Windows only: the console input events of a person typing, as a keyboard
// makes them: every key pressed and released, capitals and symbols inside
// a press of Shift.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

inline INPUT_RECORD console_key_event(WORD key, char c, bool down, bool shift) {
  INPUT_RECORD event = {};
  event.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& record = event.Event.KeyEvent;
  record.bKeyDown = down;
  record.wRepeatCount = 1;
  record.wVirtualKeyCode = key;
  record.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  record.uChar.UnicodeChar = static_cast<WCHAR>(static_cast<unsigned char>(c));
  record.dwControlKeyState = shift ? SHIFT_PRESSED : 0;
  return event;
}

// '\r' is the Enter key.
inline std::vector<INPUT_RECORD> console_keys(const std::string& text) {
  std::vector<INPUT_RECORD> events;
  for (char c : text) {
    const SHORT scan = c == '\r' ? VK_RETURN : VkKeyScanA(c);
    const WORD key = LOBYTE(scan);
    const bool shift = (HIBYTE(scan) & 1) != 0;
    if (shift) events.push_back(console_key_event(VK_SHIFT, '\0', true, true));
    events.push_back(console_key_event(key, c, true, shift));
    events.push_back(console_key_event(key, c, false, shift));
    if (shift) events.push_back(console_key_event(VK_SHIFT, '\0', false, false));
  }
  return events;
}
