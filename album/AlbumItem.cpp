// The slide model: thumbnails made from image files, the album file's and the clipboard's stored forms,
// and the album file on disk. The cell drawing is in AlbumItemDraw.cpp.
#include "album/AlbumItem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "image/ImagingLib.h"
#include "image/ProcessCommand.h"
#include "image/VorPalette.h"
#include "imaging/Status.h"
#include "platform/Archive.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/docview/SaveLoad.h"
#include "platform/docview/Texts.h"

IMPLEMENT_SERIAL(CThumbNail, CObject, 0)
IMPLEMENT_SERIAL(CAlbumItem, CThumbNail, 0)
IMPLEMENT_SERIAL(CAlbumList, CObject, 0)

namespace {

constexpr DWORD kFileVersion = 100;
constexpr DWORD kListVersion = 100;
constexpr DWORD kSlideVersion = 100;
constexpr DWORD kThumbnailVersion = 100;
constexpr int kGifFormat = 4;

// An open library image, closed on every path unless its block was taken.
class LibraryImage {
 public:
  explicit LibraryImage(int handle) : handle_(handle) {}
  ~LibraryImage() {
    if (handle_ >= 0) ImgLib::Close(handle_);
  }
  LibraryImage(const LibraryImage&) = delete;
  LibraryImage& operator=(const LibraryImage&) = delete;
  int get() const { return handle_; }
  // The packed DIB, without a copy; the image is closed then. Null on failure (closed by the destructor).
  BITMAPINFOHEADER* TakeDib() {
    HGLOBAL block = ImgLib::TakeDibAndClose(handle_);
    if (!block) return nullptr;
    handle_ = -1;
    return static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  }

 private:
  int handle_;
};

// The thumbnail size of a file and the file opened for its decode; false when either fails.
bool OpenForThumbnail(const std::string& path, int boxWidth, int boxHeight, BOOL bFit, CFile* file, int* width,
                      int* height) {
  if (path.empty() || boxWidth <= 0 || boxHeight <= 0) return false;
  *width = boxWidth;
  *height = boxHeight;
  if (bFit) {
    int w = 0, h = 0;
    if (ImgLib::SizeOfPath(path, &w, &h) < 0) return false;
    RECT fit;
    ScaleToFit(&fit, w, h, boxWidth, boxHeight);
    // A sliver of a picture still gets one pixel: a zero side would ask the decoder for no target at all.
    *width = std::max<int>(1, fit.right - fit.left);
    *height = std::max<int>(1, fit.bottom - fit.top);
  }
  return file->Open(path, CFile::modeRead | CFile::shareDenyWrite);
}

// The thumbnail picture of the image at the file's position: decoded to width x height (the decoder
// shrinks, we enlarge), then 4 bits kept, fewer promoted onto the VGA table, more reduced onto the
// standard palette. A new owned block, or null; *partial tells whether the file ended early.
BITMAPINFOHEADER* DecodeThumbnail(CFile* file, int width, int height, bool* partial) {
  *partial = false;
  if (!file || file->GetHandle() == CFile::hFileNull || width <= 0 || height <= 0) return nullptr;
  int64_t at = 0;
  try {
    at = int64_t(file->GetPosition());
  } catch (const CFileException&) {
    return nullptr;
  }
  LibraryImage image(ImgLib::LoadFromFileAtSize(file->GetHandle(), at, width, height));
  if (image.get() < 0) return nullptr;
  *partial = ImgLib::LoadStatus(image.get()) == imaging::kPartial;
  int w = 0, h = 0, bits = 0;
  int status = ImgLib::GetInfo(image.get(), &w, &h, &bits);
  if (status >= 0 && (w < width || h < height)) status = ImgLib::ResizePalette(image.get(), width, height);
  if (status >= 0 && bits < 4)
    status = PromoteToVga(image.get());
  else if (status >= 0 && bits > 4)
    status = OctreeOntoStandardPalette(image.get());
  if (status < 0) return nullptr;
  BITMAPINFOHEADER* picture = image.TakeDib();
  if (picture) picture->biClrImportant = 0;
  return picture;
}

void WriteTime(CArchive& ar, const SYSTEMTIME& t) {
  ar << t.wYear << t.wMonth << t.wDayOfWeek << t.wDay << t.wHour << t.wMinute << t.wSecond << t.wMilliseconds;
}

void ReadTime(CArchive& ar, SYSTEMTIME* t) {
  ar >> t->wYear >> t->wMonth >> t->wDayOfWeek >> t->wDay >> t->wHour >> t->wMinute >> t->wSecond >> t->wMilliseconds;
}

// The picture as a GIF file straight into the archive's file, framed by its length: a placeholder is
// written first and filled in once the writer has finished.
void WriteFramedPicture(CArchive& ar, VorDIBXIO* image) {
  ar.Flush();
  CFile* file = ar.GetFile();
  const uint64_t start = file->GetPosition();
  const DWORD placeholder = 0;
  file->Write(&placeholder, sizeof placeholder);
  image->m_nFormat = kGifFormat;
  image->Serialize(ar);
  // The writer reports instead of throwing; a file that could not take the bytes must stop the save.
  if (image->m_nError == imaging::kErrDiskFull)
    AfxThrowFileException(CFileException::diskFull, ENOSPC, file->GetFilePath());
  if (image->m_nError == imaging::kErrCreate) AfxThrowFileException(CFileException::hardIO, 0, file->GetFilePath());
  const uint64_t end = file->GetPosition();
  const DWORD length = DWORD(end - start - sizeof placeholder);
  file->Seek(int64_t(start), CFile::begin);
  file->Write(&length, sizeof length);
  file->Seek(int64_t(end), CFile::begin);
}

// The length-framed picture: read from the file at its place, then reading goes on right after its
// frame, whatever the picture reader consumed. A picture that does not decode leaves the image empty.
void ReadFramedPicture(CArchive& ar, VorDIBXIO* image) {
  DWORD length = 0;
  ar >> length;
  ar.Flush();
  CFile* file = ar.GetFile();
  const uint64_t start = file->GetPosition();
  // A frame that runs past the end is a cut file, not a damaged picture.
  if (start + length > file->GetLength()) AfxThrowArchiveException(CArchiveException::endOfFile, file->GetFilePath());
  if (length > 0) {
    // The frame holds a whole picture file: decoded from its own bytes, no reader looks past them or
    // maps the rest of the album.
    std::vector<BYTE> bytes(length);
    if (file->Read(bytes.data(), length) != length) AfxThrowArchiveException(CArchiveException::endOfFile, file->GetFilePath());
    CMemFile picture(bytes.data(), bytes.size());
    image->ReadFromFile(&picture);
  }
  file->Seek(int64_t(start + length), CFile::begin);
}

// The message of a failed album read or write: the framework's text, and for an error of the file itself
// its message naming the file on a line of its own.
std::string AlbumFileError(const CException& e, bool saving, const std::string& path) {
  return SaveLoadMessage(&e, saving, saving ? docview::kFailedToSaveDoc : docview::kFailedToOpenDoc, path);
}

}  // namespace

