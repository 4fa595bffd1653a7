// Moving files to the freedesktop.org trash.
#include "platform/Trash.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& p, bool allowLink = true) {
  struct stat st {};
  if ((allowLink ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return false;
  return S_ISDIR(st.st_mode);
}

// Makes the folder and its files/ and info/ (0700); false when any of them cannot be had.
bool PrepareTrash(const std::string& trash) {
  std::error_code ec;
  fs::create_directories(trash, ec);
  for (const char* sub : {"/files", "/info"}) {
    const std::string p = trash + sub;
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!IsFolder(p, false)) return false;
  }
  return IsFolder(trash) && ::access(trash.c_str(), W_OK) == 0;
}

dev_t DeviceOf(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The mount point of the file system holding `path`: the last folder up from it on the same device.
std::string TopFolderOf(const std::string& path) {
  fs::path at = fs::path(path).parent_path();
  const dev_t dev = DeviceOf(at.string());
  while (at.has_parent_path() && at.parent_path() != at && DeviceOf(at.parent_path().string()) == dev)
    at = at.parent_path();
  return at.string();
}

// Percent-encoding of a path for the Path= line: bytes outside the unreserved set and "/".
std::string EncodePath(const std::string& p) {
  std::string out;
  for (unsigned char c : p) {
    if (std::isalnum(c) || std::strchr("-._~/", c)) {
      out += char(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

TrashResult MoveInto(const std::string& trash, const std::string& path, const std::string& recordedPath,
                     std::string* error) {
  const fs::path name = fs::path(path).filename();
  const std::string stem = name.stem().string(), ext = name.extension().string();
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  for (int n = 1; n < 10000; ++n) {
    const std::string entry = n == 1 ? name.string() : stem + "." + std::to_string(n) + ext;
    const std::string info = trash + "/info/" + entry + ".trashinfo";
    // The record is made first and exclusively: it reserves the name among all programs using the trash.
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = std::strerror(errno);
      return TrashResult::kFailed;
    }
    const std::string text =
        "[Trash Info]\nPath=" + EncodePath(recordedPath) + "\nDeletionDate=" + std::string(date) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int closed = ::close(fd);
    const std::string target = trash + "/files/" + entry;
    struct stat st {};
    if (written && closed == 0 && ::lstat(target.c_str(), &st) != 0 && ::rename(path.c_str(), target.c_str()) == 0)
      return TrashResult::kMoved;
    const int why = errno;
    ::unlink(info.c_str());
    if (written && closed == 0 && ::lstat(target.c_str(), &st) == 0) continue;  // a file left without record
    if (error) *error = std::strerror(why ? why : EIO);
    return TrashResult::kFailed;
  }
  if (error) *error = std::strerror(EEXIST);
  return TrashResult::kFailed;
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/") + "/.local/share/Trash";
}

TrashResult MoveToTrash(const std::string& pathIn, std::string* error) {
  std::error_code ec;
  const std::string path = fs::absolute(pathIn, ec).lexically_normal().string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (error) *error = std::strerror(errno);
    return TrashResult::kFailed;
  }
  const dev_t dev = st.st_dev;
  // The home trash, when it is (or can be made) on the file's file system.
  const std::string home = HomeTrashFolder();
  const std::string homeParent = fs::path(home).parent_path().string();
  std::error_code mk;
  fs::create_directories(homeParent, mk);
  if (DeviceOf(homeParent) == dev) {
    if (!PrepareTrash(home)) {
      if (error) *error = std::strerror(EACCES);
      return TrashResult::kFailed;
    }
    return MoveInto(home, path, path, error);
  }
  // The file system's own trash, paths recorded from its top folder.
  const std::string top = TopFolderOf(path);
  const std::string relative = fs::path(path).lexically_relative(top).string();
  const std::string uid = std::to_string(::getuid());
  const std::string shared = top + "/.Trash";
  struct stat ts {};
  if (::lstat(shared.c_str(), &ts) == 0 && S_ISDIR(ts.st_mode) && (ts.st_mode & S_ISVTX)) {
    const std::string mine = shared + "/" + uid;
    if (::mkdir(mine.c_str(), 0700) == 0 || IsFolder(mine, false))
      if (PrepareTrash(mine)) return MoveInto(mine, path, relative, error);
  }
  const std::string own = top + "/.Trash-" + uid;
  if ((::mkdir(own.c_str(), 0700) == 0 || IsFolder(own, false)) && PrepareTrash(own))
    return MoveInto(own, path, relative, error);
  return TrashResult::kNoTrash;
}
