// tessaran-cli's album commands: the album file through the same slide classes as the GUI. Parsing and
// printing only.
#include "tools/cli/AlbumCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <strings.h>

#include <cstring>
#include <iostream>
#include <filesystem>
#include <string>
#include <string_view>

#include "album/AlbumItem.h"
#include "batch/AlbumCommand.h"
#include "batch/BatchJob.h"
#include "batch/ProcessWizard.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"
#include "imaging/Status.h"
#include "platform/Archive.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/docview/SaveLoad.h"
#include "platform/docview/Texts.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"

namespace {

// The full path of a file, as slides keep it: absolute and without "." or ".." steps; links stay.
std::string FullPath(const std::string& path) {
  // Normalising works on the text alone and does not ask the disk: run in /home/u, "pics/../a.bmp"
  // becomes "/home/u/a.bmp" whether or not pics exists. If the current directory cannot be found,
  // the path comes back as it was given.
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as existing
// and New refuses it. Any lstat error, not just a missing file, gives false.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void PrintFileError(const std::string& path, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
}

// One field of a listing: backslashes, tabs and line breaks written as escapes, so a slide stays one line.
std::string Escape(std::string_view text) {
  // The backslash is escaped as well so that the output can be read back without doubt: a real tab
  // gives \t, while a backslash followed by the letter t gives \\t. All other bytes pass through
  // unchanged, which leaves UTF-8 text whole.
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

// A time whose tested fields are all zero prints as "-"; wDayOfWeek is not looked at. The Z is
// added without any conversion, so the fields have to be in UTC already. Example:
// 2001-02-03T04:05:06.007Z.
std::string TimeText(const SYSTEMTIME& t) {
  if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 &&
      t.wMilliseconds == 0)
    return "-";
  return Format("%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                t.wMilliseconds);
}

// Like the other subcommands, this gets the arguments after its own name, so argv[0] is the album.
// The result is the exit status: 0 for success, 1 for a failure already printed, or whatever
// UsageError returns.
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
  // The album is read before the images are checked, so an unreadable album is reported first.
  if (!ReadAlbumFile(path, &slides, &error)) {
    PrintFileError(path, error);
    return 1;
  }
  // All or nothing: a file that is not there adds no slide and leaves the album as it was.
  CAlbumList added;
  for (int i = 1; i < argc; ++i) {
    // Stored as a full path so that the slide does not depend on the directory the command was run
    // in. The messages below use argv[i], the name as the user typed it.
    const std::string image = FullPath(argv[i]);
    struct stat st;
    if (::stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      // The second stat tells the two causes apart: if it succeeds, something is there but is not
      // a regular file, such as a folder; any stat failure is reported as not found.
      const std::string reason = ::stat(image.c_str(), &st) == 0 ? FormatString(res::IDS_NOT_A_FILE, argv[i])
                                                                 : VorDIBXIO::ErrorText(imaging::kErrNotFound);
      std::fprintf(stderr, "%s\n%s\n", FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, argv[i]).c_str(), reason.c_str());
      return 1;
    }
    added.AddTail(new CAlbumItem(image));
  }
  // Reached when every argument has passed the check. Until here the new slides are held apart in
  // their own list, and the album on disk is first touched by the write below.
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
  // One line a slide with five tab-separated fields: path, title, comment, size, time. The three
  // free texts go through Escape; size and time are built here from digits and fixed characters
  // and need none. An empty album prints nothing and returns 0.
  for (const CAlbumItem* slide : slides.Items()) {
    const std::string size =
        slide->m_image.IsEmpty() ? "-" : Format("%dx%d", slide->m_image.Width(), slide->m_image.Height());
    std::printf("%s\t%s\t%s\t%s\t%s\n", Escape(slide->m_strPath).c_str(), Escape(slide->m_strTitle).c_str(),
                Escape(slide->m_strComment).c_str(), size.c_str(), TimeText(slide->m_timeMade).c_str());
  }
  return 0;
}

// The progress line on a terminal: "slide n of N: name", rewritten in place; nothing in a script's log.
bool g_progressShown = false;

