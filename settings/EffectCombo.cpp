// Effect names from the string table, in effect order.
#include "settings/EffectCombo.h"

#include "platform/Strings.h"
#include "res/ResourceIds.h"

CEffectCombo::CEffectCombo(QWidget* parent) : QComboBox(parent) {
  for (int id = res::IDS_EFFECT_FIRST; id <= res::IDS_EFFECT_LAST; ++id)
    addItem(QString::fromStdString(LoadString(id)));
}
