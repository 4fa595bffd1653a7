// Private header of the codecs: the codec record, bounds-checked byte access and the registry.
#pragma once

#include <sys/uio.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/Imaging.h"
#include "imaging/Limits.h"
#include "imaging/Raster.h"
#include "imaging/Status.h"

namespace imaging {

using ByteView = std::span<const uint8_t>;
using Bytes = std::vector<uint8_t>;

struct ImageInfo {
  int width = 0;
  int height = 0;
  int bits = 0;  // depth the decoder will produce (1, 4, 8, 16 or 24)
};

// What a reader found beside the pixels that the load still has to apply, after any fit to the target
// size. Readers that know these tags fill it when DecodeOptions::meta is set.
struct PictureMeta {
  int orientation = 1;  // Exif orientation 1 to 8 still to apply; 1: upright, or the codec applied it
  Bytes iccProfile;     // an embedded colour profile still to convert from; empty: sRGB, or converted
  Bytes exif;           // the Exif block from its TIFF header on, for the properties window
};

// The orientation (1 to 8) in an Exif block's first directory; 1 when it has none or is damaged.
int ExifOrientation(ByteView exif);
// Orientations 5 to 8 turn the picture by a quarter: its upright width is its stored height.
bool TurnsQuarter(int orientation);
// The embedded profile's colours converted to sRGB in place: a 24-bit picture's pixels or a palette
// picture's colour table (a grey profile for a grey picture). A profile that does not parse, that is sRGB
// already or that is not for the picture's colours leaves it as it is.
int ConvertToSrgb(Raster* image, ByteView icc);
// The picture turned upright by an Exif orientation value; 1 and values out of range leave it alone.
int Orient(Raster* image, int orientation);

// The corrections of a 24-bit picture done band by band while its decoder goes on: each band of rows
// the decoder reports is converted from the picture's profile in place and, for an orientation, copied
// to where it stands in the upright picture, on a thread of its own.
class BandCorrector {
 public:
  BandCorrector(const PictureMeta& meta, LoadCorrections corrections) : meta_(meta), corrections_(corrections) {}
  ~BandCorrector();
  BandCorrector(const BandCorrector&) = delete;
  BandCorrector& operator=(const BandCorrector&) = delete;
  // The decoder's report (DecodeOptions::rowsDecoded).
  void rows(Raster& image, int y0, int y1);
  // Waits for every band. True when the corrections were done here: `image` (the decoded picture) is
  // then converted, and replaced by the upright one when it had to be turned.
  bool finish(Raster* image);

