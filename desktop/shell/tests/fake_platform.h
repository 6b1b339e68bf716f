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
};

class FakeFiles final : public Files {
 public:
  std::map<std::string, Result<std::string>> contents;
  Result<std::string> read(const std::filesystem::path& path) override {
    auto found = contents.find(path.string());
    if (found == contents.end()) return fail("No such file or directory (os error 2)");
    return found->second;
  }
};

class FakeServices final : public ShellServices {
 public:
  FakeWindow fake_window;
  FakeFiles fake_files;
  std::filesystem::path root = "/home/u/zul";
  int quits = 0;

  PanelWindow& window() override { return fake_window; }
  Files& files() override { return fake_files; }
  std::filesystem::path project_root() override { return root; }
  void quit() override { ++quits; }
};

inline MonitorInfo monitor(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale) {
  return MonitorInfo{Rect{x, y, width, height}, scale};
}

}  // namespace zul::testing
