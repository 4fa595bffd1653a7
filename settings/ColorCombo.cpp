// Colour items drawn as solid fills: no text, no focus or selection mark.
#include "settings/ColorCombo.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

QColor ToQColor(ColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

class ColorItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->fillRect(option.rect, ToQColor(index.data(Qt::UserRole).toUInt()));
  }
};

}  // namespace

const std::array<ColorRef, 20>& CColorCombo::Colors() {
  static constexpr std::array<ColorRef, 20> kColors = {
      Rgb(0, 0, 0),       Rgb(128, 0, 0),     Rgb(0, 128, 0),     Rgb(128, 128, 0),   Rgb(0, 0, 128),
      Rgb(128, 0, 128),   Rgb(0, 128, 128),   Rgb(192, 192, 192), Rgb(192, 220, 192), Rgb(166, 202, 240),
      Rgb(255, 251, 240), Rgb(160, 160, 164), Rgb(128, 128, 128), Rgb(255, 0, 0),     Rgb(0, 255, 0),
      Rgb(255, 255, 0),   Rgb(0, 0, 255),     Rgb(255, 0, 255),   Rgb(0, 255, 255),   Rgb(255, 255, 255),
  };
  return kColors;
}

CColorCombo::CColorCombo(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new ColorItemDelegate(this));
  for (ColorRef c : Colors()) addItem(QString(), QVariant(uint(c)));
}

ColorRef CColorCombo::ItemColor(int index) const {
  if (index < 0 || index >= count()) return 0;
  return itemData(index).toUInt();
}

void CColorCombo::SelectColor(ColorRef color) {
  for (int i = 0; i < count(); ++i)
    if (ItemColor(i) == color) {
      setCurrentIndex(i);
      return;
    }
  setCurrentIndex(0);
}

void CColorCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  painter.fillRect(field.adjusted(1, 1, -1, -1), ToQColor(ItemColor(currentIndex())));
}
