// The framework's own texts and profile names (the program's texts stay in its string table).
#pragma once

namespace docview {

inline constexpr const char kAskToSave[] = "Save changes to %1?";
inline constexpr const char kFailedToOpenDoc[] = "Failed to open document.";
inline constexpr const char kFailedToSaveDoc[] = "Failed to save document.";
inline constexpr const char kUnexpectedFormat[] = "Unexpected file format.";
inline constexpr const char kNotAFile[] = "'%1' is not a file.";  // a device, a FIFO, a socket
inline constexpr const char kNewTypeTitle[] = "New";
inline constexpr const char kRecentFileSection[] = "Recent File List";
inline constexpr const char kRecentFileEntry[] = "File%d";  // from 1
inline constexpr const char kSettingsSection[] = "Settings";
inline constexpr const char kPreviewPages[] = "PreviewPages";

}  // namespace docview
