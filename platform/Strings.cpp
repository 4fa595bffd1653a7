// The string table lookup and the program's formatting helpers.
#include "platform/Strings.h"

#include <algorithm>
#include <cstdio>

namespace {

std::span<const StringTableEntry> g_table;

const StringTableEntry* Find(int id) {
  auto it = std::lower_bound(g_table.begin(), g_table.end(), id,
                             [](const StringTableEntry& e, int wanted) { return e.id < wanted; });
  return it != g_table.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

std::span<const StringTableEntry> RegisterStringTable(std::span<const StringTableEntry> table) {
  std::span<const StringTableEntry> previous = g_table;
  g_table = table;
  return previous;
}

std::string LoadString(int id) {
  const StringTableEntry* e = Find(id);
  return e && e->text ? std::string(e->text) : std::string();
}

bool HasString(int id) { return Find(id) != nullptr; }

std::string FormatV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return std::string();
  std::string out(size_t(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

std::string FormatText(std::string_view text, std::string_view a1, std::string_view a2) {
  std::string out;
  out.reserve(text.size() + a1.size() + a2.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? a1 : a2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FormatString(int id, std::string_view a1, std::string_view a2) {
  return FormatText(LoadString(id), a1, a2);
}
