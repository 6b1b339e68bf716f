#include "core/policy.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

TEST(Navigation, OnlyTheAppsOwnOriginIsShown) {
  struct Case {
    const char* url;
    bool linux_allows;
    bool windows_allows;
  } cases[] = {
      {"zul://app/index.html", true, false},
      {"zul://app/assets/x.js?v=1", true, false},
      {"https://zul.localhost/index.html", false, true},
      {"https://zul.localhost.evil.com/", false, false},
      {"https://zul.localhost@evil.com/", false, false},
      {"zul://app.evil/", false, false},
      {"zul://app", false, false},
      {"http://127.0.0.1:8765/escape", false, false},
      {"about:blank", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allows_navigation(c.url, LINUX_APP_ORIGIN), c.linux_allows) << c.url;
    EXPECT_EQ(allows_navigation(c.url, WINDOWS_APP_ORIGIN), c.windows_allows) << c.url;
  }
  EXPECT_FALSE(ALLOWS_NEW_WINDOWS);
}

TEST(Navigation, AppAddressesNameTheEmbeddedFiles) {
  EXPECT_EQ(app_file_path("zul://app/", LINUX_APP_ORIGIN), "index.html");
  EXPECT_EQ(app_file_path("zul://app/assets/main.js?v=2#top", LINUX_APP_ORIGIN), "assets/main.js");
  EXPECT_EQ(app_file_path("https://zul.localhost//art/a.png", WINDOWS_APP_ORIGIN), "art/a.png");
  EXPECT_EQ(app_file_path("zul://other/index.html", LINUX_APP_ORIGIN), std::nullopt);
}

TEST(Permissions, MicrophoneForTheAppPageAloneAndNothingElse) {
  const char* app = "zul://app/index.html";
  const char* foreign = "https://example.com/";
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
