#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/embedded_files.h"
#include "core/result.h"

namespace zul::windows_backend {

// Takes one bridge message from the page at `page_url`; answers the reply text, or nothing.
using BridgeHandler = std::function<std::optional<std::string>(std::string_view message, std::string_view page_url)>;

// Where a download of the page at `page_url` is saved, or why it is not.
using DownloadHandler =
    std::function<Result<std::filesystem::path>(std::string_view suggested_name, std::string_view page_url)>;

// The browser view inside the panel's window. The one implementation is the WebView2 host,
// built only where the WebView2 SDK is found; everything around it talks to this.
class WebHost {
 public:
  virtual ~WebHost() = default;
  // The window's client area changed: the view fills it.
  virtual void resize(const RECT& client) = 0;
  // The window took the focus: the page gets the keyboard.
  virtual void focus() = 0;
  // Delivers a shell event to the page's listeners; lost when the page is not listening yet.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
};

// The view is gone for good (it failed again after being recreated once): the error's text.
using WebHostFailed = std::function<void(const std::string& error)>;

struct WebHostSetup {
  HWND window;
  std::filesystem::path data_folder;  // the browser's profile: storage, cookies, caches
  BridgeHandler bridge;
  DownloadHandler downloads;
  WebHostFailed failed;
};

// Starts the browser view that shows the embedded page from https://zul.localhost/, through the
// WebView2 loader beside the executable. The view comes up asynchronously: a failure to start it
// at all (no loader, no WebView2 Runtime) is an error here; a later one is recovered from once by
// recreating the view, then reported through `failed`.
Result<std::unique_ptr<WebHost>> create_web_host(WebHostSetup setup);

// The response headers of a page file served to the view, CRLF-separated: its type, the page's
// content policy, and no type sniffing.
std::wstring page_file_headers(const EmbeddedFile& file);

}  // namespace zul::windows_backend
