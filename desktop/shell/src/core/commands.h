#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/file_download.h"
#include "core/panel_window.h"
#include "core/platform.h"

namespace zul {

// The answer to one command: a JSON value, or one plain error text.
struct CommandReply {
  bool ok = true;
  nlohmann::json value;
  std::string error;
  bool quitting = false;  // the command ended the application: nobody is left to answer

  static CommandReply success(nlohmann::json value = nullptr) { return {true, std::move(value), {}, false}; }
  static CommandReply failure(std::string text) { return {false, nullptr, std::move(text), false}; }
};

// What the commands reach outside the core. `panel` is the window whose page sent the call.
struct ShellServices {
  Panel& panel;
  Files& files;
  TokenVault& vault;
  Desktop& desktop;
  // Where the shell fetches files itself; null where the backend leaves that to the page.
  FileDownloads* downloads = nullptr;
};

// Decodes the arguments of `name` and runs it; answers exactly once and never throws.
CommandReply dispatch(std::string_view name, const nlohmann::json& args, const ShellServices& services);

}  // namespace zul
