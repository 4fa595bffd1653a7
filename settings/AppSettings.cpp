// Loading and saving the settings record, colour texts and editor rows.
#include "settings/AppSettings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Profile.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"
#include "settings/ProfileApp.h"

using namespace res;

namespace {

CAppSettings::JpegQualityHook& Hook() {
  static CAppSettings::JpegQualityHook hook;
  return hook;
}

void HandOnJpegQuality(int quality) {
  if (Hook()) Hook()(quality);
}

CAppSettings::LoadCorrectionsHook& CorrectionsHook() {
  static CAppSettings::LoadCorrectionsHook hook;
  return hook;
}

// The working directory with a separator at the end.
std::string WorkingFolder() {
  std::error_code ec;
  std::string path = std::filesystem::current_path(ec).string();
  if (ec) return std::string();
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The decimal digits up to the next comma, held to 0 to 255: a minus sign before the first digit reads
// as 0, more than 255 as 255; pos ends on the comma or the end.
unsigned ReadColorValue(std::string_view text, size_t& pos) {
  unsigned value = 0;
  bool digits = false, negative = false;
  for (; pos < text.size() && text[pos] != ','; ++pos) {
    if (text[pos] >= '0' && text[pos] <= '9') {
      value = std::min(255u, value * 10 + unsigned(text[pos] - '0'));
      digits = true;
    } else if (text[pos] == '-' && !digits) {
      negative = true;
    }
  }
  return negative ? 0 : value;
}

// The ranges the settings pages allow, applied to what is read and to what is written.
struct IntRange {
  int CAppSettings::*member;
  int lo, hi;
};
constexpr IntRange kRanges[] = {
    {&CAppSettings::m_nOpenFilter, 0, INT_MAX},  // the Open dialog starts at its first filter for 0
    {&CAppSettings::m_nJpegQuality, 0, 100},
    {&CAppSettings::m_nAutoCropSensitivity, 0, 255},
    {&CAppSettings::m_nDitherMode, 0, 5},
    {&CAppSettings::m_nFSScaleMode, 0, 2},
    {&CAppSettings::m_nFSEffect, 0, kEffectCount - 1},
    {&CAppSettings::m_nSSScaleMode, 0, 2},
    {&CAppSettings::m_nSSEffect, 0, kEffectCount - 1},
    {&CAppSettings::m_nSSDelayTime, 0, 60},
    {&CAppSettings::m_nDoubleClick, 0, 2},
};

// Steps over a comma; false when the text ends there or nothing follows it.
bool MoreAfterComma(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return false;
  ++pos;
  return pos < text.size();
}

std::string EditorEntryName(int n) { return LoadString(IDS_EDITOR_PREFIX) + std::to_string(n); }

// The number of an entry named prefix + decimal number (no leading zero), 0 for any other name.
long EditorEntryNumber(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view digits = name.substr(prefix.size());
  if (digits[0] == '0') return 0;
  long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (end != digits.data() + digits.size()) return 0;
  if (ec == std::errc::result_out_of_range) return LONG_MAX;
  return ec == std::errc() ? n : 0;
}

}  // namespace

std::string FormatColorText(ColorRef color) {
  return Format("%d,%d,%d", int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

ColorRef ParseColorText(std::string_view text) {
  size_t pos = 0;
  const unsigned red = ReadColorValue(text, pos);
  if (!MoreAfterComma(text, pos)) return red;
  const unsigned green = ReadColorValue(text, pos);
  if (!MoreAfterComma(text, pos)) return red | green << 8;
  const unsigned blue = ReadColorValue(text, pos);
  return red | green << 8 | blue << 16;
}

std::string CEditorEntry::ToText() const {
  return m_strFileType + "|" + m_strProgram + "|" + m_strCommandLine + "|" + (m_nMaximized ? "1" : "0");
}

bool CEditorEntry::FromText(std::string_view text) {
  if (text.empty()) return false;
  std::string* fields[] = {&m_strFileType, &m_strProgram, &m_strCommandLine, &m_strMaximized};
  for (std::string* f : fields) f->clear();
  m_nMaximized = 0;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t bar = i < 3 ? text.find('|', start) : std::string_view::npos;
    if (bar == std::string_view::npos) {
      *fields[i] = text.substr(start);
      break;
    }
    *fields[i] = text.substr(start, bar - start);
    start = bar + 1;
  }
  if (!m_strMaximized.empty()) m_nMaximized = m_strMaximized != "0";
  return true;
}

void CAppSettings::SetJpegQualityHook(JpegQualityHook hook) { Hook() = std::move(hook); }
void CAppSettings::SetLoadCorrectionsHook(LoadCorrectionsHook hook) { CorrectionsHook() = std::move(hook); }

void CAppSettings::SetLoadCorrections(int turn, int convert) {
  m_bTurnByOrientation = turn != 0;
  m_bConvertProfiles = convert != 0;
  if (CorrectionsHook()) CorrectionsHook()(m_bTurnByOrientation != 0, m_bConvertProfiles != 0);
}

CAppSettings::CAppSettings() : m_strOpenPath(WorkingFolder()) {}

void CAppSettings::SetJpegQuality(int quality) {
  m_nJpegQuality = std::clamp(quality, 0, 100);
  HandOnJpegQuality(m_nJpegQuality);
}

void CAppSettings::ClampToRanges() {
  for (const IntRange& r : kRanges) this->*r.member = std::clamp(this->*r.member, r.lo, r.hi);
}

void CAppSettings::Load() {
  using P = CProfileApp;
  const std::string black = "0, 0, 0";

  m_nOpenFilter = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_OPEN_FILTER, m_nOpenFilter);
  m_nDitherMode = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_DITHER_MODE, m_nDitherMode);
  m_nAutoCropSensitivity = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_AUTO_CROP, m_nAutoCropSensitivity);
  m_nJpegQuality = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_JPEG_QUALITY, m_nJpegQuality);
  m_strOpenPath = P::GetProfileStringById(IDS_SECTION_GENERAL, IDS_GENERAL_OPEN_PATH, m_strOpenPath);
  m_bDiffuseReductions = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_DIFFUSE, m_bDiffuseReductions);
  const int turn = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_TURN_BY_ORIENTATION, m_bTurnByOrientation);
  const int convert = P::GetProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_CONVERT_PROFILES, m_bConvertProfiles);

  m_nFSScaleMode = P::GetProfileIntById(IDS_SECTION_FULLSCREEN, IDS_FS_SCALEMODE, m_nFSScaleMode);
  m_nFSEffect = P::GetProfileIntById(IDS_SECTION_FULLSCREEN, IDS_FS_EFFECT, m_nFSEffect);
  m_crFSBackground = ParseColorText(P::GetProfileStringById(IDS_SECTION_FULLSCREEN, IDS_FS_BACKGROUND, black));

  m_nSSScaleMode = P::GetProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_SCALEMODE, m_nSSScaleMode);
  m_nSSEffect = P::GetProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_EFFECT, m_nSSEffect);
  m_crSSBackground = ParseColorText(P::GetProfileStringById(IDS_SECTION_SLIDESHOW, IDS_SS_BACKGROUND, black));
  m_bSSManualControl = P::GetProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_MANUALCONTROL, m_bSSManualControl);
  m_bSSHideCursor = P::GetProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_HIDECURSOR, m_bSSHideCursor);
  m_nSSDelayTime = P::GetProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_DELAYTIME, m_nSSDelayTime);
  m_bSSLoop = P::GetProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_LOOP, m_bSSLoop);

  m_nDoubleClick = P::GetProfileIntById(IDS_SECTION_ALBUM, IDS_ALBUM_DOUBLECLICK, m_nDoubleClick);
  m_bAutoThumbnail = P::GetProfileIntById(IDS_SECTION_ALBUM, IDS_ALBUM_AUTOTHUMBNAIL, m_bAutoThumbnail);

  m_bClipBitmap = P::GetProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_BITMAP, m_bClipBitmap);
  m_bClipDIB = P::GetProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_DIB, m_bClipDIB);
  m_bClipPalette = P::GetProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_PALETTE, m_bClipPalette);
  m_bClipCapture = P::GetProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_CAPTURE, m_bClipCapture);
  // A hand-edited or damaged file: each value held to the range its page allows.
  ClampToRanges();
  HandOnJpegQuality(m_nJpegQuality);
  SetLoadCorrections(turn, convert);

  // The editor table ends at the first missing or empty numbered entry.
  m_editors.clear();
  const std::string section = LoadString(IDS_SECTION_EDITOR);
  for (int n = 1;; ++n) {
    std::string text = profile::GetString(section, EditorEntryName(n), std::string());
    if (text.empty()) break;
    m_editors.push_back(std::move(text));
  }
}

