// Printing a graphic: the image's place on the page, and a page printed to a PDF file and rendered.
#include "printing/GraphicPrint.h"

#include <cstring>

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include "PrintingFixture.h"
#include "image/VorDIB.h"
#include "image/VorPalette.h"
#include "platform/Display.h"
#include "platform/Memory.h"
#include "printing/PageLayoutDlg.h"
#include "res/PrintDialogs.h"

namespace {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool Empty() const { return right < 0; }
};

template <typename Pred>
Box Bounds(const QImage& img, int y0, int y1, Pred pred) {
  Box b;
  for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pred(img.pixel(x, y))) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsInk(QRgb c) { return qGray(c) < 128 && !IsRed(c); }

// A 24-bit image of one colour.
BITMAPINFOHEADER* SolidDib(int width, int height, BYTE r, BYTE g, BYTE b) {
  const DWORD row = DIBRowBytes(LONG(width), 24);
  const size_t bytes = 40 + size_t(row) * size_t(height);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, bytes)));
  *p = BITMAPINFOHEADER{40, width, height, 1, 24, BI_RGB, row * DWORD(height), 0, 0, 0, 0};
  BYTE* bits = reinterpret_cast<BYTE*>(p + 1);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE* px = bits + size_t(y) * row + size_t(x) * 3;
      px[0] = b;
      px[1] = g;
      px[2] = r;
    }
  return p;
}

