// Replays fuzz inputs without libFuzzer (fixtures, crashers, a corpus), and helps the fuzz script:
// lists the readers, tells which reader claims a file, writes seeds with the library's own writers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Harness.h"
#include "HeapCheck.h"
#include "imaging/Imaging.h"

namespace fs = std::filesystem;

namespace {

void Usage(FILE* out) {
  std::fputs(
      "Usage: fuzz_replay [--generic | --reader NAME] PATH...  replay files (folders are walked)\n"
      "       fuzz_replay --list                              the readers, in table order\n"
      "       fuzz_replay --identify PATH...                  index, name and path (tab-separated) of the claimed "
      "files\n"
      "       fuzz_replay --seeds DIR                         small files written by every writer\n"
      "       fuzz_replay --heap-check [-v] PATH...           each file, cut and made to declare a huge\n"
      "                                                       picture, loaded with 64 MB of room\n"
      "Without --generic or --reader every file goes through every reader and the loaders.\n",
      out);
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Files under the paths, folders walked in name order so a run is repeatable.
bool Collect(const std::vector<std::string>& paths, std::vector<fs::path>* files) {
  for (const std::string& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> found;
      for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file(ec)) found.push_back(it->path());
      if (ec) {
        std::fprintf(stderr, "fuzz_replay: cannot walk %s: %s\n", p.c_str(), ec.message().c_str());
        return false;
      }
      std::sort(found.begin(), found.end());
      files->insert(files->end(), found.begin(), found.end());
    } else if (fs::is_regular_file(p, ec)) {
      files->push_back(p);
    } else {
      std::fprintf(stderr, "fuzz_replay: no such file or folder: %s\n", p.c_str());
      return false;
    }
  }
  return true;
}

// A small picture with edges and gradients at a depth, full colour table for palette depths.
imaging::Raster Pattern(int width, int height, int bits) {
  imaging::Raster r;
  if (imaging::Raster::Create(width, height, bits, &r) < 0) return r;
  const int colors = r.colors();
  for (int i = 0; i < colors; ++i) r.setColor(i, uint8_t(i * 255 / (colors - 1)), uint8_t(i * 37), uint8_t(255 - i));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = r.row(y);
    for (int x = 0; x < width; ++x) {
      const int v = (x * 7 + y * 13) ^ (x * y);
      if (bits == 24) {
        row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(x * 255 / width), row[3 * x + 2] = uint8_t(y * 255 / height);
      } else if (bits == 16) {
        const uint16_t p = uint16_t(v & 0x7FFF);
        row[2 * x] = uint8_t(p), row[2 * x + 1] = uint8_t(p >> 8);
      } else {
        imaging::SetPixelIndex(row, x, bits, v % colors);
      }
    }
  }
  return r;
}

int WriteSeeds(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "fuzz_replay: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  const int sizes[][2] = {{1, 1}, {7, 3}, {33, 17}};
  int written = 0;
  for (int format = 0; format <= imaging::kFormatLast; ++format) {
    const imaging::Writer* w = imaging::FindWriter(format);
    if (!w) continue;
    for (int bits : {1, 4, 8, 16, 24}) {
      if (!imaging::CanWrite(format, bits)) continue;
      for (const auto& s : sizes) {
        const imaging::Raster image = Pattern(s[0], s[1], bits);
        if (image.empty()) continue;
        imaging::EncodeOptions opt;
        opt.format = format;
        imaging::Bytes out;
        if (w->encode(image, opt, &out) < 0 || out.empty()) continue;
        const fs::path path = fs::path(dir) / ("seed-" + std::to_string(format) + "-" + std::to_string(bits) + "-" +
                                               std::to_string(s[0]) + "x" + std::to_string(s[1]));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        ++written;
      }
    }
  }
  std::printf("%d seeds\n", written);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    Usage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--heap-check") {
    // The program's own pixel limit, not the fuzzing budget: the bound is about what loads allocate.
    const bool verbose = args.size() > 1 && args[1] == "-v";
    std::vector<fs::path> files;
    if (!Collect(std::vector<std::string>(args.begin() + (verbose ? 2 : 1), args.end()), &files)) return 2;
    return fuzzing::HeapCheck(files, verbose);
  }
  fuzzing::Setup();
  const auto readers = imaging::Readers();

  if (args[0] == "--list") {
    for (const imaging::Reader& r : readers) std::printf("%s\n", r.name);
    return 0;
  }
  if (args[0] == "--seeds") {
    if (args.size() != 2) return Usage(stderr), 2;
    return WriteSeeds(args[1]);
  }

  enum class Mode { All, Generic, Named, Identify } mode = Mode::All;
  const imaging::Reader* named = nullptr;
  size_t first = 0;
  if (args[0] == "--generic") {
    mode = Mode::Generic, first = 1;
  } else if (args[0] == "--identify") {
    mode = Mode::Identify, first = 1;
  } else if (args[0] == "--reader") {
    if (args.size() < 2) return Usage(stderr), 2;
    named = fuzzing::FindReader(args[1].c_str());
    if (!named) {
      std::fprintf(stderr, "fuzz_replay: no reader named %s\n", args[1].c_str());
      return 2;
    }
    mode = Mode::Named, first = 2;
  }

  std::vector<fs::path> files;
  if (!Collect(std::vector<std::string>(args.begin() + long(first), args.end()), &files)) return 2;

  for (const fs::path& path : files) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes)) {
      std::fprintf(stderr, "fuzz_replay: cannot read %s\n", path.c_str());
      return 2;
    }
    // An exact-size block of its own, as libFuzzer gives, so the sanitizer sees a read past the end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const imaging::ByteView data(exact.get(), bytes.size());
    if (mode == Mode::Identify) {
      const imaging::Reader* r = imaging::IdentifyReader(data, nullptr);
      if (r) std::printf("%d\t%s\t%s\n", int(r - readers.data()), r->name, path.c_str());
      continue;
    }
    // The name first, so the file behind a crash is the last line printed.
    std::fprintf(stderr, "replay %s\n", path.c_str());
    switch (mode) {
      case Mode::Generic: fuzzing::RunGeneric(data); break;
      case Mode::Named: fuzzing::RunNamed(*named, data); break;
      default:
        for (const imaging::Reader& r : readers) fuzzing::RunReader(r, data);
        fuzzing::RunLoaders(data);
    }
  }
  if (mode != Mode::Identify)
    std::fprintf(stderr, "replayed %zu files through %zu readers\n", files.size(), readers.size());
  return 0;
}
