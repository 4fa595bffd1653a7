// tessaran-cli's album commands: the album file through the same slide classes as the GUI. Parsing and
// printing only.
#include "tools/cli/AlbumCommands.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "album/AlbumItem.h"
#include "batch/AlbumCommand.h"
#include "batch/BatchJob.h"
#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"
#include "imaging/Status.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/docview/SaveLoad.h"
#include "platform/docview/Texts.h"
#include "res/ResourceIds.h"

namespace {

// The full path of a file, as slides keep it: absolute and without "." or ".." steps; links stay.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void PrintFileError(const std::string& path, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

// One field of a listing: backslashes, tabs and line breaks written as escapes, so a slide stays one line.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string TimeText(const SYSTEMTIME& t) {
  if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 &&
      t.wMilliseconds == 0)
    return "-";
  return Format("%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                t.wMilliseconds);
}

int New(int argc, char** argv) {
  if (argc != 1) return UsageError("album new needs FILE.alb");
  const std::string path = argv[0];
  // An album is never replaced by an empty one by accident.
  if (Exists(path)) {
    PrintFileError(path, FormatString(res::IDS_FILE_EXISTS, SlideTitleOfPath(path)));
    return 1;
  }
  CAlbumList slides;
  std::string error;
  if (!WriteAlbumFile(path, slides, &error)) {
    PrintFileError(path, error);
    return 1;
  }
  return 0;
}

int Add(int argc, char** argv) {
  if (argc < 2) return UsageError("album add needs FILE.alb and at least one IMAGE");
  const std::string path = argv[0];
  CAlbumList slides;
  std::string error;
  if (!ReadAlbumFile(path, &slides, &error)) {
    PrintFileError(path, error);
    return 1;
  }
  // All or nothing: a file that is not there adds no slide and leaves the album as it was.
  CAlbumList added;
  for (int i = 1; i < argc; ++i) {
    const std::string image = FullPath(argv[i]);
    struct stat st;
    if (::stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      const std::string reason = ::stat(image.c_str(), &st) == 0 ? FormatString(res::IDS_NOT_A_FILE, argv[i])
                                                                 : VorDIBXIO::ErrorText(imaging::kErrNotFound);
      std::fprintf(stderr, "%s\n%s\n", FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, argv[i]).c_str(), reason.c_str());
      return 1;
    }
    added.AddTail(new CAlbumItem(image));
  }
  slides.AppendFrom(added);
  if (!WriteAlbumFile(path, slides, &error)) {
    PrintFileError(path, error);
    return 1;
  }
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 1) return UsageError("album list needs FILE.alb");
  CAlbumList slides;
  std::string error;
  if (!ReadAlbumFile(argv[0], &slides, &error)) {
    PrintFileError(argv[0], error);
    return 1;
  }
  for (const CAlbumItem* slide : slides.Items()) {
    const std::string size =
        slide->m_image.IsEmpty() ? "-" : Format("%dx%d", slide->m_image.Width(), slide->m_image.Height());
    std::printf("%s\t%s\t%s\t%s\t%s\n", Escape(slide->m_strPath).c_str(), Escape(slide->m_strTitle).c_str(),
                Escape(slide->m_strComment).c_str(), size.c_str(), TimeText(slide->m_timeMade).c_str());
  }
  return 0;
}

// A job's failures without anyone to ask: each message is printed and answered OK, so the job goes on
// with the next slide; the count decides the exit status.
class CSkippingPrompt : public CPrompter {
 public:
  int MessageBox(const std::string& text, const std::string&, UINT) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    ++failures;
    return IDOK;
  }
  FileDialogResult FileDialog(const FileDialogRequest&) override { return {}; }
  bool FolderDialog(const std::string&, const std::string&, std::string*) override { return false; }
  int failures = 0;
};

// The album document's part in a job: each thumbnail taken when its step ends, the palette when the
// command ends.
class CJobTarget : public CBatchTarget {
 public:
  explicit CJobTarget(CAlbumCommand* command) : m_pCommand(command) {}
  void SendBatchMessage(UINT message, int, void* lParam) override {
    if (message == WM_BATCH_ITEM_END) m_pCommand->ApplyResult(static_cast<CAlbumItem*>(lParam));
    if (message == WM_BATCH_COMMAND_END) m_bPalette = m_pCommand->BuildCommonPalette(&m_palette);
  }
  bool m_bPalette = false;
  std::vector<BYTE> m_palette;

