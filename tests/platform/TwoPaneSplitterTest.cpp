// The two-pane splitter: panes by row and column with their ids, the bar dragged with the mouse
// setting the shares, and a pane below its minimum hidden at every size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>

#include <memory>

#include "platform/docview/TwoPaneSplitter.h"

namespace {

void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Presses the split bar, moves it by `delta` pixels along the splitter and lets go.
void DragBar(VorTwoPaneSplitter& s, int delta) {
  QSplitterHandle* handle = s.handle(1);
  ASSERT_NE(handle, nullptr);
  const QPointF start(handle->width() / 2, handle->height() / 2);
  const QPointF end = s.orientation() == Qt::Horizontal ? start + QPointF(delta, 0) : start + QPointF(0, delta);
  QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
  Pump();
}

struct Panes {
  std::unique_ptr<VorTwoPaneSplitter> split = std::make_unique<VorTwoPaneSplitter>();
  QWidget* first = new QWidget;
  QWidget* second = new QWidget;
};

Panes Make(int rows, int columns, QSize size) {
  Panes p;
  EXPECT_TRUE(p.split->CreateStatic(nullptr, rows, columns, false, 0xE900));
  // Filled second pane first: the panes still come in row and column order.
  EXPECT_TRUE(p.split->SetPane(rows - 1, columns - 1, p.second));
  EXPECT_TRUE(p.split->SetPane(0, 0, p.first));
  p.split->resize(size);
  p.split->show();
  Pump();
  return p;
}

TEST(VorTwoPaneSplitter, PanesAreFoundByRowAndColumnAndNamedByTheirIds) {
  Panes p = Make(2, 1, {300, 400});
  EXPECT_EQ(p.split->orientation(), Qt::Vertical);
  EXPECT_EQ(p.split->objectName(), "59648");
  EXPECT_EQ(p.split->widget(0), p.first);
  EXPECT_EQ(p.split->GetPane(1, 0), p.second);
  EXPECT_EQ(p.first->objectName(), "59648");
  EXPECT_EQ(p.second->objectName(), "59664");  // first pane id + 16 per row
  EXPECT_EQ(p.split->GetPane(0, 1), nullptr);
  EXPECT_FALSE(p.split->SetPane(0, 1, new QWidget(p.split.get())));
  EXPECT_FALSE(p.split->SetPane(1, 0, new QWidget(p.split.get())));  // already filled

  Panes c = Make(1, 2, {300, 100});
  EXPECT_EQ(c.split->orientation(), Qt::Horizontal);
  EXPECT_EQ(c.second->objectName(), "59649");
}

TEST(VorTwoPaneSplitter, DraggingTheBarSetsTheSharesThatResizingKeeps) {
  Panes p = Make(1, 2, {600, 200});
  EXPECT_EQ(p.split->sizes()[1], 0);  // the second pane starts hidden
  DragBar(*p.split, -400);
  // The bar was let go 400 pixels left of the right edge: the position of its right edge in percent of
  // the width, and the bar stays where it was let go.
  EXPECT_EQ(p.split->FirstShare(), 200 * 100 / 600);
  EXPECT_EQ(p.split->sizes()[0], 600 * p.split->FirstShare() / 100 - p.split->handleWidth());
  EXPECT_EQ(p.split->FirstShare() + p.split->SecondShare(), 100);
  EXPECT_GT(p.second->width(), 300);

  p.split->resize(1200, 200);
  Pump();
  const QList<int> sizes = p.split->sizes();
  EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), p.split->FirstShare() / 100.0, 0.01);

  // Let go at either end, the bar closes that pane completely.
  DragBar(*p.split, 2000);
  EXPECT_EQ(p.split->SecondShare(), 0);
  EXPECT_EQ(p.split->sizes()[1], 0);
  DragBar(*p.split, -300);
  DragBar(*p.split, -2000);
  EXPECT_EQ(p.split->FirstShare(), 0);
  EXPECT_EQ(p.split->sizes()[0], 0);
}

TEST(VorTwoPaneSplitter, APaneBelowItsMinimumIsHidden) {
  Panes p = Make(2, 1, {300, 400});
  p.split->SetRowInfo(0, 400, 0);
  p.split->SetRowInfo(1, 0, 40);
  p.split->RecalcLayout();
  EXPECT_EQ(p.split->sizes()[1], 0);

  // Dragged up by 30 the second row would be under 40 pixels: it stays hidden.
  DragBar(*p.split, -30);
  EXPECT_EQ(p.split->sizes()[1], 0);
  EXPECT_EQ(p.split->sizes()[0], 400 - p.split->handleWidth());
  // Dragged up by 100 it shows, about 100 high.
  DragBar(*p.split, -100);
  EXPECT_GE(p.split->sizes()[1], 40);
  EXPECT_NEAR(p.split->sizes()[1], 100, 8);

  // A smaller window makes its share less than 40 pixels again: hidden, and back when it grows.
  p.split->resize(300, 120);
  Pump();
  EXPECT_EQ(p.split->sizes()[1], 0);
  p.split->resize(300, 800);
  Pump();
  EXPECT_NEAR(p.split->sizes()[1], 800 * p.split->SecondShare() / 100, p.split->handleWidth() + 2);
}

}  // namespace
