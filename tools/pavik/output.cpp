#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "messages.h"
#include "signals.h"

namespace pavik {

namespace {

// Temporary files to remove when a signal ends the run. Plain arrays, so
// that the handler only reads memory and calls unlink.
constexpr int kSlots = 4;
char g_temp_paths[kSlots][4096];
std::atomic<bool> g_temp_used[kSlots];

int register_temp(const std::string& path) {
  if (path.size() >= sizeof g_temp_paths[0]) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_temp_used[i]) continue;
    std::memcpy(g_temp_paths[i], path.c_str(), path.size() + 1);
    g_temp_used[i] = true;
    return i;
  }
  return -1;
}

void unregister_temp(int slot) {
  if (slot >= 0) g_temp_used[slot] = false;
}

extern "C" void remove_temps_and_die(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (g_temp_used[i]) ::unlink(g_temp_paths[i]);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

[[noreturn]] void cannot_write(const std::string& name, int err) {
  throw DataError(name + ": cannot write: " + std::strerror(err));
}

// Follows symbolic links to the path they finally name (which need not
// exist: a dangling link names a file to create).
std::string follow_links(const std::string& path, const std::string& name) {
  namespace fs = std::filesystem;
  fs::path p(path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
    char buf[4096];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0) return p.string();
    const fs::path to(std::string(buf, static_cast<size_t>(n)));
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  throw DataError(name + ": cannot write: " + std::strerror(ELOOP));
}

// The descriptor that "-", /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N names, or -1. Written to as it is, like a shell's
// redirection: never replaced, and a file opened for appending is appended
// to.
int open_descriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view dir : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(dir)) continue;
    const std::string_view n = std::string_view(path).substr(dir.size());
    int fd = 0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), fd);
    if (ec == std::errc() && end == n.data() + n.size() && fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

void install_signal_handlers() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = remove_temps_and_die;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

OutputTarget::OutputTarget(const std::string& path)
    : name_(shown(path, kNameShown)) {
  struct stat st {};
  if (const int fd = open_descriptor(path); fd >= 0) {
    if (path == "-") name_ = "<stdout>";
    fd_ = fd;
    if (fstat(fd_, &st) != 0) cannot_write(name_, errno);
    exists_ = true, dev_ = st.st_dev, ino_ = st.st_ino;
    character_device_ = S_ISCHR(st.st_mode);
    return;
  }
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) cannot_write(name_, EISDIR);
    if (!S_ISREG(st.st_mode)) {
      // A device, FIFO or socket: written as it is, never replaced.
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) cannot_write(name_, errno);
      owned_ = true;
      exists_ = true, dev_ = st.st_dev, ino_ = st.st_ino;
      character_device_ = S_ISCHR(st.st_mode);
      return;
    }
    replacing_ = exists_ = true;
    dev_ = st.st_dev, ino_ = st.st_ino;
  }
  target_ = follow_links(path, name_);
  namespace fs = std::filesystem;
  const fs::path target(target_);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // Not named after the target: a name of up to NAME_MAX bytes leaves no
  // room for a suffix.
  const std::string hidden = ".pavik-XXXXXX";
  std::string tmpl = (dir / hidden).string();
  {
    // A signal between making the file and recording it would leave it.
    const SignalsHeld held;
    fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd_ < 0) cannot_write(name_, errno);
    owned_ = true;
    temp_ = tmpl;
    slot_ = register_temp(temp_);
  }
  // Keep the mode and owner of a file being replaced, else the usual mode.
  if (replacing_) {
    fchmod(fd_, st.st_mode & 07777);
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the new file is the caller's own.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    // The file to be created, to tell it apart from the other output.
    struct stat d {};
    if (stat(dir.c_str(), &d) == 0) dev_ = d.st_dev, ino_ = d.st_ino;
  }
}

OutputTarget::~OutputTarget() {
  if (owned_ && fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  unregister_temp(slot_);
}

bool OutputTarget::same_file(const OutputTarget& other) const {
  if (character_device_ || other.character_device_) return false;
  if (exists_ != other.exists_ || dev_ != other.dev_ || ino_ != other.ino_)
    return false;
  // Both new: the same folder (compared above) and the same name.
  return exists_ || std::filesystem::path(target_).filename() ==
                        std::filesystem::path(other.target_).filename();
}

void OutputTarget::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) throw OutputClosed();
      cannot_write(name_, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void OutputTarget::finish() {
  if (temp_.empty()) return;
  // A file being replaced must not be lost to a crash between the rename
  // and the data reaching the disk.
  if (replacing_ && fsync(fd_) != 0) cannot_write(name_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) cannot_write(name_, errno);
}

void OutputTarget::commit() {
  if (temp_.empty()) return;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0)
    cannot_write(name_, errno);
  unregister_temp(slot_);
  slot_ = -1;
  temp_.clear();
}

}  // namespace pavik
