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

// What the commands reach outside the core.
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  virtual PanelWindow& window() = 0;
  virtual Files& files() = 0;
  virtual std::filesystem::path project_root() = 0;
  virtual void quit() = 0;
};

// Decodes the arguments of `name` and runs it; answers exactly once.
CommandReply dispatch(std::string_view name, const nlohmann::json& args, ShellServices& services);

}  // namespace zul
