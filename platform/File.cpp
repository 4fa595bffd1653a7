// POSIX files behind CFile, share modes as advisory locks, and the memory file.
#include "platform/File.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

const char* CFileException::what() const noexcept { return "CFileException"; }

int CFileException::OsErrorToException(int osError) {
  switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return accessDenied;
    case EBADF: return invalidFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    case EWOULDBLOCK: return sharingViolation;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    default: return generic;
  }
}

bool IsThereButNotAFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void AfxThrowFileException(int cause, int osError, const std::string& fileName) {
  throw CFileException(cause, osError, fileName);
}

// --- CFile ---------------------------------------------------------------------------------------

CFile::CFile(const std::string& path, UINT flags) {
  CFileException error;
  if (!Open(path, flags, &error)) throw error;
}

CFile::CFile(int fd) : m_hFile(fd) {}

CFile::~CFile() {
  if (m_hFile != hFileNull) Abort();
}

void CFile::ThrowOsError(int osError) const {
  AfxThrowFileException(CFileException::OsErrorToException(osError), osError, m_strFileName);
}

BOOL CFile::Open(const std::string& path, UINT flags, CFileException* error) {
  if (m_hFile != hFileNull) Abort();
  m_strFileName = path;
  auto fail = [&](int cause, int osError) {
    if (error) *error = CFileException(cause, osError, path);
    return FALSE;
  };

  int access = flags & 3;
  int oflags = O_CLOEXEC;  // editors and other children never inherit our files
  if (access == modeRead) oflags |= O_RDONLY;
  else if (access == modeWrite) oflags |= O_WRONLY;
  else if (access == modeReadWrite) oflags |= O_RDWR;
  else return fail(CFileException::generic, EINVAL);
  if (flags & modeCreate) oflags |= O_CREAT;
  bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate);

  // Share modes hold among the program's own openers: a writer that denies writing, or anyone
  // who denies reading, needs the file alone; a reader that denies writing shares with readers.
  int share = flags & 0x70;
  int lock = 0;
  if (share == shareExclusive || share == shareDenyRead) lock = LOCK_EX;
  else if (share == shareDenyWrite) lock = access == modeRead ? LOCK_SH : LOCK_EX;

  // A read opens without waiting (a FIFO blocks until a writer comes) and takes regular files only: a
  // device may never end. The flag is cleared again for the reads.
  const bool readOnly = access == modeRead;
  int fd;
  do fd = ::open(path.c_str(), readOnly ? oflags | O_NONBLOCK : oflags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(CFileException::OsErrorToException(errno), errno);

  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return fail(CFileException::accessDenied, EISDIR);
  }
  if (readOnly &&
      (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    ::close(fd);
    return fail(CFileException::notAFile, 0);
  }
  if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    return fail(e == EWOULDBLOCK ? CFileException::sharingViolation : CFileException::OsErrorToException(e), e);
  }
  // Truncated only once the lock is held, so a denied opener never empties another's file.
  if (truncate && ftruncate(fd, 0) != 0) {
    int e = errno;
    ::close(fd);
    return fail(CFileException::OsErrorToException(e), e);
  }
  m_hFile = fd;
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_hFile == hFileNull) ThrowOsError(EBADF);
  auto* p = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::read(m_hFile, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(errno);
    }
    if (n == 0) break;
    done += UINT(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_hFile == hFileNull) ThrowOsError(EBADF);
  auto* p = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(m_hFile, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(errno);
    }
    if (n == 0) ThrowOsError(ENOSPC);
    done += UINT(n);
  }
}

