// VorDIBXIO: file formats through the imaging library, the safe save and the compact archive form.
#include "image/VorDIBXIO.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "image/ImagingLib.h"
#include "imaging/Imaging.h"
#include "image/VorPalette.h"
#include "platform/Archive.h"
#include "platform/Display.h"
#include "platform/Strings.h"
#include "platform/docview/SaveLoad.h"
#include "res/ResourceIds.h"

IMPLEMENT_SERIAL(VorDIBXIO, VorDIB, 0)

namespace {

constexpr int64_t kPacked24Pixels = 32'000'000;

// The byte view of a memory file from its position, or empty for files on disk.
bool MemoryView(CFile* f, const BYTE** data, size_t* size) {
  auto* mem = dynamic_cast<CMemFile*>(f);
  if (!mem) return false;
  const uint64_t pos = mem->GetPosition(), len = mem->GetLength();
  *data = mem->data() + pos;
  *size = pos < len ? size_t(len - pos) : 0;
  return true;
}

bool LooksLikeXwd(CFile* f) {
  BYTE head[128] = {};
  try {
    f->SeekToBegin();
    const UINT n = f->Read(head, sizeof head);
    return n >= 12 && head[7] == 7 && head[11] == 2;
  } catch (const CFileException&) {
    return false;
  }
}

// The file error of a safe save as the library's status and the message naming the target.
int SaveFailure(const CFileException& e, const std::string& path, std::string* text) {
  if (text) *text = FileErrorText(e, true, path);
  return e.m_cause == CFileException::diskFull ? imaging::kErrDiskFull : imaging::kErrCreate;
}

// Thrown out of the safe save when the library's writer failed; its status is already set.
struct WriterFailed {};

}  // namespace

BOOL VorDIBXIO::InstallLibraryImage(int image) {
  // The library's block becomes ours without a copy (6 and 63 in one step).
  HGLOBAL block = ImgLib::TakeDibAndClose(image);
  if (!block) {
    ImgLib::CloseAndFree(image);
    return FALSE;
  }
  Replace(static_cast<BITMAPINFOHEADER*>(GlobalLock(block)));
  return TRUE;
}

BOOL VorDIBXIO::ReadFromFile(CFile* f) {
  if (!f) return FALSE;
  try {
    const uint64_t start = f->GetPosition();
    const BYTE* data = nullptr;
    size_t size = 0;
    const bool memory = MemoryView(f, &data, &size);
    // Identify the format: by content, then by the file's path, then the X Window Dump header test.
    m_nFormat = memory ? ImgLib::FormatOfMemory(data, size) : ImgLib::FormatOfFile(f->GetHandle());
    if (m_nFormat < 0) m_nFormat = ImgLib::FormatOfPath(f->GetFilePath());
    if (m_nFormat < 0) {
      if (!LooksLikeXwd(f)) return FALSE;
      m_nFormat = 36;
      f->Seek(int64_t(start), CFile::begin);
    }
    // A whole decode asks for no size, so it shares nothing and takes no lock (0, 0 is the whole
    // picture): files read on several threads decode side by side.
    const int image =
        memory ? ImgLib::LoadFromMemory(data, size) : ImgLib::LoadFromFileAtSize(f->GetHandle(), int64_t(start), 0, 0);
    if (image < 0) return FALSE;
    const BOOL partial = ImgLib::LoadStatus(image) == imaging::kPartial;
    if (!InstallLibraryImage(image)) return FALSE;
    m_bPartial = partial;
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  }
}

BOOL VorDIBXIO::WriteToHandle(int fd) {
  m_nError = 0;
  if (!m_lpbi) return FALSE;
  // Writing only reads the pixels, so the library may work on our block instead of a copy.
  const int image = ImgLib::LoadFromDibRef(m_lpbi);
  if (image < 0) return FALSE;
  m_nError = ImgLib::WriteToFile(image, fd, m_nFormat);
  ImgLib::Close(image);
  return m_nError >= 0;
}

BOOL VorDIBXIO::WriteToFile(CFile* f) {
  if (!f) return FALSE;
  if (f->GetHandle() != CFile::hFileNull) return WriteToHandle(f->GetHandle());
  // A memory file has no descriptor: encode aside, then write through the file.
  m_nError = 0;
  if (!m_lpbi) return FALSE;
  const int image = ImgLib::LoadFromDib(m_lpbi);
  if (image < 0) return FALSE;
  std::vector<uint8_t> bytes;
  m_nError = ImgLib::EncodeToBuffer(image, m_nFormat, &bytes);
  ImgLib::Close(image);
  if (m_nError < 0) return FALSE;
  try {
    f->Write(bytes.data(), UINT(bytes.size()));
  } catch (const CFileException& e) {
    m_nError = e.m_cause == CFileException::diskFull ? imaging::kErrDiskFull : imaging::kErrCreate;
    return FALSE;
  }
  return TRUE;
}