 private:
  void start(Raster& image);
  void launch(int y0, int y1);
  void correct(int y0, int y1);
  const PictureMeta& meta_;
  LoadCorrections corrections_;
  bool started_ = false, active_ = false;
  // The decoded picture's block, which stays put while the reader moves its raster about.
  const uint8_t* block_ = nullptr;
  uint8_t* pixels_ = nullptr;
  size_t stride_ = 0;
  int width_ = 0, height_ = 0;
  Raster upright_;
  int orientation_ = 1, pending_ = 0, done_ = 0;  // rows decoded, rows handed to a band
  std::function<void(uint8_t* bgr, size_t pixels)> convert_;
  std::vector<std::thread> workers_;
};

struct DecodeOptions {
  // When non-zero the caller wants at most this size; a decoder may decode smaller directly
  // (JPEG's DCT scaling). The registry resamples whatever comes back down to fit.
  int targetWidth = 0;
  int targetHeight = 0;
  // When the data is a regular file's bytes: its descriptor, the file offset of the data's first byte and
  // that byte's address, so that bulk pixel bytes can be read straight into the image (see CopyData).
  // A reader handed other bytes with these options (an embedded picture) copies from its view.
  int fd = -1;
  int64_t fileOffset = 0;
  const uint8_t* fileData = nullptr;
  // The corrections in force for this load, and where a reader reports what it found (may be null).
  LoadCorrections corrections;
  PictureMeta* meta = nullptr;
  // Optional: a reader that fills `meta` before its first row may report each band of rows it has
  // finished (y0 to y1 from the top, in order, every row once) of the image it decodes into, so that
  // the load corrects them on other threads while the decode goes on. Once it has reported rows, the
  // reader hands that image's block out (whole or partial) and does not touch the rows again.
  std::function<void(Raster& image, int y0, int y1)> rowsDecoded;
  // Optional: where the caller wants the decoded picture's block (see CreatePicture).
  class PicturePlace* place = nullptr;
};

// A caller's place for a decoded picture's block.
class PicturePlace {
 public:
  virtual ~PicturePlace() = default;
  // A picture whose block takes `bytes` has been checked against its data and is about to be decoded:
  // the place may get ready meanwhile.
  virtual void expect(size_t bytes) = 0;
  // The memory for the block, or null to allocate it as usual.
  virtual uint8_t* block(size_t bytes) = 0;
};

// What a reader that places its picture tells the place once the picture's size is checked, before the
// long part of the decode (never for a file it is about to refuse).
void ExpectPicture(const DecodeOptions& options, int width, int height, int bits);
// A decoder's picture, uncleared, in the block the options place it in or on the heap.
int CreatePicture(const DecodeOptions& options, int width, int height, int bits, Raster* out);

struct EncodeOptions {
  int format = 0;       // the format id being written (one codec may serve several ids)
  int jpegQuality = 75;
};

class ChunkedOutput;

// The order in which a picture's rows can be had, or must be given.
enum class RowOrder {
  kAny,       // any band at any time: plain rows at fixed places
  kTopDown,   // one band after another from the top
  kBottomUp,  // one band after another from the bottom
};

// A picture read a band of rows at a time. The raw readers' decoders are one: a full decode reads the
// whole picture as one band into the image block, and a conversion from file to file reads band by
// band without ever holding the whole image.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Rows y0 to y1 (exclusive, counted from the top) into `band`, laid out as in an image block: row y at
  // band + (y1 - 1 - y) * stride, padding bytes zero. A source of order kTopDown or kBottomUp takes its
  // bands in that order, each next to the one before. Rows the data no longer holds come out zero; a
  // negative status when the first row cannot be read, or for a read error. Rows that come out zero
  // because the data ended set `truncated`.
  virtual int read(int y0, int y1, uint8_t* band, size_t stride) = 0;

  int width = 0, height = 0, bits = 0;
  Rgbq palette[256] = {};
  RowOrder order = RowOrder::kAny;
  int failure = kOk;  // the first failed read of a streamed conversion
  bool truncated = false;  // set by read() once the data ended before a row it was asked for
};

// The whole picture of a source as a new image.
int DecodeRows(RowSource& source, Raster* out);

// A reader's openRows over its source class, whose open() reads and checks the header.
template <class Source, class... Args>
int OpenSource(std::unique_ptr<RowSource>* out, Args&&... args) {
  auto rows = std::make_unique<Source>(std::forward<Args>(args)...);
  if (int s = rows->open(); s < 0) return s;
  *out = std::move(rows);
  return kOk;
}

// A reader's decode through its row source.
template <int (*OpenRows)(ByteView, const DecodeOptions&, std::unique_ptr<RowSource>*)>
int DecodeThroughRows(ByteView data, const DecodeOptions& options, Raster* out) {
  std::unique_ptr<RowSource> rows;
  if (int s = OpenRows(data, options, &rows); s < 0) return s;
  return DecodeRows(*rows, out);
}


// One reader. `identify` returns the format id of data it recognises, or a negative value.
// Readers with rank 0 have strong magic numbers and are asked first; rank 2 are weak sniffers.
struct Reader {
  const char* name;
  int rank;
  int (*identify)(ByteView data);
  int (*readHeader)(ByteView data, ImageInfo* info);
  int (*decode)(ByteView data, const DecodeOptions& options, Raster* out);
  // Optional: the picture as a row source (the header read and checked, no pixels yet).
  int (*openRows)(ByteView data, const DecodeOptions& options, std::unique_ptr<RowSource>* out) = nullptr;
  // Optional: the tags a decode would report into DecodeOptions::meta, without the pixels.
  int (*readMeta)(ByteView data, PictureMeta* meta) = nullptr;
  // The decode makes its picture with CreatePicture, so a caller may say where it goes.
  bool placesPicture = false;
};

