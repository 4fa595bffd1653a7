// Folder order and picture tests for stepping through a folder.
#include "graphic/PictureFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "image/ImagingLib.h"

namespace fs = std::filesystem;

bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = a[i], cb = b[j];
    if (std::isdigit(ca) && std::isdigit(cb)) {
      // Compare the runs by value: leading zeros skipped, then the longer run is the larger number.
      size_t si = i, sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      size_t ei = si, ej = sj;
      while (ei < a.size() && std::isdigit((unsigned char)a[ei])) ++ei;
      while (ej < b.size() && std::isdigit((unsigned char)b[ej])) ++ej;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0;
      i = ei, j = ej;
      continue;
    }
    const int la = std::tolower(ca), lb = std::tolower(cb);
    if (la != lb) return la < lb;
    ++i, ++j;
  }
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;
}

bool CPictureFolder::IsPicture(const std::string& path) { return ImgLib::FormatOfPath(path) >= 0; }

std::string CPictureFolder::FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

CPictureFolder::CPictureFolder(std::string folder, Probe probe)
    : m_folder(std::move(folder)), m_probe(std::move(probe)) {
  Rescan();
}

void CPictureFolder::Rescan() {
  m_names.clear();
  m_known.clear();
  std::error_code ec;
  for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // Links to files count; folders, devices and FIFOs are never pictures.
    if (it->is_regular_file(sec)) m_names.push_back(it->path().filename().string());
  }
  std::sort(m_names.begin(), m_names.end(), NaturalLess);
}

bool CPictureFolder::SetCurrent(const std::string& path) {
  if (FolderOf(path) != m_folder &&
      fs::path(FolderOf(path)).lexically_normal() != fs::path(m_folder).lexically_normal())
    return false;
  m_current = fs::path(path).filename().string();
  return true;
}

std::string CPictureFolder::Current() const {
  return m_current.empty() ? std::string() : (fs::path(m_folder) / m_current).string();
}

bool CPictureFolder::Probed(const std::string& name) const {
  auto it = m_known.find(name);
  if (it != m_known.end()) return it->second;
  const bool picture = m_probe && m_probe((fs::path(m_folder) / name).string());
  m_known.emplace(name, picture);
  return picture;
}

std::vector<std::string> CPictureFolder::Pictures() const {
  std::vector<std::string> paths;
  for (const std::string& name : m_names)
    if (Probed(name)) paths.push_back((fs::path(m_folder) / name).string());
  return paths;
}

std::string CPictureFolder::Find(Step step) const {
  const long n = long(m_names.size());
  long from, delta;
  switch (step) {
    case kFirst:
      from = 0, delta = 1;
      break;
    case kLast:
      from = n - 1, delta = -1;
      break;
    default: {
      delta = step == kNext ? 1 : -1;
      // The current file may be gone or not listed: start from where it would sort.
      const auto pos = std::lower_bound(m_names.begin(), m_names.end(), m_current, NaturalLess);
      const long at = long(pos - m_names.begin());
      const bool present = pos != m_names.end() && *pos == m_current;
      from = step == kNext ? (present ? at + 1 : at) : at - 1;
    }
  }
  for (long i = from; i >= 0 && i < n; i += delta)
    if (m_names[size_t(i)] != m_current || step == kFirst || step == kLast)
      if (Probed(m_names[size_t(i)])) return (fs::path(m_folder) / m_names[size_t(i)]).string();
  return {};
}
