#pragma once

// The WebView2 host's entry points that name the SDK's types: for the host and its tests only.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/windows/webview2_ids.h"
#include "platform/windows/windows_web_host.h"

namespace zul::windows_backend {

// CreateCoreWebView2EnvironmentWithOptions: the loader's (or a test runtime's) way into the runtime.
using EnvironmentEntry = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR data_folder,
                                                  ICoreWebView2EnvironmentOptions* options,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The loader's name; the installer puts it beside the executable.
inline constexpr const wchar_t* WEBVIEW2_LOADER = L"WebView2Loader.dll";

// Loads the loader from `folder` (never from the search path, so no other copy is picked up)
// and finds its entry point.
Result<EnvironmentEntry> load_webview2_loader(const std::filesystem::path& folder);

// The browser view started through `entry`.
Result<std::unique_ptr<WebHost>> create_web_host(WebHostSetup setup, EnvironmentEntry entry);

// What the user reads when the view cannot start with `result`: where no WebView2 Runtime is
// installed, its name and where to get it.
std::string web_view_start_error(HRESULT result);

}  // namespace zul::windows_backend
