// Scratch storage on a private directory tree.
#include "platform/ScratchStorage.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

namespace {

constexpr std::string_view kPrefix = "tessaran-scratch-";

void SetError(int* error, int value) {
  if (error) *error = value;
}

// The pid in a folder name "tessaran-scratch-<pid>-<random>", or 0.
pid_t PidOfFolder(const std::string& name) {
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  const char* p = name.c_str() + kPrefix.size();
  char* end = nullptr;
  errno = 0;
  long pid = std::strtol(p, &end, 10);
  if (errno != 0 || end == p || *end != '-' || pid <= 0 || pid > 0x7FFFFFFF) return 0;
  return pid_t(pid);
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // does not follow symbolic links
  return !ec;
}

}  // namespace

// --- Streams ---------------------------------------------------------------------------------------

CScratchStream::~CScratchStream() {
  if (m_fd >= 0) ::close(m_fd);
}

BOOL CScratchStream::Write(const void* data, size_t bytes, int* error) {
  auto* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = ::write(m_fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetError(error, n < 0 ? errno : ENOSPC);
      return FALSE;
    }
    p += n;
    bytes -= size_t(n);
  }
  return TRUE;
}

long long CScratchStream::Read(void* data, size_t bytes) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = ::read(m_fd, p + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return (long long)done;
}

BOOL CScratchStream::Seek(unsigned long long position) {
  return ::lseek(m_fd, off_t(position), SEEK_SET) >= 0 ? TRUE : FALSE;
}

unsigned long long CScratchStream::GetSize() const {
  struct stat st;
  return fstat(m_fd, &st) == 0 ? (unsigned long long)st.st_size : 0;
}

// --- Storages --------------------------------------------------------------------------------------

bool CScratchFolder::IsValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= 255;
}

std::unique_ptr<CScratchFolder> CScratchFolder::CreateStorage(const std::string& name, int* error) {
  if (!IsValidName(name)) {
    SetError(error, EINVAL);
    return nullptr;
  }
  std::string path = m_path + "/" + name;
  RemoveTree(path);
  if (::mkdir(path.c_str(), 0700) != 0) {
    SetError(error, errno);
    return nullptr;
  }
  struct Folder : CScratchFolder {
    explicit Folder(std::string p) : CScratchFolder(std::move(p)) {}
  };
  return std::make_unique<Folder>(std::move(path));
}

std::unique_ptr<CScratchStream> CScratchFolder::CreateStream(const std::string& name, int* error) {
  if (!IsValidName(name)) {
    SetError(error, EINVAL);
    return nullptr;
  }
  std::string path = m_path + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetError(error, errno);
    return nullptr;
  }
  return std::unique_ptr<CScratchStream>(new CScratchStream(fd, name));
}

std::unique_ptr<CScratchStream> CScratchFolder::OpenStream(const std::string& name, int* error) {
  if (!IsValidName(name)) {
    SetError(error, EINVAL);
    return nullptr;
  }
  int fd = ::open((m_path + "/" + name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    SetError(error, errno);
    return nullptr;
  }
  return std::unique_ptr<CScratchStream>(new CScratchStream(fd, name));
}

BOOL CScratchFolder::DestroyElement(const std::string& name) {
  if (!IsValidName(name)) return FALSE;
  std::string path = m_path + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return FALSE;
  if (S_ISDIR(st.st_mode)) return RemoveTree(path) ? TRUE : FALSE;
  return ::unlink(path.c_str()) == 0 ? TRUE : FALSE;
}

// --- The root ----------------------------------------------------------------------------------------

std::string CScratchStorage::DefaultBaseDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    struct stat st;
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && ::access(runtime, W_OK | X_OK) == 0) return runtime;
  }
  return "/tmp";
}

int CScratchStorage::RemoveStale(const std::string& baseDir) {
  DIR* dir = ::opendir(baseDir.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  const uid_t me = ::getuid();
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    pid_t pid = PidOfFolder(name);
    if (pid == 0 || pid == ::getpid()) continue;
    std::string path = baseDir + "/" + name;
    // Only our own real folders: in a shared /tmp another user's entry of that name is left alone.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    if (!ProcessIsGone(pid)) continue;
    if (RemoveTree(path)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

std::unique_ptr<CScratchStorage> CScratchStorage::Create(const std::string& baseDir, int* error) {
  std::string base = baseDir.empty() ? DefaultBaseDir() : baseDir;
  RemoveStale(base);
  std::string pattern = base + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp makes the directory with mode 0700 and a name no one else can have taken.
  if (::mkdtemp(pattern.data()) == nullptr) {
    SetError(error, errno);
    return nullptr;
  }
  SetError(error, 0);
  return std::unique_ptr<CScratchStorage>(new CScratchStorage(pattern));
}

CScratchStorage::~CScratchStorage() { Release(); }

void CScratchStorage::Release() {
  if (m_released) return;
  m_released = true;
  RemoveTree(m_path);
}
