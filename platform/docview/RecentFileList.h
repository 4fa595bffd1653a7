// The recent-file list: most recent first, kept in the profile as "Recent File List" / File1..FileN.
#pragma once

#include <string>
#include <vector>

class CRecentFileList {
 public:
  CRecentFileList(int size, std::string section, std::string entryFormat);

  // Puts the path first; an entry for the same file moves up instead of appearing twice.
  void Add(const std::string& path);
  void Remove(int index);
  int GetSize() const { return m_nSize; }
  int GetCount() const { return int(m_names.size()); }
  const std::string& operator[](int index) const { return m_names[size_t(index)]; }
  const std::vector<std::string>& Names() const { return m_names; }

  void ReadList();
  void WriteList() const;

  // The menu text of an entry: "&1 name", the name shortened from the middle when long.
  std::string GetDisplayName(int index) const;

 private:
  int m_nSize;
  std::string m_strSectionName;
  std::string m_strEntryFormat;
  std::vector<std::string> m_names;
};
