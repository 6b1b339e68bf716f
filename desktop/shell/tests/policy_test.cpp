/*
 * Checks the rules for what the web view may load, which embedded file an app address names, and
 * which permissions a page gets. Each rule takes the app's origin as an argument, so one build can
 * test both the Linux and the Windows origin. The tables pair accepted addresses with near misses
 * that share a prefix with the origin.
 */
#include "core/policy.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

TEST(Navigation, OnlyTheAppsOwnPagesShowAndOnlyItsOwnBlobsDownload) {
  constexpr auto show = PageLoad::show;
  constexpr auto download = PageLoad::download;
  constexpr auto refuse = PageLoad::refuse;
  struct Case {
    const char* url;
    PageLoad on_linux;
    PageLoad on_windows;
  } cases[] = {
      {"zul://app/index.html", show, refuse},
      {"zul://app/assets/x.js?v=1", show, refuse},
      {"https://zul.localhost/index.html", refuse, show},
      {"blob:zul://app/5d1e-77", download, refuse},
      {"blob:https://zul.localhost/5d1e-77", refuse, download},
      {"blob:https://example.com/5d1e-77", refuse, refuse},
      {"blob:zul://app", refuse, refuse},
      {"data:text/plain,hi", refuse, refuse},
      {"https://zul.localhost.evil.com/", refuse, refuse},
      {"https://zul.localhost@evil.com/", refuse, refuse},
      {"zul://app.evil/", refuse, refuse},
      {"zul://app", refuse, refuse},
      {"http://127.0.0.1:8765/escape", refuse, refuse},
      {"about:blank", refuse, refuse},
      {"", refuse, refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_page_load(c.url, LINUX_APP_ORIGIN), c.on_linux) << c.url;
    EXPECT_EQ(decide_page_load(c.url, WINDOWS_APP_ORIGIN), c.on_windows) << c.url;
  }
  EXPECT_FALSE(ALLOWS_NEW_WINDOWS);
}

TEST(Navigation, AppAddressesNameTheEmbeddedFiles) {
  // The bare root stands for index.html.
  EXPECT_EQ(app_file_path("zul://app/", LINUX_APP_ORIGIN), "index.html");
  EXPECT_EQ(app_file_path("zul://app/assets/main.js?v=2#top", LINUX_APP_ORIGIN), "assets/main.js");
  // Query and fragment are cut off and extra leading slashes dropped, so the result is a relative
  // path. A foreign origin gives no path at all, which differs from an empty one.
  EXPECT_EQ(app_file_path("https://zul.localhost//art/a.png", WINDOWS_APP_ORIGIN), "art/a.png");
  EXPECT_EQ(app_file_path("zul://other/index.html", LINUX_APP_ORIGIN), std::nullopt);
}

TEST(Permissions, MicrophoneForTheAppPageAloneAndNothingElse) {
  const char* app = "zul://app/index.html";
  const char* foreign = "https://example.com/";
  // The request is a set of bits and must equal the microphone alone: together with the camera it
  // is refused whole, not granted in part, and an empty set is refused too.
  struct Case {
    uint32_t asked;
    const char* page;
    bool granted;
  } cases[] = {
      {PERMISSION_MICROPHONE, app, true}, {PERMISSION_MICROPHONE, foreign, false},
      {PERMISSION_MICROPHONE, "", false}, {PERMISSION_MICROPHONE | PERMISSION_CAMERA, app, false},
      {PERMISSION_CAMERA, app, false},    {PERMISSION_SCREEN, app, false},
      {PERMISSION_LOCATION, app, false},  {PERMISSION_NOTIFICATIONS, app, false},
      {PERMISSION_OTHER, app, false},     {0, app, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_permission(c.asked, c.page, LINUX_APP_ORIGIN), c.granted) << c.asked << " " << c.page;
  }
  EXPECT_TRUE(grants_permission(PERMISSION_MICROPHONE, "https://zul.localhost/index.html", WINDOWS_APP_ORIGIN));
}

}  // namespace
}  // namespace zul
