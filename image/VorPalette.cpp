// VorPalette: building palettes, identity palettes, the grid drawing and the palette file.
#include "image/VorPalette.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/ImagingLib.h"
#include "image/VorDIB.h"
#include "imaging/Status.h"
#include "platform/Display.h"
#include "platform/Prompt.h"

// Builds logical palettes from several sources and reads and writes them as RIFF palette files.
// The builders fill a LOGPALETTE in a temporary buffer and hand it to CreatePalette, so the
// palette object is touched only once its entries are ready. In a 256-entry table the twenty
// static colours sit at 0-9 and 246-255, and the builders and MakeIdentity arrange the 236 slots
// between them. PC_NOCOLLAPSE on middle entries asks for slots of their own instead of a match to
// an existing system colour.
IMPLEMENT_SERIAL(VorPalette, CPalette, 0)

const PALETTEENTRY kReferenceStaticColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

namespace {

// Flags are left out, so an entry marked PC_NOCOLLAPSE still equals the plain static colour.
bool SameColour(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// Static slot k (0-19) of a 256-entry table.
int StaticSlot(int k) { return k < 10 ? k : 236 + k; }

// The static colours of a variant table: entry 9 as (164,200,240), optionally the dark colours at 191.
PALETTEENTRY VariantStatic(int k, int variant) {
  PALETTEENTRY e = kReferenceStaticColours[k];
  if (variant >= 1 && k == 9) e = {164, 200, 240, 0};
  // Variant 2 also has the change at entry 9, since that test is for 1 and above. Only components
  // of exactly 128 in entries 1-6 move to 191, so (128, 0, 128) becomes (191, 0, 191).
  if (variant == 2 && k >= 1 && k <= 6) {
    if (e.peRed == 128) e.peRed = 191;
    if (e.peGreen == 128) e.peGreen = 191;
    if (e.peBlue == 128) e.peBlue = 191;
  }
  return e;
}

// Little RIFF reading and writing over a CFile, in place of the multimedia file I/O.
struct ChunkHeader {
  // Four characters and a 32-bit size give 8 bytes without padding, so the struct is read straight
  // from the file.
  char id[4];
  DWORD size;
};

// A short read counts as failure, so callers never look at half-filled fields.
bool ReadExact(CFile* f, void* p, size_t n) { return f->Read(p, UINT(n)) == n; }

}  // namespace

// All twenty static slots must match within one variant; a mixture of two variants is refused.
BOOL IsStandardStaticLayout(const PALETTEENTRY entries[256]) {
  for (int variant = 0; variant < 3; ++variant) {
    bool all = true;
    for (int k = 0; k < 20 && all; ++k) all = SameColour(entries[StaticSlot(k)], VariantStatic(k, variant));
    if (all) return TRUE;
  }
  return FALSE;
}

BOOL VorPalette::CreateFromLogPalette(const LOGPALETTE* lp) {
  return CreatePalette(lp);
}

BOOL VorPalette::CreateFromDIB(const VorDIB* dib) {
  if (!dib || !dib->m_lpbi) return FALSE;
  // Pictures without a colour table have nothing to build a palette from and return FALSE.
  const int n = DIBNumColors(dib->m_lpbi);
  if (n == 0 || dib->m_lpbi->biBitCount > 8) return FALSE;
  const int s = CDisplay::Instance().GetDeviceCaps(NUMCOLORS);
  const int h = s / 2;
  // The colour table is found through biSize, not sizeof, so a longer header is stepped over
  // correctly.
  const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib->m_lpbi) + dib->m_lpbi->biSize);
  std::vector<BYTE> buf = MakeLogPalette(nullptr, size_t(n));
  for (int i = 0; i < n; ++i)
    AsLogPalette(buf)->palPalEntry[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue,
                                BYTE(h < i && i < n - h ? PC_NOCOLLAPSE : 0)};
  return CreatePalette(AsLogPalette(buf));
}

BOOL VorPalette::CreateFromSystemPalette() {
  const CDisplay& display = CDisplay::Instance();
  const int s = display.GetDeviceCaps(NUMCOLORS);
  // A device that reports no palette size falls back to its colour count.
  int n = display.GetDeviceCaps(SIZEPALETTE);
  if (n == 0) n = s;
  if (n <= 0) {
    // A true-colour display has no system palette to copy: take its 20 static entries' layout of 256.
    n = 256;
  }
  std::vector<BYTE> buf = MakeLogPalette(nullptr, size_t(n));
  display.GetSystemPaletteEntries(0, UINT(n), AsLogPalette(buf)->palPalEntry);
  // Half of the device's colours are kept free of the flag at each end: with 20 colours and 256
  // entries, 10-245 are flagged.
  const int h = s / 2;
  if (h < n - h)
    for (int i = h; i < n - h; ++i) AsLogPalette(buf)->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
  return CreatePalette(AsLogPalette(buf));
}

