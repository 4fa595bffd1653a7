// The ftyp brands and item types that tell HEIF and AVIF files apart.
#include "imaging/codecs/IsoMedia.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

namespace imaging {

namespace {

bool IsHevcBrand(std::string_view b) {
  for (std::string_view k : {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"})
    if (b == k) return true;
  return false;
}

// The type of the first coded item an infe box names in the file's first bytes: "hvc1", "av01" or
// empty. Only for collection brands, which say nothing of the codec.
std::string_view FirstItemType(ByteView data) {
  const size_t end = std::min<size_t>(data.size(), 64 * 1024);
  const auto* p = reinterpret_cast<const char*>(data.data());
  for (size_t i = 4; i + 4 <= end; ++i) {
    if (std::memcmp(p + i, "infe", 4) != 0) continue;
    const size_t version = i + 4 < end ? uint8_t(p[i + 4]) : 0;
    if (version < 2) continue;
    const size_t at = i + 8 + (version >= 3 ? 4 : 2) + 2;
    if (at + 4 > end) break;
    const std::string_view type(p + at, 4);
    if (type == "hvc1" || type == "av01") return type;
  }
  return {};
}

}  // namespace

int IsoMediaFormat(ByteView data) {
  if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return -1;
  const size_t box = std::min<size_t>(ByteReader(data).u32be(), std::min<size_t>(data.size(), 4096));
  if (box < 16) return -1;
  const auto* p = reinterpret_cast<const char*>(data.data());
  bool hevc = false, collection = false;
  for (size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {  // the major brand, then the compatible ones
    const std::string_view brand(p + at, 4);
    if (brand == "avif" || brand == "avis") return kFormatAvif;
    hevc = hevc || IsHevcBrand(brand);
    collection = collection || brand == "mif1" || brand == "msf1";
  }
  if (hevc) return kFormatHeif;
  if (!collection) return -1;
  const std::string_view type = FirstItemType(data);
  return type == "hvc1" ? kFormatHeif : type == "av01" ? kFormatAvif : -1;
}

namespace {
std::atomic<int> g_codecThreads{0};
}  // namespace

void SetCodecThreads(int threads) { g_codecThreads = std::max(threads, 0); }

// The cores this process may run on (a pinned process gets no threads it cannot run).
int CodecThreads() {
  if (int n = g_codecThreads.load(); n > 0) return n;
  cpu_set_t set;
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 64);
}

}  // namespace imaging
