// libFuzzer target for the command decoder and dispatcher: any command name and any
// arguments must get exactly one answer, a JSON value or one non-empty text, and never crash.
// Input: the command name, a line break, then the arguments as JSON (or any bytes).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/fake_platform.h"
#include "core/commands.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const std::string_view name = input.substr(0, split);
  const std::string_view rest = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  nlohmann::json args = nlohmann::json::parse(rest, nullptr, false);
  if (args.is_discarded()) args = nullptr;

  zul::testing::FakeShell shell;
  shell.window.primary = zul::testing::monitor(0, 0, 1920, 1080, 1.25);
  shell.files.contents.emplace("/home/u/zul/secrets/token.bin", std::string(rest));

  const zul::CommandReply reply = zul::dispatch(name, args, shell.services());
  if (reply.ok) {
    require(reply.error.empty());
    (void)reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);  // the page can read it
  } else {
    require(!reply.error.empty());
    require(reply.value.is_null());
  }
  require(shell.desktop.quits <= 1);
  return 0;
}
