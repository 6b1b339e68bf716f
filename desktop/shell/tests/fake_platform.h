/*
 * In-memory replacements for the window, the files, the token vault and the desktop. A test sets
 * public fields to choose answers and failures, runs core code, then reads the recorded calls or
 * the file map. FakeShell joins them and hands them out as ShellServices. In FakeFiles, open,
 * exists and create_new all go through describe, so one entry in `facts` or `unreadable` changes
 * what each of them answers.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/panel_window.h"
#include "core/platform.h"

namespace zul::testing {

// Records every window call in order; monitor answers and failures are set by the test.
class FakeWindow final : public PanelWindow {
 public:
  // What the handle-drawing hooks were told, apart from `calls`.
  std::vector<bool> collapsed_shown;
  // Kept out of `calls`, so tests that compare that list exactly are not disturbed by handle
  // drawing.
  std::vector<HandleLook> handles;
  void show_collapsed(bool collapsed) override { collapsed_shown.push_back(collapsed); }
  bool show_handle(const HandleLook& look) override {
    handles.push_back(look);
    return true;
  }
  // nullopt is a successful answer that there is no such monitor. A failing query is a different
  // case, set through monitor_failure.
  std::optional<MonitorInfo> current;
  std::optional<MonitorInfo> primary;
  // Fails both monitor queries, even when a monitor is set.
  std::optional<std::string> monitor_failure;
  std::optional<std::string> size_failure;
  // Tests compare these texts literally, such as "size 400x600" or "fixed", so changing a wording
  // here breaks them.
  std::vector<std::string> calls;
  // The last size and position that were accepted; a refused size leaves it as it was.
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
    // Recorded before the failure check, so a test can see that the size was asked for even when
    // it was refused.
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
    // Red and alpha are what is recorded of a tint: red 20 with alpha 200 gives "backdrop 20,200".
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
  Status give_back_focus() override {
    calls.push_back("give back focus");
    // Fails like focus, after recording the call, so callers must carry on without it.
    return fail("nobody to give it to");
  }
  Status begin_resize_drag(ResizeEdge edge) override {
    // The edge appears as the number of its enum value, so reordering ResizeEdge changes the text.
    calls.push_back("resize drag " + std::to_string(static_cast<int>(edge)));
    return success();
  }
  // Whether the system honours exclusion; nullopt: the window has no native handle.
  std::optional<bool> exclusion_supported = true;
  // The result says whether the system did as asked. Without a handle it fails and records
  // nothing. Excluding answers with exclusion_supported; allowing answers true.
  Result<bool> set_capture_excluded(bool excluded) override {
    if (!exclusion_supported) return fail("the panel window has no native handle");
    calls.push_back(excluded ? "exclude from capture" : "allow capture");
    return excluded ? *exclusion_supported : true;
  }
};

// An opened fake file: counts what is read of it.
class FakeOpenedFile final : public OpenedFile {
 public:
  // Content and facts are copies from the moment of opening, but the counter belongs to the
  // FakeFiles, which must outlive this object.
  FakeOpenedFile(std::string content, const FileFacts& facts, std::size_t& bytes_read)
      : content_(std::move(content)), facts_(facts), bytes_read_(bytes_read) {}
  [[nodiscard]] FileFacts facts() const override { return facts_; }
  Result<std::string> read(std::size_t limit) override {
    // A limit beyond the end gives the whole content. There is no read position, so each call
    // starts at the first byte again.
    std::string bytes = content_.substr(0, limit);
    bytes_read_ += bytes.size();
    return bytes;
  }

 private:
  std::string content_;
  FileFacts facts_;
  std::size_t& bytes_read_;
};

// Files by path. A file is a private regular file of its content's size unless `facts` says
// otherwise; a path that holds files is a private folder.
class FakeFiles final : public Files {
  // Appends to a file made by create_new. It keeps the path and not a reference to the entry,
  // because remove may erase the entry while the file is still open.
  class Written final : public WrittenFile {
   public:
    Written(FakeFiles& files, std::string key) : files_(files), key_(std::move(key)) {}
    Status append(std::string_view bytes) override {
      // Checked for each part, so a test can let a file begin well and fail later.
      if (files_.append_failure) return fail(*files_.append_failure);
      // When the entry was removed meanwhile, the bytes are dropped and the append still succeeds.
      auto found = files_.contents.find(key_);
      if (found != files_.contents.end() && found->second.ok()) found->second.value().append(bytes);
      return success();
    }
    Status close() override { return success(); }

   private:
    FakeFiles& files_;
    std::string key_;
  };

 public:
  // An entry may hold a failure instead of text: such a file exists, with size 0, but opening it
  // returns that failure.
  std::map<std::string, Result<std::string>> contents;
  // Takes precedence over what would be derived from `contents`, and is enough by itself to make a
  // path exist.
  std::map<std::string, FileFacts> facts;
  std::map<std::string, std::string> unreadable;  // what the system answers for these names
  // Fails write and create_new; remove and parts appended to an open file are not affected.
  std::optional<std::string> write_failure;
  // The sum over all files opened from this object, counted as they are read.
  std::size_t bytes_read = 0;

  Result<std::unique_ptr<OpenedFile>> open(const std::filesystem::path& path, bool follow_link) override {
    auto described = describe(path);
    if (!described.ok()) return fail(described.error());
    FileFacts opened = described.value();
    // A link is refused unless the caller agrees to follow it.
    if (opened.link && !follow_link) return fail("Too many levels of symbolic links (os error 40)");
    // Once followed, the facts are those of the target, which is no link itself.
    opened.link = false;
    auto found = contents.find(path.generic_string());
    if (found != contents.end() && !found->second.ok()) return fail(found->second.error());
    // A path known through `facts` alone, or a folder, opens with empty content.
    std::string content = found == contents.end() ? std::string() : found->second.value();
    return std::unique_ptr<OpenedFile>(std::make_unique<FakeOpenedFile>(std::move(content), opened, bytes_read));
  }
  Result<FileFacts> describe(const std::filesystem::path& path) override {
    // The generic form has forward slashes on all systems, so it matches the keys tests write. The
    // order of lookup matters: an unreadable name fails even if it has facts and contents, and
    // given facts win over derived ones.
    const std::string key = path.generic_string();
    if (auto failing = unreadable.find(key); failing != unreadable.end()) return fail(failing->second);
    if (auto given = facts.find(key); given != facts.end()) return given->second;
    if (auto found = contents.find(key); found != contents.end()) {
      FileFacts file;
      file.size = found->second.ok() ? found->second.value().size() : 0;
      return file;
    }
    for (const auto& [file, content] : contents) {
      // The added slash keeps "/d/a" from passing as a folder because of a file "/d/ab.txt".
      if (file.rfind(key + "/", 0) == 0) return folder();
    }
    return fail(MISSING);
  }
  Result<bool> exists(const std::filesystem::path& path) override {
    auto described = describe(path);
    if (described.ok()) return true;
    // This one text means no; any other failure is passed on, since the name may well be in use.
    if (described.error() == MISSING) return false;
    return fail(described.error());
  }
  static constexpr const char* MISSING = "No such file or directory (os error 2)";
  Status write(const std::filesystem::path& path, std::string_view content) override {
    if (write_failure) return fail(*write_failure);
    // Replaces what was there, unlike create_new. Facts given for the path stay as they are.
    contents.insert_or_assign(path.generic_string(), std::string(content));
    return success();
  }
  // A file written in parts shows what it holds so far; `append_failure` fails every part.
  std::optional<std::string> append_failure;
  std::vector<std::string> removed;
  Result<std::unique_ptr<WrittenFile>> create_new(const std::filesystem::path& path) override {
    if (write_failure) return fail(*write_failure);
    // Asks exists and not `contents`, so a name that has facts alone, such as a dangling link, is
    // taken too.
    const auto there = exists(path);
    if (!there.ok()) return fail(there.error());
    if (there.value()) return fail("File exists (os error 17)");
    const std::string key = path.generic_string();
    // The empty file is there at once, before the first part is appended.
    contents.insert_or_assign(key, std::string());
    return std::unique_ptr<WrittenFile>(std::make_unique<Written>(*this, key));
  }
  Status remove(const std::filesystem::path& path) override {
    // Recorded even if no such file existed, so the list shows attempts.
    removed.push_back(path.generic_string());
    contents.erase(path.generic_string());
    return success();
  }
  [[nodiscard]] std::optional<std::string> stored(const std::string& path) const {
    auto found = contents.find(path);
    // An absent file and one that holds a failure both give nullopt.
    if (found == contents.end() || !found->second.ok()) return std::nullopt;
    return found->second.value();
  }
  static FileFacts folder() {
    FileFacts facts;
    facts.regular = false;
    facts.folder = true;
    return facts;
  }
};

// A plain token file; `protection` marks bytes that only "unprotect" by dropping it.
class FakeVault final : public TokenVault {
 public:
  // Must stand at the start of the stored bytes. With "P:" the bytes "P:abc" give "abc", and plain
  // "abc" fails.
  std::string protection;
  bool binds = false;

  [[nodiscard]] std::string file_name() const override { return "token.bin"; }
  [[nodiscard]] bool binds_token_to_user() const override { return binds; }
  Result<std::string> unprotect(std::string bytes) override {
    if (bytes.rfind(protection, 0) != 0) return fail("could not decrypt the ZUL token for this Windows user");
    return bytes.substr(protection.size());
  }
};

class FakeDesktop final : public Desktop {
 public:
  std::map<std::string, std::string> variables;
  // The paths spelled out in the tests begin with this folder, so changing it means changing them.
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
    // Comes before the recording, so `opened` holds just the pages that did open.
    if (open_failure) return fail(*open_failure);
    opened.emplace_back(page.uri);
    return std::string(page.uri);
  }
  void quit() override { ++quits; }
};

// Everything a command can reach, faked.
struct FakeShell {
  FakeWindow window;
  // Refers to the window above, which must be declared first to be constructed first.
  Panel panel{window};
  FakeFiles files;
  FakeVault vault;
  FakeDesktop desktop;
  // Refers to the members of this shell, which must outlive the result. The null leaves downloads
  // out until a test sets them.
  ShellServices services() { return {panel, files, vault, desktop, nullptr}; }
};

inline MonitorInfo monitor(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale) {
  return MonitorInfo{Rect{x, y, width, height}, scale};
}

}  // namespace zul::testing
