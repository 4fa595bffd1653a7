// PostScript (format 14), read through a preview only: a DOS EPS binary header points at a TIFF
// or metafile preview, decoded by the TIFF reader of the registry or by the metafile reader.
// PostScript itself is not rendered: plain PostScript and an EPS without a preview are refused.
#include "imaging/codecs/Wmf.h"
#include "imaging/codecs/pcodecs.h"

namespace imaging {

namespace {

constexpr int kFormat = 14;

bool Binary(ByteView d) { return d.size() >= 30 && d[0] == 0xC5 && d[1] == 0xD0 && d[2] == 0xD3 && d[3] == 0xC6; }
bool Text(ByteView d) { return d.size() >= 4 && d[0] == '%' && d[1] == '!' && d[2] == 'P' && d[3] == 'S'; }

struct Preview {
  ByteView wmf, tiff;
};

int Find(ByteView data, Preview* p) {
  if (Text(data)) return kErrFormat;
  if (!Binary(data)) return kErrFormat;
  ByteReader in(data, 12);
  const uint32_t wmfAt = in.u32le(), wmfLen = in.u32le(), tiffAt = in.u32le(), tiffLen = in.u32le();
  if (!in.ok()) return kErrCorrupt;
  auto part = [&](uint32_t at, uint32_t len) {
    if (!at || !len || at > data.size() || len > data.size() - at) return ByteView();
    return data.subspan(at, len);
  };
  p->wmf = part(wmfAt, wmfLen);
  p->tiff = part(tiffAt, tiffLen);
  if (p->wmf.empty() && p->tiff.empty()) return (wmfLen || tiffLen) ? kErrCorrupt : kErrFormat;
  return kOk;
}

// The reader for the TIFF preview, never this one (a preview that claims to be an EPS again).
const Reader* TiffReader(ByteView tiff) {
  int format = -1;
  const Reader* r = IdentifyReader(tiff, &format);
  return r && format != kFormat ? r : nullptr;
}

int Identify(ByteView data) { return Binary(data) || Text(data) ? kFormat : -1; }

int ReadHeader(ByteView data, ImageInfo* info) {
  Preview p;
  if (int s = Find(data, &p); s < 0) return s;
  if (!p.tiff.empty())
    if (const Reader* r = TiffReader(p.tiff)) return r->readHeader(p.tiff, info);
  if (!p.wmf.empty() && IdentifyWmf(p.wmf) >= 0) return ReadWmfHeader(p.wmf, info);
  return kErrFormat;
}

int Decode(ByteView data, const DecodeOptions& options, Raster* out) {
  Preview p;
  if (int s = Find(data, &p); s < 0) return s;
  if (!p.tiff.empty())
    if (const Reader* r = TiffReader(p.tiff)) return r->decode(p.tiff, options, out);
  if (!p.wmf.empty() && IdentifyWmf(p.wmf) >= 0) return DecodeWmf(p.wmf, options, out);
  return kErrFormat;
}

}  // namespace

extern const Reader kEpsReader{"EPS", 0, Identify, ReadHeader, Decode};

}  // namespace imaging
