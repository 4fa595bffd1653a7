// A page of the Settings sheet: built when first shown, its members exchanged with its controls by id.
#pragma once

#include "settings/AppSettings.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class COptionPage;
class QFormLayout;

// One exchange between a page's members and its controls. Saving validates; the first field that
// fails tells the user, takes the focus and ends the exchange.
class CDataExchange {
 public:
  CDataExchange(COptionPage* page, bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pPage(page) {}

  // A radio group's value is the position of its checked button in template order. With no button
  // checked, saving keeps the value (a stored value outside the group survives).
  bool Radio(int firstId, int& value);
  bool Check(int id, int& value);
  // An integer edit within [minValue, maxValue].
  bool Int(int id, int& value, int minValue, int maxValue);

  bool m_bSaveAndValidate;

 private:
  bool Fail(QWidget* control, const std::string& message);

  COptionPage* m_pPage;
};

class COptionPage : public QWidget {
  Q_OBJECT
 public:
  COptionPage(int dialogId, QWidget* parent = nullptr);

  int DialogId() const { return m_nDialogId; }
  // The tab caption: the page dialog's caption.
  QString Caption() const;
  bool IsCreated() const { return m_bCreated; }

  // The first activation builds the page and initialises it; later ones refresh the controls.
  virtual void OnSetActive();
  // Leaving the page: false keeps the user on it.
  virtual bool OnKillActive();
  // The sheet is closing, whichever way; only called for created pages.
  virtual void OnDestroyPage() {}

  bool UpdateData(bool saveAndValidate);

  // The control with a numeric id, or null.
  QWidget* Control(int id) const;
  template <typename T>
  T* ControlAs(int id) const { return qobject_cast<T*>(Control(id)); }

 protected:
  virtual void BuildControls() = 0;
  virtual void OnInitDialog() { UpdateData(false); }
  virtual bool DoDataExchange(CDataExchange& dx) = 0;

  // Texts from the page's template.
  QString Text(int controlId) const;
  // Control builders: each child carries its id as objectName.
  QRadioButton* MakeRadio(int id, QWidget* parent);
  QCheckBox* MakeCheck(int id, QWidget* parent);
  QLineEdit* MakeEdit(int id, QWidget* parent);
  QGroupBox* MakeGroup(int labelId, QWidget* parent);
  QLabel* MakeLabel(int labelId, QWidget* buddy, QWidget* parent);
  // A group of radio buttons, given in template order; registered under the first one's id.
  void AddRadioGroup(const std::vector<QRadioButton*>& buttons);
  // The background colour and effect rows of the full-screen and slide-show pages. Only a choice of
  // the user's changes a member, so a colour outside the list survives.
  void AddBackgroundAndEffect(QFormLayout* fields, int colorId, int effectId, ColorRef* background, int* effect);
  void ShowBackgroundAndEffect(int colorId, int effectId, ColorRef background, int effect);

 private:
  friend class CDataExchange;

  int m_nDialogId;
  bool m_bCreated = false;
  std::map<int, QButtonGroup*> m_radioGroups;
};
