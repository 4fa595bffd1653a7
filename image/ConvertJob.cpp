// The file conversion: load, operations through the processing command, the save rules, safe save.
#include "image/ConvertJob.h"

#include "image/ImagingLib.h"
#include "image/ProcessCommand.h"
#include "imaging/Imaging.h"
#include "imaging/Limits.h"
#include "imaging/Status.h"
#include "platform/File.h"
#include "platform/Strings.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"

namespace {

constexpr uint32_t kDepthBits[4] = {0x1, 0x10, 0x100, 0x1000};
// The Change Format dialog's operation per colours choice: Mono Diffusion, 16 Colors Diffusion,
// 256 Colors Median Cut, True Color Promotion.
constexpr int kChoiceOperation[4] = {kOpMonoDiffusion, kOp16Diffusion, kOp256MedianCut, kOpTrueColorPromotion};

bool DepthAllowed(uint32_t mask, int bits) {
  switch (bits) {
    case 1: return mask & 0x1;
    case 4: return mask & 0x10;
    case 8: return mask & 0x100;
    case 24: return mask & 0x1000;
    default: return false;
  }
}

}  // namespace

uint32_t CConvertJob::DepthMaskOf(int format) {
  for (const res::SaveAsRow& row : res::SaveAsRows())
    if (row.format == format) return row.depthMask;
  return 0;
}

int CConvertJob::FormatOfType(std::string_view extension, int bits) {
  const std::string ext = res::CanonicalExtension(extension);
  if (ext.empty()) return -1;
  int first = -1;
  for (const res::SaveAsRow& row : res::SaveAsRows()) {
    if (res::CanonicalExtension(row.pattern) != ext) continue;
    if (bits == 0 || DepthAllowed(row.depthMask, bits)) return row.format;
    if (first < 0) first = row.format;
  }
  return first;
}

int CConvertJob::DefaultConversion(uint32_t mask, int bits) {
  // The deepest allowed depth is preselected.
  int choice = -1;
  for (int i = 0; i < 4; ++i)
    if (mask & kDepthBits[i]) choice = i;
  if (choice < 0) return -1;
  if (choice == 1 && bits < 4) return kOp16ColorPromotion;
  if (choice == 2 && bits < 8) return kOp256ColorPromotion;
  return kChoiceOperation[choice];
}

BOOL CConvertJob::Load() {
  m_nStatus = 0;
  BOOL ok = FALSE;
  if (m_nDecodeWidth > 0 && m_nDecodeHeight > 0) {
    CFile file;
    if (file.Open(m_strInput, CFile::modeRead | CFile::shareDenyWrite)) {
      const int format = ImgLib::FormatOfFile(file.GetHandle());
      const int image = format < 0 ? format
                                   : ImgLib::LoadFromFileAtSize(file.GetHandle(), 0, m_nDecodeWidth, m_nDecodeHeight);
      file.Abort();
      if (image >= 0) {
        m_bPartial = ImgLib::LoadStatus(image) == imaging::kPartial;
        // The library's block becomes the image without a copy (biClrUsed already 0).
        if (HGLOBAL block = ImgLib::TakeDibAndClose(image)) {
          m_image.Attach(static_cast<BITMAPINFOHEADER*>(GlobalLock(block)), TRUE);
          m_image.m_nFormat = format;
          ok = TRUE;
        } else {
          ImgLib::Close(image);
        }
      }
    }
  } else {
    ok = m_image.ReadFile(m_strInput);
    m_bPartial = ok && m_image.m_bPartial;
  }
  if (!ok) m_strError = VorDIBXIO::LoadFailureText(m_strInput);
  return ok;
}

BOOL CConvertJob::Process(int operation, int width, int height) {
  CProcessCommand command;
  command.m_lpSource = m_image.m_lpbi;
  command.m_nOperation = operation;
  command.m_nWidth = width;
  command.m_nHeight = height;
  command.m_nIdentityStyle = m_nIdentityStyle;
  command.m_strPaletteFile = m_strPaletteFile;
  command.m_bDither = m_bDither;
  command.m_bDiffuse = m_bDiffuse;
  // The loaded picture is the job's own and is replaced by the result anyway.
  command.m_bInPlace = TRUE;
  // A size over the pixel limit is refused before anything is allocated, saying so.
  if (operation == kOpResize && int64_t(width) * height > imaging::PixelLimit()) {
    m_nStatus = imaging::kErrNoMemory;
    m_strError = FormatString(res::IDS_FAILED_TO_PROCESS_IMAGE, m_strInput) + "\n" +
                 FormatString(res::IDS_SIZE_OVER_LIMIT, std::to_string(width) + "x" + std::to_string(height),
                              std::to_string(imaging::PixelLimit()));
    return FALSE;
  }
  if (!command.Execute()) {
    m_nStatus = command.m_nStatus;
    // The palette file's own failure names that file, not the image.
    if (!command.m_strPaletteError.empty()) {
      m_strError = command.m_strPaletteError;
      return FALSE;
    }
    m_strError = FormatString(res::IDS_FAILED_TO_PROCESS_IMAGE, m_strInput);
    if (const std::string text = VorDIBXIO::ErrorText(m_nStatus); !text.empty()) m_strError += "\n" + text;
    return FALSE;
  }
  // The library never took the source over, so installing a new block frees the one it replaces; a
  // flip in place leaves the same block.
  if (command.m_lpResult != m_image.m_lpbi) m_image.Attach(command.m_lpResult, TRUE);
  return TRUE;
}