BOOL VorPalette::CopyFrom(const CPalette* other) {
  if (!other || !other->IsCreated()) return FALSE;
  // Entries past the 256th are dropped.
  const UINT n = std::min<UINT>(UINT(other->GetEntryCount()), 256);
  if (n == 0) return FALSE;
  std::vector<BYTE> buf = MakeLogPalette(nullptr, n);
  other->GetPaletteEntries(0, n, AsLogPalette(buf)->palPalEntry);
  return CreatePalette(AsLogPalette(buf));
}

BOOL VorPalette::CreateStandardPalette() {
  std::vector<BYTE> buf = MakeLogPalette(nullptr, 256);
  PALETTEENTRY* e = AsLogPalette(buf)->palPalEntry;
  const CDisplay& display = CDisplay::Instance();
  display.GetSystemPaletteEntries(0, 10, e);
  display.GetSystemPaletteEntries(246, 10, e + 246);
  // The colour cube fills 9 * 6 * 4 = 216 slots, 10-225, and the greys fill 226-245, ending just
  // below the upper static colours. Changing a step count means rebalancing both. The divisors 7
  // and 4 keep green at 182 and blue at 191 at most; r = g = b = 1 gives (31, 36, 63).
  int i = 10;
  for (int r = 0; r <= 8; ++r)
    for (int g = 0; g <= 5; ++g)
      for (int b = 0; b <= 3; ++b) e[i++] = {BYTE(r * 255 / 8), BYTE(g * 255 / 7), BYTE(b * 255 / 4), PC_NOCOLLAPSE};
  for (int k = 1; k <= 20; ++k) e[i++] = {BYTE(k * 255 / 20), BYTE(k * 255 / 20), BYTE(k * 255 / 20), PC_NOCOLLAPSE};
  e[10].peRed = e[10].peGreen = e[10].peBlue = 1;  // distinct from the static black
  return CreatePalette(AsLogPalette(buf));
}

// The standard palette is needed only while the octree runs, so both it and its table are gone on
// return. A failed palette and a failed table allocation give the same status.
int OctreeOntoStandardPalette(int image) {
  VorPalette standard;
  RGBQUAD* table = standard.CreateStandardPalette() ? standard.GetEntries(FALSE) : nullptr;
  if (!table) return imaging::kErrNoMemory;
  const int status = ImgLib::Octree(image, 8, table, 256);
  VorPalette::FreeEntries(table);
  return status;
}

RGBQUAD* VorPalette::GetEntries(BOOL bMiddleOnly) const {
  auto* table = new (std::nothrow) RGBQUAD[256]();
  if (!table) return nullptr;
  // The entries are packed from slot 0 either way: with bMiddleOnly, palette entry 10 lands in
  // table[0] and the slots from 236 on stay zero.
  const UINT first = bMiddleOnly ? 10 : 0, count = bMiddleOnly ? 236 : 255;
  PALETTEENTRY e[256] = {};
  const UINT got = GetPaletteEntries(first, count, e);
  // RGBQUAD stores blue first and PALETTEENTRY red first, so the components are swapped by name,
  // not copied as bytes.
  for (UINT i = 0; i < got; ++i) table[i] = RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0};
  return table;
}

void VorPalette::FreeEntries(RGBQUAD* table) { delete[] table; }

// Style 0 lays the static colours around the existing entries by position; style 1 also drops
// duplicate colours and always ends with 256 entries.
BOOL VorPalette::MakeIdentity(int nStyle) {
  if (nStyle != 0 && nStyle != 1) return FALSE;
  if (!IsCreated()) return FALSE;
  // A true-colour display has no palette to match: only the table layout applies.
  if (!(CDisplay::Instance().GetDeviceCaps(RASTERCAPS) & RC_PALETTE)) nStyle = 0;
  const UINT n = std::min<UINT>(UINT(GetEntryCount()), 256);
  PALETTEENTRY work[256] = {};
  GetPaletteEntries(0, n, work);
  if (nStyle == 0) {
    // A palette that already has a static layout keeps its middle entries where they are.
    // Otherwise the entries move up by ten, so old entry 0 becomes 10 and old entry 235 becomes
    // 245; what lands above that is overwritten by the static colours.
    if (!(n == 256 && IsStandardStaticLayout(work))) {
      std::memset(work, 0, sizeof work);
      GetPaletteEntries(0, std::min<UINT>(n, 246), work + 10);
    }
    for (int k = 0; k < 10; ++k) work[k] = kReferenceStaticColours[k];
    for (int i = 10; i < 246; ++i) work[i].peFlags = PC_NOCOLLAPSE;
    for (int k = 10; k < 20; ++k) work[236 + k] = kReferenceStaticColours[k];
    SetPaletteEntries(0, n, work);
    return TRUE;
  }
  PALETTEENTRY out[256] = {};
  for (int k = 0; k < 20; ++k) out[StaticSlot(k)] = kReferenceStaticColours[k];
  int next = 10;
  // A colour is added only if out lacks it, static colours included, so repeated ones take one
  // slot. The zeroed rest of both tables counts as black, which is already at slot 0. The scan
  // stops when slot 245 is filled.
  for (int i = 0; i < 256 && next <= 245; ++i) {
    bool seen = false;
    for (int j = 0; j < 256 && !seen; ++j) seen = SameColour(out[j], work[i]);
    if (!seen) out[next++] = PALETTEENTRY{work[i].peRed, work[i].peGreen, work[i].peBlue, 0};
  }
  for (int i = 10; i < 246; ++i) out[i].peFlags = PC_NOCOLLAPSE;
  // The palette must grow first, or the entries written past its old end would have no place.
  if (n < 256) ResizePalette(256);
  SetPaletteEntries(0, 256, out);
  // Makes the next realisation map the entries afresh instead of keeping the mapping of the old
  // colours.
  UnrealizeObject();
  return TRUE;
}

