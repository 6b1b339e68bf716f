#include "platform/windows/windows_system.h"

// The build's WIN32_LEAN_AND_MEAN keeps windows.h from bringing in the old socket header.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "core/project_root.h"
#include "core/utf8.h"
#include "platform/windows/windows_text.h"

namespace zul::windows_backend {
namespace {

// Closes the handle however the scope ends.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  [[nodiscard]] bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The security identifiers of the process's user and of the default owner of what it creates
// (the administrators group for an elevated process), read once.
struct UserIdentity {
  std::vector<unsigned char> user;
  std::vector<unsigned char> owner;
  std::wstring user_text;
};

std::vector<unsigned char> token_sid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || GetTokenInformation(token, kind, buffer.data(), size, &size) == FALSE) return {};
  // TOKEN_USER and TOKEN_OWNER both begin with the SID's address.
  PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                               : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  const auto* first = static_cast<const unsigned char*>(sid);
  return {first, first + GetLengthSid(sid)};
}

const UserIdentity& identity() {
  static const UserIdentity found = [] {
    UserIdentity who;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) return who;
    const Handle closing(token);
    who.user = token_sid(token, TokenUser);
    who.owner = token_sid(token, TokenOwner);
    wchar_t* text = nullptr;
    if (!who.user.empty() && ConvertSidToStringSidW(who.user.data(), &text) != FALSE) {
      who.user_text = text;
      LocalFree(text);
    }
    return who;
  }();
  return found;
}

bool same_sid(PSID sid, const std::vector<unsigned char>& known) {
  return !known.empty() && IsValidSid(sid) != FALSE && EqualSid(sid, const_cast<unsigned char*>(known.data())) != FALSE;
}

// The user, the system account and the administrators may always reach the user's files.
bool is_trusted(PSID sid) {
  const UserIdentity& who = identity();
  return same_sid(sid, who.user) || same_sid(sid, who.owner) || IsWellKnownSid(sid, WinLocalSystemSid) != FALSE ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != FALSE;
}

constexpr DWORD READ_RIGHTS = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
constexpr DWORD WRITE_RIGHTS =
    FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD;

// Owner and access list of an open file, in the facts' terms.
void add_security_facts(HANDLE file, FileFacts& facts) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    // Unknown means not private: the checks then refuse rather than trust.
    facts.owned_by_user = false;
    facts.others_may_read = facts.others_may_write = true;
    return;
  }
  const std::unique_ptr<void, decltype(&LocalFree)> freeing(descriptor, &LocalFree);
  add_access_facts(owner, dacl, facts);
}

}  // namespace

bool is_link_tag(DWORD reparse_tag) {
  return reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT;
}

std::wstring user_sid_text() { return identity().user_text; }

void add_access_facts(PSID owner, PACL dacl, FileFacts& facts) {
  // A file the user wrote from an elevated run belongs to the administrators (or the system):
  // they may change any of the user's files anyway, so such an owner is as good as the user.
  facts.owned_by_user = owner != nullptr && is_trusted(owner);
  facts.others_may_read = facts.others_may_write = false;
  if (dacl == nullptr) {  // no access list: everyone may do everything
    facts.others_may_read = facts.others_may_write = true;
    return;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (GetAce(dacl, i, &entry) == FALSE) continue;
    const auto* header = static_cast<ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = &allowed->SidStart;
    if (is_trusted(sid)) continue;
    if ((allowed->Mask & READ_RIGHTS) != 0) facts.others_may_read = true;
    if ((allowed->Mask & WRITE_RIGHTS) != 0) facts.others_may_write = true;
  }
}

namespace {

// The reparse tag of an open file (0 when it is no reparse point).
DWORD reparse_tag_of(HANDLE file, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return 0;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) == FALSE) {
    return IO_REPARSE_TAG_SYMLINK;  // unknown: taken for a link, which is refused rather than followed
  }
  return tag.ReparseTag;
}

Result<FileFacts> facts_of(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(file, &information) == FALSE) return fail(last_error_text());
  FileFacts facts;
  const DWORD attributes = information.dwFileAttributes;
  facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.link = is_link_tag(reparse_tag_of(file, attributes));
  facts.regular = !facts.folder && !facts.link && GetFileType(file) == FILE_TYPE_DISK;
  facts.size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32U) | information.nFileSizeLow;
  add_security_facts(file, facts);
  return facts;
}

