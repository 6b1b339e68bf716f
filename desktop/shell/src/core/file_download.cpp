/*
 * Checks a download order, creates its file and hands the fetch to a job that writes the body to
 * disk part by part. `start` touches the disk only once the id, path, target and token have
 * passed; from then on the transport drives the job through its sink calls. Whichever way a job
 * ends, it goes through `end`, which drops an incomplete file, frees the id and emits the last
 * event. The set of running ids is shared between `FileDownloads` and its jobs without a lock,
 * which relies on the sink being called on the UI thread.
 */
#include "core/file_download.h"

#include <algorithm>
#include <utility>

#include "core/downloads.h"
#include "core/utf8.h"

namespace zul {
namespace {

constexpr std::string_view API_PREFIX = "/api/";
constexpr std::size_t PATH_LIMIT = 8192;
constexpr std::size_t ID_LIMIT = 64;
// A refusal's body is only read for its text.
constexpr std::size_t REFUSAL_LIMIT = std::size_t{64} * 1024;
// Progress is told about a hundred times per file, and not more often than every 256 KiB.
constexpr uint64_t SMALLEST_STEP = uint64_t{256} * 1024;
constexpr uint64_t STEP_WITHOUT_TOTAL = uint64_t{1024} * 1024;

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What a URL's path and query may hold as they stand (RFC 3986), besides "%XX".
bool url_character(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos;
}

// A segment that names the folder itself or the one above, as written or percent-encoded.
bool dot_segment(std::string_view segment) {
  std::string plain;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    const auto escape = segment.substr(i, 3);
    // Decoding only the escaped dot is enough to catch mixed spellings: ".%2E" becomes ".." here.
    if (escape == "%2e" || escape == "%2E") {
      plain += '.';
      i += 2;
    } else {
      plain += segment[i];
    }
  }
  return plain == "." || plain == "..";
}

// Empty text passes, so callers that need a value check for emptiness themselves.
bool printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<std::string> control_plane_path(std::string_view path) {
  if (path.size() > PATH_LIMIT) return fail("the file's address is too long");
  if (path.substr(0, API_PREFIX.size()) != API_PREFIX) return fail("only the control plane's files can be saved");
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '%') {
      // Both digits must lie inside the text, so a path ending in "%4" is refused before anything
      // past its end is read.
      if (i + 2 >= path.size() || !hex_digit(path[i + 1]) || !hex_digit(path[i + 2])) {
        return fail("the file's address holds a stray %");
      }
      continue;
    }
    if (!url_character(c)) return fail("the file's address holds a character an address cannot carry");
  }
  // Dots in the query do not move the path, so only the part before "?" is split into segments.
  const std::string_view route = path.substr(0, path.find('?'));
  // Starts behind the leading slash. For "/api/../x" the segments are "api" and then "..", which
  // is refused; a trailing slash just gives an empty last segment.
  for (std::size_t start = 1; start <= route.size();) {
    const auto end = std::min(route.find('/', start), route.size());
    if (dot_segment(route.substr(start, end - start))) return fail("only the control plane's files can be saved");
    start = end + 1;
  }
  return std::string(path);
}

// One download: writes the body to its file as it comes and tells the page.
class FileDownloads::Job final : public FetchSink {
 public:
  Job(std::string id, std::filesystem::path file, std::unique_ptr<WrittenFile> out, Files& files, Emit emit,
      std::shared_ptr<std::set<std::string>> running)
      : id_(std::move(id)),
        file_(std::move(file)),
        out_(std::move(out)),
        files_(files),
        emit_(std::move(emit)),
        running_(std::move(running)) {}

  void answered(int status, std::optional<uint64_t> length) override {
    if (ended_) return;
    status_ = status;
    total_ = length;
    if (!refused()) {
      // One percent of the total, but at least the smallest step: 100 MiB reports every 1 MiB,
      // while a file of 1,000,000 bytes would give 10,000 and gets 256 KiB instead.
      step_ = total_ ? std::max(*total_ / 100, SMALLEST_STEP) : STEP_WITHOUT_TOTAL;
      next_report_ = step_;
      progress();
    }
  }

  bool received(std::string_view bytes) override {
    if (ended_) return false;
    // Has to come before the refusal check, because a status of 0 also counts as refused.
    if (status_ == 0) {
      failed("the control plane sent a file without an answer");
      return false;
    }
    if (refused()) {
      // Keeps only what still fits under the limit; the inner `min` stops the subtraction from
      // wrapping. Further parts are dropped but still accepted, so that `finished` comes and
      // reports the status.
      refusal_.append(bytes.substr(0, REFUSAL_LIMIT - std::min(REFUSAL_LIMIT, refusal_.size())));
      return true;
    }
    if (const auto written = out_->append(bytes); !written.ok()) {
      end({{"id", id_}, {"error", "could not write " + path_text(file_) + ": " + written.error()}});
      return false;
    }
    received_ += bytes.size();
    if (received_ >= next_report_) {
      // Counted from the bytes received, not from the last mark, so one large part that crosses
      // several steps gives one report.
      next_report_ = received_ + step_;
      progress();
    }
    return true;
  }

