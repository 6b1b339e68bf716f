// The Win32 services of the shell against the real system (Wine here): the single-instance
// mutex, DPAPI, files and their error texts, processes, the probe and the hotkey registration.

#include <winsock2.h>

#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/settings_pages.h"
#include "core/token.h"
#include "core/utf8.h"
#include "platform/windows/windows_hotkey.h"
#include "platform/windows/windows_system.h"
#include "platform/windows/windows_text.h"
#include "platform/windows/windows_token.h"
#include "windows_test_support.h"

namespace zul::windows_backend {
namespace {

using testing::fresh_folder;

std::string unique_name(const char* what) {
  return std::string("Local\\zul-test-") + what + "-" + std::to_string(GetCurrentProcessId());
}

TEST(SingleInstance, ASecondStartInTheSameLoginLeavesAtOnceWithStatusZero) {
  const std::string name = unique_name("mutex");
  const std::wstring wide_name = wide(name);
  MutexSingleInstance first(wide_name.c_str());
  ASSERT_EQ(first.acquire(), SingleInstance::Outcome::acquired);
  // Another process of this login: it finds the mutex and ends before opening any window.
  EXPECT_EQ(testing::run_this_program({"--second-start", name}), 0);
  // With the lock free, start-up goes on (and here fails to open the window system).
  EXPECT_EQ(testing::run_this_program({"--second-start", unique_name("free")}), FATAL_STATUS);
  // The same process asking again is a second start too.
  EXPECT_EQ(MutexSingleInstance(wide_name.c_str()).acquire(), SingleInstance::Outcome::held_elsewhere);
}

TEST(OsErrorText, TheSystemsMessageWithoutLineBreakThenTheCode) {
  const std::string text = os_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  ASSERT_GT(text.size(), std::string(" (os error 2)").size());
  EXPECT_EQ(text.substr(text.size() - 13), " (os error 2)") << text;
  EXPECT_NE(text[0], ' ') << text;
}

class DpapiToken : public ::testing::Test {
 protected:
  void SetUp() override { root = fresh_folder("token"); }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path file() const { return root / "secrets" / "local_api_token.dpapi"; }
  void store(const std::string& bytes) { ASSERT_TRUE(files.write(file(), bytes).ok()); }
  void store_protected(std::string_view token, std::string_view entropy) {
    auto blob = protect_for_user(token, entropy);
    ASSERT_TRUE(blob.ok()) << blob.error();
    store(blob.value());
  }
  Result<std::string> token() { return local_token(files, vault, root); }

  std::filesystem::path root;
  WindowsFiles files;
  DpapiTokenVault vault;
};

TEST_F(DpapiToken, TheEntropyIsThirteenLowerCaseLettersHyphensAndOneDigit) {
  const std::string_view entropy = token_entropy();
  EXPECT_EQ(entropy.size(), 13U);
  int digits = 0;
  for (const char c : entropy) {
    EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-' || (c >= '0' && c <= '9')) << entropy;
    digits += c >= '0' && c <= '9' ? 1 : 0;
  }
  EXPECT_EQ(digits, 1) << entropy;
}

TEST_F(DpapiToken, RoundTripsExactlyWithTheEntropy) {
  for (const std::string plain : {"tok-\xC3\xA9\n", ""}) {  // a line break and an empty token are kept
    store_protected(plain, token_entropy());
    auto read = token();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), plain);
  }
  // What the control plane writes is a blob, never the token itself.
  store_protected("secret-token", token_entropy());
  std::ifstream raw(file(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("secret-token"), std::string::npos);
}

TEST_F(DpapiToken, EachFailureHasItsText) {
  const std::string shown = path_text(file());
  auto missing = token();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "token not found at " + shown + ": " + os_error_text(ERROR_PATH_NOT_FOUND) + " (start ZUL first)");

  store_protected("tok", "another-entr0");
  EXPECT_EQ(token().error(), "could not decrypt the ZUL token for this Windows user");
  store("not a protected blob at all");
  EXPECT_EQ(token().error(), "could not decrypt the ZUL token for this Windows user");