// One writer for a format id; the registry checks the depth mask before calling it.
struct Writer {
  int format;
  int (*encode)(const Raster& image, const EncodeOptions& options, Bytes* out);
  // Optional: writes the file straight to a descriptor, for formats whose pixels go out as the raster
  // holds them (no second copy of the image in memory).
  int (*write)(const Raster& image, const EncodeOptions& options, int fd) = nullptr;
  // Optional: writes the file from a row source, asking for its rows in `streamOrder` (kAny: the
  // source's own order), and gives the same bytes as `write` would for the decoded image.
  int (*stream)(RowSource& source, const EncodeOptions& options, int fd) = nullptr;
  RowOrder streamOrder = RowOrder::kTopDown;
  // Optional: for a file that is `headBefore` bytes and then the raster's block, the bytes that go
  // before its pixels (those before the block and the block's own header and colour table).
  int (*head)(const Raster& image, Bytes* out) = nullptr;
  size_t headBefore = 0;
};

// An output file on tmpfs laid out as a writer's head and then a picture's block, prepared on a thread
// of its own while the picture decodes: its pages reserved, then mapped, so that the decoder writes the
// picture straight into the file and no copy of it is written afterwards. (On disk file systems the
// mapped writes cost more than a write; there Prepare declines.)
class MappedOutput : public PicturePlace {
 public:
  // Null unless `fd` is an empty file open for reading and writing at offset 0 on tmpfs and the block
  // is large enough to pay for the thread. Nothing is reserved until the reader expects the picture.
  static std::unique_ptr<MappedOutput> Prepare(int fd, size_t headBytes, size_t blockBytes);
  MappedOutput(const MappedOutput&) = delete;
  MappedOutput& operator=(const MappedOutput&) = delete;
  ~MappedOutput() override;

  // The preparation started for a block of the size prepared for.
  void expect(size_t bytes) override;
  // Once: the mapped memory for a picture's block of `bytes`, or null when that is not the size
  // prepared or the preparation failed. Waits for the preparation.
  uint8_t* block(size_t bytes) override;
  bool holds(const Raster& image) const { return map_ && image.dib() == map_ + headBytes_; }
  // `head` written over the start of the file (the bytes before the block and the picture's own header
  // and colour table, in the writer's form), the mapping closed and the descriptor left at the end.
  int finish(const Bytes& head);
  // The mapping closed and the file emptied again, for the picture to be written another way.
  int abandon();

 private:
  MappedOutput(int fd, size_t headBytes, size_t blockBytes);
  void wait();
  void unmap();  // after the preparation
  int fd_;
  size_t headBytes_, total_;
  std::thread preparing_;
  bool started_ = false;
  uint8_t* map_ = nullptr;
  bool given_ = false;
};

// A row source seen as an image a band at a time, for writers that go over their rows once, in an
// order the source can give: row(y) reads the band that holds y when it is not the current one, so a
// row's pointer stays good until a row of another band is asked for. A read failure sticks (its rows
// come out zero) and status() reports it.
class BandedImage {
 public:
  explicit BandedImage(RowSource& source);
  int width() const { return source_.width; }
  int height() const { return source_.height; }
  int bits() const { return source_.bits; }
  int colors() const { return PaletteEntries(source_.bits); }
  const Rgbq* palette() const { return source_.palette; }
  size_t stride() const { return stride_; }
  size_t imageBytes() const { return stride_ * size_t(height()); }
  const uint8_t* row(int y) const;
  // How many rows from y down (y included) are good together with row y, once row(y) has been asked for.
  int rowsWith(int y) const { return y1_ - y; }
  // The current band, rows bandStart() to bandEnd() (exclusive); the lowest row comes first in memory.
  int bandStart() const { return y0_; }
  int bandEnd() const { return y1_; }
  RowOrder sourceOrder() const { return source_.order; }
  int status() const { return source_.failure; }

 private:
  RowSource& source_;
  size_t stride_;
  int bandRows_;
  mutable Bytes band_;
  mutable int y0_ = 0, y1_ = 0;  // the current band; empty at first
};

// The size a band window aims at (0: the default of 256 KB); tests make it small to cross many bands.
void SetBandBytes(size_t bytes);

// A writer's streaming entry over an encoder written for any image type.
template <int (*EncodeTo)(const BandedImage&, const EncodeOptions&, ChunkedOutput&)>
int StreamThrough(RowSource& source, const EncodeOptions& options, int fd);

// Writes all bytes to a descriptor: kErrDiskFull when the disk is full, kErrCreate for other errors.
int WriteAll(int fd, const uint8_t* data, size_t size);
// The same at a file offset (pwrite), leaving the file position alone.
int WriteAllAt(int fd, const uint8_t* data, size_t size, off_t offset);