// --- CThumbNail --------------------------------------------------------------------------------------

CThumbNail::CThumbNail() = default;

BOOL CThumbNail::CreateThumbnail(const std::string& path, int boxWidth, int boxHeight, BOOL bFit) {
  CFile file;
  int width = 0, height = 0;
  if (!OpenForThumbnail(path, boxWidth, boxHeight, bFit, &file, &width, &height)) return FALSE;
  const BOOL ok = MakeThumbnail(&file, width, height);
  if (ok) {
    m_bHasThumbnail = TRUE;
    GetSystemTime(&m_timeMade);
  }
  file.Abort();
  return ok;
}

BOOL CThumbNail::MakeThumbnail(CFile* pFile, int width, int height) {
  bool partial = false;
  BITMAPINFOHEADER* picture = DecodeThumbnail(pFile, width, height, &partial);
  if (!picture) return FALSE;
  m_image.Attach(picture, TRUE);
  m_image.m_bPartial = partial;
  m_image.m_nFormat = kGifFormat;
  return TRUE;
}

BOOL CThumbNail::BuildThumbnail(const std::string& path, int boxWidth, int boxHeight, BOOL bFit,
                                CThumbnailPicture* out) {
  if (!out) return FALSE;
  CFile file;
  int width = 0, height = 0;
  if (!OpenForThumbnail(path, boxWidth, boxHeight, bFit, &file, &width, &height)) return FALSE;
  bool partial = false;
  BITMAPINFOHEADER* picture = DecodeThumbnail(&file, width, height, &partial);
  file.Abort();
  if (!picture) return FALSE;
  FreeDIB(out->picture);
  out->picture = picture;
  out->partial = partial;
  GetSystemTime(&out->timeMade);
  return TRUE;
}

void CThumbNail::InstallThumbnail(CThumbnailPicture* picture) {
  if (!picture || !picture->picture) return;
  m_image.Attach(picture->picture, TRUE);
  m_image.m_nFormat = kGifFormat;
  picture->picture = nullptr;
  m_bHasThumbnail = TRUE;
  m_timeMade = picture->timeMade;
}

void CThumbNail::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kThumbnailVersion << DWORD(m_bHasThumbnail ? 1 : 0) << DWORD(m_nReserved);
    WriteTime(ar, m_timeMade);
    if (m_bHasThumbnail) WriteFramedPicture(ar, &m_image);
    return;
  }
  DWORD version = 0, flag = 0, reserved = 0;
  ar >> version >> flag >> reserved;
  m_bHasThumbnail = flag ? TRUE : FALSE;
  m_nReserved = int(reserved);
  ReadTime(ar, &m_timeMade);
  if (m_bHasThumbnail) ReadFramedPicture(ar, &m_image);
}