  store_protected("a\xC3", token_entropy());
  EXPECT_EQ(token().error(), "incomplete utf-8 byte sequence from index 1");
  store_protected("\xFFx", token_entropy());
  EXPECT_EQ(token().error(), "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(WindowsFiles, WritesCreateTheFoldersAndAPrivateFileOfTheUsers) {
  const auto root = fresh_folder("files");
  WindowsFiles files;
  const auto path = root / "a" / "b" / "setting.txt";
  ASSERT_TRUE(files.write(path, "teal").ok());
  ASSERT_TRUE(files.write(path, "navy").ok());  // replaced whole

  auto facts = files.describe(path);
  ASSERT_TRUE(facts.ok()) << facts.error();
  EXPECT_TRUE(facts.value().regular);
  EXPECT_FALSE(facts.value().link);
  EXPECT_EQ(facts.value().size, 4U);
  EXPECT_TRUE(facts.value().owned_by_user);
  // Who else may read it: Wine keeps a file's access list as Unix mode bits, so the private
  // list the write sets is not what it reads back; AccessFacts below covers the reading of lists.

  {
    auto opened = files.open(path, false);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened.value()->read(100).value(), "navy");
    EXPECT_EQ(opened.value()->read(100).value(), "");  // read to the end
  }

  auto folder = files.describe(root / "a");
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_TRUE(folder.value().folder);
  EXPECT_FALSE(folder.value().regular);

  EXPECT_EQ(files.open(root / "missing.txt", true).error(), os_error_text(ERROR_FILE_NOT_FOUND));
  // A file where a folder should be: the write fails with the system's text.
  const auto blocked = files.write(path / "below.txt", "x");
  ASSERT_FALSE(blocked.ok());
  EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
  std::filesystem::remove_all(root);
}

