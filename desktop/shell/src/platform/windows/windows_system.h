#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/single_instance.h"
#include "core/startup.h"

namespace zul::windows_backend {

// Reads and writes files, answering OS errors in the shell's text form. What the facts call
// "others" are the entries of the file's access list other than the user, the system account
// and the administrators; files it writes get an access list of exactly those three.
class WindowsFiles final : public Files {
 public:
  Result<std::unique_ptr<OpenedFile>> open(const std::filesystem::path& path, bool follow_link) override;
  Result<FileFacts> describe(const std::filesystem::path& path) override;
  Result<bool> exists(const std::filesystem::path& path) override;
  Status write(const std::filesystem::path& path, std::string_view content) override;
  // A download's file: new (never over anything that has the name, a link included) and left to
  // the folder's access list like any other file the user saves.
  Result<std::unique_ptr<WrittenFile>> create_new(const std::filesystem::path& path) override;
  Status remove(const std::filesystem::path& path) override;
};

// Whose a file is and who else may read or write it, from its owner and access list: "others"
// are the entries allowed to anyone but the user, the system account and the administrators.
void add_access_facts(PSID owner, PACL dacl, FileFacts& facts);

// Only symbolic links and junctions are links; other reparse points (cloud placeholders such as
// OneDrive's, deduplicated or compressed files) are the files they stand for.
bool is_link_tag(DWORD reparse_tag);

// The access list (SDDL) of the files the panel writes: the user, the system and the
// administrators, nothing inherited from the folder.
std::wstring private_access_list();

// The signed-in user's security identifier as text ("S-1-5-21-…").
std::wstring user_sid_text();

// The variable's value when set and valid Unicode.
std::optional<std::string> environment_text(const char* name);
std::optional<std::filesystem::path> executable_path();
std::filesystem::path project_root();
// The panel data folder under the project root when the root is there and the folder can be
// made in it (a checkout); else, for an installed program whose root is out of reach,
// %LOCALAPPDATA%\ZUL.
std::filesystem::path data_folder();
// The user's Downloads folder (the known folder, wherever the user moved it), created when missing.
Result<std::filesystem::path> downloads_folder();

// One command line from `argv`, quoted so that the C runtime's parser of the started program
// gives back exactly `argv`.
std::wstring command_line(const std::vector<std::string>& argv);

// Starts `argv` (the program looked up on the search path) without waiting, and releases its
// handles at once. `no_console` keeps a console program from opening a window.
Status start_process(const std::vector<std::string>& argv, bool no_console);

// Probes 127.0.0.1:8765 through Winsock and starts `.tools\start-zul.ps1` through PowerShell.
class WindowsLauncher final : public ControlPlaneLauncher {
 public:
  bool control_plane_answers() override;
  [[nodiscard]] StartScriptKind script_kind() const override { return StartScriptKind::powershell; }
  [[nodiscard]] bool is_regular_file(const std::filesystem::path& path) const override;
  void start_detached(const std::vector<std::string>& command) override;
};

// The single-instance lock: the named mutex of this desktop login, held (never closed) for the
// life of the process.
inline constexpr const wchar_t* PANEL_MUTEX_NAME = L"Local\\ZUL-desktop-panel";

class MutexSingleInstance final : public SingleInstance {
 public:
  explicit MutexSingleInstance(const wchar_t* name = PANEL_MUTEX_NAME) : name_(name) {}
  MutexSingleInstance(const MutexSingleInstance&) = delete;
  MutexSingleInstance& operator=(const MutexSingleInstance&) = delete;
  Outcome acquire() override;
  // Closes the handle: the mutex goes once no other process holds one.
  void release() override;

 private:
  std::wstring name_;
  HANDLE mutex_ = nullptr;
};

// The program and argument that open `page` in the Settings app.
std::vector<std::string> settings_command(const SettingsPage& page);

// Opens `page` in the Settings app through explorer.exe; answers the URI.
Result<std::string> open_settings_page(const SettingsPage& page);

}  // namespace zul::windows_backend
