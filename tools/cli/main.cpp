// tessaran-cli: the program's image operations without windows.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/Imaging.h"

namespace {

void Usage(FILE* out) {
  std::fputs(
      "Usage: tessaran-cli COMMAND [ARGS]\n"
      "\n"
      "Commands:\n"
      "  info FILE...                 format id and name, width, height and bits of each file\n"
      "  convert IN OUT --format ID   write IN as format ID into OUT\n"
      "          [--size WxH]         decode IN to fit inside W x H first\n"
      "  --help                       this text\n",
      out);
}

const char* NameOf(int format) {
  const imaging::FormatInfo* f = imaging::FindFormat(format);
  return f ? f->name : "Unknown Graphic";
}

int Info(int argc, char** argv) {
  int failures = 0;
  for (int i = 0; i < argc; ++i) {
    int w = 0, h = 0, bits = 0;
    const int format = imaging::SizeOfPath(argv[i], &w, &h, &bits);
    if (format < 0) {
      std::fprintf(stderr, "Failed to load image '%s'.\n", argv[i]);
      ++failures;
      continue;
    }
    std::printf("%s: %d %s %dx%d %d\n", argv[i], format, NameOf(format), w, h, bits);
  }
  return failures ? 1 : 0;
}

int Convert(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  const char* in = argv[0];
  const char* out = argv[1];
  int format = 1;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--format") && i + 1 < argc) format = std::atoi(argv[++i]);
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "tessaran-cli: bad size '%s'\n", argv[i]);
        return 2;
      }
      imaging::SetLoadTargetSize(w, h);
    }
  }
  int fd = ::open(in, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "Failed to load image '%s'.\n", in);
    return 1;
  }
  const imaging::Handle h = imaging::LoadFromFile(fd, 0);
  ::close(fd);
  if (h < 0) {
    std::fprintf(stderr, "Failed to load image '%s'.\n", in);
    return 1;
  }
  int ofd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int status = ofd < 0 ? int(imaging::kErrCreate) : imaging::WriteToFile(h, ofd, format);
  if (ofd >= 0) ::close(ofd);
  imaging::CloseImage(h);
  if (status < 0) {
    std::fprintf(stderr, "Failed to save image '%s'. (%d)\n", out, status);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string cmd = argv[1];
  if (cmd == "info") return Info(argc - 2, argv + 2);
  if (cmd == "convert") return Convert(argc - 2, argv + 2);
  std::fprintf(stderr, "tessaran-cli: unknown command '%s'\n", cmd.c_str());
  Usage(stderr);
  return 2;
}
