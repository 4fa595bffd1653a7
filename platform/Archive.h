// Buffered binary archives over a file: integers, Text, Count, object and class references.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/File.h"
#include "platform/Object.h"

class CArchiveException : public CException {
 public:
  enum {
    none,
    generic,        // the stream is not what the reader expects (wrong magic, bad mode, ...)
    readOnly,       // written while loading
    endOfFile,      // the data ended inside a value
    writeOnly,      // read while storing
    badIndex,       // a reference to an index that was never defined
    badClass,       // an object where a class is expected, or a class other than the one asked for
    badSchema,      // a class stored with another schema than the class's own
    nullReference,  // a null reference where an object or class must stand
    unknownClass    // a class name that no serialisable class carries
  };

  explicit CArchiveException(int cause = none, std::string fileName = {})
      : m_cause(cause), m_strFileName(std::move(fileName)) {}
  const char* what() const noexcept override;

  int m_cause;
  std::string m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const std::string& fileName = {});

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // Reads or writes `file` through a buffer of `bufSize` bytes. The file must outlive the archive.
  CArchive(CFile* file, UINT mode, int bufSize = 4096);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  // Flushes a storing archive unless bNoFlushOnDelete was given; errors are swallowed here,
  // so call Close to see them.
  ~CArchive();

  bool IsLoading() const { return (m_nMode & load) != 0; }
  bool IsStoring() const { return (m_nMode & load) == 0; }

  // The file below. Flush first: then a storing caller may write at the file's position and a
  // loading caller may read from it, and both may seek, before going on through the archive.
  CFile* GetFile() const { return m_pFile; }
  // Storing: writes out the buffer. Loading: gives back what is buffered but not consumed, so the
  // file's position is the archive's.
  void Flush();
  // Flushes and detaches from the file.
  void Close();
  // Detaches without writing the buffer.
  void Abort();

  // Bytes read, fewer at the end of the data.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);

  CArchive& operator<<(BYTE v) { return Put(v); }
  CArchive& operator<<(char v) { return Put(BYTE(v)); }
  CArchive& operator<<(int8_t v) { return Put(v); }
  CArchive& operator<<(WORD v) { return Put(v); }
  CArchive& operator<<(int16_t v) { return Put(v); }
  CArchive& operator<<(DWORD v) { return Put(v); }
  CArchive& operator<<(int32_t v) { return Put(v); }
  CArchive& operator<<(float v) { return Put(v); }
  CArchive& operator<<(double v) { return Put(v); }
  CArchive& operator<<(const std::string& s) { WriteString(s); return *this; }
  CArchive& operator<<(const char* s) { WriteString(s); return *this; }
  CArchive& operator<<(const CObject* ob) { WriteObject(ob); return *this; }

  CArchive& operator>>(BYTE& v) { return Get(v); }
  CArchive& operator>>(char& v) { return Get(v); }
  CArchive& operator>>(int8_t& v) { return Get(v); }
  CArchive& operator>>(WORD& v) { return Get(v); }
  CArchive& operator>>(int16_t& v) { return Get(v); }
  CArchive& operator>>(DWORD& v) { return Get(v); }
  CArchive& operator>>(int32_t& v) { return Get(v); }
  CArchive& operator>>(float& v) { return Get(v); }
  CArchive& operator>>(double& v) { return Get(v); }
  CArchive& operator>>(std::string& s) { ReadString(s); return *this; }
  CArchive& operator>>(CObject*& ob) { ob = ReadObject(nullptr); return *this; }

  // Text: the length (one byte below 255; else 0xFF and a u16 below 0xFFFE; else 0xFF, 0xFFFF and
  // a u32), then the bytes, no terminator.
  void WriteString(std::string_view s);
  void ReadString(std::string& s);
  std::string ReadString() { std::string s; ReadString(s); return s; }

  // Count: a u16 below 0xFFFF, else 0xFFFF and a u32.
  void WriteCount(DWORD n);
  DWORD ReadCount();

  // An object: null (0), a reference to one already written, or its class and then its Serialize.
  void WriteObject(const CObject* ob);
  // The object stored next. With `requested`, it must be of that class or derived from it; a null
  // reference gives null, or the nullReference error when `allowNull` is false. The caller owns a
  // new object; one whose Serialize throws is deleted.
  CObject* ReadObject(const CRuntimeClass* requested, bool allowNull = true);

  // A class: the new-class record (0xFFFF, schema, name length, name) the first time, then
  // 0x8000 | index (or 0x7FFF and 0x80000000 | index).
  void WriteClass(const CRuntimeClass* cls);
  // The class stored next. Without `obTag` a class must stand there; with it, an object reference
  // is handed back in *obTag and null returned. `schema` receives the stored schema.
  const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr,
                                 DWORD* obTag = nullptr);
  // Gives an object made by the caller the next index, as WriteObject and ReadObject do for theirs.
  // A list whose entries must each be introduced by their class (a back-reference to an earlier
  // entry being an error) reads ReadClass, makes the entry, maps it and calls its Serialize.
  void MapObject(const CObject* ob);
  // The schema of the object being read.
  UINT GetObjectSchema() const { return m_nObjectSchema; }

 private:
  template <typename T>
  CArchive& Put(T v) {
    Write(&v, sizeof v);
    return *this;
  }
  template <typename T>
  CArchive& Get(T& v) {
    ReadExact(&v, sizeof v);
    return *this;
  }
  void ReadExact(void* buffer, UINT count);
  // Makes at least `count` unread bytes available in the buffer or throws endOfFile.
  void FillBuffer(UINT count);
  void CheckLoading() const;
  void CheckStoring() const;
  [[noreturn]] void Throw(int cause) const;
  DWORD NextIndex();

  CFile* m_pFile;
  UINT m_nMode;
  std::vector<BYTE> m_buffer;
  size_t m_nCur = 0;  // next byte to read or write
  size_t m_nMax = 0;  // loading: end of the buffered bytes
  std::string m_strFileName;

  // Indices are shared by classes and objects and start at 1; 0 is the null reference.
  DWORD m_nMapCount = 1;
  std::unordered_map<const void*, DWORD> m_storeMap;  // storing: class or object → index
  struct LoadEntry {
    const CRuntimeClass* cls;  // set for a class record
    CObject* object;           // set for an object
    UINT schema;
  };
  std::vector<LoadEntry> m_loadArray;  // loading: index → what it stands for
  UINT m_nObjectSchema = 0xFFFFFFFF;
};
