// Integer fields of dialogs: the one parse rule and the framework's two prompts for them.
#pragma once

#include <string_view>

class QLineEdit;

// "Please enter an integer." and "Please enter an integer between %1 and %2."
constexpr int AFX_IDP_PARSE_INT = 61712;
constexpr int AFX_IDP_PARSE_INT_RANGE = 61714;

enum class IntParse { kOk, kNotInteger, kOutOfRange };

// Blanks around an optional sign and decimal digits; a number beyond long long is out of range.
IntParse ParseIntText(std::string_view text, long long* value);

// The field's integer into *value when it lies in [low, high]; otherwise the fitting prompt is shown,
// the field gets the focus with its text selected, *value is left alone and false comes back.
bool ValidateIntField(QLineEdit* edit, int low, int high, int* value);
