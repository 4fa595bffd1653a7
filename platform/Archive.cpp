// The archive's wire rules: little-endian integers, Text, Count, object and class references.
#include "platform/Archive.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000;
constexpr DWORD kMaxMapCount = 0x7FFFFFFE;

}  // namespace

const char* CArchiveException::what() const noexcept { return "CArchiveException"; }

void AfxThrowArchiveException(int cause, const std::string& fileName) { throw CArchiveException(cause, fileName); }

CArchive::CArchive(CFile* file, UINT mode, int bufSize)
    : m_pFile(file), m_nMode(mode), m_buffer(size_t(std::max(bufSize, 128))) {
  if (file) m_strFileName = file->GetFilePath();
  if (IsLoading()) m_loadArray.push_back({nullptr, nullptr, 0});
}

CArchive::~CArchive() {
  if (m_pFile == nullptr) return;
  if (m_nMode & bNoFlushOnDelete) {
    Abort();
    return;
  }
  try {
    Close();
  } catch (...) {
    m_pFile = nullptr;
  }
}

void CArchive::Throw(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }

void CArchive::CheckLoading() const {
  if (m_pFile == nullptr) Throw(CArchiveException::generic);
  if (!IsLoading()) Throw(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
  if (m_pFile == nullptr) Throw(CArchiveException::generic);
  if (!IsStoring()) Throw(CArchiveException::readOnly);
}

void CArchive::Flush() {
  if (m_pFile == nullptr) return;
  if (IsLoading()) {
    // Give back what was read ahead, so the file stands where the archive stands.
    if (m_nMax > m_nCur) m_pFile->Seek(-int64_t(m_nMax - m_nCur), CFile::current);
    m_nCur = m_nMax = 0;
  } else {
    if (m_nCur > 0) m_pFile->Write(m_buffer.data(), UINT(m_nCur));
    m_nCur = 0;
  }
}

void CArchive::Close() {
  if (m_pFile == nullptr) return;
  Flush();
  m_pFile = nullptr;
}

void CArchive::Abort() {
  m_pFile = nullptr;
  m_nCur = m_nMax = 0;
}

void CArchive::FillBuffer(UINT count) {
  size_t have = m_nMax - m_nCur;
  if (have >= count) return;
  if (have > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_nCur, have);
  m_nCur = 0;
  m_nMax = have;
  while (m_nMax < count) {
    UINT n = m_pFile->Read(m_buffer.data() + m_nMax, UINT(m_buffer.size() - m_nMax));
    if (n == 0) Throw(CArchiveException::endOfFile);
    m_nMax += n;
  }
}

UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  auto* out = static_cast<BYTE*>(buffer);
  // First what is buffered, then large remainders straight from the file, small ones through the buffer.
  size_t take = std::min<size_t>(count, m_nMax - m_nCur);
  std::memcpy(out, m_buffer.data() + m_nCur, take);
  m_nCur += take;
  UINT done = UINT(take);
  if (done == count) return done;
  if (count - done >= m_buffer.size()) {
    m_nCur = m_nMax = 0;
    return done + m_pFile->Read(out + done, count - done);
  }
  m_nCur = 0;
  m_nMax = m_pFile->Read(m_buffer.data(), UINT(m_buffer.size()));
  take = std::min<size_t>(count - done, m_nMax);
  std::memcpy(out + done, m_buffer.data(), take);
  m_nCur = take;
  return done + UINT(take);
}

void CArchive::ReadExact(void* buffer, UINT count) {
  CheckLoading();
  if (count <= m_buffer.size()) {
    FillBuffer(count);
    std::memcpy(buffer, m_buffer.data() + m_nCur, count);
    m_nCur += count;
    return;
  }
  if (Read(buffer, count) != count) Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  auto* in = static_cast<const BYTE*>(buffer);
  if (count <= m_buffer.size() - m_nCur) {
    std::memcpy(m_buffer.data() + m_nCur, in, count);
    m_nCur += count;
    return;
  }
  Flush();
  if (count >= m_buffer.size()) {
    m_pFile->Write(in, count);
    return;
  }
  std::memcpy(m_buffer.data(), in, count);
  m_nCur = count;
}

// --- Text and Count ------------------------------------------------------------------------------

void CArchive::WriteString(std::string_view s) {
  if (s.size() > 0xFFFFFFFFu) Throw(CArchiveException::generic);
  DWORD n = DWORD(s.size());
  if (n < 255) {
    *this << BYTE(n);
  } else if (n < 0xFFFE) {
    *this << BYTE(0xFF) << WORD(n);
  } else {
    *this << BYTE(0xFF) << WORD(0xFFFF) << n;
  }
  Write(s.data(), n);
}

void CArchive::ReadString(std::string& s) {
  BYTE b;
  *this >> b;
  DWORD n = b;
  if (b == 0xFF) {
    WORD w;
    *this >> w;
    n = w;
    if (w == 0xFFFF) *this >> n;
  }
  // Grows with the data actually there, so a damaged length never allocates beyond the file.
  s.clear();
  constexpr DWORD kChunk = 65536;
  while (n > 0) {
    DWORD part = std::min(n, kChunk);
    size_t old = s.size();
    s.resize(old + part);
    ReadExact(s.data() + old, part);
    n -= part;
  }
}

