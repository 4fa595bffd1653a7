// Reading the fields of the document strings.
#include "res/DocStrings.h"

#include "platform/Strings.h"

namespace res {

std::string DocStringPart(std::string_view docString, DocStringIndex index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t next = docString.find('\n', start);
    if (next == std::string_view::npos) return std::string();
    start = next + 1;
  }
  const size_t end = docString.find('\n', start);
  return std::string(docString.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string DocStringPart(int templateId, DocStringIndex index) {
  return DocStringPart(LoadString(templateId), index);
}

}  // namespace res
