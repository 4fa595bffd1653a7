// The system clipboard on QClipboard: the DIB as "image/bmp", the bitmap as any image Qt reads or
// writes, the palette as a palette file under its own MIME type, registered names as private MIME types.
#pragma once

#include <QImage>

#include <string>
#include <string_view>

#include "platform/Memory.h"
#include "platform/Types.h"

class QObject;

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
// Registered names and the other programs' MIME types are numbered from here.
constexpr UINT kFirstRegisteredFormat = 0xC000;

// MIME types of the standard formats.
inline constexpr const char* kDibMimeType = "image/bmp";
inline constexpr const char* kPaletteMimeType = "application/x-tessaran-palette";

// Holds the clipboard for one operation. Fails when it is already open, off the UI thread or without a
// GUI application.
BOOL OpenClipboard(const QObject* owner);
// Publishes what was put since EmptyClipboard and frees the blocks handed out by GetClipboardData.
BOOL CloseClipboard();
// Makes this process the clipboard's owner with nothing on it (published at CloseClipboard).
BOOL EmptyClipboard();
// The format after `format` (0: the first); 0 after the last. Standard formats come first, then
// registered ones, then every other MIME type on offer.
UINT EnumClipboardFormats(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// CF_DIB (a packed DIB), CF_PALETTE (a palette file) or a registered format: the clipboard takes the
// block over on success; on failure the caller keeps it.
BOOL SetClipboardData(UINT format, HGLOBAL block);
BOOL SetClipboardBitmap(QImage bitmap);
// A block the clipboard owns until CloseClipboard; null when the format is not there or unreadable.
// CF_DIB is always a packed DIB the program can use (40-byte header, BI_RGB, bottom-up, 1/4/8/16/24
// bits, every row present); other programs' BMP forms are converted, damaged ones give null.
HGLOBAL GetClipboardData(UINT format);
// The clipboard's image as a display bitmap (no alpha: transparency is flattened onto white).
QImage GetClipboardBitmap();

// The id of a private format; the same name gives the same id. 0 for an empty name or one that
// cannot stand in a MIME type.
UINT RegisterClipboardFormat(std::string_view name);
// The registered name, or the MIME type of another program's format; empty for unknown ids.
std::string GetClipboardFormatName(UINT format);
// The MIME type a format travels as; empty for CF_BITMAP (any image type) and unknown ids.
std::string ClipboardFormatMimeType(UINT format);
