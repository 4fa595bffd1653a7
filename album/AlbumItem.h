// The slide model: the thumbnail record, one slide, and the ordered list of slides an album owns, with
// the album file's and the clipboard's stored forms.
#pragma once

#include <string>
#include <vector>

#include "image/VorDIBXIO.h"
#include "platform/Object.h"
#include "platform/Types.h"

class CArchive;
class CDC;
class CFile;
class CPalette;

// The box every thumbnail is made for, from the album's cell layout: cell 100, gap 4, side margin 8,
// vertical margin 18.
constexpr int kThumbCellSize = 100;
constexpr int kThumbCellGap = 4;
constexpr int kThumbSideMargin = 8;
constexpr int kThumbVertMargin = 18;
constexpr int kThumbWidth = kThumbCellSize - kThumbCellGap - 2 * (kThumbSideMargin + 1);   // 78
constexpr int kThumbHeight = kThumbCellSize - kThumbCellGap - 2 * (kThumbVertMargin + 1);  // 58

// A thumbnail made aside (on a worker), for a slide to take over later on the UI thread.
struct CThumbnailPicture {
  BITMAPINFOHEADER* picture = nullptr;  // owned global block: 4 or 8 bits, at most the box
  SYSTEMTIME timeMade{};                // UTC
  BOOL partial = FALSE;                 // made from a file that ended early: the rows it held
};

class CThumbNail : public CObject {
  DECLARE_SERIAL(CThumbNail)

 public:
  CThumbNail();
  ~CThumbNail() override = default;
  CThumbNail(const CThumbNail&) = delete;
  CThumbNail& operator=(const CThumbNail&) = delete;

  // The album file's form: version, flag, reserved value, time made, the length-framed GIF picture.
  void Serialize(CArchive& ar) override;
  // The clipboard's form: flag, then a length-framed uncompressed BMP (0 when there is no picture).
  void SerializeTransfer(CArchive& ar);

  // The cell frame, the picture well and the picture centred in it, drawn through `palette`.
  virtual void DrawThumbnail(CDC* pDC, const RECT& cell, CPalette* pPalette);
  // Decodes the image at the file's position to width x height (enlarging a smaller one) and makes it
  // the picture: 4 bits stay, fewer are promoted onto the VGA table, more reduced onto the standard
  // palette. The flag and time are not touched. FALSE leaves the picture as it was. A file that ended
  // early gives the picture of the rows it held and sets m_image.m_bPartial.
  virtual BOOL MakeThumbnail(CFile* pFile, int width, int height);
  // The thumbnail of the named file, fitted into the box (fit) or exactly its size; sets the flag and
  // the time. FALSE leaves picture, flag and time as they were.
  virtual BOOL CreateThumbnail(const std::string& path, int boxWidth, int boxHeight, BOOL bFit);

  // CreateThumbnail's work without touching any slide: safe on a worker thread.
  static BOOL BuildThumbnail(const std::string& path, int boxWidth, int boxHeight, BOOL bFit, CThumbnailPicture* out);
  // Takes over a picture made aside: it becomes the picture, the flag is set, the time taken.
  void InstallThumbnail(CThumbnailPicture* picture);

  VorDIBXIO m_image;
  int m_nReserved = 1;
  BOOL m_bHasThumbnail = FALSE;
  SYSTEMTIME m_timeMade{};
};

class CAlbumItem : public CThumbNail {
  DECLARE_SERIAL(CAlbumItem)

 public:
  CAlbumItem() = default;
  // A slide for a file: its full path, and its file name with extension as title.
  explicit CAlbumItem(const std::string& path);

  void Serialize(CArchive& ar) override;
  void SerializeTransfer(CArchive& ar);

  std::string m_strPath;
  std::string m_strTitle;
  std::string m_strComment;
  int m_bCurrent = 0;  // the batch job works on this slide; never stored
};

// The album's slides in order; the list owns them.
class CAlbumList : public CObject {
  DECLARE_SERIAL(CAlbumList)

 public:
  CAlbumList() = default;
  ~CAlbumList() override { DeleteAll(); }
  CAlbumList(const CAlbumList&) = delete;
  CAlbumList& operator=(const CAlbumList&) = delete;

  // List version, count, then each slide introduced by its class ("CAlbumItem").
  void Serialize(CArchive& ar) override;
  // List version, a u32 count, the slides' transfer records. Loading appends to the list.
  void SerializeTransfer(CArchive& ar);

  void DeleteAll();
  int GetCount() const { return int(m_items.size()); }
  bool IsEmpty() const { return m_items.empty(); }
  CAlbumItem* GetAt(int i) const { return m_items[size_t(i)]; }
  int Find(const CAlbumItem* item) const;
  // Takes ownership.
  void AddTail(CAlbumItem* item) { m_items.push_back(item); }
  // Gives ownership back to the caller; false when the item is not in the list.
  bool Remove(CAlbumItem* item);
  // Moves every slide of `other`, in order, to the end of this list; `other` is empty after.
  void AppendFrom(CAlbumList& other);
  const std::vector<CAlbumItem*>& Items() const { return m_items; }

 private:
  std::vector<CAlbumItem*> m_items;
};

// The file name with extension of a path (no folder): the title of a new slide.
std::string SlideTitleOfPath(const std::string& path);

// The album file: magic "ALBM", file version 100, then the list. Loading a wrong magic throws the
// archive's generic error; a cut file or a foreign class its other errors.
constexpr DWORD kAlbumMagic = 0x4D424C41;
void SerializeAlbumFile(CArchive& ar, CAlbumList& slides);
// The album file on disk without a document (tessaran-cli). Read: the file's slides replace the list's;
// false with the program's message ("Failed to open document.", "Unexpected file format."; for an error
// of the file itself its reason on a second line) in *error, the list unchanged. Write: the safe save
// (written aside, flushed, renamed over the target); false with "Failed to save document." and the
// reason, the target as it was.
bool ReadAlbumFile(const std::string& path, CAlbumList* slides, std::string* error);
bool WriteAlbumFile(const std::string& path, CAlbumList& slides, std::string* error);