 private:
  CAlbumCommand* m_pCommand;
};

// Reads the album and runs one album command over every slide on a worker thread, as the album document
// does; the number of failing slides, or -1 (the complaint printed) when the album cannot be read.
int RunAlbumJob(const std::string& path, CAlbumList* slides, CAlbumCommand* command, CJobTarget* target) {
  std::string error;
  if (!ReadAlbumFile(path, slides, &error)) {
    PrintFileError(path, error);
    return -1;
  }
  CSkippingPrompt prompt;
  CPrompter* previous = SetPrompter(&prompt);
  const std::vector<CAlbumItem*> work = slides->Items();
  const std::vector<CImageCommand*> commands = {command};
  auto* job = new CBatchJob(&work, &commands);
  job->m_nOrder = CBatchJob::kCommandByCommand;
  job->m_pTarget = target;
  job->Start().join();
  SetPrompter(previous);
  return prompt.failures;
}

int Thumbnails(int argc, char** argv) {
  if (argc != 1) return UsageError("album thumbnails needs FILE.alb");
  const std::string path = argv[0];
  CAlbumList slides;
  CAlbumCommand command(CAlbumCommand::kThumbnails);
  CJobTarget target(&command);
  const int failures = RunAlbumJob(path, &slides, &command, &target);
  if (failures < 0) return 1;
  std::string error;
  if (!WriteAlbumFile(path, slides, &error)) {
    PrintFileError(path, error);
    return 1;
  }
  return failures ? 1 : 0;
}

int Palette(int argc, char** argv) {
  if (argc != 2) return UsageError("album palette needs FILE.alb and OUT.pal");
  const std::string path = argv[0], out = argv[1];
  CAlbumList slides;
  CAlbumCommand command(CAlbumCommand::kCommonPalette);
  CJobTarget target(&command);
  const int failures = RunAlbumJob(path, &slides, &command, &target);
  if (failures < 0) return 1;
  // As the palette document gets it: the gathered colours made an identity palette (Table Lookup).
  VorPalette palette;
  if (!target.m_bPalette || !palette.CreateFromLogPalette(AsLogPalette(target.m_palette)) || !palette.MakeIdentity(0)) {
    PrintFileError(out, docview::kFailedToSaveDoc);
    return 1;
  }
  try {
    SaveThroughArchive(out, [&palette](CArchive& ar) {
      ar.Flush();
      if (!palette.WriteToFile(ar.GetFile())) AfxThrowArchiveException(CArchiveException::generic);
    });
  } catch (const CException& e) {
    PrintFileError(out, SaveLoadMessage(&e, true, docview::kFailedToSaveDoc, out));
    return 1;
  }
  return failures ? 1 : 0;
}

}  // namespace

int AlbumCommand(int argc, char** argv) {
  if (argc < 1) return UsageError("album needs new, add, list, thumbnails or palette");
  const std::string_view sub = argv[0];
  if (sub == "new") return New(argc - 1, argv + 1);
  if (sub == "add") return Add(argc - 1, argv + 1);
  if (sub == "list") return List(argc - 1, argv + 1);
  if (sub == "thumbnails") return Thumbnails(argc - 1, argv + 1);
  if (sub == "palette") return Palette(argc - 1, argv + 1);
  return UsageError("unknown album command '" + std::string(sub) + "'");
}

int ThumbnailCommand(int argc, char** argv) {
  if (argc != 2) return UsageError("thumbnail needs IMAGE and OUT");
  CThumbNail thumbnail;
  if (!thumbnail.CreateThumbnail(argv[0], kThumbWidth, kThumbHeight, TRUE)) {
    const std::string text = IsThereButNotAFile(argv[0]) ? FormatString(res::IDS_NOT_A_FILE, argv[0])
                                                         : FormatString(res::IDS_FAILED_TO_CREATE_THUMBNAIL, argv[0]);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  thumbnail.m_image.m_nFormat = 4;  // GIF, as the album file stores it
  if (!thumbnail.m_image.WriteFile(argv[1])) {
    std::string text = thumbnail.m_image.SaveFailureText(argv[1]);
    if (!text.empty() && text.back() == '\n') text.pop_back();  // a status without a message of its own
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  return 0;
}
