// The user's profile: sections of integer and text entries in an INI file (~/.config/Vorlane/Tessaran.conf).
#pragma once

#include <string>
#include <vector>

namespace profile {

// Points the profile at another file (tests); an empty path goes back to the user's file. Pending
// writes to the previous file are flushed first.
void SetFile(const std::string& path);
// The file the profile reads and writes.
std::string FilePath();

// A missing entry, or one that does not hold a decimal integer, reads as the default.
int GetInt(const std::string& section, const std::string& entry, int defaultValue);
// A missing entry reads as the default; texts are taken as they stand.
std::string GetString(const std::string& section, const std::string& entry, const std::string& defaultValue);
bool WriteInt(const std::string& section, const std::string& entry, int value);
bool WriteString(const std::string& section, const std::string& entry, const std::string& value);

bool HasEntry(const std::string& section, const std::string& entry);
void RemoveEntry(const std::string& section, const std::string& entry);
// The entry names of a section, in no particular order.
std::vector<std::string> Entries(const std::string& section);

// Writes pending changes to the file; false when the file could not be written.
bool Flush();

}  // namespace profile
