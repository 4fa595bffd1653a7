// Opening and saving a file through an archive: the framework's messages and the safe save, shared by
// the documents and by the programs without windows.
#pragma once

#include <functional>
#include <string>

class CArchive;
class CException;

// The framework's message for a failed open or save: "Unexpected file format." for a load that found
// data of the wrong shape (cut, a foreign class or schema, a bad reference), otherwise `defaultText`
// ("Failed to open document." or "Failed to save document.").
const char* SaveLoadErrorText(const CException* e, bool saving, const char* defaultText);

// The safe save: `serialize` writes through an archive into "<path>.~save" in the target's folder, which
// is flushed to disk and then renamed over `path`. On any failure the aside copy is removed, `path` stays
// as it was, and the error is thrown on.
void SaveThroughArchive(const std::string& path, const std::function<void(CArchive&)>& serialize);