BOOL VorPalette::LoadFile(const std::string& path) {
  std::string name = path;
  // With no path the user is asked; cancelling returns FALSE and leaves the palette alone.
  if (name.empty()) {
    FileDialogRequest req;
    req.open = true;
    req.filter = "Palette files (*.PAL)|*.PAL|All files (*.*)|*.*||";
    req.mustExist = true;
    const FileDialogResult res = GetPrompter()->FileDialog(req);
    if (!res.accepted || res.paths.empty()) return FALSE;
    name = res.paths.front();
  }
  CFile file;
  if (!file.Open(name, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  const BOOL ok = ReadFromFile(&file);
  file.Abort();
  return ok;
}

BOOL VorPalette::ReadFromFile(CFile* f) {
  if (!f) return FALSE;
  try {
    // Find the RIFF form "PAL ", then its "data" chunk; every size is checked against what the file holds.
    const uint64_t end = f->GetLength();
    ChunkHeader riff;
    char form[4];
    if (!ReadExact(f, &riff, sizeof riff) || std::memcmp(riff.id, "RIFF", 4) != 0) return FALSE;
    if (!ReadExact(f, form, 4) || std::memcmp(form, "PAL ", 4) != 0) return FALSE;
    // The RIFF size counts from the form type, already read, hence the 4 taken back: at position
    // 12 with size 1040 the form ends at 1048. A size beyond the file is cut to the file's end.
    const uint64_t formEnd = std::min<uint64_t>(end, f->GetPosition() - 4 + uint64_t(riff.size));
    while (f->GetPosition() + sizeof(ChunkHeader) <= formEnd) {
      ChunkHeader ch;
      if (!ReadExact(f, &ch, sizeof ch)) return FALSE;
      if (std::memcmp(ch.id, "data", 4) != 0) {
        // Chunks are padded to an even length, so a chunk of 5 bytes is skipped as 6.
        const uint64_t next = f->GetPosition() + ch.size + (ch.size & 1);
        if (next > formEnd) return FALSE;
        f->Seek(int64_t(next), CFile::begin);
        continue;
      }
      // The size is tested before the vector is allocated, so a damaged length cannot ask for more
      // memory than the file has bytes.
      if (ch.size < 4 || f->GetPosition() + ch.size > end) return FALSE;
      std::vector<BYTE> data(ch.size);
      if (!ReadExact(f, data.data(), data.size())) return FALSE;
      WORD version, count;
      std::memcpy(&version, &data[0], 2);
      std::memcpy(&count, &data[2], 2);
      // The count must fit the chunk: 256 entries need at least 4 + 1024 = 1028 bytes.
      // CreatePalette reads that many entries from the buffer, so this test must come first.
      if (version != 0x300 || count == 0 || ch.size < 4u + 4u * count) return FALSE;
      // The chunk's version, count and four-byte entries have the memory layout of a LOGPALETTE,
      // so the buffer is used as one.
      return CreatePalette(reinterpret_cast<const LOGPALETTE*>(data.data()));
    }
    return FALSE;
  } catch (const CFileException&) {
    return FALSE;
  }
}

BOOL VorPalette::WriteToFile(CFile* f) {
  if (!f || !IsCreated()) return FALSE;
  try {
    const DWORD n = DWORD(GetEntryCount());
    const DWORD dataSize = 4 + 4 * n;
    // Counts the form type, the chunk header and the data, but not the 8 bytes of the RIFF header.
    // For 256 entries dataSize is 1028 and riffSize 1040, in a file of 1048 bytes.
    const DWORD riffSize = 4 + 8 + dataSize + (dataSize & 1);
    f->Write("RIFF", 4);
    f->Write(&riffSize, 4);
    // Form type and chunk id are adjacent in the file, so one write covers both.
    f->Write("PAL data", 8);
    f->Write(&dataSize, 4);
    const WORD version = 0x300, count = WORD(n);
    f->Write(&version, 2);
    f->Write(&count, 2);
    f->Write(Entries().data(), UINT(4 * n));
    return TRUE;
  } catch (const CFileException&) {
    return FALSE;
  }
}
