#include "core/commands.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace zul {
namespace {

using nlohmann::json;
using testing::FakeServices;
using testing::monitor;

struct DecodeCase {
  const char* name;
  json args;
  const char* error;  // nullptr: accepted
};

TEST(Dispatch, DecodesArgumentsStrictly) {
  const DecodeCase cases[] = {
      {"set_mode", {{"mode", "expanded"}}, nullptr},
      {"set_mode", {{"mode", "wide"}, {"dark", nullptr}, {"keepSize", true}, {"extra", 1}}, nullptr},
      {"set_mode", {{"mode", 5}}, "command set_mode: argument mode must be a string"},
      {"set_mode", json::object(), "command set_mode: argument mode is missing"},
      {"set_mode", {{"mode", "wide"}, {"dark", "yes"}}, "command set_mode: argument dark must be a boolean or null"},
      {"set_mode",
       {{"mode", "wide"}, {"keepSize", 0}},
       "command set_mode: argument keepSize must be a boolean or null"},
      {"Set_Mode", {{"mode", "wide"}}, "command Set_Mode not found"},
      {"launch_rockets", json::object(), "command launch_rockets not found"},
  };
  for (const auto& c : cases) {
    FakeServices services;
    services.fake_window.primary = monitor(0, 0, 1920, 1080, 1.0);
    const auto reply = dispatch(c.name, c.args, services);
    if (c.error == nullptr) {
      EXPECT_TRUE(reply.ok) << c.name << " " << c.args.dump() << ": " << reply.error;
      EXPECT_TRUE(reply.value.is_null());
    } else {
      EXPECT_FALSE(reply.ok) << c.name << " " << c.args.dump();
      EXPECT_EQ(reply.error, c.error);
      EXPECT_TRUE(services.fake_window.calls.empty()) << "handler ran for " << c.args.dump();
    }
  }
}

TEST(Dispatch, SetModeFailureIsThePlacementText) {
  FakeServices services;  // no monitor at all
  const auto reply = dispatch("set_mode", {{"mode", "collapsed"}}, services);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "no monitor");
}

TEST(Dispatch, LocalTokenAndQuit) {
  FakeServices services;
  services.fake_files.contents.emplace("/home/u/zul/secrets/local_api_token", std::string("abc\n"));
  auto token = dispatch("local_token", json::object(), services);
  ASSERT_TRUE(token.ok);
  EXPECT_EQ(token.value, "abc\n");

  auto quit = dispatch("quit_panel", nullptr, services);
  EXPECT_TRUE(quit.ok);
  EXPECT_EQ(services.quits, 1);
}

}  // namespace
}  // namespace zul
