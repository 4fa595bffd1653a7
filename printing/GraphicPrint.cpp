// One printed page of a graphic: header, footer and the image at its size on screen.
#include "printing/GraphicPrint.h"

#include <QFont>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "image/VorDIB.h"
#include "image/VorPalette.h"
#include "platform/Display.h"
#include "printing/PageLayoutDlg.h"

namespace {

// "Arial" 10 points at the printer's vertical resolution, normal weight, Swiss family: fontconfig
// gives the metric-compatible sans face where Arial itself is missing.
QFont PrintFont(int ppiY) {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, 10 * ppiY / 72));
  font.setWeight(QFont::Normal);
  font.setFixedPitch(false);
  return font;
}

}  // namespace

RECT PrintedImageRect(int imageWidth, int imageHeight, int printerPpiX, int printerPpiY, int screenPpiX,
                      int screenPpiY, const RECT& rectDraw) {
  const int sx = screenPpiX > 0 ? screenPpiX : 96;
  const int sy = screenPpiY > 0 ? screenPpiY : 96;
  const long long printedW = (long long)imageWidth * printerPpiX / sx;
  const long long printedH = (long long)imageHeight * printerPpiY / sy;
  const long long boxW = rectDraw.right - rectDraw.left;
  const long long boxH = rectDraw.bottom - rectDraw.top;
  long long cx = printedW, cy = printedH;
  if (printedW > boxW || printedH > boxH) {
    RECT fit{};
    ScaleToFit(&fit, int(printedW), int(printedH), int(boxW), int(boxH));
    cx = fit.right - fit.left;
    cy = fit.bottom - fit.top;
  }
  const long long x = rectDraw.left + (boxW - cx) / 2;
  const long long y = rectDraw.top;
  return RECT{LONG(x), LONG(y), LONG(x + cx), LONG(y + cy)};
}

void PrintGraphicPage(CDC* dc, CPrintInfo* info, const CGraphicPrintJob& job, VorPageSetup& pageSetup) {
  QPainter* painter = dc->Painter();
  const int ppiX = PrinterPixelsPerInchX(dc);
  const int ppiY = PrinterPixelsPerInchY(dc);

  // Header and footer in the print font; the previous font comes back afterwards.
  const QFont oldFont = painter->font();
  painter->setFont(PrintFont(ppiY));
  pageSetup.Load();
  pageSetup.PrintHeaderFooter(dc, info, job.fileName.c_str(), nullptr);
  painter->setFont(oldFont);

  if (!job.image || job.image->IsEmpty()) return;
  const CDisplay& display = CDisplay::Instance();
  const int screenPpiX = display.GetDeviceCaps(LOGPIXELSX);
  const int screenPpiY = display.GetDeviceCaps(LOGPIXELSY);
  const RECT place =
      PrintedImageRect(job.image->Width(), job.image->Height(), ppiX, ppiY, screenPpiX, screenPpiY, info->m_rectDraw);

  // Deeper images print as the screen shows them.
  VorDIB shown;
  const VorDIB* printed = job.image;
  if (job.image->BitCount() > 8 && job.displayBitmap && !job.displayBitmap->IsNull() &&
      shown.CreateFromBitmap(job.displayBitmap, job.palette))
    printed = &shown;

  CPalette* oldPalette = job.palette ? dc->SelectPalette(job.palette, TRUE) : nullptr;
  if (job.palette) dc->RealizePalette();
  const_cast<VorDIB*>(printed)->Draw(dc, int(place.left), int(place.top), int(place.right - place.left),
                                     int(place.bottom - place.top));
  if (job.palette) dc->SelectPalette(oldPalette, TRUE);
}

bool PrintGraphic(QPrinter& printer, const CGraphicPrintJob& job, VorPageSetup& pageSetup) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  CDC dc(&painter);
  CPrintInfo info;
  info.m_nCurPage = 1;
  info.m_nMaxPage = 1;
  info.m_rectDraw = RECT{0, 0, LONG(printer.width()), LONG(printer.height())};
  PrintGraphicPage(&dc, &info, job, pageSetup);
  return painter.end();
}

QPrinter& AppPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  return printer;
}

bool DoPrintGraphic(QWidget* parent, const CGraphicPrintJob& job, VorPageSetup& pageSetup) {
  QPrinter& printer = AppPrinter();
  // A graphic is always one page.
  printer.setFromTo(0, 0);
  QPrintDialog dialog(&printer, parent);
  dialog.setMinMax(1, 1);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintGraphic(printer, job, pageSetup);
}

void DoPrintPreview(QWidget* parent, const CGraphicPrintJob& job, VorPageSetup& pageSetup) {
  QPrintPreviewDialog preview(&AppPrinter(), parent);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&job, &pageSetup](QPrinter* printer) { PrintGraphic(*printer, job, pageSetup); });
  preview.exec();
}

void DoPrintSetup(QWidget* parent) {
  QPageSetupDialog dialog(&AppPrinter(), parent);
  dialog.exec();
}

void DoPageSetup() {
  CPageLayoutDlg dialog;
  dialog.DoModal();
}
