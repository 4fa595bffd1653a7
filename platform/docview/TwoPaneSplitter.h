// A splitter of exactly two panes (2 rows x 1 column or 1 row x 2 columns) that keeps its panes'
// shares of the extent, in percent, when it is resized.
#pragma once

#include <QSplitter>

class VorTwoPaneSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit VorTwoPaneSplitter(QWidget* parent = nullptr);

  // Only 2 x 1 and 1 x 2 are made; any other shape is refused and nothing is made.
  bool CreateStatic(QWidget* parent, int rows, int columns);
  int Rows() const { return m_nRows; }
  int Columns() const { return m_nColumns; }

  // The shares after the user moved the split bar to `position` (pixels from the start).
  void StopTracking(int position);
  int FirstShare() const { return m_nFirstShare; }
  int SecondShare() const { return m_nSecondShare; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyShares(int extent);
  int m_nFirstShare = 100;
  int m_nSecondShare = 0;
  int m_nRows = 0;
  int m_nColumns = 0;
};
