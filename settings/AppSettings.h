// The settings record: every user preference with its default, loaded once at start-up and saved at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

// A colour as red + green * 256 + blue * 65536.
using ColorRef = std::uint32_t;

// "255,251,240" for red 255, green 251, blue 240.
std::string FormatColorText(ColorRef color);
// Digits up to each comma, other characters skipped, each value held to 0 to 255 (a minus sign before its
// digits reads as 0); missing values are 0.
ColorRef ParseColorText(std::string_view text);

// One row of the editor table: "type|program|command line|1".
class CEditorEntry {
 public:
  std::string ToText() const;
  // Fills the row from a stored text; false (and nothing changed) for an empty text. A text with more
  // than three "|" keeps everything after the third as the fourth field.
  bool FromText(std::string_view text);

  std::string m_strFileType;     // matched against a file's extension, ignoring case
  std::string m_strProgram;      // the editor program's path
  std::string m_strCommandLine;  // "%f" stands for the file to edit
  std::string m_strMaximized;    // the stored fourth field
  int m_nMaximized = 0;          // non-zero: "&Display Maximized"

  // Starts the editor program for the file, without a shell: the program, then the command line
  // split into arguments with its first "%f" replaced by the path as one argument (without "%f" the
  // file is not passed). Does not wait for the editor. Defined with the album's editor launching.
  BOOL Launch(const std::string& path);
  long long m_nResult = 0;  // the last launch: the editor's process id, 0 when it could not start
  std::string m_strError;   // why the last launch failed; empty after a start
};

class CAppSettings {
 public:
  // Receives the JPEG quality right after it is read and whenever SetJpegQuality changes it.
  using JpegQualityHook = std::function<void(int)>;
  static void SetJpegQualityHook(JpegQualityHook hook);
  // Receives the load's corrections (turn by orientation, convert profiles) the same way.
  using LoadCorrectionsHook = std::function<void(bool turn, bool convert)>;
  static void SetLoadCorrectionsHook(LoadCorrectionsHook hook);

  CAppSettings();

  // Reads every entry, each with the member's current value as default, and hands the JPEG quality on.
  void Load();
  // Writes every member, and the editor table as Editor1..EditorN with any higher numbered entry removed.
  void Save() const;

  // Stores a new JPEG quality (held to 0 to 100) and hands it on.
  void SetJpegQuality(int quality);
  // Stores the load's corrections (any non-zero value as 1) and hands them on.
  void SetLoadCorrections(int turn, int convert);
  // Holds every number to the range its settings page allows (BOOL values are kept as stored).
  void ClampToRanges();

  // "General"
  int m_nOpenFilter = 0;           // one-based filter index of the Open dialog; 0: its first filter
  int m_nJpegQuality = 90;         // 0 to 100
  int m_nAutoCropSensitivity = 10; // 0 to 255
  std::string m_strOpenPath;       // last folder of the Open dialog, ending in "/"
  int m_nDitherMode = 1;           // 0 None, 1 Pattern, 2 Diffusion, 3 Median Cut, 4 Octree Optimized, 5 Octree Common
  int m_bDiffuseReductions = 0;    // the 16- and 256-colour reductions diffuse their colour errors
  int m_bTurnByOrientation = 1;    // loads turn pictures upright by their orientation tag
  int m_bConvertProfiles = 1;      // loads convert embedded colour profiles to sRGB
  // "FullScreen"
  int m_nFSScaleMode = 0;          // 0 Size To Graphic, 1 Fit To View, 2 Stretch To Fit
  int m_nFSEffect = 0;             // index into the transition effects
  ColorRef m_crFSBackground = 0;
  // "SlideShow"
  int m_nSSScaleMode = 0;
  int m_nSSEffect = 0;
  ColorRef m_crSSBackground = 0;
  int m_bSSManualControl = 0;      // BOOL values are kept as stored
  int m_bSSHideCursor = 0;
  int m_bSSLoop = 0;
  int m_nSSDelayTime = 3;          // seconds, 0 to 60
  // "Album"
  int m_nDoubleClick = 0;          // 0 View Image, 1 View Full Screen, 2 Edit Image
  int m_bAutoThumbnail = 1;
  // "Editor": one CEditorEntry text per file type
  std::vector<std::string> m_editors;
  // "Clipboard"
  int m_bClipBitmap = 1;
  int m_bClipDIB = 0;
  int m_bClipPalette = 1;
  int m_bClipCapture = 0;
};
