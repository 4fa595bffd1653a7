// Integer fields of dialogs.
#include "platform/DataExchange.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "platform/Prompt.h"
#include "platform/Strings.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

IntParse ParseIntText(std::string_view text, long long* value) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  std::string_view number = text.substr(begin, end - begin);
  if (!number.empty() && number[0] == '+') {
    number.remove_prefix(1);
    if (!number.empty() && number[0] == '-') return IntParse::kNotInteger;
  }
  const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), *value);
  if (stop != number.data() + number.size()) return IntParse::kNotInteger;
  if (ec == std::errc::result_out_of_range) return IntParse::kOutOfRange;
  if (ec != std::errc()) return IntParse::kNotInteger;
  return IntParse::kOk;
}

bool ValidateIntField(QLineEdit* edit, int low, int high, int* value) {
  long long parsed = 0;
  const IntParse result = ParseIntText(edit->text().toStdString(), &parsed);
  if (result == IntParse::kOk && parsed >= low && parsed <= high) {
    *value = int(parsed);
    return true;
  }
  if (result == IntParse::kNotInteger)
    AfxMessageBox(LoadString(AFX_IDP_PARSE_INT), MB_ICONEXCLAMATION);
  else
    AfxMessageBox(FormatString(AFX_IDP_PARSE_INT_RANGE, std::to_string(low), std::to_string(high)), MB_ICONEXCLAMATION);
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  return false;
}

bool PeekIntField(const QLineEdit* edit, int low, int high, int* value) {
  long long parsed = 0;
  if (ParseIntText(edit->text().toStdString(), &parsed) != IntParse::kOk || parsed < low || parsed > high) return false;
  *value = int(parsed);
  return true;
}

CLeaveCheck::CLeaveCheck(QWidget* dialog, QWidget* cancel, std::function<bool(QLineEdit*)> check,
                         std::function<bool()> active)
    : QObject(dialog), m_pDialog(dialog), m_pCancel(cancel), m_check(std::move(check)), m_active(std::move(active)) {}

void CLeaveCheck::Watch(QLineEdit* edit) {
  m_edits.push_back(edit);
  edit->installEventFilter(this);
}

bool CLeaveCheck::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !m_bChecking && m_pDialog->isVisible() &&
      std::find(m_edits.begin(), m_edits.end(), watched) != m_edits.end() && (!m_active || m_active())) {
    QWidget* to = QApplication::focusWidget();
    if (to != nullptr && to != m_pCancel && m_pDialog->isAncestorOf(to)) {
      m_bChecking = true;
      const bool ok = m_check(static_cast<QLineEdit*>(watched));
      m_bChecking = false;
      // The focus is back on the bad value; the press that is about to reach the button is dropped.
      if (auto* button = qobject_cast<QPushButton*>(to); !ok && button != nullptr) {
        m_pRefused = button;
        button->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { m_pRefused = nullptr; });
      }
    }
  } else if (event->type() == QEvent::MouseButtonPress && watched == m_pRefused.data()) {
    m_pRefused = nullptr;
    return true;
  }
  return QObject::eventFilter(watched, event);
}
