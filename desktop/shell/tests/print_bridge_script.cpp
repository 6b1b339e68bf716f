// Prints the injected bridge script for one transport, so its test can run it in Node:
//   print_bridge_script reply_promise|posted_messages ORIGIN
#include <cstdio>
#include <string_view>

#include "core/bridge_script.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view transport = argv[1];
  const auto kind =
      transport == "reply_promise" ? zul::BridgeTransport::reply_promise : zul::BridgeTransport::posted_messages;
  std::fputs(zul::bridge_script(argv[2], kind).c_str(), stdout);
  return 0;
}
