// The clipboard on QClipboard: one process-wide open state, the formats mapped to MIME types.
#include "platform/Clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kRegisteredPrefix = "application/x-tessaran.";
constexpr const char* kQtImageMimeType = "application/x-qt-image";

struct ClipboardState {
  bool open = false;
  const QObject* owner = nullptr;
  std::unique_ptr<QMimeData> pending;  // set by EmptyClipboard, published at CloseClipboard
  std::vector<GlobalBlock> handedOut;  // GetClipboardData's blocks, freed at CloseClipboard
  // The formats on offer, in EnumClipboardFormats' order, read once while the clipboard is open: each
  // question to the toolkit is a round trip to the X server (one for every image type it reads when
  // asked for a picture), and the toolbars' idle update asks for every paste command.
  std::optional<std::vector<UINT>> offered;
};

ClipboardState& State() {
  static ClipboardState state;
  return state;
}

// Registered names and other programs' MIME types, numbered from kFirstRegisteredFormat.
std::vector<std::string>& MimeTable() {
  static std::vector<std::string> table;
  return table;
}

UINT IdForMime(const std::string& mime) {
  auto& t = MimeTable();
  auto it = std::find(t.begin(), t.end(), mime);
  if (it == t.end()) it = t.insert(t.end(), mime);
  return kFirstRegisteredFormat + UINT(it - t.begin());
}

bool OnUiThread() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

