// Opening and saving a file through an archive: the framework's messages and the safe save, shared by
// the documents and by the programs without windows.
#pragma once

#include <functional>
#include <string>

class CArchive;
class CException;
class CFileException;

// The framework's file-error messages in the string table; "%1" is the file's path, "%2" the system's
// reason where no message of its own fits.
constexpr int AFX_IDP_FILE_NOT_FOUND = 61728;
constexpr int AFX_IDP_FILE_FOLDER_NOT_FOUND = 61729;
constexpr int AFX_IDP_FILE_BAD_PATH = 61730;
constexpr int AFX_IDP_FILE_NAME_TOO_LONG = 61731;
constexpr int AFX_IDP_FILE_ACCESS_READ = 61732;
constexpr int AFX_IDP_FILE_ACCESS_WRITE = 61733;
constexpr int AFX_IDP_FILE_IS_FOLDER = 61734;
constexpr int AFX_IDP_FILE_DISK_FULL = 61735;
constexpr int AFX_IDP_FILE_UNKNOWN_FORMAT = 61736;
constexpr int AFX_IDP_FILE_EMPTY = 61737;
constexpr int AFX_IDP_FILE_NOT_REGULAR = 61738;
constexpr int AFX_IDP_FILE_HARD_LINKED = 61739;
constexpr int AFX_IDP_FILE_SHARING = 61740;
constexpr int AFX_IDP_FILE_READ_ERROR = 61741;
constexpr int AFX_IDP_FILE_WRITE_ERROR = 61742;

// The framework's message for a failed open or save: "Unexpected file format." for a load that found
// data of the wrong shape (cut, a foreign class or schema, a bad reference), otherwise `defaultText`
// ("Failed to open document." or "Failed to save document.").
const char* SaveLoadErrorText(const CException* e, bool saving, const char* defaultText);

// The file error's own message: the file `path` and the cause (not found, access denied, a folder,
// disk full, ...), the system's reason for a cause without a message of its own.
std::string FileErrorText(const CFileException& e, bool saving, const std::string& path);

// The whole message the framework shows: SaveLoadErrorText, and on a second line the file error's
// message, or for a load whose reader did not know the data (a general archive error) that `path` is
// in no known format.
std::string SaveLoadMessage(const CException* e, bool saving, const char* defaultText, const std::string& path);

// The documents' safe save (SaveFileSafely): `serialize` writes through an archive into a new file beside
// the target, which replaces `path` only once it is whole and on disk. On any failure `path` stays as it
// was and the error is thrown on.
void SaveThroughArchive(const std::string& path, const std::function<void(CArchive&)>& serialize);
