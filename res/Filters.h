// The three filter lists of the file dialogs: their resources and the shared "|" texts loaded from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace res {

// Resource names.
inline constexpr std::string_view kDocFilters = "DOCFILTERS";
inline constexpr std::string_view kGraphicOpenFilters = "GRAPHICOPENFILTERS";
inline constexpr std::string_view kGraphicSaveAsFilters = "GRAPHICSAVEASFILTERS";

// The label of the open filter that offers every graphic pattern, and the start of the document
// filters' label for them.
inline constexpr std::string_view kAllGraphicsLabel = "All Graphics";
inline constexpr std::string_view kGraphicFilesLabelStart = "Graphic Files(";

// The raw bytes of a filter resource: NUL-separated (label, pattern) pairs ending in a double NUL.
// Empty for an unknown name.
std::string_view FindFilterResource(std::string_view name);

// The bytes up to and including the first pair of NULs, every NUL turned into "|". A block without a
// double NUL is not a filter list and gives an empty text.
std::string FilterTextFromResource(std::string_view bytes);

// Fills text from the named resource, only when text is still empty; an unknown name leaves it empty.
void LoadFilterText(std::string_view name, std::string& text);

// The shared texts: File Open; Add Slides and Edit Slide's Browse; Save As and the wizard's image types.
extern std::string g_strDocFilters;
extern std::string g_strGraphicOpenFilters;
extern std::string g_strGraphicSaveAsFilters;
// Start-up: GRAPHICOPENFILTERS, GRAPHICSAVEASFILTERS, then DOCFILTERS.
void LoadFilterTexts();
// Exit: the three texts are emptied.
void ClearFilterTexts();

// One Save As choice: the n-th filter (from 1) stands for the n-th row.
struct SaveAsRow {
  const char* text;
  const char* pattern;
  int format;          // the library's format id
  uint32_t depthMask;  // 0x1: 1 bit, 0x10: 4 bits, 0x100: 8 bits, 0x1000: 24 bits
};
std::span<const SaveAsRow> SaveAsRows();
// The row of a one-based filter index, null when out of range.
const SaveAsRow* SaveAsRowOf(int filterIndex);

// The extension a Save As type stands for: the characters after "*." at the start of its text, up to
// the blank ("tif" for "*.tif - TIFF LZW", "webp" for "*.webp - WebP"); empty for any other text.
std::string ExtensionOfType(std::string_view typeText);

// An extension ("JPEG", ".jpeg" or "*.jpeg") lower case without "*." or ".", and a second name of a
// type's extension as that type's own: "jpeg" and "jpe" are "jpg", "tiff" is "tif", "pic" is "pct".
std::string CanonicalExtension(std::string_view extension);
// True for an extension the open filters list (any case, with its second names).
bool IsGraphicExtension(std::string_view extension);
// The name a Save As of this type writes, which always ends in the type's extension: the type's own
// extension (or a second name of it) is kept, another graphic extension is replaced, and any other
// name gets the extension appended. A type text without an extension leaves the name alone.
std::string NameForSaveAsType(std::string_view path, std::string_view typeText);

// A "|" filter text split into its pairs.
struct FilterPair {
  std::string label;
  std::string pattern;
};
std::vector<FilterPair> SplitFilterText(std::string_view text);
// The one-based index of the filter with this label, 0 when there is none.
int FindFilterIndex(std::string_view text, std::string_view label);
// The one-based index of the filter that offers every graphic pattern ("Graphic Files(...)" of the
// document filters, "All Graphics" of the graphic open filters), 0 when there is none.
int FindAllGraphicsFilter(std::string_view text);

}  // namespace res
