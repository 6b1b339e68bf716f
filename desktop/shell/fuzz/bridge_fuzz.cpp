// libFuzzer target for the bridge envelope: any text the page (or any script in it) posts must
// get at most one reply, a JSON object with the call's id and either a value or one non-empty
// text, and never crash, whatever its depth or bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/fake_platform.h"
#include "core/bridge.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zul::testing::FakeShell shell;
  shell.window.primary = zul::testing::monitor(0, 0, 1920, 1080, 1.25);
  zul::Bridge bridge(zul::LINUX_APP_ORIGIN, shell.services());

  const auto message = zul::decode_bridge_message(text);
  const auto answer = bridge.handle(text, "zul://app/index.html");
  if (!answer) {
    require(message.kind == zul::BridgeMessage::Kind::resize || shell.desktop.quits == 1);
    return 0;
  }
  const auto reply = nlohmann::json::parse(*answer, nullptr, false);
  require(reply.is_object() && reply.contains("id") && reply.contains("ok"));
  require(reply["id"] == message.id);
  if (reply["ok"] == true) {
    require(reply.contains("value") && !reply.contains("error"));
  } else {
    require(reply["error"].is_string() && !reply["error"].get<std::string>().empty());
  }
  return 0;
}
