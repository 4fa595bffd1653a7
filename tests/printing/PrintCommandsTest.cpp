// The print commands' dialogs: Page Setup stores what OK takes, Print Preview shows the one page.
#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTimer>

#include "PrintingFixture.h"
#include "image/VorDIB.h"
#include "platform/Memory.h"
#include "printing/GraphicPrint.h"
#include "printing/PageLayoutDlg.h"
#include "res/PrintDialogs.h"

namespace {

// Runs `act` on the modal dialog once it is up.
template <typename Act>
void WhenModal(Act act) {
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

class PrintCommandsTest : public PrintingTest {};

TEST_F(PrintCommandsTest, PageSetupRunsTheDialogWithoutParent) {
  bool seen = false;
  WhenModal([&seen](QWidget* modal) {
    auto* dlg = qobject_cast<CPageLayoutDlg*>(modal);
    ASSERT_NE(dlg, nullptr);
    seen = true;
    EXPECT_EQ(dlg->parentWidget(), nullptr);
    qobject_cast<QLineEdit*>(dlg->Control(res::IDC_PAGE_FOOTER))->setText("&r&p of 1");
    qobject_cast<QPushButton*>(dlg->Control(1))->click();
  });
  DoPageSetup();
  EXPECT_TRUE(seen);
  EXPECT_EQ(profile::GetString("Page Setup", "Footer", "?"), "&r&p of 1");
  EXPECT_EQ(profile::GetInt("Page Setup", "MarginL", -1), 50);
}

TEST_F(PrintCommandsTest, PreviewShowsOnePageOfTheGraphic) {
  const DWORD row = DIBRowBytes(LONG(30), 24);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(row) * 20)));
  *p = BITMAPINFOHEADER{40, 30, 20, 1, 24, BI_RGB, row * 20, 0, 0, 0, 0};
  VorDIB image;
  ASSERT_TRUE(image.Attach(p, TRUE));
  CGraphicPrintJob job;
  job.image = &image;
  job.fileName = "small.bmp";

  // The page setup reloads before the page is drawn, so the stored header shows in the preview.
  profile::WriteString("Page Setup", "Header", "&lpreviewed");
  VorPageSetup setup;
  int pages = -1;
  WhenModal([&pages](QWidget* modal) {
    auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
    ASSERT_NE(preview, nullptr);
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    pages = widget->pageCount();
    preview->reject();
  });
  DoPrintPreview(nullptr, job, setup);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(setup.m_strHeader, "&lpreviewed");
}

// Print: the print dialog, then the page on the shared printer; cancelled, nothing is printed.
TEST_F(PrintCommandsTest, PrintAsksThenPrintsOnePage) {
  const DWORD row = DIBRowBytes(LONG(30), 24);
  auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(GlobalAlloc(GHND, 40 + size_t(row) * 20)));
  *p = BITMAPINFOHEADER{40, 30, 20, 1, 24, BI_RGB, row * 20, 0, 0, 0, 0};
  VorDIB image;
  ASSERT_TRUE(image.Attach(p, TRUE));
  CGraphicPrintJob job;
  job.image = &image;
  job.fileName = "small.bmp";
  VorPageSetup setup;

  QPrinter& printer = AppPrinter();
  const QString cancelled = QString::fromStdString(Path("cancelled.pdf"));
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(cancelled);
  WhenModal([](QWidget* modal) {
    ASSERT_NE(qobject_cast<QPrintDialog*>(modal), nullptr);
    qobject_cast<QDialog*>(modal)->reject();
  });
  EXPECT_FALSE(DoPrintGraphic(nullptr, job, setup));
  EXPECT_FALSE(QFile::exists(cancelled));

  const QString printed = QString::fromStdString(Path("printed.pdf"));
  printer.setOutputFileName(printed);
  int maxPage = -1;
  WhenModal([&maxPage](QWidget* modal) {
    auto* dialog = qobject_cast<QPrintDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    maxPage = dialog->maxPage();
    dialog->accept();
  });
  EXPECT_TRUE(DoPrintGraphic(nullptr, job, setup));
  EXPECT_EQ(maxPage, 1);
  QFile pdf(printed);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.read(5) == "%PDF-");
  printer.setOutputFileName(QString());
}

}  // namespace
