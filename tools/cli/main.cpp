// tessaran-cli: the program's image commands without windows. Argument parsing and printing only;
// the work is the image layer's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "image/ConvertJob.h"
#include "image/ImagingLib.h"
#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "tools/cli/AlbumCommands.h"

bool ParseInt(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

bool ParseSize(const char* text, int* w, int* h) {
  const char* x = std::strchr(text, 'x');
  if (!x) return false;
  const std::string a(text, x);
  return ParseInt(a.c_str(), 1, 65535, w) && ParseInt(x + 1, 1, 65535, h);
}

namespace {

void Usage(FILE* out) {
  std::fputs(
      "Usage: tessaran-cli COMMAND [ARGS]\n"
      "\n"
      "Commands:\n"
      "  info FILE...        path, format id, format name, width, height and bits of each file\n"
      "  convert IN OUT [options]\n"
      "                      read IN, run the operations, convert for the target format, save OUT\n"
      "  album new FILE.alb  make an empty album; an existing FILE.alb is left alone (exit 1)\n"
      "  album add FILE.alb IMAGE...\n"
      "                      add a slide per image: its full path, its file name as title, no thumbnail\n"
      "  album list FILE.alb one slide a line, tab-separated: path, title, comment (\\n, \\r, \\t and \\\\\n"
      "                      escaped), thumbnail WxH or -, time the thumbnail was made (UTC) or -\n"
      "  album thumbnails FILE.alb\n"
      "                      make every slide's thumbnail (a failing slide is reported and skipped, exit 1)\n"
      "  album process FILE.alb --function F [options]\n"
      "                      run one image function over every slide's file (below); the slides stay\n"
      "  album palette FILE.alb OUT.pal\n"
      "                      the common palette of all slides' images as an identity palette file\n"
      "  thumbnail IMAGE OUT the thumbnail an album slide gets for IMAGE (78x58 box), written as GIF OUT\n"
      "  --help              this text\n"
      "  --version           the program's version\n"
      "\n"
      "album process options (the image processing wizard's choices):\n"
      "  --function F        color, format, flip, palette, identity, resize or rotate\n"
      "  --colors 1|4|8|24   color, format: the bits per pixel (format: the deepest the type stores)\n"
      "  --dither NAME       color, format: pattern, halftone, diffusion, octree-vga, octree, gray-scale,\n"
      "                      popularity, median-cut or true-color, as the colors allow (default as the wizard)\n"
      "  --format ID, --type EXT\n"
      "                      format: the Save As type written (the extension follows it)\n"
      "  --flip h|v  --palette FILE [--no-dither]  --style 0|1  --size WxH  --degrees 90|180|270\n"
      "  --output DIR        write new images into DIR (made when missing); without it, new images\n"
      "                      go beside their sources\n"
      "  --overwrite         write the results over the source files (not with format)\n"
      "  --yes-to-all        replace existing files without asking; otherwise a terminal is asked and\n"
      "                      a script's run keeps them\n"
      "\n"
      "convert options:\n"
      "  --format ID         target format id\n"
      "  --type EXT          target format of the Save As choice with this extension (bmp, gif, ...),\n"
      "                      the first that stores the picture's depth; without --format and --type\n"
      "                      the extension of OUT decides the same way\n"
      "  --op CODE           processing operation 0-22, run in the order given (repeatable)\n"
      "  --size WxH          resize to W x H (operation 5)\n"
      "  --palette FILE      apply a palette file (operation 19)\n"
      "  --dither            dither onto the palette file's colours\n"
      "  --diffuse           diffuse colour errors in the 16- and 256-colour reductions (operations\n"
      "                      12, 14, 15, 16 and the save rules' reductions)\n"
      "  --style 0|1         identity palette style of operation 18: 0 Table Lookup, 1 Palette Manager\n"
      "  --quality N         JPEG quality 0-100 for the save\n"
      "  --decode-size WxH   decode IN to fit W x H\n"
      "  --keep-orientation  leave the picture as stored instead of turning it by its orientation tag\n"
      "  --keep-profile      leave the colours as stored instead of converting an embedded profile to sRGB\n",
      out);
}

int Info(int argc, char** argv) {
  if (argc == 0) return UsageError("info needs at least one file");
  int failures = 0;
  for (int i = 0; i < argc; ++i) {
    // Headers only: the size query reads no pixels.
    int width = 0, height = 0, bits = 0;
    const int format = ImgLib::SizeOfPath(argv[i], &width, &height, &bits);
    if (format < 0) {
      const std::string text = format == imaging::kErrNotAFile ? FormatString(res::IDS_NOT_A_FILE, argv[i])
                                                               : FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, argv[i]);
      std::fprintf(stderr, "%s\n", text.c_str());
      ++failures;
      continue;
    }
    std::printf("%s: %d %s %dx%d %d\n", argv[i], format, VorDIBXIO::FormatName(format).c_str(), width, height, bits);
  }
  return failures ? 1 : 0;
}

int Convert(int argc, char** argv) {
  CConvertJob job;
  std::vector<std::string> files;
  bool haveFormat = false, haveSize = false, havePalette = false;
  bool explicitResize = false, explicitPalette = false;
  int sizeStep = -1, paletteStep = -1;  // the steps --size and --palette added
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--format" || arg == "--type" || arg == "--op" || arg == "--size" || arg == "--palette" ||
        arg == "--style" || arg == "--quality" || arg == "--decode-size") {
      if (!hasValue) return UsageError(std::string(arg) + " needs a value");
      const char* value = argv[++i];
      if (arg == "--format") {
        if (haveFormat) return UsageError("give one of --format and --type");
        if (!ParseInt(value, 0, 1000, &job.m_nFormat)) return UsageError("bad format id '" + std::string(value) + "'");
        haveFormat = true;
      } else if (arg == "--type") {
        if (haveFormat) return UsageError("give one of --format and --type");
        job.m_nFormat = CConvertJob::FormatOfType(value);
        if (job.m_nFormat < 0) return UsageError("no Save As type for '" + std::string(value) + "'");
        job.m_strType = value;
        haveFormat = true;
      } else if (arg == "--op") {
        int op = 0;
        if (!ParseInt(value, 0, kOpTrueColorPromotion, &op)) return UsageError(LoadString(res::IDS_CMDLINE_OP_RANGE));
        job.m_operations.push_back(op);
        explicitResize |= op == kOpResize;
        explicitPalette |= op == kOpApplyPaletteFile;
      } else if (arg == "--size") {
        if (!ParseSize(value, &job.m_nWidth, &job.m_nHeight)) return UsageError("bad size '" + std::string(value) + "'");
        if (!haveSize) {
          sizeStep = int(job.m_operations.size());
          job.m_operations.push_back(kOpResize);
        }
        haveSize = true;
      } else if (arg == "--palette") {
        job.m_strPaletteFile = value;
        if (!havePalette) {
          paletteStep = int(job.m_operations.size());
          job.m_operations.push_back(kOpApplyPaletteFile);
        }
        havePalette = true;
      } else if (arg == "--style") {
        if (!ParseInt(value, 0, 1, &job.m_nIdentityStyle)) return UsageError("--style is 0 or 1");
      } else if (arg == "--quality") {
        int q = 0;
        if (!ParseInt(value, 0, 100, &q)) return UsageError("--quality is 0 to 100");
        ImgLib::SetJpegQuality(q);
      } else {
        if (!ParseSize(value, &job.m_nDecodeWidth, &job.m_nDecodeHeight))
          return UsageError("bad size '" + std::string(value) + "'");
      }
    } else if (arg == "--dither") {
      job.m_bDither = TRUE;
    } else if (arg == "--diffuse") {
      job.m_bDiffuse = TRUE;
    } else if (arg == "--keep-orientation" || arg == "--keep-profile") {
      imaging::LoadCorrections c = imaging::CurrentLoadCorrections();
      (arg == "--keep-orientation" ? c.turnByOrientation : c.convertProfiles) = false;
      imaging::SetLoadCorrections(c);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.size() != 2) return UsageError("convert needs IN and OUT");
  if (explicitResize && !haveSize) return UsageError("--op 5 needs --size");
  // An explicit --op 5 or --op 19 takes the size or the palette file; the option adds no step then.
  std::vector<int> drop;
  if (explicitResize && sizeStep >= 0) drop.push_back(sizeStep);
  if (explicitPalette && paletteStep >= 0) drop.push_back(paletteStep);
  std::sort(drop.rbegin(), drop.rend());
  for (int at : drop) job.m_operations.erase(job.m_operations.begin() + at);
  job.m_strInput = files[0];
  job.m_strOutput = files[1];
  if (!haveFormat) {
    const size_t dot = job.m_strOutput.rfind('.');
    const size_t slash = job.m_strOutput.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return UsageError("give --format or --type for '" + job.m_strOutput + "'");
    job.m_strType = job.m_strOutput.substr(dot);
    job.m_nFormat = CConvertJob::FormatOfType(job.m_strType);
    if (job.m_nFormat < 0) return UsageError("no Save As type for '" + job.m_strOutput + "'; give --format or --type");
  }
  if (!job.Run()) {
    std::fprintf(stderr, "%s\n", job.m_strError.c_str());
    return 1;
  }
  for (const std::string& note : job.m_notes) std::fprintf(stderr, "tessaran-cli: %s\n", note.c_str());
  // What the file held is written, but the picture is not all there.
  if (job.m_bPartial) {
    std::fprintf(stderr, "%s\n", VorDIBXIO::PartialText(job.m_strInput).c_str());
    return 1;
  }
  return 0;
}

