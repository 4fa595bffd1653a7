// The recent-file list.
#include "platform/docview/RecentFileList.h"

#include <algorithm>

#include "platform/Profile.h"
#include "platform/Strings.h"

CRecentFileList::CRecentFileList(int size, std::string section, std::string entryFormat)
    : m_nSize(size), m_strSectionName(std::move(section)), m_strEntryFormat(std::move(entryFormat)) {}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty() || m_nSize <= 0) return;
  auto it = std::find(m_names.begin(), m_names.end(), path);
  if (it != m_names.end()) m_names.erase(it);
  m_names.insert(m_names.begin(), path);
  if (int(m_names.size()) > m_nSize) m_names.resize(size_t(m_nSize));
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < GetCount()) m_names.erase(m_names.begin() + index);
}

void CRecentFileList::ReadList() {
  m_names.clear();
  for (int i = 0; i < m_nSize; ++i) {
    std::string name = profile::GetString(m_strSectionName, Format(m_strEntryFormat.c_str(), i + 1), {});
    if (!name.empty() && std::find(m_names.begin(), m_names.end(), name) == m_names.end())
      m_names.push_back(name);
  }
}

void CRecentFileList::WriteList() const {
  for (int i = 0; i < m_nSize; ++i) {
    const std::string entry = Format(m_strEntryFormat.c_str(), i + 1);
    if (i < GetCount())
      profile::WriteString(m_strSectionName, entry, m_names[size_t(i)]);
    else
      profile::RemoveEntry(m_strSectionName, entry);
  }
}

std::string CRecentFileList::GetDisplayName(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  std::string name = m_names[size_t(index)];
  constexpr size_t kMax = 48;
  if (name.size() > kMax) name = name.substr(0, 12) + "..." + name.substr(name.size() - (kMax - 15));
  // A '&' in a file name must not become a mnemonic.
  std::string shown;
  for (char c : name) {
    if (c == '&') shown += '&';
    shown += c;
  }
  return Format("&%d ", index + 1) + shown;
}
