// Opening and saving a file through an archive: the framework's messages and the safe save. No Qt here,
// so that tessaran-cli can save albums the way the documents do.
#include "platform/docview/SaveLoad.h"

#include <cerrno>
#include <cstring>

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Strings.h"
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

std::string FileErrorText(const CFileException& e, bool saving, const std::string& path) {
  switch (e.m_cause) {
    case CFileException::fileNotFound:
      // A save creates the file: what is missing is its folder.
      return FormatString(saving ? AFX_IDP_FILE_FOLDER_NOT_FOUND : AFX_IDP_FILE_NOT_FOUND, path);
    case CFileException::badPath:
      return FormatString(e.m_lOsError == ENAMETOOLONG ? AFX_IDP_FILE_NAME_TOO_LONG : AFX_IDP_FILE_BAD_PATH, path);
    case CFileException::accessDenied:
      if (e.m_lOsError == EISDIR) return FormatString(AFX_IDP_FILE_IS_FOLDER, path);
      return FormatString(saving ? AFX_IDP_FILE_ACCESS_WRITE : AFX_IDP_FILE_ACCESS_READ, path);
    case CFileException::diskFull:
      return FormatString(AFX_IDP_FILE_DISK_FULL, path);
    case CFileException::notRegularFile:
      return FormatString(AFX_IDP_FILE_NOT_REGULAR, path);
    case CFileException::hardLinked:
      return FormatString(AFX_IDP_FILE_HARD_LINKED, path);
    case CFileException::sharingViolation:
    case CFileException::lockViolation:
      return FormatString(AFX_IDP_FILE_SHARING, path);
    default: {
      const std::string reason = e.m_lOsError != 0 ? std::strerror(e.m_lOsError) : std::string("?");
      return FormatString(saving ? AFX_IDP_FILE_WRITE_ERROR : AFX_IDP_FILE_READ_ERROR, path, reason);
    }
  }
}

std::string SaveLoadMessage(const CException* e, bool saving, const char* defaultText, const std::string& path) {
  std::string reason;
  if (auto* fe = dynamic_cast<const CFileException*>(e))
    reason = FileErrorText(*fe, saving, path);
  else if (auto* ae = dynamic_cast<const CArchiveException*>(e);
           ae != nullptr && !saving && ae->m_cause == CArchiveException::generic)
    reason = FormatString(AFX_IDP_FILE_UNKNOWN_FORMAT, path);
  std::string text = SaveLoadErrorText(e, saving, defaultText);
  // Without the program's string table (a framework of its own in tests) only the framework's text.
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

void SaveThroughArchive(const std::string& path, const std::function<void(CArchive&)>& serialize) {
  // The old framework truncated the target first; writing aside keeps the saved file until the new one is whole.
  SaveFileSafely(path, [&serialize](CFile& file) {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    serialize(ar);
    ar.Close();
  });
}