TEST(PrintedImageRect, OnScreenSizeFittedCentredAtTop) {
  struct Case {
    const char* what;
    RECT draw;
    RECT expected;
  };
  const Case cases[] = {
      // 300 x 200 at 600 dpi from a 96-dpi screen asks for 1875 x 1250.
      {"room to spare", {300, 300, 4800, 6300}, {300 + (4500 - 1875) / 2, 300, 300 + (4500 - 1875) / 2 + 1875, 1550}},
      {"exactly fits", {0, 0, 1875, 1250}, {0, 0, 1875, 1250}},
      {"too narrow", {100, 200, 1038, 5000}, {100, 200, 1038, 200 + 625}},
      {"too low", {0, 100, 4000, 725}, {(4000 - 937) / 2, 100, (4000 - 937) / 2 + 937, 725}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RECT r = PrintedImageRect(300, 200, 600, 600, 96, 96, c.draw);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
  // Each direction converts by its own resolutions.
  const RECT r = PrintedImageRect(300, 200, 300, 600, 100, 120, RECT{0, 0, 10000, 10000});
  EXPECT_EQ(r.right - r.left, 900);
  EXPECT_EQ(r.bottom - r.top, 1000);
}

class GraphicPrintTest : public PrintingTest {
 protected:
  void SetUp() override {
    PrintingTest::SetUp();
    CDisplay::Instance().SetPixelsPerInch(96);
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftoppm").isEmpty()) << "pdftoppm (poppler-utils) is needed";
  }
  void TearDown() override {
    CDisplay::Instance().SetPixelsPerInch(0);
    PrintingTest::TearDown();
  }

  // A Letter page without printer margins, at 600 dpi, into a PDF file.
  static void ToPdf(QPrinter& printer, const std::string& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    printer.setResolution(600);
  }
  // The first page at 60 dpi: 510 x 660 pixels.
  QImage Render(const std::string& pdf) {
    const QString out = QString::fromStdString(Path("page"));
    QProcess p;
    p.start("pdftoppm", {"-r", "60", "-png", "-singlefile", QString::fromStdString(pdf), out});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(out + ".png").convertToFormat(QImage::Format_RGB32);
  }
  std::string Text(const std::string& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    return p.readAllStandardOutput().toStdString();
  }
};

// Default page setup: the file name centred an eighth of an inch below the top, "Page 1" centred
// above the bottom, the image at its size on screen centred across below the half-inch top margin.
TEST_F(GraphicPrintTest, PageToPdfWithHeaderFooterAndImage) {
  VorDIB image;
  ASSERT_TRUE(image.Attach(SolidDib(300, 200, 255, 0, 0), TRUE));
  CGraphicPrintJob job;
  job.image = &image;
  job.fileName = "sunset.bmp";
  VorPageSetup setup;
  QPrinter printer(QPrinter::HighResolution);
  const std::string pdf = Path("page.pdf");
  ToPdf(printer, pdf);
  ASSERT_TRUE(PrintGraphic(printer, job, setup));

  const QImage page = Render(pdf);
  ASSERT_EQ(page.width(), 510);
  ASSERT_EQ(page.height(), 660);
  page.save(QString::fromStdString(Path("page-seen.png")));

  // 300 x 200 at 96 dpi is 3.125 x 2.083 inches: 187.5 x 125 at 60 dpi, from x 161, y 30.
  const Box red = Bounds(page, 0, page.height(), IsRed);
  ASSERT_FALSE(red.Empty());
  EXPECT_NEAR(red.left, 161, 2);
  EXPECT_NEAR(red.right, 348, 2);
  EXPECT_NEAR(red.top, 30, 1);
  EXPECT_NEAR(red.bottom, 155, 2);

  // Header: text in the band an eighth of an inch below the top, centred, inside the side margins.
  const Box header = Bounds(page, 0, 30, IsInk);
  ASSERT_FALSE(header.Empty());
  EXPECT_GE(header.top, 7);
  EXPECT_LE(header.bottom, 22);
  EXPECT_NEAR((header.left + header.right) / 2, 255, 4);
  // Footer: ends an eighth of an inch above the bottom, centred.
  const Box footer = Bounds(page, 600, 660, IsInk);
  ASSERT_FALSE(footer.Empty());
  EXPECT_LE(footer.bottom, 653);
  EXPECT_GE(footer.top, 637);
  EXPECT_NEAR((footer.left + footer.right) / 2, 255, 4);
  // Nothing else on the page.
  EXPECT_TRUE(Bounds(page, 30, 600, IsInk).Empty());

  const std::string text = Text(pdf);
  EXPECT_NE(text.find("sunset.bmp"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1"), std::string::npos) << text;
}

// A larger image is fitted between the margins and stays at the top; the Page Setup dialog's
// changes apply at the next print with the same page setup object.
TEST_F(GraphicPrintTest, FittedImageAndPageSetupChangesApplyAtNextPrint) {
  VorDIB image;
  ASSERT_TRUE(image.Attach(SolidDib(1200, 600, 255, 0, 0), TRUE));  // 12.5 x 6.25 inches on screen
  CGraphicPrintJob job;
  job.image = &image;
  job.fileName = "wide.bmp";
  VorPageSetup setup;  // the view's object, kept across prints

  {
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Path("first.pdf"));
    ASSERT_TRUE(PrintGraphic(printer, job, setup));
  }
  const QImage first = Render(Path("first.pdf"));
  // 7.5 inches across between half-inch margins: 450 x 225 from (30, 30).
  const Box red1 = Bounds(first, 0, first.height(), IsRed);
  EXPECT_NEAR(red1.left, 30, 1);
  EXPECT_NEAR(red1.right, 479, 2);
  EXPECT_NEAR(red1.top, 30, 1);
  EXPECT_NEAR(red1.bottom, 254, 2);

  // One-inch left and top margins, and a footer on the left and right.
  {
    CPageLayoutDlg dlg;
    qobject_cast<QLineEdit*>(dlg.Control(res::IDC_MARGIN_LEFT))->setText("1");
    qobject_cast<QLineEdit*>(dlg.Control(res::IDC_MARGIN_TOP))->setText("1");
    qobject_cast<QLineEdit*>(dlg.Control(res::IDC_PAGE_FOOTER))->setText("&lLeftfoot&rRightfoot &p");
    ASSERT_TRUE(dlg.OnOK());
  }
  {
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Path("second.pdf"));
    ASSERT_TRUE(PrintGraphic(printer, job, setup));
  }
  const QImage second = Render(Path("second.pdf"));
  second.save(QString::fromStdString(Path("second-seen.png")));
  // 7 inches across from x 1 inch: 420 x 210 from (60, 60).
  const Box red2 = Bounds(second, 0, second.height(), IsRed);
  EXPECT_NEAR(red2.left, 60, 1);
  EXPECT_NEAR(red2.right, 479, 2);
  EXPECT_NEAR(red2.top, 60, 1);
  EXPECT_NEAR(red2.bottom, 269, 2);
  // The footer now starts at the left margin and ends at the right one.
  const Box footer = Bounds(second, 600, 660, IsInk);
  ASSERT_FALSE(footer.Empty());
  EXPECT_NEAR(footer.left, 60, 3);
  EXPECT_NEAR(footer.right, 479, 3);
  const std::string text = Text(Path("second.pdf"));
  EXPECT_NE(text.find("Leftfoot"), std::string::npos) << text;
  EXPECT_NE(text.find("Rightfoot 1"), std::string::npos) << text;
  EXPECT_EQ(text.find("Page 1"), std::string::npos) << text;
}

// A palette image prints its own colours with the document palette selected; a deeper image prints
// what the screen shows, its display bitmap, when the view hands one over.
TEST_F(GraphicPrintTest, PaletteImagesAndWhatTheScreenShows) {
  auto isGreen = [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; };
  auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; };

  // 8 bits, every pixel index 1 = green.
  const DWORD row8 = DIBRowBytes(LONG(96), 8);
  auto* p8 = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + 256 * 4 + size_t(row8) * 96)));
  *p8 = BITMAPINFOHEADER{40, 96, 96, 1, 8, BI_RGB, row8 * 96, 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(p8 + 1);
  table[1] = RGBQUAD{0, 255, 0, 0};
  std::memset(reinterpret_cast<BYTE*>(table + 256), 1, size_t(row8) * 96);
  VorDIB indexed;
  ASSERT_TRUE(indexed.Attach(p8, TRUE));
  VorPalette palette;
  ASSERT_TRUE(palette.CreateFromDIB(&indexed));

  VorDIB deep;
  ASSERT_TRUE(deep.Attach(SolidDib(96, 96, 255, 0, 0), TRUE));
  QImage screen(96, 96, QImage::Format_RGB32);
  screen.fill(qRgb(0, 0, 255));
  CBitmap shown;
  ASSERT_TRUE(shown.Attach(screen));

  struct Case {
    const char* what;
    const VorDIB* image;
    VorPalette* palette;
    const CBitmap* bitmap;
    bool (*colour)(QRgb);
  };
  const Case cases[] = {
      {"8-bit with its palette", &indexed, &palette, nullptr, +isGreen},
      {"24-bit as shown", &deep, nullptr, &shown, +isBlue},
      {"24-bit without a display bitmap", &deep, nullptr, nullptr, &IsRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGraphicPrintJob job;
    job.image = c.image;
    job.palette = c.palette;
    job.displayBitmap = c.bitmap;
    VorPageSetup setup;
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, Path("colour.pdf"));
    ASSERT_TRUE(PrintGraphic(printer, job, setup));
    const QImage page = Render(Path("colour.pdf"));
    // One inch square below the top margin, centred: 60 x 60 from (225, 30).
    const Box box = Bounds(page, 0, page.height(), c.colour);
    ASSERT_FALSE(box.Empty());
    EXPECT_NEAR(box.left, 225, 1);
    EXPECT_NEAR(box.right, 284, 1);
    EXPECT_NEAR(box.top, 30, 1);
    EXPECT_NEAR(box.bottom, 89, 1);
  }
}

}  // namespace
