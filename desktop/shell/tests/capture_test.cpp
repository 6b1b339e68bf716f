/*
 * Drives the capture exclusion, the saved accent, the rules for small setting files and the
 * settings pages against fakes. Each test fills a FakeShell with variables, file contents or file
 * facts, hands its parts to the function under test, and reads the outcome from the returned text,
 * the recorded window calls and the fake file map. Fake files are found by exact path text, so the
 * two path constants must match what the code builds from the fake desktop's root.
 */
#include "core/capture.h"

#include <gtest/gtest.h>

#include "core/accent.h"
#include "core/settings_pages.h"
#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeShell;

constexpr const char* PERMISSION = "/home/u/zul/.tools/desktop-webview/allow-screenshots.txt";
constexpr const char* ACCENT = "/home/u/zul/.tools/desktop-webview/accent.txt";

struct CaptureCase {
  // nullopt leaves the variable out of the fake environment altogether.
  std::optional<std::string> variable;  // ZUL_ALLOW_CAPTURE
  // nullopt means there is no file, while an empty string is a file of zero bytes; both end in
  // exclusion.
  std::optional<std::string> file;      // allow-screenshots.txt
  // What the fake window answers to a request to exclude. It answers true to a request to allow
  // whatever this holds, so the row with " 1 " and false still expects "Allowed".
  bool exclusion_supported;
  const char* status;
  const char* window_call;  // nullptr: the window is not touched
};

TEST(CaptureExclusion, StatusFromVariableFileAndSystem) {
  // The file is trimmed before it is compared with "1", the variable is not: file " 1 " allows
  // capture, variable " 1" counts for nothing. A variable other than "1" leaves the decision to
  // the file, as the row "true" with file "1" shows.
  const CaptureCase cases[] = {
      {std::nullopt, std::nullopt, true, "Supported", "exclude from capture"},
      {std::nullopt, std::nullopt, false, "Unsupported", "exclude from capture"},
      {std::nullopt, "1\n", true, "Allowed", "allow capture"},
      {std::nullopt, " 1 ", false, "Allowed", "allow capture"},
      {std::nullopt, "0", true, "Supported", "exclude from capture"},
      {std::nullopt, "true", true, "Supported", "exclude from capture"},
      {std::nullopt, "", true, "Supported", "exclude from capture"},
      {std::nullopt, "1\xFF", true, "Supported", "exclude from capture"},  // not UTF-8 counts as unreadable
      {"1", std::nullopt, true, "Off (test mode)", nullptr},
      {"true", "1", true, "Allowed", "allow capture"},
      {" 1", std::nullopt, true, "Supported", "exclude from capture"},
  };
  for (const auto& c : cases) {
    FakeShell shell;
    if (c.variable) shell.desktop.variables["ZUL_ALLOW_CAPTURE"] = *c.variable;
    if (c.file) shell.files.contents.emplace(PERMISSION, *c.file);
    shell.window.exclusion_supported = c.exclusion_supported;
    const auto status = apply_capture_exclusion(shell.window, shell.files, shell.desktop);
    const auto label = c.variable.value_or("-") + " / " + c.file.value_or("-");
    // Stops here on a failure, because the next line reads the value of the result.
    ASSERT_TRUE(status.ok()) << label;
    EXPECT_EQ(status.value(), c.status) << label;
    // Compares the whole list, so a second or an additional window call fails the case as well.
    EXPECT_EQ(shell.window.calls, c.window_call ? std::vector<std::string>{c.window_call} : std::vector<std::string>{})
        << label;
  }
}

TEST(CaptureExclusion, WindowWithoutHandleIsAnError) {
  FakeShell shell;
  // A system without support is a status, but a window without a handle is a failure: the fake
  // returns it before it records any call.
  shell.window.exclusion_supported = std::nullopt;
  EXPECT_EQ(apply_capture_exclusion(shell.window, shell.files, shell.desktop).error(),
            "the panel window has no native handle");
}

TEST(ScreenshotsAllowed, StoresTheChoiceEvenInTestMode) {
  FakeShell shell;
  shell.desktop.variables["ZUL_ALLOW_CAPTURE"] = "1";
  // The variable decides about the window, yet the choice is written: "0" is stored and no window
  // call follows.
  EXPECT_EQ(set_screenshots_allowed(shell.window, shell.files, shell.desktop, false).value(), "Off (test mode)");
  EXPECT_EQ(shell.files.stored(PERMISSION), "0");
  EXPECT_TRUE(shell.window.calls.empty());

  // Without the variable the same function reaches the window again, and "1" replaces the stored
  // "0".
  shell.desktop.variables.clear();
  EXPECT_EQ(set_screenshots_allowed(shell.window, shell.files, shell.desktop, true).value(), "Allowed");
  EXPECT_EQ(shell.files.stored(PERMISSION), "1");
}

