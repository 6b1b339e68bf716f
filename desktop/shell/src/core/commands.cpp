#include "core/commands.h"

#include <optional>

#include "core/panel_window.h"
#include "core/token.h"

namespace zul {
namespace {

// An argument that cannot be decoded rejects the call before its handler runs.
struct ArgumentError {
  std::string text;
};

std::string argument_text(std::string_view command, std::string_view key, std::string_view problem) {
  return "command " + std::string(command) + ": argument " + std::string(key) + " " + std::string(problem);
}

const nlohmann::json* member(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::string required_string(const nlohmann::json& args, std::string_view command, const char* key) {
  const auto* value = member(args, key);
  if (value == nullptr) throw ArgumentError{argument_text(command, key, "is missing")};
  if (!value->is_string()) throw ArgumentError{argument_text(command, key, "must be a string")};
  return value->get<std::string>();
}

std::optional<bool> optional_bool(const nlohmann::json& args, std::string_view command, const char* key) {
  const auto* value = member(args, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) throw ArgumentError{argument_text(command, key, "must be a boolean or null")};
  return value->get<bool>();
}

CommandReply from_status(const Status& status) {
  return status.ok() ? CommandReply::success() : CommandReply::failure(status.error());
}

}  // namespace

CommandReply dispatch(std::string_view name, const nlohmann::json& args, ShellServices& services) {
  try {
    if (name == "set_mode") {
      ModeRequest request;
      request.mode = required_string(args, name, "mode");
      request.dark = optional_bool(args, name, "dark");
      request.keep_size = optional_bool(args, name, "keepSize");
      return from_status(set_mode(services.window(), request));
    }
    if (name == "local_token") {
      auto token = local_token(services.files(), services.project_root());
      return token.ok() ? CommandReply::success(token.value()) : CommandReply::failure(token.error());
    }
    if (name == "quit_panel") {
      services.quit();
      return CommandReply::success();
    }
    if (name == "open_settings" || name == "save_accent" || name == "load_accent" ||
        name == "set_screenshots_allowed" || name == "set_capture_exclusion") {
      return CommandReply::failure("not implemented yet");
    }
    return CommandReply::failure("command " + std::string(name) + " not found");
  } catch (const ArgumentError& error) {
    return CommandReply::failure(error.text);
  }
}

}  // namespace zul
