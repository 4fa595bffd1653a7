// Page layout of printed pages: profile entries, margins and the header/footer template language.
#include "printing/VorPageSetup.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>

#include "platform/Strings.h"
#include "res/ResourceIds.h"
#include "settings/ProfileApp.h"

IMPLEMENT_DYNCREATE(VorPageSetup, CObject)

namespace {

constexpr int kDefaultMargin = 50;
PageClock g_clock = nullptr;

std::tm LocalNow() {
  const std::time_t now = g_clock ? g_clock() : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string FormatTime(const char* format) {
  const std::tm local = LocalNow();
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

// One part drawn on one line, without '&' processing, in the rectangle with the given alignment.
void DrawPart(QPainter* painter, const RECT& rc, const std::string& text, int alignment) {
  if (text.empty()) return;
  const QRect box(int(rc.left), int(rc.top), int(rc.right - rc.left), int(rc.bottom - rc.top));
  painter->drawText(box, alignment | Qt::TextSingleLine, QString::fromStdString(text));
}

}  // namespace

int PrinterPixelsPerInchX(const CDC* dc) {
  const QPaintDevice* device = dc && dc->Painter() ? dc->Painter()->device() : nullptr;
  return device ? device->logicalDpiX() : 96;
}

int PrinterPixelsPerInchY(const CDC* dc) {
  const QPaintDevice* device = dc && dc->Painter() ? dc->Painter()->device() : nullptr;
  return device ? device->logicalDpiY() : 96;
}

void SetPageClock(PageClock clock) { g_clock = clock; }

VorPageSetup::VorPageSetup()
    : m_rectMargins{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin},
      m_strHeader(LoadString(res::IDS_PAGE_HEADER_DEFAULT)),
      m_strFooter(LoadString(res::IDS_PAGE_FOOTER_DEFAULT)) {}

void VorPageSetup::Load() {
  constexpr int section = res::IDS_SECTION_PAGE_SETUP;
  m_rectMargins.left = CProfileApp::GetProfileIntById(section, res::IDS_PAGE_MARGIN_L, kDefaultMargin);
  m_rectMargins.top = CProfileApp::GetProfileIntById(section, res::IDS_PAGE_MARGIN_T, kDefaultMargin);
  m_rectMargins.right = CProfileApp::GetProfileIntById(section, res::IDS_PAGE_MARGIN_R, kDefaultMargin);
  m_rectMargins.bottom = CProfileApp::GetProfileIntById(section, res::IDS_PAGE_MARGIN_B, kDefaultMargin);
  m_strHeader = CProfileApp::GetProfileStringById(section, res::IDS_PAGE_HEADER, m_strHeader);
  m_strFooter = CProfileApp::GetProfileStringById(section, res::IDS_PAGE_FOOTER, m_strFooter);
}

void VorPageSetup::Save() {
  constexpr int section = res::IDS_SECTION_PAGE_SETUP;
  CProfileApp::WriteProfileIntById(section, res::IDS_PAGE_MARGIN_L, m_rectMargins.left);
  CProfileApp::WriteProfileIntById(section, res::IDS_PAGE_MARGIN_T, m_rectMargins.top);
  CProfileApp::WriteProfileIntById(section, res::IDS_PAGE_MARGIN_R, m_rectMargins.right);
  CProfileApp::WriteProfileIntById(section, res::IDS_PAGE_MARGIN_B, m_rectMargins.bottom);
  CProfileApp::WriteProfileStringById(section, res::IDS_PAGE_HEADER, m_strHeader);
  CProfileApp::WriteProfileStringById(section, res::IDS_PAGE_FOOTER, m_strFooter);
}

BOOL VorPageSetup::ApplyMargins(CDC* dc, CPrintInfo* info) {
  const BOOL horizontal = ApplyHorizontalMargins(dc, info);
  const BOOL vertical = ApplyVerticalMargins(dc, info);
  return horizontal && vertical;
}

BOOL VorPageSetup::ApplyHorizontalMargins(CDC* dc, CPrintInfo* info) {
  if (!info) return FALSE;
  // 64-bit products: a stored margin is any int the profile held.
  const long long dpi = PrinterPixelsPerInchX(dc);
  const long long left = info->m_rectDraw.left + dpi * m_rectMargins.left / 100;
  const long long right = info->m_rectDraw.right - dpi * m_rectMargins.right / 100;
  if (left >= right) return FALSE;
  info->m_rectDraw.left = LONG(left);
  info->m_rectDraw.right = LONG(right);
  return TRUE;
}

BOOL VorPageSetup::ApplyVerticalMargins(CDC* dc, CPrintInfo* info) {
  if (!info) return FALSE;
  const long long dpi = PrinterPixelsPerInchY(dc);
  const long long top = info->m_rectDraw.top + dpi * m_rectMargins.top / 100;
  const long long bottom = info->m_rectDraw.bottom - dpi * m_rectMargins.bottom / 100;
  if (top >= bottom) return FALSE;
  info->m_rectDraw.top = LONG(top);
  info->m_rectDraw.bottom = LONG(bottom);
  return TRUE;
}

void VorPageSetup::PrintHeaderFooter(CDC* dc, CPrintInfo* info, const char* fileText, const char* pageText) {
  if (!info) return;
  ApplyHorizontalMargins(dc, info);

  QPainter* painter = dc ? dc->Painter() : nullptr;
  const Qt::BGMode oldMode = painter ? painter->backgroundMode() : Qt::TransparentMode;
  if (painter) painter->setBackgroundMode(Qt::TransparentMode);

  std::string left, centre, right;
  ExpandTemplate(info, m_strHeader, left, centre, right, fileText, pageText);
  const LONG line = PrinterPixelsPerInchY(dc) / 8;
  if (painter) {
    RECT rc = info->m_rectDraw;
    rc.top += line;
    rc.bottom += line;
    DrawPart(painter, rc, left, Qt::AlignLeft | Qt::AlignTop);
    DrawPart(painter, rc, centre, Qt::AlignHCenter | Qt::AlignTop);
    DrawPart(painter, rc, right, Qt::AlignRight | Qt::AlignTop);
  }

  left.clear();
  centre.clear();
  right.clear();
  ExpandTemplate(info, m_strFooter, left, centre, right, fileText, pageText);
  if (painter) {
    RECT rc = info->m_rectDraw;
    rc.top -= line;
    rc.bottom -= line;
    DrawPart(painter, rc, left, Qt::AlignLeft | Qt::AlignBottom);
    DrawPart(painter, rc, centre, Qt::AlignHCenter | Qt::AlignBottom);
    DrawPart(painter, rc, right, Qt::AlignRight | Qt::AlignBottom);
    painter->setBackgroundMode(oldMode);
  }

  ApplyVerticalMargins(dc, info);
}

void VorPageSetup::ExpandTemplate(CPrintInfo* info, const std::string& text, std::string& left, std::string& centre,
                                  std::string& right, const char* fileText, const char* pageText) {
  std::string* target = &centre;
  bool afterAmpersand = false;
  for (const char ch : text) {
    if (!afterAmpersand) {
      if (ch == '&')
        afterAmpersand = true;
      else
        target->push_back(ch);
      continue;
    }
    afterAmpersand = false;
    switch (ch) {
      case '&': target->push_back('&'); break;
      case 'l': target = &left; break;
      case 'c': target = &centre; break;
      case 'r': target = &right; break;
      case 'f': AppendFileName(info, *target, fileText); break;
      case 'p': AppendPageNumber(info, *target, pageText); break;
      case 'd': AppendDate(info, *target); break;
      case 't': AppendTime(info, *target); break;
      default: AppendChar(info, *target, ch); break;
    }
  }
}

void VorPageSetup::AppendTime(CPrintInfo*, std::string& target) { target += FormatTime("%H:%M:%S"); }

void VorPageSetup::AppendDate(CPrintInfo*, std::string& target) { target += FormatTime("%B %d, %Y"); }

void VorPageSetup::AppendPageNumber(CPrintInfo* info, std::string& target, const char* pageText) {
  if (pageText)
    target += pageText;
  else
    target += Format("%d", info ? int(info->m_nCurPage) : 1);
}

void VorPageSetup::AppendFileName(CPrintInfo*, std::string& target, const char* fileText) {
  if (fileText) target += fileText;
}

void VorPageSetup::AppendChar(CPrintInfo*, std::string& target, char character) { target.push_back(character); }
