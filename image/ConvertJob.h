// A conversion of one image file without windows: load, processing operations, the save rules'
// automatic conversion for the target format, then the safe save. tessaran-cli's convert drives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/VorDIBXIO.h"

class CConvertJob {
 public:
  // The depth mask of a format as Save As offers it; 0 for formats that cannot be written.
  static uint32_t DepthMaskOf(int format);
  // The format of the first Save As row whose pattern has this extension ("gif", ".gif" or "*.gif",
  // any case, "jpeg" and "tiff" as "jpg" and "tif"); -1 when no row has it. With `bits`, the first
  // such row that stores that depth, the first of the extension when none does.
  static int FormatOfType(std::string_view extension, int bits = 0);
  // The conversion the Change Format dialog proposes for an image of `bits` that a format with `mask`
  // cannot store: the deepest allowed depth with its default operation; -1 when no depth is allowed.
  static int DefaultConversion(uint32_t mask, int bits);

  // Runs the whole job. FALSE with m_strError holding the message for the user. A job with no
  // operations between raw formats (BMP, PCX, Targa, Sun Raster, X Window Dump) at a depth the target
  // takes streams from file to file and leaves m_image empty.
  BOOL Run();

  // Loads the input (at the decode size when one is set). FALSE with the load message.
  BOOL Load();
  // Runs one processing operation on the loaded image and installs its result.
  BOOL Process(int operation, int width = 0, int height = 0);
  // The save rules: converts the depth when the format cannot store it (the dialog's default choice)
  // and resizes an icon to 32 x 32. FALSE with a message when the image cannot be made to fit.
  BOOL FitFormat();
  // The safe save in the target format.
  BOOL Save();

  std::string m_strInput;
  std::string m_strOutput;
  int m_nFormat = 1;                 // the target format id
  std::string m_strType;             // when set, the target is the row of this extension for the depth
  std::vector<int> m_operations;     // run in order before the save rules
  int m_nWidth = 0, m_nHeight = 0;   // operation 5
  std::string m_strPaletteFile;      // operation 19
  BOOL m_bDither = FALSE;            // operation 19
  BOOL m_bDiffuse = FALSE;           // 12, 14, 15, 16 and the save rules' reductions diffuse their errors
  int m_nIdentityStyle = 0;          // operation 18
  int m_nDecodeWidth = 0, m_nDecodeHeight = 0;  // decode to fit this size when set

  VorDIBXIO m_image;
  std::vector<int> m_conversions;    // what the save rules ran, in order
  std::vector<std::string> m_notes;  // what the save rules took from the picture (fewer colors, size)
  int m_nStatus = 0;                 // library status of the failing step
  BOOL m_bPartial = FALSE;           // the input ended early: its rows were kept, the rest written empty
  std::string m_strError;
};