void CAppSettings::Save() const {
  // Only values in range are written, whatever the members were set to.
  CAppSettings c = *this;
  c.ClampToRanges();
  using P = CProfileApp;

  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_OPEN_FILTER, c.m_nOpenFilter);
  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_DITHER_MODE, c.m_nDitherMode);
  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_AUTO_CROP, c.m_nAutoCropSensitivity);
  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_JPEG_QUALITY, c.m_nJpegQuality);
  P::WriteProfileStringById(IDS_SECTION_GENERAL, IDS_GENERAL_OPEN_PATH, m_strOpenPath);
  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_DIFFUSE, c.m_bDiffuseReductions);
  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_TURN_BY_ORIENTATION, c.m_bTurnByOrientation != 0);
  P::WriteProfileIntById(IDS_SECTION_GENERAL, IDS_GENERAL_CONVERT_PROFILES, c.m_bConvertProfiles != 0);

  P::WriteProfileIntById(IDS_SECTION_FULLSCREEN, IDS_FS_SCALEMODE, c.m_nFSScaleMode);
  P::WriteProfileIntById(IDS_SECTION_FULLSCREEN, IDS_FS_EFFECT, c.m_nFSEffect);
  P::WriteProfileStringById(IDS_SECTION_FULLSCREEN, IDS_FS_BACKGROUND, FormatColorText(c.m_crFSBackground));

  P::WriteProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_SCALEMODE, c.m_nSSScaleMode);
  P::WriteProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_EFFECT, c.m_nSSEffect);
  P::WriteProfileStringById(IDS_SECTION_SLIDESHOW, IDS_SS_BACKGROUND, FormatColorText(c.m_crSSBackground));
  P::WriteProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_MANUALCONTROL, c.m_bSSManualControl);
  P::WriteProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_HIDECURSOR, c.m_bSSHideCursor);
  P::WriteProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_DELAYTIME, c.m_nSSDelayTime);
  P::WriteProfileIntById(IDS_SECTION_SLIDESHOW, IDS_SS_LOOP, c.m_bSSLoop);

  P::WriteProfileIntById(IDS_SECTION_ALBUM, IDS_ALBUM_DOUBLECLICK, c.m_nDoubleClick);
  P::WriteProfileIntById(IDS_SECTION_ALBUM, IDS_ALBUM_AUTOTHUMBNAIL, c.m_bAutoThumbnail);

  P::WriteProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_BITMAP, c.m_bClipBitmap);
  P::WriteProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_DIB, c.m_bClipDIB);
  P::WriteProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_PALETTE, c.m_bClipPalette);
  P::WriteProfileIntById(IDS_SECTION_CLIPBOARD, IDS_CLIPBOARD_CAPTURE, c.m_bClipCapture);

  // Editor1..EditorN, then every higher numbered entry of an earlier save goes, so the next start reads
  // exactly this table.
  const std::string section = LoadString(IDS_SECTION_EDITOR);
  for (size_t i = 0; i < m_editors.size(); ++i)
    profile::WriteString(section, EditorEntryName(int(i) + 1), m_editors[i]);
  const std::string prefix = LoadString(IDS_EDITOR_PREFIX);
  for (const std::string& name : profile::Entries(section))
    if (EditorEntryNumber(name, prefix) > long(m_editors.size())) profile::RemoveEntry(section, name);

  profile::Flush();
}
