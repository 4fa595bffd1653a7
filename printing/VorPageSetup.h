// Page layout of printed pages: header and footer templates and four margins, kept in the profile,
// and the printing of header and footer on a page.
#pragma once

#include <ctime>
#include <string>

#include "platform/Gdi.h"
#include "platform/Object.h"
#include "platform/Types.h"

// What a print job tells the code that prints a page: the page being printed and the part of the
// page still free for drawing, in device pixels.
struct CPrintInfo {
  UINT m_nCurPage = 1;
  UINT m_nMinPage = 1;
  UINT m_nMaxPage = 1;
  RECT m_rectDraw{0, 0, 0, 0};
};

// Pixels per inch of the device a context draws on (LOGPIXELSX / LOGPIXELSY); 96 without a device.
int PrinterPixelsPerInchX(const CDC* dc);
int PrinterPixelsPerInchY(const CDC* dc);

// The clock the date and time codes read; null goes back to the system clock.
using PageClock = std::time_t (*)();
void SetPageClock(PageClock clock);

class VorPageSetup : public CObject {
  DECLARE_DYNCREATE(VorPageSetup)

 public:
  // The defaults; nothing is read until Load.
  VorPageSetup();
  ~VorPageSetup() override = default;

  // A missing margin reads as 50; a missing header or footer keeps the current text.
  virtual void Load();
  virtual void Save();
  // Both directions are always tried; TRUE only when both fitted.
  virtual BOOL ApplyMargins(CDC* dc, CPrintInfo* info);
  virtual BOOL ApplyHorizontalMargins(CDC* dc, CPrintInfo* info);
  virtual BOOL ApplyVerticalMargins(CDC* dc, CPrintInfo* info);
  // Draws header and footer between the side margins, an eighth of an inch inside the drawing
  // rectangle, and leaves the rectangle less all four margins. Null texts are not given.
  virtual void PrintHeaderFooter(CDC* dc, CPrintInfo* info, const char* fileText, const char* pageText);
  virtual void ExpandTemplate(CPrintInfo* info, const std::string& text, std::string& left, std::string& centre,
                              std::string& right, const char* fileText, const char* pageText);
  // The hooks through which each code's text is made.
  virtual void AppendTime(CPrintInfo* info, std::string& target);
  virtual void AppendDate(CPrintInfo* info, std::string& target);
  virtual void AppendPageNumber(CPrintInfo* info, std::string& target, const char* pageText);
  virtual void AppendFileName(CPrintInfo* info, std::string& target, const char* fileText);
  virtual void AppendChar(CPrintInfo* info, std::string& target, char character);

  // Hundredths of an inch.
  RECT m_rectMargins;
  std::string m_strHeader;
  std::string m_strFooter;
};
