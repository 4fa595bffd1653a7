// Texts of the program: the string table by id, printf-style formatting and %1/%2 replacement.
#pragma once

#include <cstdarg>
#include <span>
#include <string>
#include <string_view>

// One row of the string table. Texts are UTF-8.
struct StringTableEntry {
  int id;
  const char* text;
};

// Makes a table the one LoadString reads; rows must be in ascending id order (res/ keeps its table so).
// Returns the table it replaces, so a caller can put it back. Call before other threads start.
std::span<const StringTableEntry> RegisterStringTable(std::span<const StringTableEntry> table);

// The text of a string id; empty when the id is not in the table.
std::string LoadString(int id);
// Whether the id is in the table (an entry may hold an empty text).
bool HasString(int id);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// Replaces %1 by a1 and %2 by a2 in one pass; the inserted texts are not scanned again, and any other
// '%' sequence is kept as it stands.
std::string FormatText(std::string_view text, std::string_view a1, std::string_view a2 = {});
// FormatText on the text of a string id.
std::string FormatString(int id, std::string_view a1, std::string_view a2 = {});