// A download's file: written in parts under any name the user's language gives, and never over
// anything that already has its name.
TEST(WindowsFiles, ANewFileIsWrittenInPartsAndNeverOverAnything) {
  const auto root = fresh_folder("new-files");
  WindowsFiles files;
  const auto path = root / path_from_utf8("r\xC3\xA9sum\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC.pdf");
  auto out = files.create_new(path);
  ASSERT_TRUE(out.ok()) << out.error();
  ASSERT_TRUE(out.value()->append("part one, ").ok());
  ASSERT_TRUE(out.value()->append(std::string(std::size_t{3} * 1024 * 1024, 'z')).ok());
  ASSERT_TRUE(out.value()->close().ok());
  out.value().reset();
  std::ifstream written(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  written.close();
  EXPECT_EQ(bytes, "part one, " + std::string(std::size_t{3} * 1024 * 1024, 'z'));

  std::filesystem::create_directories(root / "folder");
  for (const auto& taken : {path, root / "folder"}) {
    const auto again = files.create_new(taken);
    ASSERT_FALSE(again.ok()) << path_text(taken);
    EXPECT_NE(again.error().find("(os error "), std::string::npos) << again.error();
  }
  EXPECT_EQ(std::filesystem::file_size(path), bytes.size()) << "the file that had the name is untouched";
  EXPECT_EQ(files.create_new(root / "missing" / "x.bin").error(), os_error_text(ERROR_PATH_NOT_FOUND));

  ASSERT_TRUE(files.remove(path).ok());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(files.remove(path).error(), os_error_text(ERROR_FILE_NOT_FOUND));
  std::filesystem::remove_all(root);
}

// An installed program finds no project root of its own: its data goes to the user's folder.
TEST(DataFolder, UnderTheProjectRootWhenItIsThereElseInLocalAppData) {
  const auto root = testing::fresh_folder("data-root");
  SetEnvironmentVariableW(L"ZUL_PROJECT_ROOT", root.wstring().c_str());
  EXPECT_EQ(data_folder(), root / ".tools" / "desktop-webview");
  EXPECT_TRUE(std::filesystem::is_directory(root / ".tools" / "desktop-webview"));

  SetEnvironmentVariableW(L"ZUL_PROJECT_ROOT", (root / "not-there").wstring().c_str());
  wchar_t local[MAX_PATH] = {};
  ASSERT_NE(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0U);
  EXPECT_EQ(data_folder(), std::filesystem::path(local) / "ZUL");
  EXPECT_FALSE(std::filesystem::exists(root / "not-there")) << "no folder is made for a root that is not there";
  SetEnvironmentVariableW(L"ZUL_PROJECT_ROOT", nullptr);
  std::filesystem::remove_all(root);
}

// A project under a OneDrive-backed folder is made of placeholders: those are files, not links.
TEST(ReparsePoints, OnlySymbolicLinksAndJunctionsAreLinks) {
  const std::pair<DWORD, bool> cases[] = {
      {IO_REPARSE_TAG_SYMLINK, true},      {IO_REPARSE_TAG_MOUNT_POINT, true},
      {IO_REPARSE_TAG_CLOUD_6, false},     {IO_REPARSE_TAG_CLOUD, false},
      {IO_REPARSE_TAG_DEDUP, false},       {IO_REPARSE_TAG_WOF, false},
      {IO_REPARSE_TAG_APPEXECLINK, false}, {0, false},
  };
  for (const auto& [tag, link] : cases) EXPECT_EQ(is_link_tag(tag), link) << std::hex << tag;
}

// Owner and access lists as the system describes them, built from their text form.
TEST(AccessFacts, OnlyEntriesForSomeoneButTheUserSystemAndAdministratorsCount) {
  const std::wstring user = user_sid_text();
  ASSERT_FALSE(user.empty());
  struct Case {
    std::wstring descriptor;
    bool owned, others_read, others_write;
  } cases[] = {
      {L"O:" + user + private_access_list(), true, false, false},
      {L"O:" + user + L"D:(A;;FA;;;" + user + L")(A;;0x1200a9;;;WD)", true, true, false},  // Everyone reads
      {L"O:" + user + L"D:(A;;0x1301bf;;;AU)", true, true, true},                          // Users modify
      {L"O:" + user + L"D:(A;;FW;;;BU)", true, false, true},
      {L"O:" + user + L"D:(D;;FA;;;WD)(A;OICIIO;FA;;;WD)", true, false, false},  // a denial; inherit-only
      {L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", false, false, false},             // another user's file
      // Written from an elevated run: the administrators own it, which is no stranger's file.
      {L"O:BA" + private_access_list(), true, false, false},
      {L"O:SY" + private_access_list(), true, false, false},
      {L"O:BU" + private_access_list(), false, false, false},  // the users group is anyone
  };
  for (const auto& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_NE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.descriptor.c_str(), SDDL_REVISION_1, &descriptor,
                                                                   nullptr),
              FALSE)
        << narrow(c.descriptor);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    FileFacts facts;
    add_access_facts(owner, present != FALSE ? dacl : nullptr, facts);
    EXPECT_EQ(facts.owned_by_user, c.owned) << narrow(c.descriptor);
    EXPECT_EQ(facts.others_may_read, c.others_read) << narrow(c.descriptor);
    EXPECT_EQ(facts.others_may_write, c.others_write) << narrow(c.descriptor);
    LocalFree(descriptor);
  }
  FileFacts unlisted;  // no access list at all: anyone may do anything
  add_access_facts(nullptr, nullptr, unlisted);
  EXPECT_FALSE(unlisted.owned_by_user);
  EXPECT_TRUE(unlisted.others_may_read);
  EXPECT_TRUE(unlisted.others_may_write);
}

TEST(CommandLine, EachArgumentComesBackAsItWasGiven) {
  const std::vector<std::vector<std::string>> cases = {
      {"powershell.exe", "-NoProfile", "-File", "C:\\Users\\Ann Lee\\zul\\.tools\\start-zul.ps1", "-NoPanel"},
      {"p", "", "a b", "tab\there", "quote\"inside", "trailing\\", "trail space\\", "\\\\server\\share\\",
       "back\\\"quote", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& argv : cases) {
    const std::wstring line = command_line(argv);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::string> back;
    back.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) back.push_back(narrow(parsed[i]));
    LocalFree(parsed);
    EXPECT_EQ(back, argv) << narrow(line);
  }
}

TEST(StartProcess, AMissingProgramIsTheSystemsTextAndARealOneStarts) {
  const auto missing = start_process({"zul-no-such-program-here.exe"}, true);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), os_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(start_process({"cmd.exe", "/c", "exit"}, true).ok());
}

