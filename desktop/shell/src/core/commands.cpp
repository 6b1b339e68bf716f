/*
 * Runs one named command for the page and turns whatever happens into a single CommandReply.
 * dispatch wraps the JSON in Arguments and calls run, which finds the branch for the name, decodes
 * what it needs and then calls the panel, files, vault, desktop or downloads. Arguments throws
 * ArgumentError for a value of the wrong type or a required one that is absent, and dispatch makes
 * it a failure text. Branches decode their arguments before they act, so a badly formed call
 * changes nothing.
 */
#include "core/commands.h"

#include <optional>

#include "core/accent.h"
#include "core/capture.h"
#include "core/panel_window.h"
#include "core/settings_pages.h"
#include "core/token.h"
#include "core/utf8.h"

namespace zul {
namespace {

// An argument that cannot be decoded rejects the call before its handler runs.
struct ArgumentError {
  std::string text;
};

// Decodes one command's arguments; absent arguments read as an empty object.
class Arguments {
 public:
  Arguments(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::string required_string(const char* key) const {
    const auto& value = required(key);
    // An explicit null ends here as "must be a string"; only an absent key is reported as missing.
    if (!value.is_string()) throw error(key, "must be a string");
    return value.get<std::string>();
  }

  bool required_bool(const char* key) const {
    const auto& value = required(key);
    if (!value.is_boolean()) throw error(key, "must be a boolean");
    return value.get<bool>();
  }

  std::optional<std::string> optional_string(const char* key) const {
    const auto* value = member(key);
    // Absent and null read alike, so a caller's value_or default covers both. A wrong type is
    // still refused, not replaced by the default.
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) throw error(key, "must be a string or null");
    return value->get<std::string>();
  }

  std::optional<bool> optional_bool(const char* key) const {
    const auto* value = member(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_boolean()) throw error(key, "must be a boolean or null");
    return value->get<bool>();
  }

 private:
  const nlohmann::json* member(const char* key) const {
    // Arguments sent as an array or a number also count as having no members: optional reads give
    // nullopt and required ones fail as missing.
    if (!args_.is_object()) return nullptr;
    auto found = args_.find(key);
    return found == args_.end() ? nullptr : &*found;
  }

  const nlohmann::json& required(const char* key) const {
    const auto* value = member(key);
    if (value == nullptr) throw error(key, "is missing");
    return *value;
  }

  ArgumentError error(std::string_view key, std::string_view problem) const {
    // For example, "command set_mode: argument mode is missing".
    return {"command " + std::string(command_) + ": argument " + std::string(key) + " " + std::string(problem)};
  }

  // Both members refer to the caller's data, so an Arguments object must not outlive the dispatch
  // call that made it.
  std::string_view command_;
  const nlohmann::json& args_;
};

CommandReply reply(const Status& status) {
  return status.ok() ? CommandReply::success() : CommandReply::failure(status.error());
}

CommandReply reply(const Result<std::string>& text) {
  return text.ok() ? CommandReply::success(text.value()) : CommandReply::failure(text.error());
}

CommandReply run(std::string_view name, const Arguments& args, const ShellServices& shell) {
  if (name == "set_mode") {
    ModeRequest request;
    request.mode = args.required_string("mode");
    // The optionals go into the request as they are, which keeps "not sent" apart from false.
    request.dark = args.optional_bool("dark");
    request.keep_size = args.optional_bool("keepSize");
    request.focus = args.optional_bool("focus");
    return reply(shell.panel.set_mode(request));
  }
  if (name == "set_handle") {
    HandleLook look;
    // With only a label and a colour sent, the handle animates, has no pulse or glow, and has an
    // empty tooltip.
    look.pulse = args.optional_bool("pulse").value_or(false);
    look.animate = args.optional_bool("animate").value_or(true);
    look.glow = args.optional_bool("glow").value_or(false);
    look.label = args.required_string("label");
    look.tooltip = args.optional_string("tooltip").value_or("");
    // A refused colour ends the command before anything is drawn. The error gets the command's
    // name here, as argument errors do.
    auto coloured = handle_colour(look, args.required_string("colour"));
    if (!coloured.ok()) return CommandReply::failure("command set_handle: " + coloured.error());
    // true: the shell draws the handle, so the page need not.
    return CommandReply::success(shell.panel.window().show_handle(coloured.value()));
  }
  if (name == "open_settings") {
    const auto page = args.required_string("page");
    return reply(open_settings(shell.desktop, page));
  }
  if (name == "save_accent") {
    const auto accent = args.required_string("accent");
    return reply(save_accent(shell.files, shell.desktop.data_folder(), accent));
  }
  if (name == "load_accent") {
    auto accent = load_accent(shell.files, shell.desktop.data_folder());
    // No stored accent is a success with null, not a failure.
    return CommandReply::success(accent ? nlohmann::json(*accent) : nlohmann::json(nullptr));
  }
  if (name == "set_screenshots_allowed") {
    const bool allowed = args.required_bool("allowed");
    return reply(set_screenshots_allowed(shell.panel.window(), shell.files, shell.desktop, allowed));
  }
  if (name == "set_capture_exclusion") {
    (void)args.optional_bool("enabled");  // accepted for the page's sake; the stored permission decides
    return reply(apply_capture_exclusion(shell.panel.window(), shell.files, shell.desktop));
  }
  if (name == "quit_panel") {
    shell.desktop.quit();
    auto quit = CommandReply::success();
    // Tells Bridge::handle to send no reply and to ignore later messages; a plain success would be
    // answered.
    quit.quitting = true;
    return quit;
  }
  if (name == "download_file") {
    DownloadOrder order;
    // Decoded before the test for a download service, so a malformed order fails alike whether or
    // not the shell fetches files.
    order.id = args.required_string("id");
    order.path = args.required_string("path");
    order.name = args.required_string("name");
    order.target = args.optional_string("target").value_or("");
    // null: this shell does not fetch files itself, and the page saves the bytes it fetches.
    if (shell.downloads == nullptr) return CommandReply::success();
    // The shell reads the token itself for each order, so the page does not send one. Without a
    // token no download starts.
    const auto token = local_token(shell.files, shell.vault, shell.desktop.project_root());
    if (!token.ok()) return CommandReply::failure(token.error());
    const auto file = shell.downloads->start(order, token.value());
    if (!file.ok()) return CommandReply::failure(file.error());
    // The double braces build an object with one member, "file"; single braces would build an
    // array of two texts.
    return CommandReply::success({{"file", path_text(file.value())}});
  }
  if (name == "local_token") return reply(local_token(shell.files, shell.vault, shell.desktop.project_root()));
  return CommandReply::failure("command " + std::string(name) + " not found");
}

}  // namespace

CommandReply dispatch(std::string_view name, const nlohmann::json& args, const ShellServices& services) {
  try {
    return run(name, Arguments(name, args), services);
  } catch (const ArgumentError& error) {
    // ArgumentError does not derive from std::exception, so without this branch it would reach the
    // last one and lose its text.
    return CommandReply::failure(error.text);
  } catch (const std::exception& error) {
    // Nothing escapes to the web engine's callback, which could not take it.
    return CommandReply::failure("command " + std::string(name) + " failed: " + error.what());
  } catch (...) {
    return CommandReply::failure("command " + std::string(name) + " failed");
  }
}

}  // namespace zul
