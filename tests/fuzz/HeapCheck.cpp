// The allocation bound: a small file makes no load allocate much more than it holds. Every file is
// loaded whole, cut at ten places and as "huge" variants (its declared width and height rewritten to
// kHugeSide wherever its header spells them, found through the reader's own header read), each load in
// a child whose address space may grow by only kHeapAllowance plus the file's size, and as variants whose
// chunk, box, section or tag lengths lie, held to touching no more than that. Each child also runs the
// thumbnail load and the header queries (size, camera tags). A load must end with a status of its own:
// never killed, never past the time limit, and never kErrNoMemory, which here means an allocation the
// data did not justify (a file refused for its declared size is kErrCorrupt).
#include "HeapCheck.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "imaging/Imaging.h"
#include "imaging/PhotoTags.h"
#include "imaging/codecs/pcodecs.h"

namespace fuzzing {

namespace {

constexpr int64_t kHeapAllowance = int64_t(64) << 20;
// The sizes a huge variant declares: 256 M pixels (under the pixel limit, 768 MB at 24 bits), and one
// for headers whose row byte count cannot reach 16000 pixels (64 M pixels, 192 MB at 24 bits).
constexpr uint32_t kHugeSizes[][2] = {{16000, 16000}, {4000, 16000}};
constexpr int kSecondsPerLoad = 10;
// The box a thumbnail is loaded into, through the target-size decode.
constexpr int kThumbnailBox[2] = {78, 58};
constexpr size_t kPaddedSize = 64 * 1024 - 1;

// Readers whose best ratio lets 64 KB of data hold far more than 64 MB of picture: their padded variants
// may reserve it (the data passes their bound), and are listed rather than failed.
struct Allowance {
  const char* reader;
  const char* why;
};
constexpr Allowance kBestRatioAllowed[] = {
    {"BMP", "an RLE row may end at once: 2 bytes a row, whatever the width"},
    {"WebP", "a lossy frame takes little more than a bit a 16 x 16 macroblock"},
};

const char* AllowedWhy(const imaging::Reader* r) {
  for (const Allowance& a : kBestRatioAllowed)
    if (r && std::strcmp(r->name, a.reader) == 0) return a.why;
  return nullptr;
}
// Room a resident-bounded load may reserve, so that a fault cannot take the machine's memory.
constexpr int64_t kResidentCheckSpace = int64_t(3) << 30;

// The process's address space in bytes, from /proc.
int64_t AddressSpace() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long pages = 0;
  const int n = std::fscanf(f, "%ld", &pages);
  std::fclose(f);
  return n == 1 ? int64_t(pages) * sysconf(_SC_PAGESIZE) : -1;
}

enum Outcome { kLoaded, kRefused, kNoMemory, kTouchedTooMuch, kKilled, kTimedOut, kNotRun };

const char* OutcomeName(int o) {
  switch (o) {
    case kLoaded:
      return "loaded";
    case kRefused:
      return "refused";
    case kNoMemory:
      return "out of memory";
    case kTouchedTooMuch:
      return "used more than 64 MB";
    case kKilled:
      return "killed";
    case kTimedOut:
      return "timed out";
    default:
      return "not run";
  }
}

// The peak of the process's resident memory in bytes (VmHWM), from /proc.
int64_t ResidentPeak() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// How a load is bounded: its address space (what it may reserve), or the memory it touches, for files
// whose size alone lets them reserve more (their data could hold the picture at the best ratio).
enum class Bound { kAddressSpace, kResident };

// Loads from memory, from a file descriptor and at a thumbnail's size, and the header queries by path,
// in a child with a bounded address space, or with its resident peak held to the same allowance.
int LoadBounded(const imaging::Bytes& bytes, Bound bound) {
  const pid_t pid = fork();
  if (pid < 0) return kNotRun;
  if (pid == 0) {
    // One malloc arena: a thread's own arena would reserve 64 MB of address space by itself.
    mallopt(M_ARENA_MAX, 1);
    const int fd = memfd_create("heap-check", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) _exit(kNotRun);
    const int64_t now = AddressSpace(), resident = ResidentPeak();
    if (now < 0 || resident < 0) _exit(kNotRun);
    // The file's bytes once more for the mapping of the descriptor's load.
    const int64_t allowance = kHeapAllowance + int64_t(bytes.size());
    const rlim_t limit = rlim_t(now + (bound == Bound::kAddressSpace ? allowance : kResidentCheckSpace));
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(kNotRun);
    alarm(kSecondsPerLoad);
    int worst = kLoaded;
    auto note = [&worst](int status) {
      worst = std::max(worst, int(status >= 0 ? kLoaded : status == imaging::kErrNoMemory ? kNoMemory : kRefused));
    };
    for (int pass = 0; pass < 3; ++pass) {
      const imaging::Handle h = pass == 0   ? imaging::LoadFromMemory(bytes.data(), bytes.size())
                                : pass == 1 ? imaging::LoadFromFile(fd, 0)
                                            : imaging::LoadFromFileAtSize(fd, 0, kThumbnailBox[0], kThumbnailBox[1]);
      if (h > 0) imaging::CloseImage(h);
      note(h);
    }
    // The queries that read only a header and the tags beside it: the size (with the orientation) and
    // the camera's tags, by path as the browser and the properties ask.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    int width = 0, height = 0;
    note(imaging::SizeOfPath(path.c_str(), &width, &height));
    imaging::PhotoTags tags;
    note(imaging::PhotoTagsOfPath(path.c_str(), &tags));
    if (bound == Bound::kResident && ResidentPeak() - resident > allowance)
      worst = std::max(worst, int(kTouchedTooMuch));
    _exit(worst);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? kTimedOut : kKilled;
  return WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
}

// The ways a header may spell a number: 16 and 32 bits in either order, and decimal digits.
constexpr int kSpellings = 5;
std::string Spelling(uint32_t v, int k) {
  std::string s;
  switch (k) {
    case 0:
      return {char(uint8_t(v)), char(uint8_t(v >> 8))};
    case 1:
      return {char(uint8_t(v >> 8)), char(uint8_t(v))};
    case 2:
      for (int i = 0; i < 4; ++i) s += char(uint8_t(v >> (8 * i)));
      return s;
    case 3:
      for (int i = 3; i >= 0; --i) s += char(uint8_t(v >> (8 * i)));
      return s;
    default:
      return std::to_string(v);
  }
}

constexpr size_t kHeaderBytes = 1024;  // where a header may spell its sizes

// Where spelling k of v occurs in the file's first bytes (decimal ones with no digit beside them).
std::vector<size_t> Places(const imaging::Bytes& file, uint32_t v, int k) {
  const std::string f = Spelling(v, k);
  const std::string text(file.begin(), file.begin() + std::ptrdiff_t(std::min(file.size(), kHeaderBytes)));
  std::vector<size_t> out;
  for (size_t at = text.find(f); at != std::string::npos; at = text.find(f, at + 1)) {
    if (k == 4 && ((at > 0 && std::isdigit(uint8_t(text[at - 1]))) ||
                   (at + f.size() < text.size() && std::isdigit(uint8_t(text[at + f.size()])))))
      continue;
    out.push_back(at);
  }
  return out;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const imaging::Bytes& file) { return file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0; }

// The CRC a PNG chunk keeps over its type and data, stored after them.
void PutPngCrc(uint8_t* type, size_t dataBytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < 4 + dataBytes; ++i) {
    crc ^= type[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) type[4 + dataBytes + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

// PNG keeps a CRC over its header chunk; a rewritten one gets its CRC again.
void FixPngHeader(imaging::Bytes* file) {
  if (file->size() >= 33 && IsPng(*file)) PutPngCrc(file->data() + 12, 13);
}

// The file's huge variants: the declared width and height rewritten to a huge size where the header spells
// them (as sizes or as the last pixel's coordinates, at every pair of places near each other, with the
// row byte counts that go with them), kept when the reader's header read then declares that size.
std::vector<imaging::Bytes> HugeVariants(const imaging::Bytes& file) {
  constexpr size_t kMaxVariants = 6, kNear = 48, kMaxPairs = 48;
  std::vector<imaging::Bytes> out;
  const imaging::Reader* r = imaging::IdentifyReader(imaging::ByteView(file), nullptr);
  imaging::ImageInfo info;
  if (!r || r->readHeader(imaging::ByteView(file), &info) < 0 || info.width <= 0 || info.height <= 0) return out;
  const uint32_t w = uint32_t(info.width), h = uint32_t(info.height);
  std::set<imaging::Bytes> seen;
  uint32_t wantW = 0, wantH = 0;
  auto tryVariant = [&](imaging::Bytes v) {
    FixPngHeader(&v);
    imaging::ImageInfo big;
    const imaging::Reader* again = imaging::IdentifyReader(imaging::ByteView(v), nullptr);
    if (again != r || again->readHeader(imaging::ByteView(v), &big) < 0) return;
    if (uint32_t(big.width) < wantW || uint32_t(big.height) < wantH) return;
    if (seen.insert(v).second) out.push_back(std::move(v));
  };
  for (const auto& [hugeW, hugeH] : kHugeSizes)
    for (int minus = 0; minus <= 1 && out.size() < kMaxVariants; ++minus) {
      if (minus && (w < 2 || h < 2)) continue;
      const uint32_t ow = w - uint32_t(minus), oh = h - uint32_t(minus);
      const uint32_t nw = hugeW - uint32_t(minus), nh = hugeH - uint32_t(minus);
      wantW = hugeW, wantH = hugeH;
      for (int k = 0; k < kSpellings && out.size() < kMaxVariants; ++k) {
        const std::vector<size_t> pw = Places(file, ow, k), ph = Places(file, oh, k);
        // Row byte counts at the usual depths, each with its huge counterpart.
        std::map<uint32_t, uint32_t> strides;
        for (uint32_t bits : {1u, 4u, 8u, 16u, 24u, 32u})
          for (uint32_t align : {1u, 2u, 4u}) {
            const uint32_t a = (w * bits + 8 * align - 1) / (8 * align) * align;
            const uint32_t b = (hugeW * bits + 8 * align - 1) / (8 * align) * align;
            if (a != ow && a != oh && !strides.count(a)) strides[a] = b;
            // The same with a flag in the top bit, as a PICT pixel map keeps its row bytes.
            if (a < 0x8000 && b < 0x8000 && !strides.count(a | 0x8000)) strides[a | 0x8000] = b | 0x8000;
          }
        size_t pairs = 0;
        for (size_t a : pw)
          for (size_t b : ph) {
            const bool same = a == b;
            if ((same && (ow != oh || nw != nh)) || (!same && (a > b ? a - b : b - a) < Spelling(ow, k).size()))
              continue;
            if ((a > b ? a - b : b - a) > kNear || ++pairs > kMaxPairs || out.size() >= kMaxVariants) continue;
            // Both places spelt anew, the later first so that a decimal one of another length leaves the
            // earlier where it was.
            imaging::Bytes v = file;
            const size_t first = std::min(a, b), second = std::max(a, b);
            const uint32_t secondOld = second == b ? oh : ow, firstOld = first == a ? ow : oh;
            auto put = [&](size_t at, uint32_t old) {
              const std::string spelt = Spelling(at == a ? nw : nh, k);
              const size_t n = Spelling(old, k).size();
              v.erase(v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + n));
              v.insert(v.begin() + std::ptrdiff_t(at), spelt.begin(), spelt.end());
            };
            put(second, secondOld);
            if (!same) put(first, firstOld);
            tryVariant(v);
            // The same with the row byte counts near the sizes rewritten (fixed-length spellings only).
            if (k == 4) continue;
            imaging::Bytes withStrides = v;
            bool changed = false;
            for (const auto& [from, to] : strides) {
              if ((from > 0xFFFF || to > 0xFFFF) && k < 2) continue;
              for (size_t at : Places(file, from, k)) {
                if ((at > a ? at - a : a - at) > 2 * kNear) continue;
                if ((at < a + 4 && at + 4 > a) || (at < b + 4 && at + 4 > b)) continue;
                const std::string spelt = Spelling(to, k);
                std::copy(spelt.begin(), spelt.end(), withStrides.begin() + std::ptrdiff_t(at));
                changed = true;
              }
            }
            if (changed) tryVariant(std::move(withStrides));
          }
      }
    }
  return out;
}

// --- Lengths that lie --------------------------------------------------------------------------
// A chunked file's length fields, each rewritten to a length no small file holds: a reader must not
// allocate by it. The same for chunks of every kind put into a PNG before and after its pixels.

// The lies: one near the 31-bit top, and one under the limits a library may keep for a block (libheif's
// 512 MB), which reaches the paths past such a limit.
constexpr uint32_t kLyingLengths[] = {2046820362, 100u << 20};
constexpr uint32_t kLyingLength = kLyingLengths[0];
constexpr size_t kMaxLengthFields = 16;

struct LengthField {
  size_t at;
  bool bigEndian;
};

uint32_t Get32(const imaging::Bytes& f, size_t at, bool be) {
  if (at + 4 > f.size()) return 0;
  const uint8_t* p = f.data() + at;
  return be ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
uint16_t Get16(const imaging::Bytes& f, size_t at, bool be) {
  if (at + 2 > f.size()) return 0;
  return be ? uint16_t(f[at] << 8 | f[at + 1]) : uint16_t(f[at + 1] << 8 | f[at]);
}
void Put32(imaging::Bytes* f, size_t at, uint32_t v, bool be) {
  for (int i = 0; i < 4; ++i) (*f)[at + size_t(i)] = uint8_t(v >> (be ? 24 - 8 * i : 8 * i));
}
bool Tag(const imaging::Bytes& f, size_t at, const char* tag) {
  return at + 4 <= f.size() && std::memcmp(f.data() + at, tag, 4) == 0;
}

// Chunks of 4-byte length and 4-byte type from `pos` to `end`: PNG's (length first, a CRC after),
// RIFF's and IFF's (type first, padded to even).
void ChunkLengths(const imaging::Bytes& f, size_t pos, size_t end, bool lengthFirst, bool be, size_t trailer,
                  std::vector<LengthField>* out) {
  while (pos + 8 <= end && out->size() < kMaxLengthFields) {
    const size_t field = lengthFirst ? pos : pos + 4;
    const uint64_t n = Get32(f, field, be);
    out->push_back({field, be});
    pos += 8 + n + trailer + (lengthFirst ? 0 : n & 1);
  }
}

// The 4-byte extent lengths of an item location box (from its version and flags on): where each item's
// data lies and how long it is.
void ExtentLengths(const imaging::Bytes& f, size_t pos, size_t end, std::vector<LengthField>* out) {
  if (pos + 8 > end) return;
  const int version = f[pos];
  const size_t offsetSize = f[pos + 4] >> 4, lengthSize = f[pos + 4] & 15, baseSize = f[pos + 5] >> 4;
  const size_t indexSize = version >= 1 ? f[pos + 5] & 15 : 0, idSize = version == 2 ? 4 : 2;
  size_t at = pos + 6;
  const size_t items = version == 2 ? Get32(f, at, true) : Get16(f, at, true);
  at += version == 2 ? 4 : 2;
  for (size_t i = 0; i < items && at < end && out->size() < kMaxLengthFields; ++i) {
    at += idSize + (version >= 1 ? 2 : 0) + 2 + baseSize;
    const size_t extents = Get16(f, at, true);
    at += 2;
    for (size_t e = 0; e < extents && at < end; ++e) {
      at += indexSize + offsetSize;
      if (lengthSize == 4 && at + 4 <= end && out->size() < kMaxLengthFields) out->push_back({at, true});
      at += lengthSize;
    }
  }
}

// ISO media boxes, with the boxes inside the containers a HEIF, AVIF or JPEG XL file reads first and the
// item locations.
void BoxLengths(const imaging::Bytes& f, size_t pos, size_t end, int depth, std::vector<LengthField>* out) {
  static const char* kContainers[] = {"meta", "iprp", "ipco", "dinf", "moov", "trak", "mdia", "minf", "stbl"};
  while (pos + 8 <= end && out->size() < kMaxLengthFields) {
    const uint64_t n = Get32(f, pos, true);
    if (n < 8) return;  // to the end of the file, or a 64-bit size
    out->push_back({pos, true});
    for (const char* c : kContainers)
      if (depth < 4 && Tag(f, pos + 4, c))
        BoxLengths(f, pos + 8 + (std::strcmp(c, "meta") == 0 ? 4 : 0), std::min<uint64_t>(end, pos + n), depth + 1,
                   out);
    if (Tag(f, pos + 4, "iloc")) ExtentLengths(f, pos + 8, std::min<uint64_t>(end, pos + n), out);
    pos += n;
  }
}

std::vector<LengthField> LengthFields(const imaging::Bytes& f) {
  static const uint8_t kJxl[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, '\n'};
  std::vector<LengthField> out;
  if (IsPng(f)) {
    ChunkLengths(f, 8, f.size(), true, true, 4, &out);
  } else if (Tag(f, 0, "RIFF")) {
    out.push_back({4, false});
    ChunkLengths(f, 12, f.size(), false, false, 0, &out);
  } else if (Tag(f, 0, "FORM")) {
    out.push_back({4, true});
    ChunkLengths(f, 12, f.size(), false, true, 0, &out);
  } else if (Tag(f, 4, "ftyp") || (f.size() >= 12 && std::memcmp(f.data(), kJxl, 12) == 0)) {
    BoxLengths(f, 0, f.size(), 0, &out);
  } else if (Tag(f, 0, "8BPS")) {
    // Colour data, image resources (each one's own length too), layers and masks.
    size_t pos = 26;
    out.push_back({pos, true});
    pos += 4 + Get32(f, pos, true);
    out.push_back({pos, true});
    const size_t resourcesEnd = pos + 4 + Get32(f, pos, true);
    for (size_t r = pos + 4; r + 12 <= resourcesEnd && r + 12 <= f.size() && Tag(f, r, "8BIM");) {
      const size_t name = f[r + 6];
      const size_t field = r + 6 + ((name + 2) & ~size_t(1));
      out.push_back({field, true});
      const uint32_t n = Get32(f, field, true);
      r = field + 4 + n + (n & 1);
    }
    if (resourcesEnd + 4 <= f.size()) out.push_back({resourcesEnd, true});
  } else if (f.size() >= 8 && (Tag(f, 0, "II*\0") || Tag(f, 0, "MM\0*"))) {
    // The count of every tag of the first directory, and the first strip's or tile's byte count.
    const bool be = f[0] == 'M';
    const size_t ifd = Get32(f, 4, be);
    const size_t entries = Get16(f, ifd, be);
    for (size_t i = 0; i < entries && out.size() < kMaxLengthFields; ++i) {
      const size_t entry = ifd + 2 + 12 * i;
      if (entry + 12 > f.size()) break;
      out.push_back({entry + 4, be});
      const uint16_t tag = Get16(f, entry, be), type = Get16(f, entry + 2, be);
      if ((tag == 279 || tag == 325) && type == 4)  // StripByteCounts, TileByteCounts as 32-bit values
        out.push_back({Get32(f, entry + 4, be) == 1 ? entry + 8 : size_t(Get32(f, entry + 8, be)), be});
    }
  } else if (const imaging::Reader* r = imaging::IdentifyReader(imaging::ByteView(f), nullptr)) {
    // Headers with sizes and counts at fixed places: a BMP's file, header, data and colour count; an
    // icon's image sizes and offsets; a Sun raster's data and colour map; an X window dump's header,
    // row bytes and colour counts; a metafile's largest record and its records' sizes.
    const std::string name = r->name;
    if (name == "BMP") {
      for (size_t at : {2, 10, 14, 34, 46}) out.push_back({at, false});
    } else if (name == "Clipboard") {
      for (size_t at : {0, 20, 32}) out.push_back({at, false});
    } else if (name == "Icon") {
      for (size_t i = 0; i < Get16(f, 4, false) && i < 4; ++i)
        for (size_t at : {6 + 16 * i + 8, 6 + 16 * i + 12}) out.push_back({at, false});
    } else if (name == "Sun Raster") {
      for (size_t at : {16, 28}) out.push_back({at, true});
    } else if (name == "X Window Dump") {
      const bool be = Get32(f, 4, true) == 7;
      for (size_t at : {0, 48, 72, 76}) out.push_back({at, be});
    } else if (name == "WMF") {
      const size_t header = Get32(f, 0, false) == 0x9AC6CDD7 ? 22 : 0;
      out.push_back({header + 12, false});
      for (size_t at = header + 18; at + 6 <= f.size() && out.size() < kMaxLengthFields;) {
        const uint64_t words = Get32(f, at, false);
        out.push_back({at, false});
        if (words < 3) break;
        at += size_t(words) * 2;
      }
    }
  }
  out.erase(std::remove_if(out.begin(), out.end(), [&](const LengthField& l) { return l.at + 4 > f.size(); }),
            out.end());
  if (out.size() > kMaxLengthFields) out.resize(kMaxLengthFields);
  return out;
}

// A PNG chunk with its CRC, declaring `declared` bytes.
imaging::Bytes PngChunk(const char* type, size_t bodyBytes, uint32_t declared) {
  imaging::Bytes c(8 + bodyBytes + 4, 'x');
  Put32(&c, 0, declared, true);
  std::memcpy(c.data() + 4, type, 4);
  PutPngCrc(c.data() + 4, bodyBytes);
  return c;
}

std::vector<std::pair<std::string, imaging::Bytes>> LyingLengthVariants(const imaging::Bytes& file) {
  std::vector<std::pair<std::string, imaging::Bytes>> out;
  for (const LengthField& l : LengthFields(file))
    for (uint32_t lie : kLyingLengths) {
      imaging::Bytes v = file;
      Put32(&v, l.at, lie, l.bigEndian);
      out.push_back({"length at " + std::to_string(l.at) + " lying " + std::to_string(lie), std::move(v)});
    }
  if (file.size() < 45 || !IsPng(file)) return out;
  constexpr size_t kAfterHeader = 33;
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "sPLT", "prVt"})
    for (size_t at : {kAfterHeader, file.size() - 12}) {
      imaging::Bytes v = file;
      const imaging::Bytes c = PngChunk(type, 900, kLyingLength);
      v.insert(v.begin() + std::ptrdiff_t(at), c.begin(), c.end());
      out.push_back(
          {std::string(type) + (at == kAfterHeader ? " before" : " after") + " the pixels lying", std::move(v)});
    }
  return out;
}

struct Tally {
  int loads = 0, huge = 0, lying = 0, failures = 0, allowed = 0;
};

}  // namespace

int HeapCheck(const std::vector<std::filesystem::path>& files, bool verbose) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory and allocators reserve address space of their own.
  (void)files, (void)verbose;
  std::printf("heap check: skipped under a sanitizer\n");
  return kSkipped;
#endif
  std::map<std::string, Tally> byReader;
  int failures = 0, runs = 0;
  for (const std::filesystem::path& path : files) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) continue;
    imaging::Bytes whole;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) whole.insert(whole.end(), buf, buf + n);
    std::fclose(f);
    const imaging::Reader* r = imaging::IdentifyReader(imaging::ByteView(whole), nullptr);
    Tally& tally = byReader[r ? r->name : "(none)"];
    struct Case {
      std::string what;
      imaging::Bytes bytes;
      Bound bound = Bound::kAddressSpace;
      bool bestRatio = false;  // the reader's best ratio may let the data hold the picture
    };
    std::vector<Case> cases;
    cases.push_back({"whole", whole});
    for (int k = 1; k <= 10; ++k)
      cases.push_back({"cut at " + std::to_string(k) + "/11",
                       imaging::Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * size_t(k) / 11))});
    // Each huge variant as it is and padded with zeros to just under 64 KB, which holds a row or more of
    // most pictures: a reader that checks only for one row must still not allocate the rest.
    std::vector<imaging::Bytes> huge = HugeVariants(whole);
    for (size_t i = 0; i < huge.size(); ++i) {
      imaging::Bytes padded = huge[i];
      if (padded.size() < kPaddedSize) padded.resize(kPaddedSize, 0);
      cases.push_back({"huge variant " + std::to_string(i + 1), std::move(huge[i])});
      cases.push_back({"huge variant " + std::to_string(i + 1) + " padded", std::move(padded), Bound::kResident, true});
      ++tally.huge;
    }
    // Under a bounded address space an allocation by a lying length only fails, and a library may go on
    // without it; what it touches shows what a load without the bound would do.
    for (auto& [what, bytes] : LyingLengthVariants(whole)) {
      cases.push_back({what, std::move(bytes), Bound::kResident});
      ++tally.lying;
    }
    for (const Case& c : cases) {
      if (c.bytes.empty()) continue;
      const int o = LoadBounded(c.bytes, c.bound);
      ++runs, ++tally.loads;
      const bool bad = o != kLoaded && o != kRefused;
      const char* why = c.bestRatio && (o == kNoMemory || o == kTouchedTooMuch) ? AllowedWhy(r) : nullptr;
      if (why) {
        ++tally.allowed;
        std::printf("allowed %s (%s, %zu bytes): %s; %s\n", path.c_str(), c.what.c_str(), c.bytes.size(),
                    OutcomeName(o), why);
      } else if (bad) {
        ++failures, ++tally.failures;
        std::printf("FAIL %s (%s, %zu bytes): %s\n", path.c_str(), c.what.c_str(), c.bytes.size(), OutcomeName(o));
      } else if (verbose) {
        std::printf("ok   %s (%s): %s\n", path.c_str(), c.what.c_str(), OutcomeName(o));
      }
    }
  }
  for (const auto& [name, t] : byReader)
    std::printf(
        "%-16s %4d loads (%3d huge variants, %3d lying lengths), %d over the bound, %d allowed by the best ratio\n",
        name.c_str(), t.loads, t.huge, t.lying, t.failures, t.allowed);
  std::printf("heap check: %d bounded loads of %zu files, %d over the bound\n", runs, files.size(), failures);
  return failures ? 1 : 0;
}

}  // namespace fuzzing
