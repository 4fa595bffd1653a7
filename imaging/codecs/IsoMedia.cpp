// The ftyp brands and item types that tell HEIF and AVIF files apart, and the items of their meta box.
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
  // Matching is exact and case-sensitive. mif1 and msf1 are left out because IsoMediaFormat
  // handles them separately.
  return false;
}

// The type of the first coded item an infe box names in the file's first bytes: "hvc1", "av01" or
// empty. Only for collection brands, which say nothing of the codec.
std::string_view FirstItemType(ByteView data) {
  const size_t end = std::min<size_t>(data.size(), 64 * 1024);
  const auto* p = reinterpret_cast<const char*>(data.data());
  // This is a plain byte search, not a walk through the boxes, so it needs no valid structure
  // around the infe. It starts at 4 because a box's type follows its 32-bit size.
  for (size_t i = 4; i + 4 <= end; ++i) {
    if (std::memcmp(p + i, "infe", 4) != 0) continue;
    const size_t version = i + 4 < end ? uint8_t(p[i + 4]) : 0;
    if (version < 2) continue;
    // From the type this steps over 4 bytes of type, 4 of version and flags, the item id (2 bytes,
    // or 4 from version 3) and 2 of protection index. A version 2 entry thus has its item type at
    // i + 12, a version 3 entry at i + 14.
    const size_t at = i + 8 + (version >= 3 ? 4 : 2) + 2;
    if (at + 4 > end) break;
    const std::string_view type(p + at, 4);
    // Other types, such as a grid or an Exif item, say nothing of the codec, so the search goes on
    // to the next infe.
    if (type == "hvc1" || type == "av01") return type;
  }
  return {};
}

}  // namespace

