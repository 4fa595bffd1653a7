// Scratch storage for undo snapshots: a private directory per process, storages as folders and
// streams as files, removed on release; folders left by dead processes go at the next start.
#pragma once

#include <memory>
#include <string>

#include "platform/Types.h"

class CScratchStream {
 public:
  ~CScratchStream();
  CScratchStream(const CScratchStream&) = delete;
  CScratchStream& operator=(const CScratchStream&) = delete;

  // All bytes or FALSE (disk full, ...); `error` receives errno.
  BOOL Write(const void* data, size_t bytes, int* error = nullptr);
  // Bytes read; fewer at the end of the stream, -1 on an error.
  long long Read(void* data, size_t bytes);
  BOOL Seek(unsigned long long position);
  unsigned long long GetSize() const;
  const std::string& GetName() const { return m_name; }

 private:
  friend class CScratchFolder;
  CScratchStream(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
  int m_fd;
  std::string m_name;
};

// A storage: a folder whose elements are streams and further storages.
class CScratchFolder {
 public:
  virtual ~CScratchFolder() = default;
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  // A new empty storage; an existing element of that name is replaced. Null on failure.
  std::unique_ptr<CScratchFolder> CreateStorage(const std::string& name, int* error = nullptr);
  // A new empty stream, replacing one of that name. Null on failure.
  std::unique_ptr<CScratchStream> CreateStream(const std::string& name, int* error = nullptr);
  std::unique_ptr<CScratchStream> OpenStream(const std::string& name, int* error = nullptr);
  // Removes a stream or a whole storage. Open objects of it stay usable until released.
  BOOL DestroyElement(const std::string& name);
  const std::string& GetPath() const { return m_path; }

  // A name is one path component, never "." or "..", and without a separator.
  static bool IsValidName(const std::string& name);

 protected:
  explicit CScratchFolder(std::string path) : m_path(std::move(path)) {}
  std::string m_path;
};

// The root: the process's private directory. Released (removed with everything in it) by Release
// or by the destructor.
class CScratchStorage : public CScratchFolder {
 public:
  // Makes the root under `baseDir` (default: $XDG_RUNTIME_DIR, else /tmp) with mode 0700, after
  // removing the folders of processes that no longer run. Null and errno in `error` on failure.
  static std::unique_ptr<CScratchStorage> Create(const std::string& baseDir = {}, int* error = nullptr);
  ~CScratchStorage() override;
  void Release();

  // Removes the scratch folders under `baseDir` whose process has ended; returns how many.
  static int RemoveStale(const std::string& baseDir);
  static std::string DefaultBaseDir();

 private:
  explicit CScratchStorage(std::string path) : CScratchFolder(std::move(path)) {}
  bool m_released = false;
};
