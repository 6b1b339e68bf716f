/*
 * Checks the bridge between the page and the shell from message text to reply text. The first
 * tests call decode_bridge_message alone and look at the kind, id, name and error it yields. The
 * BridgeTest ones send text and a page address through Bridge::handle, then compare the reply and
 * what the fake shell recorded, so a refused call must also leave no trace there. The last test
 * covers the opposite direction, the script that carries an event to the page.
 */
#include "core/bridge.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace zul {
namespace {

using nlohmann::json;
using testing::FakeShell;
using testing::monitor;

constexpr std::string_view PAGE = "zul://app/index.html";

// Depth 2 gives "[[]]": valid JSON with nothing in it but its nesting.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The id and name are dumped as JSON, so they arrive quoted and escaped. The arguments are pasted
// in as raw text, so a test can send a million brackets without building that value itself.
std::string invoke(const json& id, const std::string& name, const std::string& args_json) {
  return R"({"kind":"invoke","id":)" + id.dump() + R"(,"name":)" + json(name).dump() + R"(,"args":)" + args_json + "}";
}

// An id that is neither a whole number nor a string becomes null, yet the message stays an invoke.
// A malformed message keeps a usable id, here 3 and 4, so its error can still be matched to the
// call. For a resize, the name holds the direction.
TEST(DecodeBridgeMessage, KindsNamesIdsAndMalformedMessages) {
  struct Case {
    std::string text;
    BridgeMessage::Kind kind;
    json id;
    const char* name;
    const char* error;
  } cases[] = {
      {invoke(7, "set_mode", R"({"mode":"wide"})"), BridgeMessage::Kind::invoke, 7, "set_mode", ""},
      {R"({"kind":"invoke","id":"a","name":"load_accent"})", BridgeMessage::Kind::invoke, "a", "load_accent", ""},
      {R"({"kind":"resize","direction":"West"})", BridgeMessage::Kind::resize, nullptr, "West", ""},
      {R"({"kind":"invoke","id":{"x":1},"name":"n"})", BridgeMessage::Kind::invoke, nullptr, "n", ""},
      {R"({"kind":"invoke","id":1.5,"name":"n"})", BridgeMessage::Kind::invoke, nullptr, "n", ""},
      {"", BridgeMessage::Kind::malformed, nullptr, "", "malformed bridge message: not JSON"},
      {"{\"kind\":", BridgeMessage::Kind::malformed, nullptr, "", "malformed bridge message: not JSON"},
      {"[1]", BridgeMessage::Kind::malformed, nullptr, "", "malformed bridge message: not a JSON object"},
      {R"({"id":3,"name":"x"})", BridgeMessage::Kind::malformed, 3, "",
       "malformed bridge message: no kind \"invoke\" or \"resize\""},
      {R"({"id":3,"kind":"eval","name":"x"})", BridgeMessage::Kind::malformed, 3, "",
       "malformed bridge message: no kind \"invoke\" or \"resize\""},
      {R"({"id":4,"kind":"invoke","name":5})", BridgeMessage::Kind::malformed, 4, "",
       "malformed bridge message: no command name"},
      {R"({"kind":"resize"})", BridgeMessage::Kind::malformed, nullptr, "", "malformed bridge message: no direction"},
  };
  for (const auto& c : cases) {
    const auto message = decode_bridge_message(c.text);
    EXPECT_EQ(message.kind, c.kind) << c.text;
    EXPECT_EQ(message.id, c.id) << c.text;
    EXPECT_EQ(message.name, c.name) << c.text;
    EXPECT_EQ(message.error, c.error) << c.text;
  }
}

TEST(DecodeBridgeMessage, ArgumentsAreReferencedNotCopied) {
  const auto message = decode_bridge_message(invoke(1, "set_mode", R"({"mode":"wide"})"));
  // Equal addresses prove that args() points into the message's own document, so the reference is
  // good only as long as the message lives.
  EXPECT_EQ(&message.args(), &message.document["args"]);
  EXPECT_TRUE(decode_bridge_message(R"({"kind":"invoke","name":"n"})").args().is_null());
}

TEST(DecodeBridgeMessage, RefusesDeepNestingWithoutBuildingIt) {
  // Arguments may nest up to the limit; one level more is refused, and so is a depth that
  // would exhaust the stack if anything walked it recursively.
  const std::size_t limit = ARGUMENT_DEPTH_LIMIT;
  EXPECT_EQ(decode_bridge_message(invoke(1, "set_mode", nested(limit))).error, "");
  for (const std::size_t depth : {limit + 1, std::size_t{100000}, std::size_t{1000000}}) {
    // The kind and id must survive the refusal, or the error could not be answered to call 2.
    const auto message = decode_bridge_message(invoke(2, "set_mode", nested(depth)));
    EXPECT_EQ(message.kind, BridgeMessage::Kind::invoke);
    EXPECT_EQ(message.id, 2);
    EXPECT_EQ(message.error, "command set_mode: arguments nested deeper than 32 levels") << depth;
    // With the limit at 32 this allows 128 bytes: room for the envelope and the permitted levels,
    // far below the 2,000,000 brackets of the largest case.
    EXPECT_LE(message.document.dump().size(), 2 * limit + 64) << "the deep part was kept";
  }
}

class BridgeTest : public ::testing::Test {
 protected:
  // Declared before the bridge, which is built from its services: members are initialised in this
  // order and destroyed in reverse.
  FakeShell shell;
  Bridge bridge{LINUX_APP_ORIGIN, shell.services()};
  BridgeTest() { shell.window.primary = monitor(0, 0, 1920, 1080, 1.0); }
  // No answer becomes the string "(no reply)", so silence can be compared like any other reply. An
  // answer that is not JSON makes the parse throw, which fails the test.
  json reply(const std::string& text, std::string_view page = PAGE) {
    const auto answer = bridge.handle(text, page);
    return answer ? json::parse(*answer) : json("(no reply)");
  }
};

TEST_F(BridgeTest, AnswersEachCallWithItsId) {
  EXPECT_EQ(reply(invoke(1, "save_accent", R"({"accent":"teal"})")),
            json({{"id", 1}, {"ok", true}, {"value", nullptr}}));
  // Reads back the accent saved by the call before it, so the order matters; null arguments do for
  // a command that needs none.
  EXPECT_EQ(reply(invoke("x", "load_accent", "null")), json({{"id", "x"}, {"ok", true}, {"value", "teal"}}));
  EXPECT_EQ(reply(invoke(3, "Load_Accent", "{}")),
            json({{"id", 3}, {"ok", false}, {"error", "command Load_Accent not found"}}));
  EXPECT_EQ(reply("nonsense"), json({{"id", nullptr}, {"ok", false}, {"error", "malformed bridge message: not JSON"}}));
  EXPECT_EQ(reply(invoke(4, "set_mode", nested(40))),
            json({{"id", 4}, {"ok", false}, {"error", "command set_mode: arguments nested deeper than 32 levels"}}));
  // The set_mode call above was refused for its depth before it could touch the window.
  EXPECT_TRUE(shell.window.calls.empty());
}

TEST_F(BridgeTest, ErrorTextsArriveWholeEvenWithNulAndBadBytes) {
  const json nul = reply(invoke(1, "save_accent", R"({"accent":"te\u0000al"})"));
  // The length is given because a plain literal would end at the NUL, after 17 of the 20
  // characters.
  EXPECT_EQ(nul["error"], std::string("unknown accent te\0al", 20));
  // A text that is not UTF-8 (a system message in another encoding) is mended, never thrown.
  const std::string bad = encode_reply(2, CommandReply::failure("caf\xE9 (os error 5)"));
  EXPECT_EQ(json::parse(bad)["error"], "caf\xEF\xBF\xBD (os error 5)");
}

TEST_F(BridgeTest, OnlyTheAppsOwnPageIsAnswered) {
  for (const std::string_view page : {"https://example.com/", "zul://app.evil/x", "zul://apps/", "", "zul://app"}) {
    EXPECT_EQ(reply(invoke(5, "quit_panel", "{}"), page),
              json({{"id", 5}, {"ok", false}, {"error", "the ZUL shell only answers its own page"}}))
        << page;
    // A resize carries no id to answer, so it is dropped in silence where the invoke gets an
    // error.
    EXPECT_EQ(reply(R"({"kind":"resize","direction":"West"})", page), "(no reply)");
  }
  EXPECT_EQ(shell.desktop.quits, 0);
  EXPECT_TRUE(shell.window.calls.empty());
}

TEST_F(BridgeTest, NothingIsAnsweredOnceThePanelQuits) {
  EXPECT_EQ(reply(invoke(1, "quit_panel", "{}")), "(no reply)");
  EXPECT_EQ(shell.desktop.quits, 1);
  EXPECT_EQ(reply(invoke(2, "load_accent", "{}")), "(no reply)");
  EXPECT_EQ(reply(invoke(3, "quit_panel", "{}")), "(no reply)");
  // Still 1: the second quit_panel was ignored, not run again.
  EXPECT_EQ(shell.desktop.quits, 1);
}

TEST_F(BridgeTest, ResizeDragsOnlyWhileOpenAndOnlyInKnownDirections) {
  EXPECT_EQ(reply(R"({"kind":"resize","direction":"West"})"), "(no reply)");
  EXPECT_TRUE(shell.window.calls.empty());  // collapsed: not resizable

  reply(invoke(1, "set_mode", R"({"mode":"expanded"})"));
  // Drops what the mode change itself recorded, so that only drags are left to compare.
  shell.window.calls.clear();
  for (const char* direction : {"North", "South", "East", "West", "NorthEast", "NorthWest", "SouthEast", "SouthWest"}) {
    reply(std::string(R"({"kind":"resize","direction":")") + direction + "\"}");
  }
  // Directions are matched by exact case; these three must add nothing to the recorded calls.
  for (const char* unknown : {"north", "Up", ""})
    reply(std::string(R"({"kind":"resize","direction":")") + unknown + "\"}");
  std::vector<std::string> expected;
  // Same order as the direction names sent above, since the calls are compared in sequence.
  for (const auto edge :
       {ResizeEdge::north, ResizeEdge::south, ResizeEdge::east, ResizeEdge::west, ResizeEdge::north_east,
        ResizeEdge::north_west, ResizeEdge::south_east, ResizeEdge::south_west}) {
    expected.push_back("resize drag " + std::to_string(static_cast<int>(edge)));
  }
  EXPECT_EQ(shell.window.calls, expected);
}

TEST(EventScript, CarriesTheEventAndPayloadAsJson) {
  // The && guard makes the script do nothing on a page that has not defined the receiving
  // function.
  EXPECT_EQ(event_script("zul://toggle", nullptr),
            R"(window.__ZUL_SHELL_EMIT__ && window.__ZUL_SHELL_EMIT__("zul://toggle", null);)");
  // The quote in the event name is escaped, so it cannot end the string early, and the byte that
  // is not UTF-8 becomes the replacement character instead of making the dump throw.
  EXPECT_EQ(event_script("e\"</script>", {{"a", "\xFF"}}),
            "window.__ZUL_SHELL_EMIT__ && window.__ZUL_SHELL_EMIT__(\"e\\\"</script>\", {\"a\":\"\xEF\xBF\xBD\"});");
}

}  // namespace
}  // namespace zul