BOOL VorDIBXIO::WriteFile(const std::string& path) {
  m_strFileError.clear();
  try {
    SaveFileSafely(path, [&](CFile& file) {
      if (!WriteToHandle(file.GetHandle())) throw WriterFailed{};
    });
  } catch (const WriterFailed&) {
    return FALSE;
  } catch (const CFileException& e) {
    m_nError = SaveFailure(e, path, &m_strFileError);
    return FALSE;
  }
  return TRUE;
}

std::string VorDIBXIO::SaveFailureText(const std::string& path) const {
  if (m_strFileError.empty()) return FailureText(res::IDS_FAILED_TO_SAVE_IMAGE, path, m_nError);
  return FormatString(res::IDS_FAILED_TO_SAVE_IMAGE, path) + "\n" + m_strFileError;
}

int VorDIBXIO::ConvertFile(const std::string& input, const std::string& output, int format, bool* readFailed,
                           std::string* fileError) {
  *readFailed = false;
  if (fileError) fileError->clear();
  CFile in;
  if (!in.Open(input, CFile::modeRead | CFile::shareDenyWrite)) return imaging::kNotStreamed;
  int status = imaging::kNotStreamed;
  try {
    SaveFileSafely(output, [&](CFile& file) {
      status = ImgLib::ConvertFile(in.GetHandle(), 0, file.GetHandle(), format, readFailed);
      if (status != imaging::kOk) throw WriterFailed{};
    });
  } catch (const WriterFailed&) {
  } catch (const CFileException& e) {
    // Refused before the library ran, or the flush or the rename failed.
    *readFailed = false;
    status = SaveFailure(e, output, fileError);
  }
  in.Abort();
  return status;
}

void VorDIBXIO::Serialize(CArchive& ar) {
  ar.Flush();
  if (ar.IsLoading()) ReadFromFile(ar.GetFile());
  else WriteToFile(ar.GetFile());
}

void VorDIBXIO::SerializeCompact(CArchive& ar) {
  if (ar.IsStoring()) {
    m_nFormat = 1;
    DWORD count = 0;
    std::vector<uint8_t> bytes;
    if (m_lpbi) {
      const int image = ImgLib::LoadFromDib(m_lpbi);
      if (image >= 0) {
        bytes.assign(ImageSize() + sizeof(BITMAPFILEHEADER), 0);
        const int n = ImgLib::WriteToMemory(image, bytes.data(), bytes.size(), 1);
        count = n > 0 ? DWORD(n) : 0;
        ImgLib::Close(image);
      }
    }
    ar << count;
    if (count) ar.Write(bytes.data(), count);
    return;
  }
  DWORD count = 0;
  ar >> count;
  if (count == 0) return;
  // Read in steps, so that a damaged length fails at the end of the data, not in one huge allocation.
  std::vector<uint8_t> bytes;
  size_t have = 0;
  while (have < count) {
    const size_t step = std::min<size_t>(count - have, size_t(1) << 24);
    bytes.resize(have + step);
    const UINT n = ar.Read(bytes.data() + have, UINT(step));
    have += n;
    if (n < step) AfxThrowArchiveException(CArchiveException::endOfFile);
  }
  bytes.resize(have + 12288, 0);
  const int image = ImgLib::LoadFromMemory(bytes.data(), have);
  if (image >= 0) InstallLibraryImage(image);
}

std::string VorDIBXIO::ErrorText(int code) {
  const int id = res::ErrorTextId(code);
  return id ? LoadString(id) : std::string();
}

std::string VorDIBXIO::FailureText(int messageId, const std::string& path, int code) {
  if (code == imaging::kErrNotAFile) return FormatString(res::IDS_NOT_A_FILE, path);
  return FormatString(messageId, path) + "\n" + ErrorText(code);
}

std::string VorDIBXIO::LoadFailureText(const std::string& path) {
  return FormatString(IsThereButNotAFile(path) ? res::IDS_NOT_A_FILE : res::IDS_FAILED_TO_LOAD_IMAGE, path);
}

std::string VorDIBXIO::PartialText(const std::string& path) { return FormatString(res::IDS_FILE_ENDS_EARLY, path); }

std::string VorDIBXIO::FormatName(int id) { return LoadString(res::FormatNameId(id)); }

