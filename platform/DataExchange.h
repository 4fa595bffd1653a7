// Integer fields of dialogs: the one parse rule and the framework's two prompts for them.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string_view>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;

// "Please enter an integer." and "Please enter an integer between %1 and %2."
constexpr int AFX_IDP_PARSE_INT = 61712;
constexpr int AFX_IDP_PARSE_INT_RANGE = 61714;

enum class IntParse { kOk, kNotInteger, kOutOfRange };

// Blanks around an optional sign and decimal digits; a number beyond long long is out of range.
IntParse ParseIntText(std::string_view text, long long* value);

// The field's integer into *value when it lies in [low, high]; otherwise the fitting prompt is shown,
// the field gets the focus with its text selected, *value is left alone and false comes back.
bool ValidateIntField(QLineEdit* edit, int low, int high, int* value);

// The field's integer into *value when it lies in [low, high], without a prompt (while the user types).
bool PeekIntField(const QLineEdit* edit, int low, int high, int* value);

// Checks an edit when the focus leaves it for another control of its dialog other than Cancel; a prompt
// or another window taking the focus checks nothing. After a refusal the click that moved the focus to
// a button is dropped, so one click asks once.
class CLeaveCheck : public QObject {
 public:
  // `check` tells the user and puts the focus back when it refuses; `active` says whether leaving an
  // edit checks just now (empty: always).
  CLeaveCheck(QWidget* dialog, QWidget* cancel, std::function<bool(QLineEdit*)> check,
              std::function<bool()> active = {});
  void Watch(QLineEdit* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_pDialog;
  QWidget* m_pCancel;
  std::function<bool(QLineEdit*)> m_check;
  std::function<bool()> m_active;
  std::vector<QLineEdit*> m_edits;
  QPointer<QPushButton> m_pRefused;  // its pending press is dropped: leaving the edit was refused
  bool m_bChecking = false;
};
