// Printing a graphic on one page under the page setup's header and footer, its preview, and the
// File menu's Print Setup and Page Setup.
#pragma once

#include <string>

#include "platform/Types.h"
#include "printing/VorPageSetup.h"

class CBitmap;
class QPrinter;
class QWidget;
class VorDIB;
class VorPalette;

// The image's place on the page: its on-screen size in printer pixels, fitted into the drawing
// rectangle when larger, centred across and at the top.
RECT PrintedImageRect(int imageWidth, int imageHeight, int printerPpiX, int printerPpiY, int screenPpiX,
                      int screenPpiY, const RECT& rectDraw);

// What the graphic view hands over for printing. For images of more than 8 bits the display bitmap,
// when given, is what is printed (what the screen shows).
struct CGraphicPrintJob {
  const VorDIB* image = nullptr;
  VorPalette* palette = nullptr;
  const CBitmap* displayBitmap = nullptr;
  std::string fileName;  // the label: file name without directory, empty without a path
};

// Prints the page: the 10-point sans font at the printer's resolution, header and footer (the page
// setup reloaded first, so the last Page Setup applies), then the image. False when the printer
// could not be opened.
bool PrintGraphic(QPrinter& printer, const CGraphicPrintJob& job, VorPageSetup& pageSetup);
// One page body on an open context: what PrintGraphic draws, for any painter.
void PrintGraphicPage(CDC* dc, CPrintInfo* info, const CGraphicPrintJob& job, VorPageSetup& pageSetup);

// The printer the print commands share; Print Setup changes it.
QPrinter& AppPrinter();
// Print: the print dialog for one page, then the page. False when cancelled or not printed.
bool DoPrintGraphic(QWidget* parent, const CGraphicPrintJob& job, VorPageSetup& pageSetup);
// Print Preview: the same page in the preview dialog.
void DoPrintPreview(QWidget* parent, const CGraphicPrintJob& job, VorPageSetup& pageSetup);
// Print Setup: the printer's paper and orientation.
void DoPrintSetup(QWidget* parent);
// Page Setup: the Page Setup dialog, modal, without a parent.
void DoPageSetup();