  void finished() override {
    if (ended_) return;
    if (status_ == 0) return failed("the control plane sent no answer");
    if (refused()) return end({{"id", id_}, {"status", status_}, {"body", utf8_safe(refusal_)}});
    if (total_ && received_ != *total_) {
      return end({{"id", id_},
                  {"error", "the file was cut off: " + std::to_string(received_) + " of " + std::to_string(*total_) +
                                " bytes came"}});
    }
    // Bytes still held may fail to reach the disk, so success is told only after closing.
    if (const auto closed = out_->close(); !closed.ok()) {
      return end({{"id", id_}, {"error", "could not write " + path_text(file_) + ": " + closed.error()}});
    }
    // Must be set before `end`, which otherwise removes the file.
    complete_ = true;
    end({{"id", id_}, {"done", true}, {"file", path_text(file_)}, {"received", received_}});
  }

  void failed(const std::string& text) override {
    (void)text;  // the page has one text for a control plane that does not answer
    if (ended_) return;
    end({{"id", id_}, {"unreachable", true}});
  }

 private:
  [[nodiscard]] bool refused() const { return status_ < 200 || status_ > 299; }

  void progress() {
    emit_({{"id", id_}, {"received", received_}, {"total", total_ ? nlohmann::json(*total_) : nlohmann::json()}});
  }

  static std::string utf8_safe(std::string text) {
    if (utf8_error(text)) {
      for (char& c : text) {
        if ((static_cast<unsigned char>(c) & 0x80U) != 0) c = '?';
      }
    }
    return text;
  }

  // `ended_` is set first so that later sink calls do nothing. The id is freed before the event
  // goes out, so the page may use it again as soon as it hears of the end.
  void end(const nlohmann::json& payload) {
    ended_ = true;
    if (!complete_) {
      out_.reset();  // closed before it goes
      (void)files_.remove(file_);
    }
    running_->erase(id_);
    emit_(payload);
  }

  std::string id_;
  std::filesystem::path file_;
  std::unique_ptr<WrittenFile> out_;
  // Held by reference, so it has to outlive the job.
  Files& files_;
  Emit emit_;
  std::shared_ptr<std::set<std::string>> running_;
  int status_ = 0;
  std::optional<uint64_t> total_;
  uint64_t received_ = 0;
  uint64_t step_ = STEP_WITHOUT_TOTAL;
  uint64_t next_report_ = 0;
  std::string refusal_;
  bool ended_ = false;
  bool complete_ = false;
};

FileDownloads::FileDownloads(Files& files, HttpFetcher& fetcher, FolderFinder downloads_folder, Emit emit)
    : files_(files),
      fetcher_(fetcher),
      downloads_folder_(std::move(downloads_folder)),
      emit_(std::move(emit)),
      running_(std::make_shared<std::set<std::string>>()) {}

Result<std::filesystem::path> FileDownloads::start(const DownloadOrder& order, std::string_view token) {
  if (order.id.empty() || order.id.size() > ID_LIMIT || !printable_ascii(order.id)) {
    return fail("a download needs a short name of its own");
  }
  if (running_->count(order.id) != 0) return fail("that download is already under way");
  auto path = control_plane_path(order.path);
  if (!path.ok()) return fail(path.error());
  // Printable ASCII leaves out line breaks, which would end this header and begin another.
  if (!printable_ascii(order.target)) return fail("the computer's name cannot go in a header as it stands");
  const std::string_view key = trimmed(token);
  if (key.empty() || !printable_ascii(key)) return fail("the API token cannot be sent as it is stored");

  const auto folder = downloads_folder_();
  if (!folder.ok()) return fail(folder.error());
  auto file = free_download_path(files_, folder.value(), order.name);
  if (!file.ok()) return fail(file.error());
  auto out = files_.create_new(file.value());
  if (!out.ok()) return fail("could not create " + path_text(file.value()) + ": " + out.error());

  std::vector<HttpHeader> headers{{"Authorization", "Bearer " + std::string(key)}};
  if (!order.target.empty()) headers.push_back({"X-ZUL-Target", order.target});
  // Registered only after the file exists, so a refused order never blocks its id, and before the
  // fetch, because a job that ended inside `get` would otherwise leave its id behind.
  running_->insert(order.id);
  auto job = std::make_shared<Job>(order.id, file.value(), std::move(out.value()), files_, emit_, running_);
  fetcher_.get(std::string(CONTROL_PLANE_URL) + path.value(), headers, std::move(job));
  return file.value();
}

}  // namespace zul
