// The pictures of a graphic's folder in the order a file manager shows them, for stepping from one
// picture to the next in the same window.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// Natural name order: runs of digits compare by their value ("2" before "10"), other characters
// without regard to case; names equal that way fall back to their bytes, so the order is total.
bool NaturalLess(const std::string& a, const std::string& b);

class CPictureFolder {
 public:
  // Whether a file is a picture; by default the library's identify of the file's first bytes.
  using Probe = std::function<bool(const std::string& path)>;
  static bool IsPicture(const std::string& path);

  enum Step { kNext, kPrevious, kFirst, kLast };

  explicit CPictureFolder(std::string folder, Probe probe = IsPicture);

  const std::string& Folder() const { return m_folder; }
  // The regular files of the folder (names only) in natural order, as of the last scan.
  const std::vector<std::string>& Names() const { return m_names; }
  // Reads the folder again (files come and go while a user steps); the current name is kept.
  void Rescan();
  // Makes the file of `path` current; false when it is not a file of this folder.
  bool SetCurrent(const std::string& path);
  // The current file's path; empty before SetCurrent.
  std::string Current() const;
  // The picture a step reaches from the current file, skipping files that are not pictures; empty at
  // either end (stepping stops there, it does not wrap). Nothing moves.
  std::string Find(Step step) const;
  // The paths of every picture of the folder, in natural order.
  std::vector<std::string> Pictures() const;

  // The folder of a file's path ("." for a bare name).
  static std::string FolderOf(const std::string& path);

 private:
  bool Probed(const std::string& name) const;

  std::string m_folder;
  Probe m_probe;
  std::vector<std::string> m_names;
  std::string m_current;
  // Identify results by name, so stepping back and forth reads each file's head once.
  mutable std::map<std::string, bool> m_known;
};
