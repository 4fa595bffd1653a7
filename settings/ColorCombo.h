// The owner-drawn colour list of the Full Screen and Slide Show pages: 20 colours, each item only its colour.
#pragma once

#include <QComboBox>

#include <array>

#include "settings/AppSettings.h"

class CColorCombo : public QComboBox {
  Q_OBJECT
 public:
  static const std::array<ColorRef, 20>& Colors();

  explicit CColorCombo(QWidget* parent = nullptr);

  // The colour of an item, black for none.
  ColorRef ItemColor(int index) const;
  // Selects the first item of that colour, the first item if none has it.
  void SelectColor(ColorRef color);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
