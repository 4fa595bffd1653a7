// Files on disk with open and share modes, the memory file, and the file error with its causes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Memory.h"
#include "platform/Object.h"

class CFileException : public CException {
 public:
  enum {
    none,
    generic,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
    notRegularFile,  // a save over a device, a pipe or a socket, which is never replaced
    hardLinked,      // a save over a file with other names, which replacing would separate
    notAFile         // a read of a device, a FIFO or a socket: never read, it may block or never end
  };

  explicit CFileException(int cause = none, int osError = 0, std::string fileName = {})
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}
  const char* what() const noexcept override;

  // The cause that an errno value stands for.
  static int OsErrorToException(int osError);

  int m_cause;
  int m_lOsError;  // errno, 0 when none
  std::string m_strFileName;
};

// Whether `path` names something that is there but is not a regular file (a device, a FIFO, a socket,
// a folder): the message of a refused open then says so.
bool IsThereButNotAFile(const std::string& path);

[[noreturn]] void AfxThrowFileException(int cause, int osError = 0, const std::string& fileName = {});

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  static constexpr int hFileNull = -1;

  CFile() = default;
  // Opens or throws CFileException.
  CFile(const std::string& path, UINT flags);
  // Takes over an open descriptor; it is closed with the file.
  explicit CFile(int fd);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // Opens; on failure fills `error` (when given) and returns FALSE.
  virtual BOOL Open(const std::string& path, UINT flags, CFileException* error = nullptr);
  // Bytes read; fewer at the end of the file. Throws on an I/O error.
  virtual UINT Read(void* buffer, UINT count);
  // All bytes or an exception (diskFull, accessDenied, ...).
  virtual void Write(const void* buffer, UINT count);
  // Moves the position; returns the new one. Throws badSeek for a position before the start.
  virtual uint64_t Seek(int64_t offset, UINT from);
  uint64_t SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void SetLength(uint64_t length);
  virtual void Flush();
  // Closes; an error while closing throws.
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();

  const std::string& GetFilePath() const { return m_strFileName; }
  std::string GetFileName() const;
  // The operating-system handle (a descriptor), hFileNull when closed; memory files have none.
  int GetHandle() const { return m_hFile; }
  bool IsOpen() const { return m_hFile != hFileNull; }

  // Renames or removes a file; CFileException on failure. A rename replaces an existing target.
  static void Rename(const std::string& oldName, const std::string& newName);
  static void Remove(const std::string& fileName);

  int m_hFile = hFileNull;

 protected:
  std::string m_strFileName;
  [[noreturn]] void ThrowOsError(int osError) const;
};

// The safe save of every document and writer. `write` fills a new file made exclusively under a random
// "~XXXXXX" name in the folder of the final target (a symlink is followed to the file it names; the link
// stays a link), with the old file's mode and, where permitted, its owner. Flushed to disk, it is renamed
// over the target. A read-only target, a folder, a device, pipe or socket and a file with other hard-link
// names are refused before anything is written. Any failure removes the new file, leaves the target as it
// was and throws: a CFileException naming `path` with its cause, or what `write` threw.
void SaveFileSafely(const std::string& path, const std::function<void(CFile& file)>& write);

// A file in one growing global block. Growth happens in steps of `growBytes`; a file over a
// caller's buffer with growBytes 0 cannot grow.
class CMemFile : public CFile {
 public:
  explicit CMemFile(UINT growBytes = 1024);
  // Reads or writes the caller's buffer in place; the buffer stays the caller's.
  CMemFile(BYTE* buffer, size_t size, UINT growBytes = 0);
  ~CMemFile() override;

  // Takes over a global block holding `size` bytes of data (the block's size when 0).
  void Attach(HGLOBAL block, size_t size = 0, UINT growBytes = 1024);
  // Gives the data up as a global block of exactly the file's length; the file is empty after.
  HGLOBAL Detach();

  BOOL Open(const std::string&, UINT, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  uint64_t Seek(int64_t offset, UINT from) override;
  uint64_t GetPosition() const override { return m_nPosition; }
  uint64_t GetLength() const override { return m_nFileSize; }
  void SetLength(uint64_t length) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }

  const BYTE* data() const { return m_lpBuffer; }
  size_t capacity() const { return m_nBufferSize; }

 private:
  void GrowTo(size_t bytes);

  UINT m_nGrowBytes;
  BYTE* m_lpBuffer = nullptr;
  size_t m_nBufferSize = 0;
  size_t m_nFileSize = 0;
  size_t m_nPosition = 0;
  bool m_bOwnsBlock = true;  // false over a caller's buffer
};
