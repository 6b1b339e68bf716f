#include "platform/linux/linux_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/project_root.h"
#include "core/utf8.h"

extern char** environ;

namespace zul::linux_backend {
namespace {

constexpr uint16_t CONTROL_PLANE_PORT = 8765;
constexpr int PROBE_TIMEOUT_MS = 800;

// Reads an open file to its end.
Result<std::string> read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Closes the descriptor however the scope ends.
class FileDescriptor {
 public:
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

}  // namespace

bool PosixLauncher::control_plane_answers() {
  const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(CONTROL_PLANE_PORT);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd waiting{socket.get(), POLLOUT, 0};
  if (::poll(&waiting, 1, PROBE_TIMEOUT_MS) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

namespace {

// A file name part made of the value's safe characters.
std::string file_name_part(std::string text) {
  for (char& c : text) {
    if (c == '/' || c == ':' || c == '\0') c = '_';
  }
  return text;
}

}  // namespace

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) +
         ")";  // NOLINT(concurrency-mt-unsafe)
}

Result<std::string> PosixFiles::read(const std::filesystem::path& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(os_error_text(errno));
  return read_all(file.get());
}

Status PosixFiles::write(const std::filesystem::path& path, std::string_view content) {
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return fail(os_error_text(error.value()));
  }
  const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return fail(os_error_text(errno));
  while (!content.empty()) {
    const ssize_t n = ::write(file.get(), content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return success();
}

Result<StoredToken> PosixTokenVault::read(const std::filesystem::path& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(os_error_text(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(os_error_text(errno));
  auto bytes = read_all(file.get());
  if (!bytes.ok()) return fail(bytes.error());
  const bool private_to_user = status.st_uid == ::geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  return StoredToken{std::move(bytes.value()), private_to_user};
}

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): the environment is never changed
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (utf8_error(text)) return std::nullopt;  // not valid Unicode counts as not set
  return text;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::filesystem::path project_root() {
  return resolve_project_root(environment_text("ZUL_PROJECT_ROOT"), executable_path(), ZUL_FALLBACK_PROJECT_ROOT);
}

Status spawn_detached(const std::vector<std::string>& argv, bool own_session) {
  std::vector<std::string> arguments = argv;
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (auto& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  const int error = posix_spawnp(&child, pointers[0], nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(os_error_text(error));
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return success();
}

bool PosixLauncher::is_regular_file(const std::filesystem::path& path) const {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

void PosixLauncher::start_script(const std::filesystem::path& script) {
  // Its own session, so the control plane outlives the panel. A failure stays unreported.
  (void)spawn_detached({"/bin/sh", script.string()}, true);
}

bool take_single_instance_lock() {
  const auto runtime = environment_text("XDG_RUNTIME_DIR");
  const std::string display = file_name_part(environment_text("DISPLAY").value_or(""));
  const std::string user = std::to_string(::getuid());
  const std::string name = "zul-desktop-panel-" + user + "-" + display + ".lock";
  const std::string path = runtime && !runtime->empty() ? *runtime + "/" + name : "/tmp/" + name;
  // Held open for the life of the process; close-on-exec keeps children from inheriting it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const bool held_elsewhere = errno == EWOULDBLOCK;
  ::close(fd);
  return !held_elsewhere;
}

}  // namespace zul::linux_backend