TEST(SettingsPages, EachPageOpensItsSettingsUriThroughExplorer) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"sound", "ms-settings:sound"},
      {"camera", "ms-settings:privacy-webcam"},
      {"microphone", "ms-settings:privacy-microphone"},
      {"sound-devices", "ms-settings:sound-devices"},
  };
  ASSERT_EQ(SETTINGS_PAGES.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(SETTINGS_PAGES[i].name, expected[i].first);
    EXPECT_EQ(settings_command(SETTINGS_PAGES[i]), (std::vector<std::string>{"explorer.exe", expected[i].second}));
  }
}

TEST(ControlPlaneProbe, AnswersOnlyWhileSomethingListensOnTheLoopbackPort) {
  WindowsLauncher launcher;
  EXPECT_FALSE(launcher.control_plane_answers());

  WSADATA data{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8765);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << WSAGetLastError();
  ASSERT_EQ(listen(listener, 1), 0);
  EXPECT_TRUE(launcher.control_plane_answers());
  closesocket(listener);
  WSACleanup();
}

TEST(ControlPlaneProbe, OnlyAnExistingRegularFileIsAScript) {
  const auto root = fresh_folder("script");
  std::ofstream(root / "start-zul.ps1") << "exit 0";
  WindowsLauncher launcher;
  EXPECT_TRUE(launcher.is_regular_file(root / "start-zul.ps1"));
  EXPECT_FALSE(launcher.is_regular_file(root));
  EXPECT_FALSE(launcher.is_regular_file(root / "missing.ps1"));
  std::filesystem::remove_all(root);
}

TEST(Environment, SetEmptyAndMissingAreTold) {
  SetEnvironmentVariableW(L"ZUL_TEST_VALUE", L"caf\u00e9");
  EXPECT_EQ(environment_text("ZUL_TEST_VALUE"), "caf\xC3\xA9");
  SetEnvironmentVariableW(L"ZUL_TEST_VALUE", L"");
  EXPECT_EQ(environment_text("ZUL_TEST_VALUE"), "");
  SetEnvironmentVariableW(L"ZUL_TEST_VALUE", L"\xD800");  // a lone surrogate is not Unicode
  EXPECT_EQ(environment_text("ZUL_TEST_VALUE"), std::nullopt);
  SetEnvironmentVariableW(L"ZUL_TEST_VALUE", nullptr);
  EXPECT_EQ(environment_text("ZUL_TEST_VALUE"), std::nullopt);
}

// A plain window of this thread that receives the hotkey messages.
HWND message_window() {
  return CreateWindowExW(0, L"STATIC", L"hotkey test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

TEST(Hotkey, RegistersOnceAndATakenCombinationIsError1409) {
  HWND first_window = message_window();
  HWND second_window = message_window();
  int toggles = 0;
  {
    Win32Hotkey first(first_window, [&toggles] { ++toggles; });
    ASSERT_TRUE(first.register_toggle().ok());
    Win32Hotkey second(second_window, [] {});
    const auto taken = second.register_toggle();
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), os_error_text(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_NE(taken.error().find("(os error 1409)"), std::string::npos);

    // The combination as the system reports it toggles; another id is not this hotkey's.
    EXPECT_TRUE(first.on_hotkey(1, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_SPACE)));
    EXPECT_FALSE(first.on_hotkey(7, MAKELPARAM(MOD_CONTROL | MOD_ALT, VK_SPACE)));
    EXPECT_TRUE(first.on_hotkey(1, MAKELPARAM(MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_SPACE)));
    EXPECT_EQ(toggles, 1);
  }
  // Released with its owner: the combination is free again.
  Win32Hotkey again(second_window, [] {});
  EXPECT_TRUE(again.register_toggle().ok());
  DestroyWindow(first_window);
  DestroyWindow(second_window);
}

TEST(Hotkey, ModifierFlagsTranslate) {
  EXPECT_EQ(modifiers_of(MOD_CONTROL | MOD_ALT), MODIFIER_CONTROL | MODIFIER_ALT);
  EXPECT_EQ(modifiers_of(MOD_SHIFT | MOD_WIN), MODIFIER_SHIFT | MODIFIER_SUPER);
  EXPECT_EQ(modifiers_of(MOD_NOREPEAT), 0U);
}

}  // namespace
}  // namespace zul::windows_backend