void CArchive::WriteCount(DWORD n) {
  if (n < 0xFFFF) {
    *this << WORD(n);
  } else {
    *this << WORD(0xFFFF) << n;
  }
}

DWORD CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD n;
  *this >> n;
  return n;
}

// --- Objects and classes -------------------------------------------------------------------------

DWORD CArchive::NextIndex() {
  if (m_nMapCount > kMaxMapCount) Throw(CArchiveException::generic);
  return m_nMapCount++;
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  CheckStoring();
  if (cls == nullptr || cls->m_wSchema == 0xFFFF) Throw(CArchiveException::badClass);
  auto it = m_storeMap.find(cls);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << WORD(kClassTag | index);
    } else {
      *this << kBigObjectTag << DWORD(kBigClassTag | index);
    }
    return;
  }
  size_t len = std::strlen(cls->m_lpszClassName);
  *this << kNewClassTag << WORD(cls->m_wSchema) << WORD(len);
  Write(cls->m_lpszClassName, UINT(len));
  m_storeMap[cls] = NextIndex();
}

void CArchive::WriteObject(const CObject* ob) {
  CheckStoring();
  if (ob == nullptr) {
    *this << kNullTag;
    return;
  }
  auto it = m_storeMap.find(ob);
  if (it != m_storeMap.end()) {
    DWORD index = it->second;
    if (index < kBigObjectTag) {
      *this << WORD(index);
    } else {
      *this << kBigObjectTag << index;
    }
    return;
  }
  WriteClass(ob->GetRuntimeClass());
  m_storeMap[ob] = NextIndex();
  const_cast<CObject*>(ob)->Serialize(*this);
}

void CArchive::MapObject(const CObject* ob) {
  if (m_pFile == nullptr) Throw(CArchiveException::generic);
  if (IsStoring()) {
    if (ob != nullptr && m_storeMap.find(ob) == m_storeMap.end()) m_storeMap[ob] = NextIndex();
  } else {
    m_loadArray.push_back({nullptr, const_cast<CObject*>(ob), 0});
    NextIndex();
  }
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema, DWORD* obTag) {
  CheckLoading();
  WORD tag;
  *this >> tag;

  if (tag == kNewClassTag) {
    WORD storedSchema, len;
    *this >> storedSchema >> len;
    std::string name(len, '\0');
    ReadExact(name.data(), len);
    const CRuntimeClass* cls = CRuntimeClass::FromName(name);
    if (cls == nullptr) Throw(CArchiveException::unknownClass);
    if (cls->m_wSchema != storedSchema) Throw(CArchiveException::badSchema);
    if (requested && !cls->IsDerivedFrom(requested)) Throw(CArchiveException::badClass);
    m_loadArray.push_back({cls, nullptr, storedSchema});
    NextIndex();
    if (schema) *schema = storedSchema;
    return cls;
  }

  DWORD ref;
  if (tag == kBigObjectTag) {
    *this >> ref;
  } else {
    ref = (DWORD(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }

  if ((ref & kBigClassTag) == 0) {
    // An object reference (or null) where a class may stand.
    if (obTag) {
      *obTag = ref;
      return nullptr;
    }
    if (ref == 0) Throw(CArchiveException::nullReference);
    if (ref >= m_loadArray.size()) Throw(CArchiveException::badIndex);
    Throw(CArchiveException::badClass);
  }

  DWORD index = ref & ~kBigClassTag;
  if (index == 0 || index >= m_loadArray.size()) Throw(CArchiveException::badIndex);
  const LoadEntry& entry = m_loadArray[index];
  if (entry.cls == nullptr) Throw(CArchiveException::badClass);
  if (requested && !entry.cls->IsDerivedFrom(requested)) Throw(CArchiveException::badClass);
  if (schema) *schema = entry.schema;
  return entry.cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested, bool allowNull) {
  UINT schema = 0;
  DWORD ref = 0;
  const CRuntimeClass* cls = ReadClass(requested, &schema, &ref);

  if (cls == nullptr) {
    if (ref == 0) {
      if (!allowNull) Throw(CArchiveException::nullReference);
      return nullptr;
    }
    if (ref >= m_loadArray.size()) Throw(CArchiveException::badIndex);
    const LoadEntry& entry = m_loadArray[ref];
    // A class record, or an object whose reading failed, where an object is expected.
    if (entry.object == nullptr) Throw(CArchiveException::badClass);
    if (requested && !entry.object->IsKindOf(requested)) Throw(CArchiveException::badClass);
    return entry.object;
  }

  CObject* ob = cls->CreateObject();
  if (ob == nullptr) Throw(CArchiveException::badClass);
  // Mapped before it is read, so that its members may refer back to it.
  size_t slot = m_loadArray.size();
  m_loadArray.push_back({nullptr, ob, schema});
  NextIndex();
  UINT outerSchema = m_nObjectSchema;
  m_nObjectSchema = schema;
  try {
    ob->Serialize(*this);
  } catch (...) {
    m_loadArray[slot].object = nullptr;
    delete ob;
    throw;
  }
  m_nObjectSchema = outerSchema;
  return ob;
}