void CThumbNail::SerializeTransfer(CArchive& ar) {
  if (ar.IsStoring()) {
    const DWORD flag = m_bHasThumbnail ? 1 : 0;
    ar << flag;
    if (flag) m_image.SerializeCompact(ar);
    return;
  }
  DWORD flag = 0;
  ar >> flag;
  m_bHasThumbnail = flag ? TRUE : FALSE;
  if (flag) m_image.SerializeCompact(ar);
}

// --- CAlbumItem --------------------------------------------------------------------------------------

std::string SlideTitleOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

CAlbumItem::CAlbumItem(const std::string& path) : m_strPath(path), m_strTitle(SlideTitleOfPath(path)) {}

void CAlbumItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kSlideVersion << m_strPath << m_strTitle << m_strComment;
  } else {
    DWORD version = 0;
    ar >> version >> m_strPath >> m_strTitle >> m_strComment;
  }
  CThumbNail::Serialize(ar);
}

void CAlbumItem::SerializeTransfer(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kSlideVersion << m_strPath << m_strTitle << m_strComment;
  } else {
    DWORD version = 0;
    ar >> version >> m_strPath >> m_strTitle >> m_strComment;
  }
  CThumbNail::SerializeTransfer(ar);
}

// --- CAlbumList --------------------------------------------------------------------------------------

void CAlbumList::DeleteAll() {
  // Emptied first, so that nothing sees a deleted slide while the others go.
  std::vector<CAlbumItem*> items;
  items.swap(m_items);
  for (CAlbumItem* item : items) delete item;
}

int CAlbumList::Find(const CAlbumItem* item) const {
  const auto it = std::find(m_items.begin(), m_items.end(), item);
  return it == m_items.end() ? -1 : int(it - m_items.begin());
}

bool CAlbumList::Remove(CAlbumItem* item) {
  const auto it = std::find(m_items.begin(), m_items.end(), item);
  if (it == m_items.end()) return false;
  m_items.erase(it);
  return true;
}

void CAlbumList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kListVersion;
    ar.WriteCount(DWORD(m_items.size()));
    // Every slide is introduced by its class, never by a reference to an earlier slide.
    for (CAlbumItem* item : m_items) {
      ar.WriteClass(item->GetRuntimeClass());
      ar.MapObject(item);
      item->Serialize(ar);
    }
    return;
  }
  DWORD version = 0;
  ar >> version;
  const DWORD count = ar.ReadCount();
  for (DWORD i = 0; i < count; ++i) {
    // A new "CAlbumItem" class record or a reference to it; anything else stops the load.
    const CRuntimeClass* cls = ar.ReadClass(RUNTIME_CLASS(CAlbumItem));
    std::unique_ptr<CAlbumItem> item(static_cast<CAlbumItem*>(cls->CreateObject()));
    if (!item) AfxThrowArchiveException(CArchiveException::badClass);
    ar.MapObject(item.get());
    item->Serialize(ar);
    m_items.push_back(item.release());
  }
}

void CAlbumList::SerializeTransfer(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kListVersion << DWORD(m_items.size());
    for (CAlbumItem* item : m_items) item->SerializeTransfer(ar);
    return;
  }
  DWORD version = 0, count = 0;
  ar >> version >> count;
  // Read aside, so that a damaged block adds nothing.
  CAlbumList pasted;
  for (DWORD i = 0; i < count; ++i) {
    auto item = std::make_unique<CAlbumItem>();
    item->SerializeTransfer(ar);
    pasted.AddTail(item.release());
  }
  AppendFrom(pasted);
}

void CAlbumList::AppendFrom(CAlbumList& other) {
  if (&other == this) return;
  m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
  other.m_items.clear();
}

// --- The album file ----------------------------------------------------------------------------------

void SerializeAlbumFile(CArchive& ar, CAlbumList& slides) {
  if (ar.IsStoring()) {
    ar << kAlbumMagic << kFileVersion;
  } else {
    DWORD magic = 0, version = 0;
    ar >> magic;
    if (magic != kAlbumMagic) AfxThrowArchiveException(CArchiveException::generic);
    ar >> version;
  }
  slides.Serialize(ar);
}

bool ReadAlbumFile(const std::string& path, CAlbumList* slides, std::string* error) {
  CAlbumList loaded;
  try {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    SerializeAlbumFile(ar, loaded);
    ar.Close();
    file.Close();
  } catch (const CException& e) {
    if (error) *error = AlbumFileError(e, false, path);
    return false;
  }
  if (slides) {
    slides->DeleteAll();
    slides->AppendFrom(loaded);
  }
  return true;
}

bool WriteAlbumFile(const std::string& path, CAlbumList& slides, std::string* error) {
  try {
    SaveThroughArchive(path, [&slides](CArchive& ar) { SerializeAlbumFile(ar, slides); });
  } catch (const CException& e) {
    if (error) *error = AlbumFileError(e, true, path);
    return false;
  }
  return true;
}
