// Starts a program as a user would and reports what the user gets: the message box it shows (its
// text), whether any panel window was on screen meanwhile, its exit status after the box is
// answered, whether the single-instance lock is free afterwards and whether any copy still runs.
// Usage: start_probe <program>. Prints one "key: value" line per finding.

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  DWORD process;
  HWND dialog = nullptr;
  bool panel_shown = false;
};

BOOL CALLBACK look(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || IsWindowVisible(window) == FALSE) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == L"#32770") search->dialog = window;
  if (std::wstring(name) == L"ZULPanelWindow") search->panel_shown = true;
  return TRUE;
}

std::string utf8(const std::wstring& text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
  return bytes;
}

int copies_running(const std::wstring& executable_name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more != FALSE; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, executable_name.c_str()) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == FALSE) {
    std::printf("started: no (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  Search search{process.dwProcessId};
  const ULONGLONG until = GetTickCount64() + 60000;
  while (search.dialog == nullptr && GetTickCount64() < until &&
         WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    EnumWindows(look, reinterpret_cast<LPARAM>(&search));
  }
  if (search.dialog != nullptr) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(search.dialog, 0xFFFF, text, 2048);  // the message box's text
    wchar_t title[64] = {};
    GetWindowTextW(search.dialog, title, 64);
    std::printf("title: %s\nmessage: %s\n", utf8(title).c_str(), utf8(text).c_str());
    PostMessageW(search.dialog, WM_COMMAND, IDOK, 0);
  } else {
    std::printf("message: none\n");
  }
  std::printf("panel shown: %s\n", search.panel_shown ? "yes" : "no");
  DWORD status = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  std::printf("exit: %lu\n", status);
  HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\ZUL-desktop-panel");
  std::printf("lock: %s\n", lock != nullptr && GetLastError() != ERROR_ALREADY_EXISTS ? "free" : "held");
  if (lock != nullptr) CloseHandle(lock);
  std::printf("running: %d\n", copies_running(L"zul-desktop.exe"));
  return 0;
}
