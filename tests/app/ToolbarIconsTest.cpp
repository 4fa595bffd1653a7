// Toolbar pictures on a dark and a light palette.
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QToolBar>

#include "AppFixture.h"
#include "app/ToolbarIcons.h"

namespace {

QPalette Dark() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(37, 37, 38));
  p.setColor(QPalette::WindowText, QColor(220, 220, 220));
  p.setColor(QPalette::Base, QColor(30, 30, 30));
  p.setColor(QPalette::Button, QColor(45, 45, 48));
  p.setColor(QPalette::ButtonText, QColor(220, 220, 220));
  p.setColor(QPalette::Text, QColor(220, 220, 220));
  return p;
}

// Every toolbar button's picture stands out from the window background.
void ExpectVisibleIcons(CMainFrame* frame) {
  const QColor back = frame->palette().color(QPalette::Window);
  int seen = 0;
  for (QToolBar* bar : frame->findChildren<QToolBar*>())
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      ++seen;
      EXPECT_GE(toolbaricons::Contrast(a->icon().pixmap(16, 16), back), 0.35) << a->toolTip().toStdString();
    }
  EXPECT_GT(seen, 10);
}

TEST_F(AppTest, ToolbarIconsStandOutOnDarkAndLightPalettes) {
  const QPalette old = QApplication::palette();
  QApplication::setPalette(Dark());
  QCoreApplication::processEvents();
  ExpectVisibleIcons(Frame());
  // A look at it: TESSARAN_TEST_SHOTS=folder keeps a picture of the window.
  if (const QByteArray shots = qgetenv("TESSARAN_TEST_SHOTS"); !shots.isEmpty()) {
    Frame()->show();
    QCoreApplication::processEvents();
    Frame()->grab().save(QString::fromUtf8(shots) + "/toolbars-dark.png");
  }
  QPalette light = old;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  QApplication::setPalette(light);
  QCoreApplication::processEvents();
  ExpectVisibleIcons(Frame());
  QApplication::setPalette(old);
}

TEST(ToolbarIcons, OutlinedOnlyWhereThePictureIsLost) {
  QPixmap grey(16, 16);
  grey.fill(Qt::transparent);
  {
    QPainter p(&grey);
    p.fillRect(4, 4, 8, 8, QColor(40, 40, 40));
  }
  const QIcon icon(grey);
  // Dark grey on a dark window: outlined in a light colour, and then it stands out.
  EXPECT_LT(toolbaricons::Contrast(grey, QColor(37, 37, 38)), 0.1);
  const QIcon dark = toolbaricons::Visible(icon, QColor(37, 37, 38));
  EXPECT_GE(toolbaricons::Contrast(dark.pixmap(16, 16), QColor(37, 37, 38)), 0.35);
  EXPECT_EQ(dark.pixmap(16, 16).toImage().pixelColor(3, 3).lightness(), 240);
  EXPECT_EQ(dark.pixmap(16, 16).toImage().pixelColor(8, 8).rgb(), QColor(40, 40, 40).rgb());
  // On a light window the same picture stands out already and is left as it is.
  EXPECT_EQ(toolbaricons::Visible(icon, QColor(239, 239, 239)).cacheKey(), icon.cacheKey());
}

}  // namespace
