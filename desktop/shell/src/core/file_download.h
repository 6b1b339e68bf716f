#pragma once

// Files the shell fetches from the control plane itself and writes to disk as they come, so a
// large file never has to be held whole by the page. The page names a control-plane path; the
// shell adds the address, the token and the destination, and tells the page how it goes through
// DOWNLOAD_EVENT.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/panel_constants.h"
#include "core/platform.h"

namespace zul {

// The only place the shell fetches from.
inline constexpr std::string_view CONTROL_PLANE_URL = panel::CONTROL_PLANE_URL;
inline constexpr std::string_view DOWNLOAD_EVENT = "zul://download";

struct HttpHeader {
  std::string name;
  std::string value;
};

// What a transport tells about one GET, on the UI thread and in this order: `answered` once,
// `received` for each part of the body, then `finished` or `failed` once (`failed` may also come
// instead of `answered`). Redirects are never followed: a 3xx is an answer like any other.
class FetchSink {
 public:
  virtual ~FetchSink() = default;
  virtual void answered(int status, std::optional<uint64_t> length) = 0;
  // False: stop reading, nothing more is wanted (`finished` and `failed` are then not needed).
  virtual bool received(std::string_view bytes) = 0;
  virtual void finished() = 0;
  // Nothing (more) came: refused, broken off, or nothing arrived for too long.
  virtual void failed(const std::string& text) = 0;
};

// The system's HTTP client, given a complete URL; it gives up when nothing arrives for minutes.
class HttpFetcher {
 public:
  virtual ~HttpFetcher() = default;
  virtual void get(const std::string& url, const std::vector<HttpHeader>& headers, std::shared_ptr<FetchSink> sink) = 0;
};

// The path the page asked for when it is a control-plane path ("/api/…", query allowed), as
// plain ASCII with no fragment, backslash, space, control character or dot segment, so that no
// input can make the shell ask another host or another place; else why not.
Result<std::string> control_plane_path(std::string_view path);

// What the page asks for: its own name for the download, the path, the name the file is saved
// under (in Downloads, never over another file) and the X-ZUL-Target header value ("" for none).
struct DownloadOrder {
  std::string id;
  std::string path;
  std::string name;
  std::string target;
};

// The downloads under way. The page hears of each through DOWNLOAD_EVENT, with its `id`:
//   {"id", "received", "total"}            progress (total null when unknown), now and then
//   {"id", "done": true, "file", "received"} the whole file is on disk at `file`
//   {"id", "status", "body"}               the control plane refused (its status and answer)
//   {"id", "unreachable": true}            no answer, or it broke off
//   {"id", "error"}                        the file could not be written, or the answer was cut
// A file that is not complete is removed.
class FileDownloads {
 public:
  using Emit = std::function<void(const nlohmann::json& payload)>;
  using FolderFinder = std::function<Result<std::filesystem::path>()>;

  FileDownloads(Files& files, HttpFetcher& fetcher, FolderFinder downloads_folder, Emit emit);

  // Checks the order, creates the file and starts fetching with `token`; answers the file.
  Result<std::filesystem::path> start(const DownloadOrder& order, std::string_view token);

 private:
  class Job;
  Files& files_;
  HttpFetcher& fetcher_;
  FolderFinder downloads_folder_;
  Emit emit_;
  // Shared with the jobs, which may outlive this when the shell ends during a download.
  std::shared_ptr<std::set<std::string>> running_;
};

}  // namespace zul