uint64_t CFile::Seek(int64_t offset, UINT from) {
  if (m_hFile == hFileNull) ThrowOsError(EBADF);
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(m_hFile, off_t(offset), whence);
  if (pos < 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
  return uint64_t(pos);
}

uint64_t CFile::GetPosition() const {
  off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
  if (pos < 0) ThrowOsError(errno);
  return uint64_t(pos);
}

uint64_t CFile::GetLength() const {
  struct stat st;
  if (fstat(m_hFile, &st) != 0) ThrowOsError(errno);
  return uint64_t(st.st_size);
}

void CFile::SetLength(uint64_t length) {
  if (length > uint64_t(INT64_MAX)) ThrowOsError(EFBIG);
  if (ftruncate(m_hFile, off_t(length)) != 0) ThrowOsError(errno);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError(errno);
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  int fd = m_hFile;
  m_hFile = hFileNull;
  // The descriptor is gone after close() whatever it reports, so it is never closed twice.
  if (::close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
  if (m_hFile == hFileNull) return;
  ::close(m_hFile);
  m_hFile = hFileNull;
}

std::string CFile::GetFileName() const {
  size_t slash = m_strFileName.find_last_of('/');
  return slash == std::string::npos ? m_strFileName : m_strFileName.substr(slash + 1);
}

void CFile::Rename(const std::string& oldName, const std::string& newName) {
  if (::rename(oldName.c_str(), newName.c_str()) != 0)
    AfxThrowFileException(CFileException::OsErrorToException(errno), errno, oldName);
}

void CFile::Remove(const std::string& fileName) {
  if (::unlink(fileName.c_str()) != 0)
    AfxThrowFileException(CFileException::OsErrorToException(errno), errno, fileName);
}

// --- The safe save -------------------------------------------------------------------------------

namespace {

// The process's file-creation mask, read without changing it.
mode_t CurrentUmask() {
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[128];
    unsigned mask = 022;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(f);
    return mode_t(mask);
  }
  return 022;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void ThrowFor(int osError, const std::string& path) {
  AfxThrowFileException(CFileException::OsErrorToException(osError), osError, path);
}

// The name a save of `path` replaces: a symlink is followed, link by link, to the name it finally
// stands for, which need not exist yet.
std::string FinalTarget(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(name.c_str(), link, sizeof link);
    if (n < 0) ThrowFor(errno, path);
    if (size_t(n) >= sizeof link) ThrowFor(ENAMETOOLONG, path);
    const std::string to(link, size_t(n));
    name = !to.empty() && to[0] == '/' ? to : FolderOf(name) + "/" + to;
  }
  ThrowFor(ELOOP, path);
}

}  // namespace

void SaveFileSafely(const std::string& path, const std::function<void(CFile& file)>& write) {
  if (path.empty()) ThrowFor(ENOENT, path);
  const std::string target = FinalTarget(path);
  const std::string dir = FolderOf(target);

  struct stat old;
  const bool existed = ::lstat(target.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) ThrowFor(errno, path);
  if (existed) {
    if (S_ISDIR(old.st_mode)) ThrowFor(EISDIR, path);
    // Replacing would turn a device node or a pipe into a plain file, or split a file from its other names.
    if (!S_ISREG(old.st_mode)) AfxThrowFileException(CFileException::notRegularFile, 0, path);
    if (old.st_nlink > 1) AfxThrowFileException(CFileException::hardLinked, 0, path);
    // The rename needs only the folder's permission; a read-only file is still not replaced, also by root.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) ThrowFor(errno, path);
    if ((old.st_mode & 0222) == 0) ThrowFor(EACCES, path);
  }

  // A short name of its own, so a target name of any legal length can be saved; made with O_EXCL, so a
  // name planted beforehand (a link included) is never opened.
  std::string temp = dir + "/~XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowFor(errno, path);
  temp = name.data();
  CFile file(fd);
  try {
    if (existed) {
      mode_t mode = old.st_mode & 07777;
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        (void)::fchown(fd, uid_t(-1), old.st_gid);  // the group at least, where we belong to it
        mode &= ~mode_t(S_ISUID | S_ISGID);         // set-id bits only with the old owner
      }
      if (::fchmod(fd, mode) != 0) ThrowFor(errno, path);
    } else if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
      ThrowFor(errno, path);
    }
    write(file);
    file.Flush();
    file.Close();
    if (::rename(temp.c_str(), target.c_str()) != 0) ThrowFor(errno, path);
  } catch (CFileException& e) {
    file.Abort();
    ::unlink(temp.c_str());
    e.m_strFileName = path;
    throw;
  } catch (...) {
    file.Abort();
    ::unlink(temp.c_str());
    throw;
  }
  // The rename itself made durable.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// --- CMemFile ------------------------------------------------------------------------------------

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(BYTE* buffer, size_t size, UINT growBytes)
    : m_nGrowBytes(growBytes), m_lpBuffer(buffer), m_nBufferSize(size), m_nFileSize(size), m_bOwnsBlock(false) {}