// Goes to the start of the line and erases it. Call it before writing anything else to stderr, or
// the new text lands on the end of the progress line. It does nothing when no progress is showing.
void ClearProgress() {
  if (!g_progressShown) return;
  std::fputs("\r\033[K", stderr);
  g_progressShown = false;
}

void ShowProgress(int index, int total, const CAlbumItem* slide) {
  // The terminal test runs once and is kept. When stderr is not a terminal g_progressShown stays
  // false, so ClearProgress writes no escape codes into a log either.
  static const bool terminal = ::isatty(STDERR_FILENO) != 0;
  if (!terminal || slide == nullptr) return;
  // The index counts from 0, so index 0 of 3 reads "slide 1 of 3". The line has no newline, hence
  // the explicit flush after it.
  std::fprintf(stderr, "\r\033[Kslide %d of %d: %s", index + 1, total, slide->m_strTitle.c_str());
  std::fflush(stderr);
  g_progressShown = true;
}

// A job's failures without anyone to ask: each message is printed and answered OK, so the job goes on
// with the next slide; the count decides the exit status.
class CSkippingPrompt : public CPrompter {
 public:
  // Counts messages, not slides: a slide that raises two messages adds two. Callers should
  // therefore test the count against zero and not print it as a number of slides. The answer is
  // IDOK whatever buttons were asked for.
  int MessageBox(const std::string& text, const std::string&, UINT) override {
    ClearProgress();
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
  // For the item messages lParam has to point to the slide, as it is cast without a check.
  // Progress is handled before the null test, so a target without a command, as Process uses,
  // still shows it but collects no results.
  void SendBatchMessage(UINT message, int index, void* lParam) override {
    if (message == WM_BATCH_ITEM_BEGIN) ShowProgress(index, m_nTotal, static_cast<CAlbumItem*>(lParam));
    if (message == WM_BATCH_DONE) ClearProgress();
    if (m_pCommand == nullptr) return;
    if (message == WM_BATCH_ITEM_END) m_pCommand->ApplyResult(static_cast<CAlbumItem*>(lParam));
    if (message == WM_BATCH_COMMAND_END) m_bPalette = m_pCommand->BuildCommonPalette(&m_palette);
  }
  // Stays false until a command end has built the palette; m_palette is meant to be read only when
  // this is true.
  bool m_bPalette = false;
  std::vector<BYTE> m_palette;
  int m_nTotal = 0;  // slides of the job, for the progress line

 private:
  CAlbumCommand* m_pCommand;
};

// Reads the album and runs one command over every slide on a worker thread, as the album document does;
// the number of failing slides, or -1 (the complaint printed) when the album cannot be read.
int RunAlbumJob(const std::string& path, CAlbumList* slides, CImageCommand* command, CJobTarget* target,
                int order = CBatchJob::kCommandByCommand) {
  std::string error;
  if (!ReadAlbumFile(path, slides, &error)) {
    PrintFileError(path, error);
    return -1;
  }
  // The prompt, the work list and the command list are locals that the job reaches by address or
  // through the global prompter. The join keeps them alive until the worker has ended, and the old
  // prompter is put back only after that.
  CSkippingPrompt prompt;
  CPrompter* previous = SetPrompter(&prompt);
  const std::vector<CAlbumItem*> work = slides->Items();
  const std::vector<CImageCommand*> commands = {command};
  // Total, order and target are set before Start, because the worker may use them as soon as it
  // runs.
  target->m_nTotal = slides->GetCount();
  auto* job = new CBatchJob(&work, &commands);
  job->m_nOrder = order;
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
  // Written even when some slides failed, so the thumbnails that were made are kept; the exit
  // status is still 1. The target applied them to the slides in this list while the job ran.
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
  // The order matters: the gathered bytes are read as a palette only once m_bPalette says they
  // were built, and the identity step works on the palette just created. If any step fails, the
  // output file is not opened here.
  if (!target.m_bPalette || !palette.CreateFromLogPalette(AsLogPalette(target.m_palette)) || !palette.MakeIdentity(0)) {
    PrintFileError(out, docview::kFailedToSaveDoc);
    return 1;
  }
  try {
    SaveThroughArchive(out, [&palette](CArchive& ar) {
      // WriteToFile goes straight to the file beneath the archive, so anything the archive has
      // buffered must be written first to keep the order. A false result is turned into an
      // exception so that it reaches the same handler as the archive's own errors.
      ar.Flush();
      if (!palette.WriteToFile(ar.GetFile())) AfxThrowArchiveException(CArchiveException::generic);
    });
  } catch (const CException& e) {
    PrintFileError(out, SaveLoadMessage(&e, true, docview::kFailedToSaveDoc, out));
    return 1;
  }
  return failures ? 1 : 0;
}

// Confirm File Replace on the console: a terminal is asked, a script's run keeps the file.
int ConfirmReplaceOnConsole(const std::string& path) {
  if (!::isatty(STDIN_FILENO)) {
    ClearProgress();
    std::fprintf(stderr, "tessaran-cli: '%s' is there already and is kept (--yes-to-all replaces it)\n", path.c_str());
    return kReplaceNo;
  }
  for (;;) {
    ClearProgress();
    std::fprintf(stderr, "Replace '%s'? [y]es, yes to [a]ll, [n]o, [c]ancel: ", path.c_str());
    std::string answer;
    // End of input counts as cancel; otherwise the loop would ask for ever.
    if (!std::getline(std::cin, answer)) return kReplaceCancel;
    // The first character alone decides, so "yes" and "Y" mean the same. An empty line becomes a
    // space, falls to the default and the question is asked again.
    switch (answer.empty() ? ' ' : answer[0]) {
      case 'y': case 'Y': return kReplaceYes;
      case 'a': case 'A': return kReplaceYesToAll;
      case 'n': case 'N': return kReplaceNo;
      case 'c': case 'C': return kReplaceCancel;
      default: break;
    }
  }
}

struct FunctionName {
  const char* name;
  int function;
};
constexpr FunctionName kFunctions[] = {{"color", kFnColorReduce}, {"format", kFnFileFormat}, {"flip", kFnFlip},
                                       {"palette", kFnApplyPalette}, {"identity", kFnIdentityPalette},
                                       {"resize", kFnResize}, {"rotate", kFnRotate}};

// The wizard's dither and quantisation choices of each colour choice, by name.
struct DitherName {
  int colors;
  const char* name;
  int operation;
};
// A name is unique only together with its colour choice: "octree" stands under both k16 and k256,
// and "diffusion" under kMono and k16. Look up by both.
constexpr DitherName kDithers[] = {
    {CWizardValues::kMono, "pattern", kOpMonoPattern},         {CWizardValues::kMono, "halftone", kOpMonoHalftone},
    {CWizardValues::kMono, "diffusion", kOpMonoDiffusion},     {CWizardValues::k16, "pattern", kOp16Pattern},
    {CWizardValues::k16, "diffusion", kOp16Diffusion},         {CWizardValues::k16, "octree-vga", kOp16OctreeVga},
    {CWizardValues::k16, "octree", kOp16Octree},               {CWizardValues::k256, "gray-scale", kOp256GrayScale},
    {CWizardValues::k256, "popularity", kOp256Popularity},     {CWizardValues::k256, "median-cut", kOp256MedianCut},
    {CWizardValues::k256, "octree", kOp256Octree},             {CWizardValues::kTrueColor, "true-color", kOpTrueColorPromotion},
};

// The results 0 to 3 are compared with the colors values in kDithers and index nDither, so they
// must agree with the CWizardValues constants. Any other bit count gives 3.
int ColorChoiceOfBits(int bits) { return bits == 1 ? 0 : bits == 4 ? 1 : bits == 8 ? 2 : 3; }
// Each depth has its own hex digit in a row's depthMask: a mask of 0x1100 stores 8 and 24 bits.
uint32_t DepthBit(int bits) { return bits == 1 ? 0x1 : bits == 4 ? 0x10 : bits == 8 ? 0x100 : 0x1000; }

// album process FILE.alb --function F [options]: the wizard's choices as options, the job as the album
// runs it (slide by slide), the slides themselves unchanged.
int Process(int argc, char** argv) {
  if (argc < 1) return UsageError("album process needs FILE.alb");
  const std::string path = argv[0];
  CWizardValues v;
  bool haveFunction = false, overwrite = false, yesToAll = false;
  int bits = 0;
  std::string dither, output;
  const res::SaveAsRow* row = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool flag = arg == "--overwrite" || arg == "--yes-to-all" || arg == "--no-dither";
    // Every argument that is not one of the three flags takes the next one as its value, unknown
    // names included: "--foo" at the end is told it needs a value, while "--foo x" is reported as
    // unknown.
    if (!flag && i + 1 >= argc) return UsageError(std::string(arg) + " needs a value");
    const char* value = flag ? "" : argv[++i];
    if (arg == "--function") {
      haveFunction = false;
      for (const FunctionName& f : kFunctions)
        if (f.name == std::string_view(value)) v.nFunction = f.function, haveFunction = true;
      if (!haveFunction) return UsageError("unknown function '" + std::string(value) + "'");
    } else if (arg == "--colors") {
      if (!ParseInt(value, 1, 24, &bits) || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return UsageError("--colors takes 1, 4, 8 or 24");
    } else if (arg == "--dither") {
      dither = value;
    } else if (arg == "--format" || arg == "--type") {
      // Both options set the same row, so the last one given wins. --format compares the numeric
      // id; --type compares the pattern without regard to case, so "GIF" matches "*.gif". The
      // first matching row is taken.
      row = nullptr;
      int id = -1;
      const bool byId = arg == "--format";
      if (byId && !ParseInt(value, 0, 1000, &id)) return UsageError("bad format id '" + std::string(value) + "'");
      const std::string pattern = "*." + std::string(value);
      for (const res::SaveAsRow& r : res::SaveAsRows())
        if (row == nullptr && (byId ? r.format == id : strcasecmp(r.pattern, pattern.c_str()) == 0)) row = &r;
      if (row == nullptr) return UsageError("no Save As type for '" + std::string(value) + "'");
    } else if (arg == "--flip") {
      if (std::string_view(value) != "h" && std::string_view(value) != "v") return UsageError("--flip takes h or v");
      v.nFlip = value[0] == 'v' ? 1 : 0;
    } else if (arg == "--palette") {
      v.strPaletteFile = value;
    } else if (arg == "--no-dither") {
      v.bDitherPalette = FALSE;
    } else if (arg == "--style") {
      if (!ParseInt(value, 0, 1, &v.nIdentityStyle)) return UsageError("--style takes 0 or 1");
    } else if (arg == "--size") {
      if (!ParseSize(value, &v.nWidth, &v.nHeight)) return UsageError("--size takes WxH, 1 to 65535 a side");
    } else if (arg == "--degrees") {
      int degrees = 0;
      if (!ParseInt(value, 90, 270, &degrees) || degrees % 90 != 0) return UsageError("--degrees takes 90, 180 or 270");
      // 90, 180 and 270 become 0, 1 and 2.
      v.nRotate = degrees / 90 - 1;
    } else if (arg == "--output") {
      output = value;
    } else if (arg == "--overwrite") {
      overwrite = true;
    } else if (arg == "--yes-to-all") {
      yesToAll = true;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (!haveFunction) return UsageError("album process needs --function");
  if (overwrite && !output.empty()) return UsageError("give one of --output and --overwrite");
  if (v.nFunction == kFnFileFormat) {
    if (row == nullptr) return UsageError("the format function needs --format or --type");
    if (overwrite) return UsageError("the format function makes new images: no --overwrite");
    v.nFormatId = row->format;
    v.strExtension = res::ExtensionOfType(row->text);
    // Without --colors the deepest depth the type stores is chosen, since the loop climbs without
    // stopping: mask 0x110 sets 4, then 8. With --colors the given depth is kept and checked
    // against the mask below.
    if (bits == 0)
      for (int b : {1, 4, 8, 24})
        if (row->depthMask & DepthBit(b)) bits = b;
    if (!(row->depthMask & DepthBit(bits))) return UsageError(std::string(row->text) + " does not store that many colors");
  }
  if (v.nFunction == kFnColorReduce && bits == 0) return UsageError("the color function needs --colors");
  if (v.nFunction == kFnApplyPalette && v.strPaletteFile.empty()) return UsageError("the palette function needs --palette");
  // --size accepts no side below 1, so a width of 0 means that the option was not given.
  if (v.nFunction == kFnResize && v.nWidth == 0) return UsageError("the resize function needs --size");
  // Must come before the dither lookup, which searches under nColors. With "--colors 4 --dither
  // octree" the choice is 1 and kOp16Octree goes into nDither[1]. Without a bit count the wizard's
  // default choice is used.
  if (bits != 0) v.nColors = ColorChoiceOfBits(bits);
  if (!dither.empty()) {
    bool found = false;
    for (const DitherName& d : kDithers)
      if (d.colors == v.nColors && d.name == dither) v.nDither[size_t(v.nColors)] = d.operation, found = true;
    if (!found) return UsageError("no dither '" + dither + "' for " + std::to_string(BitsOfColorChoice(v.nColors)) + " bits");
  }
  v.nOutputMode = overwrite ? CWizardValues::kOverwrite : CWizardValues::kNewImage;
  v.strOutputFolder = output;

  // Done after all option checks, so a usage error leaves no new folder behind. The directory test
  // stands beside the error code to make sure that the path really is a folder before the job
  // starts.
  if (!output.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(output, ec);
    if (ec || !std::filesystem::is_directory(output)) {
      std::fprintf(stderr, "%s\n", FormatString(res::IDS_WIZ_CREATE_DIR_FAILED, output).c_str());
      return 1;
    }
  }
  CProcessCommand command;
  FillProcessCommand(v, &command);
  command.m_bYesToAll = yesToAll ? TRUE : FALSE;
  // The hook has to be in place before the job starts and is put back after RunAlbumJob returns,
  // by which time the worker has been joined.
  const ConfirmReplaceFn previous = SetConfirmReplaceHook(ConfirmReplaceOnConsole);
  CJobTarget target(nullptr);
  CAlbumList slides;
  const int failures = RunAlbumJob(path, &slides, &command, &target, CBatchJob::kSlideBySlide);
  SetConfirmReplaceHook(previous);
  // The -1 of an unreadable album, any message counted and a command left with m_bStop set all
  // give 1. The slide list is not written back to the album.
  return failures != 0 || command.m_bStop ? 1 : 0;
}

}  // namespace

// Drops the subcommand's name before passing the arguments on, so each handler finds its first
// operand in argv[0]. Names must match exactly, including case.
int AlbumCommand(int argc, char** argv) {
  if (argc < 1) return UsageError("album needs new, add, list, thumbnails, palette or process");
  const std::string_view sub = argv[0];
  if (sub == "new") return New(argc - 1, argv + 1);
  if (sub == "add") return Add(argc - 1, argv + 1);
  if (sub == "list") return List(argc - 1, argv + 1);
  if (sub == "thumbnails") return Thumbnails(argc - 1, argv + 1);
  if (sub == "palette") return Palette(argc - 1, argv + 1);
  if (sub == "process") return Process(argc - 1, argv + 1);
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
    // One trailing newline is removed because the print below adds its own.
    if (!text.empty() && text.back() == '\n') text.pop_back();  // a status without a message of its own
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  }
  // A cut file's thumbnail is written from the rows it held, and the file named.
  if (thumbnail.m_image.m_bPartial) {
    // The output file has already been written at this point and stays; the status 1 tells a
    // script that it came from an incomplete image.
    std::fprintf(stderr, "%s\n", VorDIBXIO::PartialText(argv[0]).c_str());
    return 1;
  }
  return 0;
}