namespace {

void MakeDisplayPalette(int image, CPalette* pPalette) {
  RGBQUAD colours[256] = {};
  int count = 0;
  if (ImgLib::MakeLogicalPalette(image, colours, &count) >= 0 && count > 0) {
    std::vector<BYTE> buf = MakeLogPalette(nullptr, size_t(count));
    LOGPALETTE* lp = AsLogPalette(buf);
    for (int i = 0; i < count; ++i)
      lp->palPalEntry[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
    pPalette->CreatePalette(lp);
    // Realise it on the display so the device bitmap can use its colours.
    CDisplay::Instance().RealizePalette(pPalette, pPalette->Entries().data(), UINT(count), false);
  }
}

}  // namespace

BOOL VorDIBXIO::CreateDisplayPalette(CPalette* pPalette) {
  m_nError = 0;
  if (!pPalette) return FALSE;
  pPalette->DeleteObject();
  if (!m_lpbi) return FALSE;
  const int image = ImgLib::LoadFromDibRef(m_lpbi);
  if (image < 0) {
    m_nError = image;
    return FALSE;
  }
  MakeDisplayPalette(image, pPalette);
  ImgLib::Close(image);
  return TRUE;
}

BOOL VorDIBXIO::CanShowParts() const {
  const CDisplay& display = CDisplay::Instance();
  return m_lpbi != nullptr && m_lpbi->biBitCount == 24 && !display.IsPaletteDevice() && display.GetBitsPerPixel() != 8;
}

BOOL VorDIBXIO::ShowPart(CBitmap* pBitmap, int x, int y, int w, int h) {
  m_nError = 0;
  if (!pBitmap || !m_lpbi) return FALSE;
  imaging::DeviceBitmap device;
  const int s = ImgLib::MakeDeviceBitmapPartOfDib(m_lpbi, x, y, w, h, &device);
  if (s < 0 || !device.buffer) {
    m_nError = s < 0 ? s : imaging::kErrNoMemory;
    return FALSE;
  }
  return pBitmap->AttachPixels(device.buffer.release(), device.width, device.height, device.stride, device.bits,
                               nullptr);
}

BOOL VorDIBXIO::CreateDisplayBitmap(CBitmap* pBitmap, CPalette* pPalette, UINT nDitherMode) {
  m_nError = 0;
  if (pBitmap) pBitmap->DeleteObject();
  if (pPalette) pPalette->DeleteObject();
  if (!pBitmap || !m_lpbi) return FALSE;
  // The library reads our block in place: the display reductions below write new buffers of their own.
  const int image = ImgLib::LoadFromDibRef(m_lpbi);
  if (image < 0) {
    m_nError = image;
    return FALSE;
  }
  int width = 0, height = 0, bits = 0;
  ImgLib::GetInfo(image, &width, &height, &bits);
  CDisplay& display = CDisplay::Instance();

  // On the 8-bit display a deep image is reduced for showing only; the packed DIB stays as it is.
  imaging::DisplayTarget target;
  target.trueColor = !display.IsPaletteDevice();
  // Above 32 megapixels a 24-bit picture is shown from a copy of three bytes a pixel, not four: the
  // document holds the picture as well, and the smaller copy is quicker to make.
  target.packed24 = bits == 24 && int64_t(width) * (height < 0 ? -int64_t(height) : int64_t(height)) > kPacked24Pixels;
  if (bits > 8 && display.GetBitsPerPixel() == 8) {
    switch (nDitherMode) {
      case kDitherMedianCut: ImgLib::MedianCut(image); break;
      case kDitherOctreeOptimized: ImgLib::Octree(image, 8, nullptr, 256); break;
      case kDitherOctreeCommon:
        OctreeOntoStandardPalette(image);
        break;
      case kDitherPattern: target.dither = 1; break;
      case kDitherDiffusion: target.dither = 2; break;
      default: break;
    }
  }

  if (pPalette) MakeDisplayPalette(image, pPalette);

  if (target.trueColor == false) {
    PALETTEENTRY sys[256];
    display.GetSystemPaletteEntries(0, 256, sys);
    for (int i = 0; i < 256; ++i) target.systemPalette[size_t(i)] = imaging::Rgbq{sys[i].peBlue, sys[i].peGreen, sys[i].peRed, 0};
  }
  imaging::DeviceBitmap device;
  const int s = ImgLib::MakeDeviceBitmap(image, width, height < 0 ? -height : height, target, &device);
  ImgLib::Close(image);
  if (s < 0 || !device.buffer) {
    m_nError = imaging::kErrNoMemory;
    return FALSE;
  }
  RGBQUAD colours[256];
  for (int i = 0; i < 256; ++i) {
    const imaging::Rgbq& c = device.colors[size_t(i)];
    colours[i] = RGBQUAD{c.blue, c.green, c.red, 0};
  }
  return pBitmap->AttachPixels(device.buffer.release(), device.width, device.height, device.stride, device.bits,
                               colours);
}
