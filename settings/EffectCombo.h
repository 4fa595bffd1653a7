// The drop-down list of the 12 transition effects; the selected index is the effect.
#pragma once

#include <QComboBox>

class CEffectCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit CEffectCombo(QWidget* parent = nullptr);
};