CMemFile::~CMemFile() { Close(); }

BOOL CMemFile::Open(const std::string&, UINT, CFileException* error) {
  // A memory file has no name to open.
  if (error) *error = CFileException(CFileException::generic, EINVAL);
  return FALSE;
}

void CMemFile::Attach(HGLOBAL block, size_t size, UINT growBytes) {
  Close();
  size_t blockSize = GlobalSize(block);
  m_lpBuffer = static_cast<BYTE*>(GlobalLock(block));
  m_nBufferSize = m_lpBuffer ? blockSize : 0;
  m_nFileSize = size == 0 ? m_nBufferSize : std::min(size, m_nBufferSize);
  m_nPosition = 0;
  m_nGrowBytes = growBytes;
  m_bOwnsBlock = true;
}

HGLOBAL CMemFile::Detach() {
  HGLOBAL out;
  if (m_bOwnsBlock && m_lpBuffer != nullptr) {
    out = m_nBufferSize == m_nFileSize ? HGLOBAL(m_lpBuffer) : GlobalReAlloc(m_lpBuffer, m_nFileSize, GHND);
    if (out == nullptr) AfxThrowFileException(CFileException::diskFull, ENOMEM);
  } else {
    out = GlobalAlloc(GHND, m_nFileSize);
    if (out == nullptr) AfxThrowFileException(CFileException::diskFull, ENOMEM);
    if (m_nFileSize) std::memcpy(out, m_lpBuffer, m_nFileSize);
  }
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bOwnsBlock = true;
  return out;
}

void CMemFile::GrowTo(size_t bytes) {
  if (bytes <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC);
  size_t steps = (bytes + m_nGrowBytes - 1) / m_nGrowBytes;
  if (steps > SIZE_MAX / m_nGrowBytes) AfxThrowFileException(CFileException::diskFull, ENOMEM);
  size_t fresh = steps * m_nGrowBytes;
  HGLOBAL block;
  if (m_bOwnsBlock) {
    block = GlobalReAlloc(m_lpBuffer, fresh, GHND);
  } else {
    // A caller's buffer is never reallocated: the data moves to a block of our own.
    block = GlobalAlloc(GHND, fresh);
    if (block && m_nFileSize) std::memcpy(block, m_lpBuffer, m_nFileSize);
  }
  if (block == nullptr) AfxThrowFileException(CFileException::diskFull, ENOMEM);
  m_lpBuffer = static_cast<BYTE*>(block);
  m_nBufferSize = fresh;
  m_bOwnsBlock = true;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  if (m_nPosition >= m_nFileSize) return 0;
  size_t n = std::min<size_t>(count, m_nFileSize - m_nPosition);
  std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  if (m_nPosition > SIZE_MAX - count) AfxThrowFileException(CFileException::diskFull, ENOMEM);
  size_t endPos = m_nPosition + count;
  GrowTo(endPos);
  // A gap left by seeking past the end reads as zeros.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = endPos;
  m_nFileSize = std::max(m_nFileSize, endPos);
}

uint64_t CMemFile::Seek(int64_t offset, UINT from) {
  int64_t base = from == begin ? 0 : from == current ? int64_t(m_nPosition) : int64_t(m_nFileSize);
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
    AfxThrowFileException(CFileException::badSeek, EINVAL);
  m_nPosition = size_t(base + offset);
  return m_nPosition;
}

void CMemFile::SetLength(uint64_t length) {
  if (length > SIZE_MAX) AfxThrowFileException(CFileException::diskFull, ENOMEM);
  GrowTo(size_t(length));
  if (length > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, size_t(length) - m_nFileSize);
  m_nFileSize = size_t(length);
  if (m_nPosition > m_nFileSize) m_nPosition = m_nFileSize;
}

void CMemFile::Close() {
  if (m_bOwnsBlock && m_lpBuffer) GlobalFree(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bOwnsBlock = true;
}
