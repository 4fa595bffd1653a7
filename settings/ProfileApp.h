// The profile functions that take string-table ids for the section and entry names.
#pragma once

#include <string>

// The base of the application class. The profile is the process's one store (platform/Profile.h), so
// the functions need no object; settings code calls them as CProfileApp::GetProfileIntById(...).
class CProfileApp {
 public:
  static int GetProfileIntById(int sectionId, int entryId, int defaultValue);
  static bool WriteProfileIntById(int sectionId, int entryId, int value);
  static std::string GetProfileStringById(int sectionId, int entryId, const std::string& defaultValue);
  static bool WriteProfileStringById(int sectionId, int entryId, const std::string& value);
};
