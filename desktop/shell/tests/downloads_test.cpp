/*
 * Checks how a suggested file name becomes a path in the download folder. The name is reduced to a
 * clean last part, then numbered until the fake files report it as not there, and the whole
 * request is refused unless it comes from the app's own page.
 */
#include "core/downloads.h"
#include "core/policy.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace zul {
namespace {

using testing::FakeFiles;

// The accepted page, used wherever the page is not what is being tested.
constexpr std::string_view PAGE = "zul://app/index.html";

TEST(DownloadFileName, NoFolderPartAndNothingAFileSystemRefuses) {
  // Both kinds of slash end a folder part, on any system. Each refused character becomes one
  // underscore, so "a:b*c?.txt" gives "a_b_c_.txt", while valid UTF-8 stays. A name with nothing
  // left becomes "download". The long name has 304 bytes and is cut to 200 in its stem: 196 plus
  // the 4 of ".txt".
  struct Case {
    std::string suggested;
    std::string name;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"C:\\Users\\me\\notes.txt", "notes.txt"},
      {"a:b*c?.txt", "a_b_c_.txt"},
      {"line\nbreak\x01.txt", "line_break_.txt"},
      {"r\xC3\xA9sum\xC3\xA9.md", "r\xC3\xA9sum\xC3\xA9.md"},
      {"bad\xFF.txt", "bad_.txt"},
      {"trailing. . ", "trailing"},
      {"", "download"},
      {"..", "download"},
      {"folder/", "download"},
      {std::string(300, 'x') + ".txt", std::string(196, 'x') + ".txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadDestination, NeverOverwritesAndNumbersCopies) {
  FakeFiles files;
  const std::filesystem::path downloads = "/home/u/Downloads";
  EXPECT_EQ(download_destination(files, downloads, "../r.pdf", PAGE, LINUX_APP_ORIGIN).value(),
            "/home/u/Downloads/r.pdf");
  // The plain name and number 1 are taken, so 2 is next. The number goes before the extension, or
  // at the end when there is none.
  files.contents.emplace("/home/u/Downloads/r.pdf", std::string("old"));
  files.contents.emplace("/home/u/Downloads/r (1).pdf", std::string("older"));
  EXPECT_EQ(download_destination(files, downloads, "r.pdf", PAGE, LINUX_APP_ORIGIN).value(),
            "/home/u/Downloads/r (2).pdf");
  files.contents.emplace("/home/u/Downloads/notes", std::string("old"));
  EXPECT_EQ(download_destination(files, downloads, "notes", PAGE, LINUX_APP_ORIGIN).value(),
            "/home/u/Downloads/notes (1)");
  FileFacts link;
  link.link = true;  // a dangling link still takes the name
  // Facts without contents are enough for the fake's exists to answer true.
  files.facts.emplace("/home/u/Downloads/x.txt", link);
  EXPECT_EQ(download_destination(files, downloads, "x.txt", PAGE, LINUX_APP_ORIGIN).value(),
            "/home/u/Downloads/x (1).txt");
}

// A name the system cannot tell about may be a file the user has: it is never taken to be free.
TEST(DownloadDestination, OnlyANameThatIsNotThereIsFree) {
  FakeFiles files;
  // exists fails for this name instead of answering no, and that failure must end the search
  // rather than lead on to "a (1).txt".
  files.unreadable.emplace("/d/a.txt", "Access is denied. (os error 5)");
  EXPECT_EQ(download_destination(files, "/d", "a.txt", PAGE, LINUX_APP_ORIGIN).error(),
            "Access is denied. (os error 5)");
  // A folder that could not be found is handed in as a failed result and comes back with its own
  // text.
  EXPECT_EQ(
      save_download(files, Result<std::filesystem::path>(fail("no Downloads folder")), "b.txt", PAGE, LINUX_APP_ORIGIN)
          .error(),
      "no Downloads folder");
  EXPECT_EQ(save_download(files, std::filesystem::path("/d"), "b.txt", PAGE, LINUX_APP_ORIGIN).value(), "/d/b.txt");
}

TEST(DownloadDestination, OnlyTheAppPageSavesFiles) {
  FakeFiles files;
  for (const std::string_view page : {"https://example.com/", "", "zul://app.evil/x", "blob:zul://app/1"}) {
    EXPECT_EQ(download_destination(files, "/d", "a.txt", page, LINUX_APP_ORIGIN).error(),
              "only the ZUL page may save files")
        << page;
  }
}

}  // namespace
}  // namespace zul
