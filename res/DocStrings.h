// The document strings of the three document types and the reading of their fields.
#pragma once

#include <string>
#include <string_view>

#include "res/ResourceIds.h"

namespace res {

// The document types in the order their templates are added; each id names a string, a menu and an icon.
inline constexpr int kDocTemplateIds[] = {IDR_ALBUMTYPE, IDR_GRAPHICTYPE, IDR_PALETTETYPE};

// The fields of a document string, separated by line breaks.
enum DocStringIndex {
  kDocWindowTitle,      // empty: the frame's own title is used
  kDocName,             // base name of new documents
  kDocFileNewName,      // the name in the File New type chooser
  kDocFilterName,       // "Album Files (*.alb)"
  kDocFilterExt,        // ".alb"
  kDocRegFileTypeId,    // "Tessaran.Album"
  kDocRegFileTypeName,  // "Vorlane Tessaran Album"
};

// One field of a document string; empty when the string has fewer fields.
std::string DocStringPart(std::string_view docString, DocStringIndex index);
// One field of the document string of a template id (from the string table).
std::string DocStringPart(int templateId, DocStringIndex index);

}  // namespace res
