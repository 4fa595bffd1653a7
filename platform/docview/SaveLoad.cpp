// Opening and saving a file through an archive: the framework's messages and the safe save. No Qt here,
// so that tessaran-cli can save albums the way the documents do.
#include "platform/docview/SaveLoad.h"

#include <cstdio>

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/docview/Texts.h"

const char* SaveLoadErrorText(const CException* e, bool saving, const char* defaultText) {
  if (auto* ae = dynamic_cast<const CArchiveException*>(e); ae != nullptr && !saving) {
    switch (ae->m_cause) {
      case CArchiveException::endOfFile:
      case CArchiveException::badIndex:
      case CArchiveException::badClass:
      case CArchiveException::badSchema:
      case CArchiveException::nullReference:
      case CArchiveException::unknownClass:
        return docview::kUnexpectedFormat;
      default:
        break;
    }
  }
  return defaultText;
}

void SaveThroughArchive(const std::string& path, const std::function<void(CArchive&)>& serialize) {
  // The old framework truncated the target first; writing aside keeps the saved file until the new one is whole.
  const std::string temp = path + ".~save";
  CFile file(temp, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
  try {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    serialize(ar);
    ar.Close();
    file.Flush();
    file.Close();
    CFile::Rename(temp, path);
  } catch (...) {
    file.Abort();
    std::remove(temp.c_str());
    throw;
  }
}
