#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/platform.h"

namespace zul::testing {

// Records every window call in order; monitor answers and failures are set by the test.
class FakeWindow final : public PanelWindow {
 public:
  std::optional<MonitorInfo> current;
  std::optional<MonitorInfo> primary;
  std::optional<std::string> monitor_failure;
  std::optional<std::string> size_failure;
  std::vector<std::string> calls;
  Rect geometry;

  Result<std::optional<MonitorInfo>> current_monitor() override {
    if (monitor_failure) return fail(*monitor_failure);
    return current;
  }
  Result<std::optional<MonitorInfo>> primary_monitor() override {
    if (monitor_failure) return fail(*monitor_failure);
    return primary;
  }
  Status set_inner_size(uint32_t width, uint32_t height) override {
    calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    if (size_failure) return fail(*size_failure);
    geometry.width = width;
    geometry.height = height;
    return success();
  }
  Status set_position(int32_t x, int32_t y) override {
    calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    geometry.x = x;
    geometry.y = y;
    return success();
  }
  Status set_resizable(bool resizable) override {
    calls.push_back(resizable ? "resizable" : "fixed");
    return success();
  }
  Status set_backdrop(std::optional<Tint> tint) override {
    calls.push_back(tint ? "backdrop " + std::to_string(tint->red) + "," + std::to_string(tint->alpha) : "no backdrop");
    return success();
  }
  Status set_rounded_corners(bool rounded) override {
    calls.push_back(rounded ? "round" : "square");
    return success();
  }
  Status remove_border_line() override {
    calls.push_back("no border");
    return success();
  }
  Status focus() override {
    calls.push_back("focus");
    return fail("focus refused");  // cosmetic failures must not matter
  }
  // Whether the system honours exclusion; nullopt: the window has no native handle.
  std::optional<bool> exclusion_supported = true;
  Result<bool> set_capture_excluded(bool excluded) override {
    if (!exclusion_supported) return fail("the panel window has no native handle");
    calls.push_back(excluded ? "exclude from capture" : "allow capture");
    return excluded ? *exclusion_supported : true;
  }
};

class FakeFiles final : public Files {
 public:
  std::map<std::string, Result<std::string>> contents;
  std::optional<std::string> write_failure;

  Result<std::string> read(const std::filesystem::path& path) override {
    auto found = contents.find(path.generic_string());
    if (found == contents.end()) return fail("No such file or directory (os error 2)");
    return found->second;
  }
  Status write(const std::filesystem::path& path, std::string_view content) override {
    if (write_failure) return fail(*write_failure);
    contents.insert_or_assign(path.generic_string(), std::string(content));
    return success();
  }
  [[nodiscard]] std::optional<std::string> stored(const std::string& path) const {
    auto found = contents.find(path);
    if (found == contents.end() || !found->second.ok()) return std::nullopt;
    return found->second.value();
  }
};

// A plain token file; `protection` marks bytes that only "unprotect" by dropping it.
class FakeVault final : public TokenVault {
 public:
  std::map<std::string, Result<StoredToken>> files;
  std::string protection;

  [[nodiscard]] std::string file_name() const override { return "token.bin"; }
  Result<StoredToken> read(const std::filesystem::path& path) override {
    auto found = files.find(path.generic_string());
    if (found == files.end()) return fail("No such file or directory (os error 2)");
    return found->second;
  }
  Result<std::string> unprotect(std::string bytes) override {
    if (bytes.rfind(protection, 0) != 0) return fail("could not decrypt the ZUL token for this Windows user");
    return bytes.substr(protection.size());
  }
};

class FakeDesktop final : public Desktop {
 public:
  std::map<std::string, std::string> variables;
  std::filesystem::path root = "/home/u/zul";
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
  int quits = 0;

  [[nodiscard]] std::optional<std::string> environment(const char* name) const override {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  [[nodiscard]] std::filesystem::path project_root() const override { return root; }
  Result<std::string> open_settings(const SettingsPage& page) override {
    if (open_failure) return fail(*open_failure);
    opened.emplace_back(page.uri);
    return std::string(page.uri);
  }
  void quit() override { ++quits; }
};

// Everything a command can reach, faked.
struct FakeShell {
  FakeWindow window;
  FakeFiles files;
  FakeVault vault;
  FakeDesktop desktop;
  ShellServices services() { return {window, files, vault, desktop}; }
};

inline StoredToken StoredTokenOf(std::string bytes, bool private_to_user = true) {
  return StoredToken{std::move(bytes), private_to_user};
}

inline MonitorInfo monitor(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale) {
  return MonitorInfo{Rect{x, y, width, height}, scale};
}

}  // namespace zul::testing
