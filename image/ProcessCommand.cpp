// The processing command: each operation code as library calls by the source's depth, and the palette
// operations, which are the program's own.
#include "image/ProcessCommand.h"

#include <cstring>

#include "image/ImagingLib.h"
#include "image/VorDIB.h"
#include "image/VorPalette.h"
#include "res/ResourceIds.h"
#include "platform/Strings.h"
#include "image/VorDIBXIO.h"
#include "imaging/Operations.h"
#include "imaging/Status.h"
#include "platform/File.h"

namespace {

// The 16 VGA colours the 4-bit octree maps onto: the library's table, in RGBQUAD layout.
const RGBQUAD* VgaTable() { return reinterpret_cast<const RGBQUAD*>(imaging::VgaPalette()); }

// A non-owning VorDIB over a block, for the pixel code that works on VorDIB.
class DibView {
 public:
  explicit DibView(BITMAPINFOHEADER* p) { dib_.Attach(p, FALSE); }
  ~DibView() { dib_.Detach(FALSE); }
  VorDIB* operator->() { return &dib_; }
  VorDIB* get() { return &dib_; }

 private:
  VorDIB dib_;
};

}  // namespace

BOOL CProcessCommand::Execute() {
  m_strPaletteError.clear();
  m_lpResult = nullptr;
  m_nStatus = 0;
  if (!m_lpSource || m_nImage != -1) {
    m_nStatus = kStatusNoSource;
    return FALSE;
  }
  const int image = m_bAdoptSource ? ImgLib::LoadFromDibRef(m_lpSource) : ImgLib::LoadFromDib(m_lpSource);
  m_nStatus = image;
  if (image < 0) return FALSE;
  m_nImage = image;

  int width = 0, height = 0, bits = 0;
  const int info = ImgLib::GetInfo(m_nImage, &width, &height, &bits);
  if (info < 0) m_nStatus = info;
  else Perform(bits);

  BOOL ok = FALSE;
  if (m_nStatus >= 0) ok = (m_lpResult || TakeLibraryResult()) ? TRUE : FALSE;
  if (!ok && m_lpResult && m_lpResult != m_lpSource) FreeDIB(m_lpResult);
  if (!ok) m_lpResult = nullptr;
  if (m_nImage != -1) ImgLib::Close(m_nImage);
  m_nImage = -1;
  return ok;
}

bool CProcessCommand::TakeLibraryResult() {
  // The result's block is handed over, not copied: a copy beside the source and the result would
  // hold the picture three times.
  HGLOBAL block = ImgLib::TakeDibAndClose(m_nImage);
  m_nImage = -1;
  if (!block) {
    // No block, no result: a success without an image would lose the caller's picture.
    m_nStatus = imaging::kErrNoMemory;
    return false;
  }
  m_lpResult = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
  return true;
}

int PromoteToVga(int image) {
  const int status = ImgLib::PromoteTo8(image);
  return status < 0 ? status : ImgLib::Octree(image, 4, VgaTable(), 16);
}

void CProcessCommand::VgaPromotion() { m_nStatus = PromoteToVga(m_nImage); }

void CProcessCommand::Flip(int (*inPlace)(int, bool*), int (*aside)(int)) {
  if (!m_bInPlace) {
    m_nStatus = aside(m_nImage);
    return;
  }
  bool inSource = false;
  m_nStatus = inPlace(m_nImage, &inSource);
  // A library copy of the source (a block not in the library's form) was flipped instead: that copy
  // is the result.
  if (m_nStatus >= 0 && inSource) m_lpResult = m_lpSource;
}