int IsoMediaFormat(ByteView data) {
  if (data.size() < 16 || std::memcmp(data.data() + 4, "ftyp", 4) != 0) return -1;
  // The declared size is capped by the data and by 4096, so the brand loop can't read past the
  // buffer however large the box claims to be.
  const size_t box = std::min<size_t>(ByteReader(data).u32be(), std::min<size_t>(data.size(), 4096));
  if (box < 16) return -1;
  const auto* p = reinterpret_cast<const char*>(data.data());
  bool hevc = false, collection = false;
  // The first step is 8 because the minor version lies between the major brand and the list: a
  // 24-byte box has brands at 8, 16 and 20.
  for (size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {  // the major brand, then the compatible ones
    const std::string_view brand(p + at, 4);
    // An AVIF brand decides at once, even after an HEVC one. HEVC and collection brands are only
    // noted, since a later brand may still be AVIF.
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

// The boxes of a payload one after another: 1 for a box, 0 at the end, -1 where one overruns.
class Boxes {
 public:
  explicit Boxes(ByteView data) : r_(data) {}
  int next(std::string_view* type, ByteView* body) {
    if (r_.remaining() == 0) return 0;
    const size_t start = r_.pos();
    uint64_t size = r_.u32be();
    const ByteView t = r_.bytes(4);
    if (size == 1) size = uint64_t(r_.u32be()) << 32 | r_.u32be();
    // A size of 0 means the box runs to the end of the payload. The size counts from the box's
    // start, header included.
    if (size == 0) size = r_.size() - start;
    const size_t header = r_.pos() - start;
    // The order matters: size < header is tested first so that the unsigned subtraction can't
    // wrap. A size of 4 with an 8-byte header fails here instead of giving a huge body.
    if (!r_.ok() || size < header || size - header > r_.remaining()) return -1;
    *type = std::string_view(reinterpret_cast<const char*>(t.data()), 4);
    *body = r_.bytes(size_t(size - header));
    return 1;
  }

 private:
  ByteReader r_;
};

// A big-endian number of 0, 4 or 8 bytes, as iloc spells offsets and lengths.
uint64_t SizedNumber(ByteReader* r, int bytes) {
  if (bytes == 4) return r->u32be();
  if (bytes == 8) return uint64_t(r->u32be()) << 32 | r->u32be();
  // Skipping one byte more than is left puts the reader into its failed state, which is how
  // ReadLocations learns of the bad size and returns false.
  if (bytes != 0) r->skip(size_t(r->remaining()) + 1);  // a size iloc has no form for
  return 0;
}

// An item id, 16 or 32 bits by the box's version.
uint32_t ItemId(ByteReader* r, bool wide) { return wide ? r->u32be() : r->u16be(); }

// Finds the item or adds an empty one, so boxes may name an item before or without its infe entry.
// The pointer goes into the vector and may dangle once another call adds an item; fetch it again
// rather than keep it.
IsoItem* Item(IsoItems* items, uint32_t id) {
  for (IsoItem& i : items->items)
    if (i.id == id) return &i;
  items->items.push_back(IsoItem{});
  items->items.back().id = id;
  return &items->items.back();
}

struct Location {
  uint32_t id;
  // Where the offsets count from: 0 is the file, 1 the idat box. ReadMeta passes over higher
  // values.
  int method;
  std::vector<std::pair<uint64_t, uint64_t>> extents;  // offset, length (0: to the end)
};

bool ReadLocations(ByteView body, std::vector<Location>* out) {
  ByteReader r(body);
  const int version = r.u8();
  r.skip(3);
  const int sizes = r.u8(), more = r.u8();
  // Each size is half a byte: 0x44 gives 4-byte offsets and 4-byte lengths.
  const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
  const int indexSize = version >= 1 ? more & 15 : 0;
  const uint32_t count = version < 2 ? r.u16be() : r.u32be();
  // Testing r.ok() each round ends the loop when the body runs out, so a huge count in a short box
  // costs little.
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    Location l;
    l.id = ItemId(&r, version >= 2);
    l.method = version >= 1 ? r.u16be() & 15 : 0;
    r.skip(2);  // data reference: this file
    const uint64_t base = SizedNumber(&r, baseSize);
    const int extents = r.u16be();
    for (int e = 0; e < extents && r.ok(); ++e) {
      // The extent index is read only to step over it.
      SizedNumber(&r, indexSize);
      const uint64_t offset = SizedNumber(&r, offsetSize), length = SizedNumber(&r, lengthSize);
      l.extents.emplace_back(base + offset, length);
    }
    out->push_back(std::move(l));
  }
  return r.ok();
}

// The properties of ipco in order (ipma counts them from 1) and their association with the items.
bool ReadProperties(ByteView iprp, IsoItems* items) {
  std::vector<std::pair<std::string_view, ByteView>> properties;
  ByteView ipma;
  Boxes boxes(iprp);
  std::string_view type;
  ByteView body;
  for (int n; (n = boxes.next(&type, &body)) != 0;) {
    if (n < 0) return false;
    if (type == "ipma") ipma = body;
    if (type != "ipco") continue;
    Boxes children(body);
    std::string_view t;
    ByteView b;
    for (int m; (m = children.next(&t, &b)) != 0;) {
      if (m < 0) return false;
      properties.emplace_back(t, b);
    }
  }
  // The associations are resolved after the loop, once the properties are gathered, so ipma may
  // come before or after ipco.
  ByteReader r(ipma);
  const int version = r.u8();
  r.skip(2);
  const bool wideIndex = r.u8() & 1;
  const uint32_t count = r.u32be();
  for (uint32_t i = 0; i < count && r.ok(); ++i) {
    IsoItem* item = Item(items, ItemId(&r, version >= 1));
    const int associations = r.u8();
    for (int a = 0; a < associations && r.ok(); ++a) {
      // The top bit marks a property as essential and is masked off: 0x83 in the narrow form is
      // property 3.
      const size_t index = wideIndex ? r.u16be() & 0x7FFF : r.u8() & 0x7F;
      // Index 0 stands for no property. An index beyond the list is passed over, not treated as
      // corruption.
      if (index == 0 || index > properties.size()) continue;
      const auto& [t, b] = properties[index - 1];
      if (t == "ispe" && !item->width) {
        ByteReader p(b, 4);
        item->width = p.u32be();
        item->height = p.u32be();
        if (!p.ok()) return false;
      } else if ((t == "av1C" || t == "hvcC") && item->config.empty()) {
        // The first configuration is kept, as a view into the file's data, so that data must
        // outlive the items.
        item->config = b;
      }
    }
  }
  return r.ok();
}

bool ReadReferences(ByteView iref, IsoItems* items) {
  if (iref.size() < 4) return false;
  const bool wide = iref[0] >= 1;
  Boxes boxes(iref.subspan(4));
  std::string_view type;
  ByteView body;
  for (int n; (n = boxes.next(&type, &body)) != 0;) {
    if (n < 0) return false;
    ByteReader r(body);
    // Each child box is one set of references: its type is the kind, followed by the item they
    // start from, a count and the items they lead to.
    const uint32_t from = ItemId(&r, wide);
    const int count = r.u16be();
    for (int i = 0; i < count && r.ok(); ++i) {
      const uint32_t to = ItemId(&r, wide);
      // The order of the references is kept, and a tile listed twice stays twice, because
      // CheckItemsHoldTheirSize compares the length of this list with the grid's rows times
      // columns.
      if (type == "dimg") Item(items, from)->tiles.push_back(to);
      if (type == "auxl") Item(items, from)->auxiliaryOf = to;
    }
    if (!r.ok()) return false;
  }
  return true;
}

bool ReadMeta(ByteView file, ByteView meta, IsoItems* items) {
  if (meta.size() < 4) return false;
  ByteView idat, iloc, iprp, iref;
  Boxes boxes(meta.subspan(4));
  std::string_view type;
  ByteView body;
  // The loop reads pitm and iinf at once but only notes the bodies of the others. They are read
  // afterwards, so iloc may precede the idat it points into.
  for (int n; (n = boxes.next(&type, &body)) != 0;) {
    if (n < 0) return false;
    if (type == "pitm") {
      ByteReader r(body);
      const int version = r.u8();
      r.skip(3);
      items->primary = ItemId(&r, version >= 1);
      if (!r.ok()) return false;
    } else if (type == "iinf") {
      ByteReader r(body);
      const int version = r.u8();
      // Steps over the flags and the entry count, 16 bits in version 0 and 32 after. The count
      // isn't used; the entries are walked to the end of the box.
      r.skip(3 + (version == 0 ? 2 : 4));
      if (!r.ok()) return false;
      Boxes entries(body.subspan(r.pos()));
      std::string_view t;
      ByteView b;
      for (int m; (m = entries.next(&t, &b)) != 0;) {
        if (m < 0) return false;
        ByteReader e(b);
        const int v = e.u8();
        // Entries before version 2 carry no four-character item type.
        if (t != "infe" || v < 2) continue;
        e.skip(3);
        IsoItem* item = Item(items, ItemId(&e, v >= 3));
        e.skip(2);  // protection index
        const ByteView itemType = e.bytes(4);
        if (!e.ok()) return false;
        item->type = std::string_view(reinterpret_cast<const char*>(itemType.data()), 4);
      }
    } else if (type == "iloc") {
      iloc = body;
    } else if (type == "iprp") {
      iprp = body;
    } else if (type == "iref") {
      iref = body;
    } else if (type == "idat") {
      idat = body;
    }
  }
  if (!iprp.empty() && !ReadProperties(iprp, items)) return false;
  if (!iref.empty() && !ReadReferences(iref, items)) return false;
  std::vector<Location> locations;
  if (!ReadLocations(iloc, &locations)) return false;
  for (const Location& l : locations) {
    if (l.method > 1) continue;  // data in another item: not read here
    const ByteView source = l.method == 1 ? idat : file;
    std::vector<ByteView> extents;
    for (const auto& [offset, length] : l.extents) {
      // Testing the offset first keeps the subtraction from wrapping. With 1000 bytes, offset 900
      // and length 200 fail because only 100 remain; length 0 would take those 100.
      if (offset > source.size() || (length && length > source.size() - offset)) return false;
      extents.push_back(source.subspan(size_t(offset), length ? size_t(length) : source.size() - size_t(offset)));
    }
    Item(items, l.id)->extents = std::move(extents);
  }
  return true;
}

}  // namespace

const IsoItem* IsoItems::find(uint32_t id) const {
  for (const IsoItem& i : items)
    if (i.id == id) return &i;
  return nullptr;
}

bool ReadIsoItems(ByteView data, IsoItems* out) {
  Boxes boxes(data);
  std::string_view type;
  ByteView body;
  for (int n; (n = boxes.next(&type, &body)) != 0;) {
    if (n < 0) return false;
    // The whole file goes along with the meta body because method 0 offsets count from the file's
    // start. Boxes after the first meta aren't looked at.
    if (type == "meta") return ReadMeta(data, body, out);
  }
  return true;
}

Bytes ItemHead(const IsoItem& item, size_t n) {
  Bytes head;
  for (ByteView e : item.extents) {
    if (head.size() >= n) break;
    // With extents of 5 and 20 bytes and n = 12, this takes 5 bytes, then 7.
    const size_t take = std::min(e.size(), n - head.size());
    head.insert(head.end(), e.begin(), e.begin() + std::ptrdiff_t(take));
  }
  return head;
}

namespace {

// A grid's rows, columns and output size, from its item's data.
bool ReadGrid(const IsoItem& grid, uint32_t* rows, uint32_t* columns, uint32_t* w, uint32_t* h) {
  // Twelve bytes hold the longest form: version, flags, rows and columns, each stored less one,
  // then two 32-bit sizes. With 16-bit sizes 8 bytes are enough.
  const Bytes head = ItemHead(grid, 12);
  ByteReader r(head);
  r.u8();
  const bool wide = r.u8() & 1;
  *rows = r.u8() + 1u;
  *columns = r.u8() + 1u;
  *w = wide ? r.u32be() : r.u16be();
  *h = wide ? r.u32be() : r.u16be();
  return r.ok();
}

}  // namespace

int CheckItemsHoldTheirSize(ByteView data, std::string_view codedType, CodedSize codedSize, bool turnedSizes) {
  IsoItems items;
  if (!ReadIsoItems(data, &items)) return kErrCorrupt;
  // Ids start as 0 here, so 0 means that no primary item was named.
  if (!items.primary) return kOk;
  const IsoItem* primary = items.find(items.primary);
  if (!primary) return kErrCorrupt;
  const bool grid = primary->type == "grid";
  std::vector<uint32_t> coded = grid ? primary->tiles : std::vector<uint32_t>{primary->id};
  // Adds the auxiliary pictures of the primary and of anything already listed, such as the alpha
  // of a single tile. The primary is tested by itself because a grid's own id isn't in the list.
  for (const IsoItem& i : items.items)
    if (i.auxiliaryOf == primary->id || (i.auxiliaryOf && std::count(coded.begin(), coded.end(), i.auxiliaryOf)))
      coded.push_back(i.id);
  uint32_t tileW = UINT32_MAX, tileH = UINT32_MAX;
  for (uint32_t id : coded) {
    const IsoItem* item = items.find(id);
    if (!item) return kErrCorrupt;
    if (item->type != codedType) continue;  // another codec's, or a grid of alpha tiles: its library's own
    uint32_t w = 0, h = 0;
    if (!codedSize(*item, &w, &h)) return kErrCorrupt;
    // An item without an ispe has size 0 by 0 and passes.
    const bool within = item->width <= w && item->height <= h;
    // With turnedSizes, a coded 4000 by 3000 also allows an ispe of 3000 by 4000.
    if (!within && !(turnedSizes && item->width <= h && item->height <= w)) return kErrCorrupt;
    // The smallest tile sets the grid's cover; auxiliary pictures must not lower it.
    if (!item->auxiliaryOf) tileW = std::min(tileW, w), tileH = std::min(tileH, h);
  }
  if (!grid) return kOk;
  uint32_t rows = 0, columns = 0, w = 0, h = 0;
  if (!ReadGrid(*primary, &rows, &columns, &w, &h) || primary->tiles.size() < size_t(rows) * columns) return kErrCorrupt;
  // Computed in 64 bits because the tile sizes may still be UINT32_MAX when no tile was of
  // codedType; the grid is then not limited by its cover. Two columns of 512 cover 1024, so a
  // width of 1025 fails.
  const uint64_t coveredW = uint64_t(columns) * tileW, coveredH = uint64_t(rows) * tileH;
  if (w > coveredW || h > coveredH || primary->width > coveredW || primary->height > coveredH) return kErrCorrupt;
  return kOk;
}

namespace {
// 0 means no count was set and CodecThreads asks the system.
std::atomic<int> g_codecThreads{0};
}  // namespace

void SetCodecThreads(int threads) { g_codecThreads = std::max(threads, 0); }

// The cores this process may run on (a pinned process gets no threads it cannot run).
int CodecThreads() {
  if (int n = g_codecThreads.load(); n > 0) return n;
  cpu_set_t set;
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0, hence the lower bound. The cap of 64 applies to the
  // detected count, not to one given through SetCodecThreads.
  return std::clamp(n, 1, 64);
}

}  // namespace imaging
