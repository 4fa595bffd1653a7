// VorDIBXIO: the image that knows file formats — reading any format the imaging library recognises,
// writing the chosen one with a safe save, the compact archive form, the display bitmap, and the
// format and error tables.
#pragma once

#include <string>

#include "image/VorDIB.h"

class VorDIBXIO : public VorDIB {
  DECLARE_SERIAL(VorDIBXIO)

 public:
  VorDIBXIO() = default;

  BOOL ReadFromFile(CFile* pFile) override;
  BOOL WriteToFile(CFile* pFile) override;
  // The safe save (SaveFileSafely): a "~" file in the target's folder, flushed, then renamed over the
  // target. FALSE with m_nError, and m_strFileError when the file system refused or failed.
  BOOL WriteFile(const std::string& path) override;
  // "Failed to save image '%1'." for `path`, a line break and the reason of the last failed WriteFile.
  std::string SaveFailureText(const std::string& path) const;
  void Serialize(CArchive& ar) override;

  virtual BOOL CreateDisplayBitmap(CBitmap* pBitmap, CPalette* pPalette, UINT nDitherMode);
  // What CreateDisplayBitmap makes of the palette alone, realised on the display.
  BOOL CreateDisplayPalette(CPalette* pPalette);
  // Whether the picture can be painted a part at a time (ShowPart) instead of from a display bitmap:
  // a 24-bit picture on a true-colour display, which shows its pixels exactly.
  BOOL CanShowParts() const;
  // The rectangle (x, y, w, h; rows counted from the top) as the display bitmap would hold it.
  BOOL ShowPart(CBitmap* pBitmap, int x, int y, int w, int h);
  virtual BOOL WriteToHandle(int hFile);

  // The image as a 32-bit length and that many bytes of "BMP Uncompressed".
  void SerializeCompact(CArchive& ar);

  // A plain conversion of one raw-format file into another, band by band with no image in memory,
  // saved safely. imaging::kNotStreamed, with the output untouched, when the file must be loaded and
  // written instead; otherwise kOk or the failing status, *readFailed telling which side failed and
  // *fileError (when given) the file error's message when the file system refused or failed the save.
  static int ConvertFile(const std::string& input, const std::string& output, int format, bool* readFailed,
                         std::string* fileError = nullptr);

  static std::string ErrorText(int code);
  // "Failed to ... '%1'." of a string id for `path`, a line break and the error text of `code` (empty
  // for codes without a message, so the text then ends with the line break).
  static std::string FailureText(int messageId, const std::string& path, int code);
  // "Failed to load image '%1'.", or "'%1' is not a file." for a device, a FIFO or a socket.
  static std::string LoadFailureText(const std::string& path);
  // "The file '%1' ends early; the rest of the picture is empty."
  static std::string PartialText(const std::string& path);
  static std::string FormatName(int id);

  int m_nFormat = 1;
  int m_nError = 0;
  // The last read kept the rows a file held that ended early (or had a strip that would not decode).
  BOOL m_bPartial = FALSE;
  std::string m_strFileError;  // the file error's message of the last failed WriteFile, else empty

 private:
  // Installs the packed DIB of an open library image (biClrUsed 0) and closes it; FALSE keeps the old.
  BOOL InstallLibraryImage(int image);
};

// Display dither modes of the "Dither Mode" setting.
enum DitherMode : UINT {
  kDitherNone = 0,
  kDitherPattern = 1,
  kDitherDiffusion = 2,
  kDitherMedianCut = 3,
  kDitherOctreeOptimized = 4,
  kDitherOctreeCommon = 5,
};
