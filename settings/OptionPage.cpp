// Page building, activation and the data exchange of radio groups, check boxes and integer edits.
#include "settings/OptionPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <charconv>
#include <climits>
#include <string_view>

#include "platform/Prompt.h"
#include "res/SettingsDialogs.h"
#include "settings/ColorCombo.h"
#include "settings/EffectCombo.h"
#include "platform/DataExchange.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

bool CDataExchange::Fail(QWidget* control, const std::string& message) {
  AfxMessageBox(message, MB_ICONEXCLAMATION);
  // A field on a page being left gets the focus when the page comes back.
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  return false;
}

bool CDataExchange::Radio(int firstId, int& value) {
  const auto it = m_pPage->m_radioGroups.find(firstId);
  if (it == m_pPage->m_radioGroups.end()) return true;
  QButtonGroup* group = it->second;
  if (m_bSaveAndValidate) {
    const int checked = group->checkedId();
    if (checked >= 0) value = checked;
  } else {
    // A value outside the group checks no button.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(group->id(b) == value);
    group->setExclusive(true);
  }
  return true;
}

bool CDataExchange::Check(int id, int& value) {
  auto* box = m_pPage->ControlAs<QCheckBox>(id);
  if (box == nullptr) return true;
  if (m_bSaveAndValidate)
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
  return true;
}

bool CDataExchange::Int(int id, int& value, int minValue, int maxValue) {
  auto* edit = m_pPage->ControlAs<QLineEdit>(id);
  if (edit == nullptr) return true;
  if (!m_bSaveAndValidate) {
    edit->setText(QString::number(value));
    return true;
  }
  return ValidateIntField(edit, minValue, maxValue, &value);
}

COptionPage::COptionPage(int dialogId, QWidget* parent) : QWidget(parent), m_nDialogId(dialogId) {
  setObjectName(QString::number(dialogId));
  // Every page has the room of the largest, so the sheet keeps its size while pages are built.
  const QFontMetrics metrics = fontMetrics();
  setMinimumSize(metrics.averageCharWidth() * 60, metrics.height() * 17);
}

QString COptionPage::Caption() const { return Text(0); }

QString COptionPage::Text(int controlId) const {
  return QString::fromStdString(res::DialogText(m_nDialogId, controlId));
}

void COptionPage::OnSetActive() {
  if (!m_bCreated) {
    m_bCreated = true;
    BuildControls();
    OnInitDialog();
  } else {
    UpdateData(false);
  }
}

bool COptionPage::OnKillActive() { return !m_bCreated || UpdateData(true); }

bool COptionPage::UpdateData(bool saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  return DoDataExchange(dx);
}

QWidget* COptionPage::Control(int id) const {
  return findChild<QWidget*>(QString::number(id));
}

QRadioButton* COptionPage::MakeRadio(int id, QWidget* parent) {
  auto* b = new QRadioButton(Text(id), parent);
  b->setObjectName(QString::number(id));
  return b;
}

QCheckBox* COptionPage::MakeCheck(int id, QWidget* parent) {
  auto* b = new QCheckBox(Text(id), parent);
  b->setObjectName(QString::number(id));
  return b;
}

QLineEdit* COptionPage::MakeEdit(int id, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::number(id));
  return e;
}

QGroupBox* COptionPage::MakeGroup(int labelId, QWidget* parent) {
  auto* g = new QGroupBox(Text(labelId), parent);
  g->setObjectName(QString::number(labelId));
  return g;
}

QLabel* COptionPage::MakeLabel(int labelId, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(Text(labelId), parent);
  l->setObjectName(QString::number(labelId));
  if (buddy != nullptr) l->setBuddy(buddy);
  return l;
}

void COptionPage::AddBackgroundAndEffect(QFormLayout* fields, int colorId, int effectId, ColorRef* background,
                                         int* effect) {
  auto* color = new CColorCombo(this);
  color->setObjectName(QString::number(colorId));
  auto* effects = new CEffectCombo(this);
  effects->setObjectName(QString::number(effectId));
  color->setMinimumWidth(effects->sizeHint().width());
  fields->addRow(MakeLabel(res::IDC_LABEL_BACKGROUND, color, this), color);
  fields->addRow(MakeLabel(res::IDC_LABEL_EFFECT, effects, this), effects);
  connect(color, &QComboBox::activated, this, [background, color](int i) { *background = color->ItemColor(i); });
  connect(effects, &QComboBox::activated, this, [effect](int i) { *effect = i; });
}

void COptionPage::ShowBackgroundAndEffect(int colorId, int effectId, ColorRef background, int effect) {
  ControlAs<CColorCombo>(colorId)->SelectColor(background);
  ControlAs<QComboBox>(effectId)->setCurrentIndex(effect);
}

void COptionPage::AddRadioGroup(const std::vector<QRadioButton*>& buttons) {
  if (buttons.empty()) return;
  auto* group = new QButtonGroup(this);
  for (size_t i = 0; i < buttons.size(); ++i) group->addButton(buttons[i], int(i));
  m_radioGroups[buttons.front()->objectName().toInt()] = group;
}
