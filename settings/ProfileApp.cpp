// Profile access by string id: both names come from the string table.
#include "settings/ProfileApp.h"

#include "platform/Profile.h"
#include "platform/Strings.h"

int CProfileApp::GetProfileIntById(int sectionId, int entryId, int defaultValue) {
  return profile::GetInt(LoadString(sectionId), LoadString(entryId), defaultValue);
}

bool CProfileApp::WriteProfileIntById(int sectionId, int entryId, int value) {
  return profile::WriteInt(LoadString(sectionId), LoadString(entryId), value);
}

std::string CProfileApp::GetProfileStringById(int sectionId, int entryId, const std::string& defaultValue) {
  return profile::GetString(LoadString(sectionId), LoadString(entryId), defaultValue);
}

bool CProfileApp::WriteProfileStringById(int sectionId, int entryId, const std::string& value) {
  return profile::WriteString(LoadString(sectionId), LoadString(entryId), value);
}