void CProcessCommand::Perform(int bits) {
  const int h = m_nImage;
  switch (m_nOperation) {
    case kOpRotate90: m_nStatus = ImgLib::Rotate(h, 90); break;
    case kOpRotate180:
      Flip(ImgLib::Rotate180InPlace, [](int image) { return ImgLib::Rotate(image, 180); });
      break;
    case kOpRotate270: m_nStatus = ImgLib::Rotate(h, 270); break;
    case kOpFlipHorizontal:
      Flip(ImgLib::FlipHorizontalInPlace, ImgLib::FlipHorizontal);
      break;
    case kOpFlipVertical:
      Flip(ImgLib::FlipVerticalInPlace, ImgLib::FlipVertical);
      break;
    case kOpResize:
      m_nStatus = bits == 24 ? ImgLib::ResizeTrueColor(h, m_nWidth, m_nHeight)
                             : ImgLib::ResizePalette(h, m_nWidth, m_nHeight);
      break;
    case kOpMonoPattern:
      if (bits != 1) m_nStatus = ImgLib::Reduce(h, 28);
      break;
    case kOpMonoHalftone:
      if (bits != 1) m_nStatus = ImgLib::Reduce(h, 29);
      break;
    case kOpMonoDiffusion:
      if (bits != 1) m_nStatus = ImgLib::Reduce(h, 30);
      break;
    case kOp16Pattern:
      if (bits == 1) VgaPromotion();
      else m_nStatus = ImgLib::Reduce(h, 31);
      break;
    case kOp16Diffusion:
      if (bits == 1) VgaPromotion();
      else m_nStatus = ImgLib::Reduce(h, 32);
      break;
    case kOp16OctreeVga:
      if (bits == 1) VgaPromotion();
      else m_nStatus = ImgLib::Octree(h, 4, VgaTable(), 16);
      break;
    case kOp16Octree:
      if (bits == 1) VgaPromotion();
      else
        m_nStatus = ImgLib::Octree(h, 4, nullptr, 16, m_bDiffuse);
      break;
    case kOp256GrayScale: m_nStatus = bits > 7 ? ImgLib::Reduce(h, 34) : ImgLib::PromoteTo8(h); break;
    case kOp256Popularity:
      m_nStatus = bits > 7 ? ImgLib::Popularity(h, m_bDiffuse) : ImgLib::PromoteTo8(h);
      break;
    case kOp256MedianCut:
      m_nStatus = bits > 7 ? ImgLib::MedianCut(h, m_bDiffuse) : ImgLib::PromoteTo8(h);
      break;
    case kOp256Octree:
      m_nStatus = bits > 7 ? ImgLib::Octree(h, 8, nullptr, 256, m_bDiffuse) : ImgLib::PromoteTo8(h);
      break;
    case kOpIdentityPalette: IdentityPalette(bits); break;
    case kOpApplyPaletteFile: ApplyPaletteFile(bits); break;
    case kOp16ColorPromotion:
      if (bits < 4) VgaPromotion();
      break;
    case kOp256ColorPromotion:
      if (bits < 8) m_nStatus = ImgLib::PromoteTo8(h);
      break;
    case kOpTrueColorPromotion:
      if (bits < 24) m_nStatus = ImgLib::PromoteTo24(h);
      break;
    default: break;  // 17 and unknown codes change nothing
  }
}

void CProcessCommand::IdentityPalette(int bits) {
  if (bits != 8) {
    m_nStatus = imaging::kErrColorDepth;
    return;
  }
  DibView source(m_lpSource);
  VorPalette palette;
  if (!palette.CreateFromDIB(source.get())) {
    m_nStatus = imaging::kErrNoMemory;
    return;
  }
  // An unknown style makes no identity palette; the source is left as it was.
  if (!palette.MakeIdentity(m_nIdentityStyle)) {
    m_nStatus = imaging::kErrColorDepth;
    return;
  }
  source->MapToPalette(&palette, TRUE);
  m_lpResult = m_lpSource;
}

void CProcessCommand::ApplyPaletteFile(int bits) {
  if (m_strPaletteFile.empty() || bits < 8) {
    m_nStatus = imaging::kErrColorDepth;
    return;
  }
  DibView source(m_lpSource);
  VorPalette palette;
  palette.CreateFromDIB(source.get());
  // A palette file that cannot be read is an error, so the user learns that nothing was applied.
  {
    CFile file;
    CFileException fe;
    auto fail = [&](int status, const std::string& cause) {
      m_nStatus = status;
      m_strPaletteError = FormatString(res::IDS_FAILED_TO_READ_PALETTE, m_strPaletteFile) + "\n" + cause;
    };
    if (!file.Open(m_strPaletteFile, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
      if (fe.m_cause == CFileException::notAFile)
        fail(imaging::kErrNotAFile, FormatString(res::IDS_NOT_A_FILE, m_strPaletteFile));
      else if (fe.m_cause == CFileException::fileNotFound || fe.m_cause == CFileException::badPath ||
               fe.m_lOsError == 0)
        fail(imaging::kErrNotFound, VorDIBXIO::ErrorText(imaging::kErrNotFound));
      else
        fail(imaging::kErrNotFound, std::strerror(fe.m_lOsError));
      return;
    }
    const BOOL read = palette.ReadFromFile(&file);
    file.Abort();
    if (!read) {
      fail(imaging::kErrCorrupt, VorDIBXIO::ErrorText(imaging::kErrCorrupt));
      return;
    }
  }

  if (m_bDither) {
    RGBQUAD* middle = palette.GetEntries(TRUE);
    if (!middle) {
      m_nStatus = imaging::kErrNoMemory;
      return;
    }
    m_nStatus = bits == 8 ? ImgLib::PromoteTo24(m_nImage) : 0;
    if (m_nStatus >= 0) m_nStatus = ImgLib::Octree(m_nImage, 8, middle, 236);
    VorPalette::FreeEntries(middle);
    if (m_nStatus < 0 || !TakeLibraryResult()) return;
    DibView(m_lpResult)->MapToPalette(&palette, TRUE);
    return;
  }
  if (bits == 8) {
    source->MapToPalette(&palette, TRUE);
    m_lpResult = m_lpSource;
    return;
  }
  // 16 and 24 bits have no colour table to map: reduce to 8 bits first.
  m_nStatus = ImgLib::MedianCut(m_nImage);
  if (m_nStatus < 0 || !TakeLibraryResult()) return;
  DibView(m_lpResult)->MapToPalette(&palette, TRUE);
}
