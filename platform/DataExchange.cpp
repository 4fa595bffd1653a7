// Integer fields of dialogs.
#include "platform/DataExchange.h"

#include <QLineEdit>

#include <charconv>
#include <string>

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
