#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/platform.h"

namespace zul {

// The answer to one command: a JSON value, or one plain error text.
struct CommandReply {
  bool ok = true;
  nlohmann::json value;
  std::string error;

  static CommandReply success(nlohmann::json value = nullptr) { return {true, std::move(value), {}}; }
  static CommandReply failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

// What the commands reach outside the core. `window` is the window whose page sent the call.
struct ShellServices {
  PanelWindow& window;
  Files& files;
  TokenVault& vault;
  Desktop& desktop;
};

// Decodes the arguments of `name` and runs it; answers exactly once.
CommandReply dispatch(std::string_view name, const nlohmann::json& args, const ShellServices& services);

}  // namespace zul