// Nobody can be asked without windows: messages go to stderr, boxes give the answer that changes
// nothing, dialogs are cancelled.
class CConsolePrompt : public CPrompter {
 public:
  int MessageBox(const std::string& text, const std::string&, UINT type) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return PassiveAnswer(type);
  }
  FileDialogResult FileDialog(const FileDialogRequest&) override { return {}; }
  bool FolderDialog(const std::string&, const std::string&, std::string*) override { return false; }
};

}  // namespace

int UsageError(const std::string& what) {
  // One line and the hint: the whole usage would bury the line that says what was wrong.
  std::fprintf(stderr, "tessaran-cli: %s\n%s\n", what.c_str(),
               FormatString(res::IDS_CMDLINE_HINT, "tessaran-cli").c_str());
  return 2;
}

// Taking the place of the Qt prompter keeps the GUI libraries out of this program.
CPrompter& DefaultPrompter() {
  static CConsolePrompt prompter;
  return prompter;
}

int main(int argc, char** argv) {
  res::InitResources();
  if (argc < 2) return UsageError("no command given");
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(stdout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("%s\n", FormatString(res::IDS_CMDLINE_VERSION, "tessaran-cli").c_str());
    return 0;
  }
  const std::string cmd = argv[1];
  if (cmd == "info") return Info(argc - 2, argv + 2);
  if (cmd == "convert") return Convert(argc - 2, argv + 2);
  if (cmd == "album") return AlbumCommand(argc - 2, argv + 2);
  if (cmd == "thumbnail") return ThumbnailCommand(argc - 2, argv + 2);
  return UsageError("unknown command '" + cmd + "'");
}