// Writes `head`, then `rows` rows of `rowBytes` each through a small staging buffer: `fill(y0, y1, dest)`
// puts rows y0 to y1 (exclusive) in file form into dest. For writers that stream straight to the file.
int WriteHeadAndRows(int fd, const Bytes& head, size_t rowBytes, int rows,
                     const std::function<void(int y0, int y1, uint8_t* dest)>& fill);

// Collects an encoder's bytes and hands them on in large pieces: to a descriptor, so a file write never
// holds the whole file, or appended to a byte vector. The first failure sticks; finish() reports it.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(int fd) : fd_(fd) {}
  explicit ChunkedOutput(Bytes* out) : out_(out) {}
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;

  // Room for at least n more bytes; write into it, then commit() where the data ends.
  uint8_t* room(size_t n) {
    if (used_ + n > capacity_) grow(n);
    return buf_.get() + used_;
  }
  void commit(const uint8_t* end) { used_ = size_t(end - buf_.get()); }
  void bytes(const void* p, size_t n) {
    std::memcpy(room(n), p, n);
    used_ += n;
  }
  int finish() {
    flush();
    return status_;
  }

 private:
  void flush();
  void grow(size_t n);
  int fd_ = -1;
  Bytes* out_ = nullptr;
  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_ = 0, used_ = 0;
  int status_ = kOk;
};

// A writer's two ways out, into bytes and straight to a file, over one encoder into a ChunkedOutput. A
// failed encode leaves the byte vector as it was.
template <int (*EncodeTo)(const Raster&, const EncodeOptions&, ChunkedOutput&)>
struct ChunkedWriter {
  static int Encode(const Raster& image, const EncodeOptions& options, Bytes* out) {
    const size_t start = out->size();
    ChunkedOutput o(out);
    const int s = EncodeTo(image, options, o);
    if (s < 0) out->resize(start);
    return s;
  }
  static int Write(const Raster& image, const EncodeOptions& options, int fd) {
    ChunkedOutput o(fd);
    return EncodeTo(image, options, o);
  }
};

template <int (*EncodeTo)(const BandedImage&, const EncodeOptions&, ChunkedOutput&)>
int StreamThrough(RowSource& source, const EncodeOptions& options, int fd) {
  BandedImage image(source);
  ChunkedOutput out(fd);
  const int s = EncodeTo(image, options, out);
  return image.status() < 0 ? image.status() : s;
}

// The same for a writer that goes to the descriptor itself.
template <int (*Write)(const BandedImage&, const EncodeOptions&, int)>
int StreamDirect(RowSource& source, const EncodeOptions& options, int fd) {
  BandedImage image(source);
  const int s = Write(image, options, fd);
  return image.status() < 0 ? image.status() : s;
}

// How many rows from y down are good together with row y: all of a raster's rows.
inline int RowsWith(const Raster& image, int y) { return image.height() - y; }
inline int RowsWith(const BandedImage& image, int y) { return image.rowsWith(y); }

// Writes all the pieces in order with gathered writes, resuming after short writes.
int WritePieces(int fd, iovec* pieces, int count);

// Writes `head`, then the first `rowBytes` bytes of each image row from the top, straight from the
// image (gathered writes, no copy). For formats whose rows are the image's own bytes.
template <class Image>
int WriteHeadAndRasterRows(int fd, const Bytes& head, const Image& image, size_t rowBytes) {
  constexpr int kMaxPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;
  iovec pieces[kMaxPieces];
  int count = 0;
  if (!head.empty()) pieces[count++] = {const_cast<uint8_t*>(head.data()), head.size()};
  const int rows = image.height();
  for (int y = 0; count > 0 || y < rows;) {
    if (y < rows) {
      // Only rows that are good together go into one call.
      const uint8_t* first = image.row(y);
      const int n = std::min(kMaxPieces - count, RowsWith(image, y));
      pieces[count++] = {const_cast<uint8_t*>(first), rowBytes};
      for (int k = 1; k < n; ++k) pieces[count++] = {const_cast<uint8_t*>(image.row(y + k)), rowBytes};
      y += n;
    }
    if (int s = WritePieces(fd, pieces, count); s < 0) return s;
    count = 0;
  }
  return kOk;
}

