#include "platform/linux/linux_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "core/project_root.h"
#include "core/single_instance.h"
#include "core/utf8.h"

// POSIX leaves this declaration to the program. spawn_detached passes it on, so a child gets the
// panel's own environment.
extern char** environ;

namespace zul::linux_backend {
namespace {

// Closes the descriptor however the scope ends.
class FileDescriptor {
 public:
  // Takes ownership of the descriptor. A negative number from a failed call is accepted and never
  // closed, so callers can wrap first and check after.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

// "Others" covers the group as well as everyone else: mode 0640 sets others_may_read through the
// group bit but leaves others_may_write false. The link fact can be true only for a status from
// lstat, since fstat describes the file that was opened.
FileFacts facts_of(const struct stat& status) {
  FileFacts facts;
  facts.regular = S_ISREG(status.st_mode);
  facts.folder = S_ISDIR(status.st_mode);
  facts.link = S_ISLNK(status.st_mode);
  facts.size = static_cast<uint64_t>(std::max<off_t>(0, status.st_size));
  facts.owned_by_user = status.st_uid == ::geteuid();
  facts.others_may_read = (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
  facts.others_may_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return facts;
}

// A file opened without blocking: reads stop at `limit` and at a pipe's missing data.
class PosixOpenedFile final : public OpenedFile {
 public:
  PosixOpenedFile(int fd, const FileFacts& facts) : fd_(fd), facts_(facts) {}
  [[nodiscard]] FileFacts facts() const override { return facts_; }
  Result<std::string> read(std::size_t limit) override {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
      // The request shrinks near the end so the result never exceeds the limit: with a limit of
      // 5000, a full first read takes 4096 bytes and the next asks for 904.
      const ssize_t n = ::read(fd_.get(), buffer, std::min(sizeof buffer, limit - bytes.size()));
      // An empty pipe that still has a writer gives EAGAIN here instead of waiting. That is an
      // error like the others, and the bytes gathered so far are not returned.
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
      }
      // End of file. A result of exactly `limit` bytes does not tell whether more would follow.
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  FileDescriptor fd_;
  FileFacts facts_;
};

}  // namespace

// Connects without blocking so that the wait is bounded by the probe timeout. Only a completed TCP
// connection counts as an answer; nothing is sent or read.
bool PosixLauncher::control_plane_answers() {
  const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(control_plane_port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd waiting{socket.get(), POLLOUT, 0};
  // Zero is a timeout and -1 an error, an interrupting signal included; both count as no answer.
  if (::poll(&waiting, 1, static_cast<int>(control_plane_probe_timeout.count())) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  // The socket also becomes ready when the connection was refused, so the pending socket error
  // decides between the two.
  return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

std::string os_error_text(int code) {
  return zul::os_error_text(std::strerror(code), code);  // NOLINT(concurrency-mt-unsafe)
}

Result<std::unique_ptr<OpenedFile>> PosixFiles::open(const std::filesystem::path& path, bool follow_link) {
  // O_NONBLOCK: opening a pipe or a device must never wait for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return fail(os_error_text(errno));
  // Asking the descriptor rather than the path ties the facts to the very file that is read later,
  // even if the path is replaced meanwhile.
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return fail(os_error_text(error));
  }
  return std::unique_ptr<OpenedFile>(std::make_unique<PosixOpenedFile>(fd, facts_of(status)));
}

// Describes a symbolic link itself, not its target.
Result<FileFacts> PosixFiles::describe(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return fail(os_error_text(errno));
  return facts_of(status);
}

Result<bool> PosixFiles::exists(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return true;
  // ENOTDIR means a parent in the path is not a folder, so nothing can be there either. Other
  // errors, such as a denied search, leave the question open and are reported. A dangling link
  // counts as existing.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail(os_error_text(errno));
}

Status PosixFiles::write(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(os_error_text(error.value()));
  }
  // The mode, reduced by the umask, applies only when the file is created; an existing file is
  // emptied and keeps its own mode.
  const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return fail(os_error_text(errno));
  while (!content.empty()) {
    const ssize_t n = ::write(file.get(), content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // One call may take only part of the data: if 6 of 10 bytes were written, the loop goes on
    // with the last 4.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

namespace {

// A new file written in parts; closed (and so complete) only by `close`.
class PosixWrittenFile final : public WrittenFile {
 public:
  explicit PosixWrittenFile(int fd) : fd_(fd) {}
  PosixWrittenFile(const PosixWrittenFile&) = delete;
  PosixWrittenFile& operator=(const PosixWrittenFile&) = delete;
  // Covers a file dropped without `close`; an error from closing is lost here.
  ~PosixWrittenFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Status append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return success();
  }
  Status close() override {
    // Cleared before closing, so neither a second call nor the destructor closes a number that may
    // by then belong to another file.
    const int fd = std::exchange(fd_, -1);
    // On Linux the descriptor is released even when close reports EINTR, so that case counts as
    // closed and must not be retried.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(os_error_text(errno));
    return success();
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<WrittenFile>> PosixFiles::create_new(const std::filesystem::path& path) {
  // O_EXCL: a name taken in the meantime (a file, a folder, even a dangling link) fails the call.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_error_text(errno));
  return std::unique_ptr<WrittenFile>(std::make_unique<PosixWrittenFile>(fd));
}

// Removes a link rather than its target, and fails on a folder.
Status PosixFiles::remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return fail(os_error_text(errno));
  return success();
}

std::optional<std::string> environment_text(const char* name) {
  // Changed only on the UI thread, before any other thread starts and while the display opens,
  // and read only there.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (utf8_error(text)) return std::nullopt;  // not valid Unicode counts as not set
  return text;
}

Result<std::filesystem::path> downloads_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path folder =
      configured != nullptr ? std::filesystem::path(configured) : std::filesystem::path(g_get_home_dir()) / "Downloads";
  // Creates only the last folder of the path; its parent has to exist. EEXIST is the usual case.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  return folder;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::filesystem::path project_root() {
  return find_project_root(environment_text, executable_path(), path_from_utf8(ZUL_FALLBACK_PROJECT_ROOT));
}

namespace {

const std::vector<std::string>& start_environment() {
  static const std::vector<std::string> kept = [] {
    std::vector<std::string> texts;
    for (char** entry = environ; *entry != nullptr; ++entry) texts.emplace_back(*entry);
    return texts;
  }();
  return kept;
}

// The null-ended list of pointers that exec takes, into `texts`.
std::vector<char*> exec_list(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void keep_start_environment() { (void)start_environment(); }

Status spawn_detached(const std::vector<std::string>& argv, bool own_session) {
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = start_environment();
  const std::vector<char*> argument_list = exec_list(arguments);
  const std::vector<char*> environment_list = exec_list(environment);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int error =
      posix_spawnp(&child, argument_list[0], nullptr, &attributes, argument_list.data(), environment_list.data());
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(os_error_text(error));
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return success();
}

bool PosixLauncher::is_regular_file(const std::filesystem::path& path) const {
  std::error_code error;
  // With the error_code form, a missing or unreachable path gives false instead of an exception.
  return std::filesystem::is_regular_file(path, error);
}

void PosixLauncher::start_detached(const std::vector<std::string>& command) {
  // Its own session, so the control plane outlives the panel. A failure stays unreported.
  (void)spawn_detached(command, true);
}

namespace {

// A folder of the user's that no one else can write: the lock must not depend on what the
// environment says (another XDG_RUNTIME_DIR would name another lock) nor sit where others could
// plant or remove it. Test runs that share /tmp across network namespaces name one of their own
// in ZUL_INSTANCE_FOLDER, taken only when it is as private.
std::optional<std::string> private_lock_folder() {
  const uid_t user = ::getuid();
  const auto is_private = [user](const std::string& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user &&
           (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  };
  if (auto chosen = environment_text("ZUL_INSTANCE_FOLDER"); chosen && is_private(*chosen)) return chosen;
  const std::string runtime = "/run/user/" + std::to_string(user);
  if (is_private(runtime)) return runtime;
  const std::string own = "/tmp/zul-desktop-" + std::to_string(user);
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (is_private(own)) return own;
  return std::nullopt;
}

// A local display's number names a server only within a network namespace (X listens on an
// abstract socket, which each namespace has apart): the same number in another namespace is
// another desktop.
std::string network_namespace() {
  std::array<char, 64> link{};
  const ssize_t length = ::readlink("/proc/self/ns/net", link.data(), link.size() - 1);
  return length > 0 ? std::string(link.data(), static_cast<std::size_t>(length)) : std::string();
}

// The lock's and the channel's full names for this user and session: both sit in the private
// folder.
struct InstancePaths {
  std::string lock;
  std::string channel;
};

std::optional<InstancePaths> instance_paths() {
  const auto folder = private_lock_folder();
  if (!folder) return std::nullopt;
  const std::string user = std::to_string(::getuid());
  std::string key =
      session_display_key(environment_text("DISPLAY").value_or(""), environment_text("WAYLAND_DISPLAY").value_or(""),
                          environment_text("XDG_RUNTIME_DIR").value_or(""));
  if (key.starts_with("local:")) key += "-" + network_namespace();
  return InstancePaths{*folder + "/" + instance_lock_name(user, key), *folder + "/" + instance_channel_name(user, key)};
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

}  // namespace

PosixSingleInstance::~PosixSingleInstance() {
  if (channel_source_ != 0) g_source_remove(channel_source_);
}

SingleInstance::Outcome PosixSingleInstance::acquire() {
  const auto paths = instance_paths();
  if (!paths) return Outcome::unavailable;
  // Held open for the life of the process; close-on-exec keeps children from inheriting it.
  const int fd = ::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return Outcome::unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    channel_path_ = paths->channel;
    open_channel();
    return Outcome::acquired;
  }
  const bool held_elsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return held_elsewhere ? Outcome::held_elsewhere : Outcome::unavailable;
}

// Bound as soon as the lock is ours, so a toggle sent during start-up waits in the backlog
// instead of finding no panel.
void PosixSingleInstance::open_channel() {
  const auto address = socket_address(channel_path_);
  if (!address) {
    channel_error_ = "the socket's path is too long: " + channel_path_;
    return;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    channel_error_ = os_error_text(errno);
    return;
  }
  (void)::unlink(channel_path_.c_str());  // a panel that ended left it; the lock makes it ours
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 || ::listen(fd, 16) != 0) {
    channel_error_ = os_error_text(errno);
    ::close(fd);
    return;
  }
  channel_fd_ = fd;
}

void PosixSingleInstance::release() {
  if (channel_source_ != 0) g_source_remove(channel_source_);
  channel_source_ = 0;
  if (channel_fd_ >= 0) {
    (void)::unlink(channel_path_.c_str());  // while the lock is still ours
    ::close(channel_fd_);
  }
  channel_fd_ = -1;
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
  fd_ = -1;
}

Status PosixSingleInstance::send_toggle() {
  const auto paths = instance_paths();
  if (!paths) return fail("the running panel cannot be reached: no private folder for its socket");
  const auto address = socket_address(paths->channel);
  if (!address) return fail("the running panel cannot be reached: the socket's path is too long");
  // The panel binds its socket right after taking the lock: a start in that instant retries.
  int error = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return fail("the running panel cannot be reached: " + os_error_text(errno));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) return success();
    error = errno;
    if (error != ENOENT && error != ECONNREFUSED) break;
  }
  return fail("the running panel cannot be reached: " + os_error_text(error));
}

Status PosixSingleInstance::listen_for_toggles(const std::function<void()>& on_toggle) {
  if (channel_fd_ < 0) return fail(channel_error_.empty() ? "the lock is not held" : channel_error_);
  on_toggle_ = on_toggle;
  channel_source_ = g_unix_fd_add(channel_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(on_connection), this);
  return success();
}

int PosixSingleInstance::on_connection(int fd, unsigned int condition, void* self) {
  (void)condition;
  auto* lock = static_cast<PosixSingleInstance*>(self);
  for (;;) {
    const FileDescriptor peer(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (peer.get() < 0) break;  // no more waiting
    // The folder is the user's alone; the peer's own credentials are checked all the same.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) continue;
    if (credentials.uid != ::getuid()) continue;
    if (lock->on_toggle_) lock->on_toggle_();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace zul::linux_backend