TEST(Accent, SavesOnlyKnownIdsAndLoadsTrimmed) {
  FakeShell shell;
  const auto root = shell.desktop.data_folder();
  // Saving compares ids exactly, without trimming or folding case, and the error repeats the text
  // as it was given.
  for (const char* rejected : {"Teal", " teal", "teal ", "", "purple"}) {
    EXPECT_EQ(save_accent(shell.files, root, rejected).error(), "unknown accent " + std::string(rejected));
  }
  EXPECT_TRUE(shell.files.contents.empty());
  EXPECT_FALSE(load_accent(shell.files, root).has_value());

  for (auto id : ACCENT_IDS) {
    ASSERT_TRUE(save_accent(shell.files, root, id).ok());
    // The id is stored bare, with no line break added.
    EXPECT_EQ(shell.files.stored(ACCENT), std::string(id));
    EXPECT_EQ(load_accent(shell.files, root), std::string(id));
  }

  // Loading trims the ends and then compares exactly: "\t amber \r\n" becomes "amber", but "te al"
  // keeps its inner space and matches no id.
  const std::pair<const char*, std::optional<std::string>> stored[] = {{"teal\n", "teal"},
                                                                       {"\t amber \r\n", "amber"},
                                                                       {"Teal", std::nullopt},
                                                                       {"te al", std::nullopt},
                                                                       {"", std::nullopt}};
  for (const auto& [content, loaded] : stored) {
    // The path already has an entry from the loop above, which emplace would leave unchanged.
    shell.files.contents.insert_or_assign(ACCENT, std::string(content));
    EXPECT_EQ(load_accent(shell.files, root), loaded) << '"' << content << '"';
  }
  // A file that cannot be read gives no accent, just like an absent one; load_accent has no error
  // to return.
  shell.files.contents.insert_or_assign(ACCENT, fail("Permission denied (os error 13)"));
  EXPECT_FALSE(load_accent(shell.files, root).has_value());
}

// A pipe, a device, a huge file or one others could have written is no setting of the user's:
// it reads as absent, without a byte read, and never blocks.
TEST(SmallFiles, WhatIsNotTheUsersSmallRegularFileReadsAsAbsent) {
  // Each of these differs from a default FileFacts in one field, so each rule is tested by itself.
  FileFacts pipe;
  pipe.regular = false;
  FileFacts huge;
  // 2^30 bytes, 1 GiB, in the reported size alone; the fake content stays a few bytes long.
  huge.size = 1U << 30U;
  FileFacts planted;
  planted.others_may_write = true;
  FileFacts foreign;
  foreign.owned_by_user = false;
  for (const auto& facts : {pipe, huge, planted, foreign}) {
    FakeShell shell;
    // Contents that would give "Allowed" and "teal" if they were read, so the results below show
    // that they were not.
    shell.files.contents.emplace(PERMISSION, std::string("1"));
    shell.files.contents.emplace(ACCENT, std::string("teal"));
    shell.files.facts.emplace(PERMISSION, facts);
    shell.files.facts.emplace(ACCENT, facts);
    EXPECT_EQ(apply_capture_exclusion(shell.window, shell.files, shell.desktop).value(), "Supported");
    EXPECT_FALSE(load_accent(shell.files, shell.desktop.data_folder()).has_value());
    // The fake counts in read, so zero means the facts alone settled it.
    EXPECT_EQ(shell.files.bytes_read, 0U);
  }
  FileFacts readable;  // others may read a setting: it is no secret
  readable.others_may_read = true;
  FakeShell shell;
  shell.files.contents.emplace(ACCENT, std::string("teal"));
  shell.files.facts.emplace(ACCENT, readable);
  EXPECT_EQ(load_accent(shell.files, shell.desktop.data_folder()), "teal");
}

TEST(SettingsPages, ExactNamesOnly) {
  FakeShell shell;
  EXPECT_EQ(open_settings(shell.desktop, "sound").value(), "ms-settings:sound");
  EXPECT_EQ(open_settings(shell.desktop, "camera").value(), "ms-settings:privacy-webcam");
  EXPECT_EQ(open_settings(shell.desktop, "microphone").value(), "ms-settings:privacy-microphone");
  for (const char* unknown : {"Sound", "sound ", "display", ""}) {
    EXPECT_EQ(open_settings(shell.desktop, unknown).error(), "no settings page called " + std::string(unknown));
  }
  // Three known names, three entries: the four unknown ones did not reach the desktop.
  EXPECT_EQ(shell.desktop.opened.size(), 3U);

  // The desktop's own failure text comes back with nothing added.
  shell.desktop.open_failure = "No such file or directory (os error 2)";
  EXPECT_EQ(open_settings(shell.desktop, "sound").error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zul