const QMimeData* Current() {
  if (!State().open || !OnUiThread()) return nullptr;
  return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

bool IsTokenChar(char c) {
  return c > 32 && c < 127 && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

// Colour-table entries of a 40-byte header, as the program counts them.
size_t TableEntries(const BITMAPINFOHEADER& bi) {
  const DWORD def = bi.biBitCount == 1 ? 2 : bi.biBitCount == 4 ? 16 : bi.biBitCount == 8 ? 256 : 0;
  if (bi.biClrUsed == 0) return def;
  if (def != 0 && bi.biClrUsed > def) return def;
  return std::min<DWORD>(bi.biClrUsed, 0xFFFF);
}

// TRUE when the file is a BMP of the forms the program uses (any other form is converted).
bool IsPlainForm(const QByteArray& file) {
  if (size_t(file.size()) < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER bi;
  std::memcpy(&bi, file.constData() + sizeof(BITMAPFILEHEADER), sizeof bi);
  const WORD b = bi.biBitCount;
  return file.startsWith("BM") && bi.biSize == 40 && bi.biCompression == BI_RGB && bi.biHeight > 0 &&
         (b == 1 || b == 4 || b == 8 || b == 16 || b == 24);
}

// A plain BMP taken as it stands: header and table, then every byte from the pixel offset on.
// Null when its sizes do not hold.
GlobalBlock PlainDibFromFile(const QByteArray& file) {
  BITMAPFILEHEADER fh;
  BITMAPINFOHEADER bi;
  std::memcpy(&fh, file.constData(), sizeof fh);
  std::memcpy(&bi, file.constData() + sizeof fh, sizeof bi);
  const WORD b = bi.biBitCount;
  if (bi.biWidth <= 0 || bi.biWidth > (1 << 24) || bi.biHeight > (1 << 24) ||
      int64_t(bi.biWidth) * bi.biHeight > (int64_t(1) << 28))
    return {};
  const size_t head = sizeof bi + 4 * TableEntries(bi);
  const size_t rows = size_t((size_t(b) * size_t(bi.biWidth) + 31) / 32 * 4) * size_t(bi.biHeight);
  const size_t total = size_t(file.size());
  if (sizeof fh + head > total) return {};
  // A writer that leaves the offset out means the pixels follow the table.
  size_t offset = fh.bfOffBits;
  if (offset < sizeof fh + head || offset > total) offset = sizeof fh + head;
  if (total - offset < rows) return {};
  GlobalBlock block(head + (total - offset));
  if (!block) return {};
  const BYTE* bytes = reinterpret_cast<const BYTE*>(file.constData());
  std::copy(bytes + sizeof fh, bytes + sizeof fh + head, block.data());
  std::copy(bytes + offset, bytes + total, block.data() + head);
  return block;
}

QImage Flattened(QImage image) {
  if (image.isNull() || !image.hasAlphaChannel()) return image;
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter p(&flat);
  p.drawImage(0, 0, image);
  p.end();
  return flat;
}

// Any other picture as a packed DIB: palette pictures at 8 bits, everything else at 24.
GlobalBlock DibFromImage(QImage image) {
  if (image.isNull() || image.width() > (1 << 24) || image.height() > (1 << 24) ||
      int64_t(image.width()) * image.height() > (int64_t(1) << 28))
    return {};
  const bool indexed = (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
                        image.format() == QImage::Format_MonoLSB) && !image.hasAlphaChannel();
  image = indexed ? image.convertToFormat(QImage::Format_Indexed8) : Flattened(image).convertToFormat(QImage::Format_BGR888);
  const int w = image.width(), h = image.height();
  const WORD bits = indexed ? 8 : 24;
  const size_t row = (size_t(bits) * size_t(w) + 31) / 32 * 4;
  const size_t colours = indexed ? 256 : 0;
  GlobalBlock block(40 + 4 * colours + row * size_t(h));
  if (!block) return {};
  auto* bi = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  *bi = BITMAPINFOHEADER{40, w, h, 1, bits, BI_RGB, DWORD(row * size_t(h)), 0, 0, 0, 0};
  auto* table = reinterpret_cast<RGBQUAD*>(bi + 1);
  const QList<QRgb> ct = image.colorTable();
  for (size_t i = 0; i < colours && i < size_t(ct.size()); ++i)
    table[i] = RGBQUAD{BYTE(qBlue(ct[i])), BYTE(qGreen(ct[i])), BYTE(qRed(ct[i])), 0};
  BYTE* px = reinterpret_cast<BYTE*>(table + colours);
  const size_t used = indexed ? size_t(w) : size_t(w) * 3;
  for (int y = 0; y < h; ++y) std::memcpy(px + row * size_t(h - 1 - y), image.constScanLine(y), used);
  return block;
}

// The bytes a block stands for on the clipboard; a DIB goes out as a BMP file.
QByteArray Outgoing(UINT format, HGLOBAL block) {
  const size_t size = GlobalSize(block);
  const auto* data = static_cast<const char*>(GlobalLock(block));
  if (format != CF_DIB) return QByteArray(data, qsizetype(size));
  if (size < sizeof(BITMAPINFOHEADER)) return {};
  BITMAPINFOHEADER bi;
  std::memcpy(&bi, data, sizeof bi);
  if (bi.biSize != 40) return {};
  const size_t head = sizeof bi + 4 * TableEntries(bi);
  if (head > size || size + sizeof(BITMAPFILEHEADER) > 0xFFFFFFFFu) return {};
  const BITMAPFILEHEADER fh{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + size), 0, 0, DWORD(sizeof(BITMAPFILEHEADER) + head)};
  QByteArray out(reinterpret_cast<const char*>(&fh), sizeof fh);
  out.append(data, qsizetype(size));
  return out;
}

}  // namespace

BOOL OpenClipboard(const QObject* owner) {
  ClipboardState& s = State();
  if (s.open || !OnUiThread()) return FALSE;
  s.open = true;
  s.owner = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  ClipboardState& s = State();
  if (!s.open) return FALSE;
  if (s.pending) QGuiApplication::clipboard()->setMimeData(s.pending.release(), QClipboard::Clipboard);
  s.handedOut.clear();
  s.offered.reset();
  s.owner = nullptr;
  s.open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  ClipboardState& s = State();
  if (!s.open) return FALSE;
  s.pending = std::make_unique<QMimeData>();
  s.handedOut.clear();
  return TRUE;
}

namespace {

// The formats of the open clipboard: the picture (any image type the toolkit reads), the DIB, the
// palette and text first, then every other type by its registered or interned id. A type is offered
// exactly when the toolkit's list names it, so an empty list answers every question.
const std::vector<UINT>* Offered() {
  const QMimeData* md = Current();
  if (!md) return nullptr;
  ClipboardState& s = State();
  if (s.offered) return &*s.offered;
  std::vector<UINT>& offered = s.offered.emplace();
  const QStringList formats = md->formats();
  if (formats.isEmpty()) return &offered;
  if (md->hasImage()) offered.push_back(CF_BITMAP);
  for (UINT f : {CF_DIB, CF_PALETTE, CF_TEXT})
    if (formats.contains(QString::fromStdString(ClipboardFormatMimeType(f)))) offered.push_back(f);
  for (const QString& m : formats) {
    const std::string mime = m.toStdString();
    if (mime == kDibMimeType || mime == kPaletteMimeType || mime == kQtImageMimeType || mime == "text/plain") continue;
    offered.push_back(IdForMime(mime));
  }
  return &offered;
}

}  // namespace

BOOL IsClipboardFormatAvailable(UINT format) {
  const std::vector<UINT>* offered = Offered();
  return offered != nullptr && std::find(offered->begin(), offered->end(), format) != offered->end();
}

UINT EnumClipboardFormats(UINT format) {
  const std::vector<UINT>* offered = Offered();
  if (!offered) return 0;
  if (format == 0) return offered->empty() ? 0 : offered->front();
  auto it = std::find(offered->begin(), offered->end(), format);
  if (it == offered->end() || ++it == offered->end()) return 0;
  return *it;
}

BOOL SetClipboardData(UINT format, HGLOBAL block) {
  ClipboardState& s = State();
  if (!s.open || !s.pending || !block || format == CF_BITMAP || GlobalSize(block) == 0) return FALSE;
  const std::string mime = ClipboardFormatMimeType(format);
  if (mime.empty()) return FALSE;
  const QByteArray bytes = Outgoing(format, block);
  if (bytes.isEmpty()) return FALSE;
  s.pending->setData(QString::fromStdString(mime), bytes);
  GlobalFree(block);
  return TRUE;
}

BOOL SetClipboardBitmap(QImage bitmap) {
  ClipboardState& s = State();
  if (!s.open || !s.pending || bitmap.isNull()) return FALSE;
  s.pending->setImageData(bitmap);
  return TRUE;
}

HGLOBAL GetClipboardData(UINT format) {
  const QMimeData* md = Current();
  if (!md || format == CF_BITMAP || !IsClipboardFormatAvailable(format)) return nullptr;
  const QByteArray bytes = md->data(QString::fromStdString(ClipboardFormatMimeType(format)));
  GlobalBlock block;
  if (format == CF_DIB) {
    // A damaged plain file is refused rather than decoded leniently.
    block = IsPlainForm(bytes) ? PlainDibFromFile(bytes) : DibFromImage(QImage::fromData(bytes, "BMP"));
  } else if (!bytes.isEmpty()) {
    block = GlobalBlock(size_t(bytes.size()));
    if (block) std::memcpy(block.data(), bytes.constData(), size_t(bytes.size()));
  }
  if (!block) return nullptr;
  HGLOBAL h = block.get();
  State().handedOut.push_back(std::move(block));
  return h;
}

QImage GetClipboardBitmap() {
  const QMimeData* md = Current();
  if (!md || !md->hasImage()) return {};
  return Flattened(qvariant_cast<QImage>(md->imageData()));
}

UINT RegisterClipboardFormat(std::string_view name) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) return 0;
  return IdForMime(kRegisteredPrefix + std::string(name));
}

std::string GetClipboardFormatName(UINT format) {
  std::string mime = ClipboardFormatMimeType(format);
  if (format < kFirstRegisteredFormat) return {};
  const std::string prefix = kRegisteredPrefix;
  if (mime.compare(0, prefix.size(), prefix) == 0) return mime.substr(prefix.size());
  return mime;
}

std::string ClipboardFormatMimeType(UINT format) {
  if (format == CF_DIB) return kDibMimeType;
  if (format == CF_PALETTE) return kPaletteMimeType;
  if (format == CF_TEXT) return "text/plain";
  const auto& t = MimeTable();
  if (format >= kFirstRegisteredFormat && format - kFirstRegisteredFormat < t.size()) return t[format - kFirstRegisteredFormat];
  return {};
}