class WindowsOpenedFile final : public OpenedFile {
 public:
  explicit WindowsOpenedFile(HANDLE file) : file_(file) {}
  void set_facts(const FileFacts& facts) { facts_ = facts; }
  [[nodiscard]] FileFacts facts() const override { return facts_; }
  Result<std::string> read(std::size_t limit) override {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
      DWORD got = 0;
      const auto wanted = static_cast<DWORD>(std::min(sizeof buffer, limit - bytes.size()));
      if (ReadFile(file_.get(), buffer, wanted, &got, nullptr) == FALSE) return fail(last_error_text());
      if (got == 0) break;
      bytes.append(buffer, got);
    }
    return bytes;
  }

 private:
  Handle file_;
  FileFacts facts_;
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Creates every missing folder of `folder`, answering the first failure.
Status create_folders(const std::filesystem::path& folder) {
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (!built.has_relative_path() || part == built.root_directory()) continue;  // "C:" and "\" exist
    if (CreateDirectoryW(built.c_str(), nullptr) != FALSE) continue;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
      // An existing folder (or a drive's root, which refuses creation) is fine; a file is not.
      const DWORD attributes = GetFileAttributesW(built.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    }
    return fail(os_error_text(error));
  }
  return success();
}

}  // namespace

std::wstring private_access_list() { return L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;" + identity().user_text + L")"; }

namespace {

Status make_private(HANDLE file) {
  const std::wstring sddl = private_access_list();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (identity().user_text.empty() || ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                          sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr) == FALSE) {
    return fail(last_error_text());
  }
  const std::unique_ptr<void, decltype(&LocalFree)> freeing(descriptor, &LocalFree);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD error =
      SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, dacl, nullptr);
  if (error != ERROR_SUCCESS) return fail(os_error_text(error));
  return success();
}

}  // namespace

namespace {

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(a, &first) != FALSE && GetFileInformationByHandle(b, &second) != FALSE &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

Result<std::unique_ptr<OpenedFile>> open_through_filter(const std::filesystem::path& path, HANDLE placeholder,
                                                        std::unique_ptr<WindowsOpenedFile> closing,
                                                        const FileFacts& facts) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
  auto opened = std::make_unique<WindowsOpenedFile>(file);
  if (!same_file(placeholder, file)) return fail(os_error_text(ERROR_CANT_RESOLVE_FILENAME));
  closing.reset();
  opened->set_facts(facts);
  return std::unique_ptr<OpenedFile>(std::move(opened));
}

}  // namespace

Result<std::unique_ptr<OpenedFile>> WindowsFiles::open(const std::filesystem::path& path, bool follow_link) {
  // Opening a pipe or a device never waits here: CreateFile of a busy pipe fails at once.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
  auto opened = std::make_unique<WindowsOpenedFile>(file);  // closes it on every way out
  auto facts = facts_of(file);
  if (!facts.ok()) return fail(facts.error());
  if (!follow_link && facts.value().link) return fail(os_error_text(ERROR_CANT_RESOLVE_FILENAME));
  if (!follow_link && reparse_tag_of(file, GetFileAttributesW(path.c_str())) != 0) {
    // A reparse point that is no link (a OneDrive placeholder, a deduplicated file): opened
    // again through its file system filter, so its content is there, and only if it is still
    // the same file.
    return open_through_filter(path, file, std::move(opened), facts.value());
  }
  opened->set_facts(facts.value());
  return std::unique_ptr<OpenedFile>(std::move(opened));
}

Result<FileFacts> WindowsFiles::describe(const std::filesystem::path& path) {
  // Backup semantics open folders too; the reparse flag describes a link, not its target.
  const Handle file(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return fail(last_error_text());
  return facts_of(file.get());
}

Result<bool> WindowsFiles::exists(const std::filesystem::path& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  return fail(os_error_text(error));
}

Status WindowsFiles::write(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) {
    if (auto created = create_folders(path.parent_path()); !created.ok()) return created;
  }
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE | WRITE_DAC | READ_CONTROL, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(last_error_text());
  // The panel's choices are the user's alone: another account must not be able to change them.
  if (auto hidden = make_private(file.get()); !hidden.ok()) return hidden;
  while (!content.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 20U));
    if (WriteFile(file.get(), content.data(), chunk, &written, nullptr) == FALSE) return fail(last_error_text());
    content.remove_prefix(written);
  }
  return success();
}

namespace {

// A new file written in parts; closed (and so complete) only by `close`.
class WindowsWrittenFile final : public WrittenFile {
 public:
  explicit WindowsWrittenFile(HANDLE file) : file_(file) {}
  WindowsWrittenFile(const WindowsWrittenFile&) = delete;
  WindowsWrittenFile& operator=(const WindowsWrittenFile&) = delete;
  ~WindowsWrittenFile() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  Status append(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
      if (WriteFile(file_, bytes.data(), chunk, &written, nullptr) == FALSE) return fail(last_error_text());
      bytes.remove_prefix(written);
    }
    return success();
  }
  Status close() override {
    const HANDLE file = std::exchange(file_, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE && CloseHandle(file) == FALSE) return fail(last_error_text());
    return success();
  }