BOOL CConvertJob::FitFormat() {
  const uint32_t mask = DepthMaskOf(m_nFormat);
  const int bits = m_image.BitCount();
  const bool resize = m_nFormat == 25 && (m_image.Width() != 32 || m_image.Height() != 32);
  if (!DepthAllowed(mask, bits)) {
    const int op = DefaultConversion(mask, bits);
    if (op < 0) {
      // No depth can be written in this format: the dialog could only be cancelled.
      m_nStatus = imaging::kErrFormat;
      m_strError = FormatString(res::IDS_FAILED_TO_SAVE_IMAGE, m_strOutput) + "\n" + VorDIBXIO::ErrorText(m_nStatus);
      return FALSE;
    }
    m_conversions.push_back(op);
    if (!Process(op)) return FALSE;
    if (m_image.BitCount() < bits)
      m_notes.push_back(FormatString(res::IDS_SAVE_REDUCED_COLORS, VorDIBXIO::FormatName(m_nFormat),
                                     std::to_string(1 << m_image.BitCount())));
  }
  if (resize) {
    m_conversions.push_back(kOpResize);
    if (!Process(kOpResize, 32, 32)) return FALSE;
    m_notes.push_back(FormatString(res::IDS_SAVE_RESIZED_ICON, VorDIBXIO::FormatName(m_nFormat)));
  }
  return TRUE;
}

BOOL CConvertJob::Save() {
  m_image.m_nFormat = m_nFormat;
  if (m_image.WriteFile(m_strOutput)) return TRUE;
  // A save that failed before the library wrote anything could not create its file.
  m_nStatus = m_image.m_nError < 0 ? m_image.m_nError : int(imaging::kErrCreate);
  m_strError = FormatString(res::IDS_FAILED_TO_SAVE_IMAGE, m_strOutput);
  const std::string text = m_image.m_strFileError.empty() ? VorDIBXIO::ErrorText(m_nStatus) : m_image.m_strFileError;
  if (!text.empty()) m_strError += "\n" + text;
  return FALSE;
}

BOOL CConvertJob::Run() {
  m_conversions.clear();
  m_notes.clear();
  m_strError.clear();
  m_nStatus = 0;
  m_bPartial = FALSE;
  // A plain change between raw formats goes band by band, without the image in memory.
  if (m_operations.empty() && !(m_nDecodeWidth > 0 && m_nDecodeHeight > 0)) {
    if (!m_strType.empty()) {
      int width = 0, height = 0, bits = 0;
      if (ImgLib::SizeOfPath(m_strInput.c_str(), &width, &height, &bits) < 0) bits = 0;
      m_nFormat = FormatOfType(m_strType, bits);
    }
    bool readFailed = false;
    std::string fileError;
    const int s = VorDIBXIO::ConvertFile(m_strInput, m_strOutput, m_nFormat, &readFailed, &fileError);
    if (s == imaging::kOk || s == imaging::kPartial) {
      m_bPartial = s == imaging::kPartial;
      return TRUE;
    }
    if (s != imaging::kNotStreamed) {
      m_nStatus = s;
      if (readFailed) {
        m_strError = VorDIBXIO::LoadFailureText(m_strInput);
      } else {
        m_strError = FormatString(res::IDS_FAILED_TO_SAVE_IMAGE, m_strOutput);
        const std::string text = fileError.empty() ? VorDIBXIO::ErrorText(s) : fileError;
        if (!text.empty()) m_strError += "\n" + text;
      }
      return FALSE;
    }
  }
  if (!Load()) return FALSE;
  for (int op : m_operations)
    if (!Process(op, m_nWidth, m_nHeight)) return FALSE;
  // The depth the picture has now chooses among the rows of the extension.
  if (!m_strType.empty()) m_nFormat = FormatOfType(m_strType, m_image.BitCount());
  return FitFormat() && Save();
}
