/*
 * Checks how the project folder is found: an override is taken as it is, otherwise the search
 * climbs from the executable to the nearest ancestor holding a control-plane folder, and the
 * fallback is used when there is none. The fixture builds a small real folder tree for each test,
 * and the tests add to it to move the answer.
 */
#include "core/project_root.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zul {
namespace {

namespace fs = std::filesystem;

class ProjectRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so the tests do not share a tree, and removing it first
    // clears what an interrupted run left behind.
    base =
        fs::temp_directory_path() / ("zul-root-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    fs::create_directories(base / "outer" / "control-plane");
    fs::create_directories(base / "outer" / "inner" / "desktop" / "build");
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
};

TEST_F(ProjectRoot, NearestAncestorWithControlPlaneFolderWins) {
  // The executable itself is never created: its path is only a place to start climbing from.
  const auto exe = base / "outer" / "inner" / "desktop" / "build" / "zul-desktop";
  EXPECT_EQ(resolve_project_root(std::nullopt, exe, "/fallback"), base / "outer");

  fs::create_directories(base / "outer" / "inner" / "control-plane");
  EXPECT_EQ(resolve_project_root(std::nullopt, exe, "/fallback"), base / "outer" / "inner");
}

TEST_F(ProjectRoot, FilesDoNotCountButLinksToFoldersDo) {
  const auto exe = base / "outer" / "inner" / "desktop" / "build" / "zul-desktop";
  // The temporary stream closes at the end of this statement, so the file exists before the
  // search. It lies nearer than the real folder and must be passed over.
  std::ofstream(base / "outer" / "inner" / "desktop" / "control-plane") << "not a folder";
  EXPECT_EQ(resolve_project_root(std::nullopt, exe, "/fallback"), base / "outer");

  std::error_code no_link;
  // The error-code form reports a refusal instead of throwing, which lets the test skip.
  fs::create_directory_symlink(base / "outer" / "control-plane", base / "outer" / "inner" / "control-plane", no_link);
  // Windows makes folder links only with a privilege (and Wine not at all).
  if (no_link) GTEST_SKIP() << "this system cannot make a folder link: " << no_link.message();
  EXPECT_EQ(resolve_project_root(std::nullopt, exe, "/fallback"), base / "outer" / "inner");
}

TEST_F(ProjectRoot, OverrideIsUsedUnchangedEvenEmpty) {
  const auto exe = base / "outer" / "inner" / "desktop" / "build" / "zul-desktop";
  EXPECT_EQ(resolve_project_root("/does/not/exist/../x", exe, "/fallback"), fs::path("/does/not/exist/../x"));
  // An empty override still counts as given; only nullopt starts the search.
  EXPECT_EQ(resolve_project_root("", exe, "/fallback"), fs::path(""));
}

TEST_F(ProjectRoot, FallbackWhenNothingQualifies) {
  // The only control-plane folder is under outer, beside this path and not above it. The test
  // needs the temporary folder's own ancestors to have none either.
  EXPECT_EQ(resolve_project_root(std::nullopt, base / "elsewhere" / "zul-desktop", "/build/desktop/shell/../.."),
            fs::path("/build/desktop/shell/../.."));
  EXPECT_EQ(resolve_project_root(std::nullopt, std::nullopt, "/fb"), fs::path("/fb"));
}

}  // namespace
}  // namespace zul