// Copies the data's bytes from `pos` into the pieces in turn (the data's order, each piece its own length).
// From the file with gathered reads when the options name one, so the bytes pass through memory once
// instead of being faulted into the mapping and copied out of it; from the view otherwise. The caller
// has checked that the data holds them; kErrRead when the file no longer does.
int CopyData(ByteView data, size_t pos, const DecodeOptions& options, std::span<const iovec> pieces);

std::span<const Reader> Readers();
const Writer* FindWriter(int format);

// Identifies the data (strong magic first); the reader or null.
const Reader* IdentifyReader(ByteView data, int* format);

// Bounds-checked little/big-endian reading. Every read past the end fails and sets the error flag,
// which sticks, so a decoder may read a whole header and check once.
class ByteReader {
 public:
  explicit ByteReader(ByteView data, size_t pos = 0) : data_(data), pos_(pos > data.size() ? data.size() : pos) {}

  size_t pos() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ >= data_.size(); }
  ByteView data() const { return data_; }

  bool seek(size_t pos) {
    if (pos > data_.size()) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(size_t n) {
    if (n > remaining()) return fail();
    pos_ += n;
    return true;
  }
  uint8_t u8() {
    if (remaining() < 1) return fail(), 0;
    return data_[pos_++];
  }
  uint16_t u16le() {
    if (remaining() < 2) return fail(), 0;
    uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint16_t u16be() {
    if (remaining() < 2) return fail(), 0;
    uint16_t v = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t u32le() {
    if (remaining() < 4) return fail(), 0;
    const uint8_t* p = &data_[pos_];
    pos_ += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t u32be() {
    if (remaining() < 4) return fail(), 0;
    const uint8_t* p = &data_[pos_];
    pos_ += 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
  // A view of the next n bytes, advancing past them; empty (and failed) when fewer remain.
  ByteView bytes(size_t n) {
    if (n > remaining()) return fail(), ByteView();
    ByteView v = data_.subspan(pos_, n);
    pos_ += n;
    return v;
  }
  bool read(void* dest, size_t n) {
    if (n > remaining()) return fail();
    std::memcpy(dest, &data_[pos_], n);
    pos_ += n;
    return true;
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  ByteView data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appending writer for encoders.
class ByteWriter {
 public:
  explicit ByteWriter(Bytes* out) : out_(out) {}
  void u8(uint8_t v) { out_->push_back(v); }
  void u16le(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
  void u16be(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
  void u32le(uint32_t v) { u16le(uint16_t(v)), u16le(uint16_t(v >> 16)); }
  void u32be(uint32_t v) { u16be(uint16_t(v >> 16)), u16be(uint16_t(v)); }
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_->insert(out_->end(), b, b + n);
  }
  void fill(uint8_t v, size_t n) { out_->insert(out_->end(), n, v); }
  size_t size() const { return out_->size(); }
  // Overwrites 4 bytes at an earlier position (sizes known only at the end).
  void patch32le(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out_)[at + i] = uint8_t(v >> (8 * i));
  }
  void patch32be(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out_)[at + i] = uint8_t(v >> (24 - 8 * i));
  }
  void patch16le(size_t at, uint16_t v) { (*out_)[at] = uint8_t(v), (*out_)[at + 1] = uint8_t(v >> 8); }
  void patch16be(size_t at, uint16_t v) { (*out_)[at] = uint8_t(v >> 8), (*out_)[at + 1] = uint8_t(v); }

 private:
  Bytes* out_;
};

// Shared pixel helpers for codecs.
// Reads the index of pixel x of a 1-, 4- or 8-bit row.
inline int PixelIndex(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}
inline void SetPixelIndex(uint8_t* row, int x, int bits, int v) {
  switch (bits) {
    case 1:
      if (v & 1) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
      break;
    case 4:
      if (x & 1) row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | (v & 0x0F));
      else row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (v << 4));
      break;
    default: row[x] = uint8_t(v);
  }
}

// Shrinks an image so that it fits inside (maxW, maxH), keeping its aspect ratio: Lanczos-resampled
// to 24 bits from 8 bits and up, by the nearest pixel at their own depth for 1 and 4 bits. Images already
// inside are left alone.
int FitWithin(Raster* image, int maxW, int maxH);

}  // namespace imaging
