#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zul::windows_backend::testing {

// A fresh folder under the user's temporary folder, removed with the fixture.
std::filesystem::path fresh_folder(const std::string& name);

// Runs this test program again with `arguments`; answers its exit status (or -1 when it did not
// end within 30 seconds).
int run_this_program(const std::vector<std::string>& arguments);

// Handles the window messages of this thread until `done` holds or `timeout_ms` passed.
template <class Done>
bool pump_until(Done done, DWORD timeout_ms = 5000) {
  const ULONGLONG until = GetTickCount64() + timeout_ms;
  while (!done()) {
    if (GetTickCount64() > until) return false;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace zul::windows_backend::testing