 private:
  HANDLE file_;
};

}  // namespace

Result<std::unique_ptr<WrittenFile>> WindowsFiles::create_new(const std::filesystem::path& path) {
  // CREATE_NEW: a name taken in the meantime (a file, a folder) fails the call; with the reparse
  // flag a link is a name like any other, even one whose target is missing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(last_error_text());
  return std::unique_ptr<WrittenFile>(std::make_unique<WindowsWrittenFile>(file));
}

Status WindowsFiles::remove(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str()) == FALSE) return fail(last_error_text());
  return success();
}

std::optional<std::string> environment_text(const char* name) {
  const std::wstring key = wide(name);
  // A stale error code would make an empty variable look unset.
  SetLastError(0);
  const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set but empty
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), size);
  value.resize(length);
  // A lone surrogate is not Unicode: such a value counts as not set.
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(value.size()), nullptr, 0,
                          nullptr, nullptr) == 0 &&
      !value.empty()) {
    return std::nullopt;
  }
  return narrow(value);
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // cut off: try a larger buffer
  }
}

std::filesystem::path project_root() {
  return find_project_root(environment_text, executable_path(), path_from_utf8(ZUL_FALLBACK_PROJECT_ROOT));
}

std::filesystem::path data_folder() {
  const std::filesystem::path root = project_root();
  const DWORD attributes = GetFileAttributesW(root.c_str());
  // Only inside a root that is there: the folders of a root that is not are never made.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      create_folders(panel_data_folder(root)).ok()) {
    return panel_data_folder(root);
  }
  wchar_t* local = nullptr;
  std::filesystem::path per_user;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local))) per_user = local;
  CoTaskMemFree(local);
  if (per_user.empty()) return panel_data_folder(root);  // nowhere better: the file operations say why
  return per_user / "ZUL";
}

Result<std::filesystem::path> downloads_folder() {
  wchar_t* folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, &folder);
  if (FAILED(found)) {
    CoTaskMemFree(folder);
    return fail(os_error_text(static_cast<unsigned long>(found)));
  }
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path;
}

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += L' ';
    const std::wstring text = wide(argument);
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += text;
      continue;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count only before a quote: there they are doubled, and the quote escaped.
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');  // before the closing quote
    line += L'"';
  }
  return line;
}

Status start_process(const std::vector<std::string>& argv, bool no_console) {
  std::wstring line = command_line(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No application name: the first word is looked up on the search path.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, no_console ? CREATE_NO_WINDOW : 0, nullptr, nullptr,
                     &startup, &process) == FALSE) {
    return fail(last_error_text());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return success();
}

bool WindowsLauncher::control_plane_answers() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  bool answered = false;
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe != INVALID_SOCKET) {
    u_long non_blocking = 1;
    ioctlsocket(probe, FIONBIO, &non_blocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(control_plane_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      answered = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(probe, &writable);
      FD_SET(probe, &failed);
      // timeval's microseconds must stay under a second, so whole seconds go in their own field.
      const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(control_plane_probe_timeout);
      const auto rest =
          std::chrono::duration_cast<std::chrono::microseconds>(control_plane_probe_timeout - whole_seconds);
      timeval timeout{static_cast<long>(whole_seconds.count()), static_cast<long>(rest.count())};
      // A refused connect shows in the failed set (Windows reports it there, not as writable).
      answered = select(0, nullptr, &writable, &failed, &timeout) > 0 && FD_ISSET(probe, &writable) != 0;
    }
    closesocket(probe);
  }
  WSACleanup();
  return answered;
}

bool WindowsLauncher::is_regular_file(const std::filesystem::path& path) const {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

void WindowsLauncher::start_detached(const std::vector<std::string>& command) {
  (void)start_process(command, true);  // a failure to start it stays unreported
}

SingleInstance::Outcome MutexSingleInstance::acquire() {
  // Not owned and never waited on: its existence is the lock. The handle is kept until the
  // process ends.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name_.c_str());
  if (mutex == nullptr) return Outcome::unavailable;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);  // not ours to keep: the running panel holds it
    return Outcome::held_elsewhere;
  }
  mutex_ = mutex;
  return Outcome::acquired;
}

void MutexSingleInstance::release() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
}

std::vector<std::string> settings_command(const SettingsPage& page) { return {"explorer.exe", std::string(page.uri)}; }

Result<std::string> open_settings_page(const SettingsPage& page) {
  if (auto started = start_process(settings_command(page), false); !started.ok()) return fail(started.error());
  return std::string(page.uri);
}

}  // namespace zul::windows_backend
