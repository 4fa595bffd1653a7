// The album file and the slides' clipboard form, byte for byte: what is written, what is refused and
// with which message, pictures framed by their length, and round trips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "AlbumFixtures.h"
#include "platform/Strings.h"
#include "res/StringTable.h"

namespace {

class AlbumFileTest : public ::testing::Test {
 protected:
  void SetUp() override { res::InitResources(); }
  ScratchDir dir_;
};

// A 4-bit picture of w x h: index (x + y) % 16 on a table of 16 distinct colours.
BITMAPINFOHEADER* SmallPicture(int w, int h) {
  std::vector<RGBQUAD> colours;
  for (int i = 0; i < 16; ++i) colours.push_back(RGBQUAD{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 7), 0});
  return PalettePicture(w, h, 4, colours, [](int x, int y) { return (x + y) % 16; });
}

CAlbumItem* Slide(const std::string& path, const std::string& title, const std::string& comment = {}) {
  auto* item = new CAlbumItem;
  item->m_strPath = path;
  item->m_strTitle = title;
  item->m_strComment = comment;
  return item;
}

TEST_F(AlbumFileTest, WrittenBytes) {
  const std::string title300(300, 't');
  struct Case {
    const char* name;
    std::vector<CAlbumItem*> slides;
    Bytes want;
  } cases[] = {
      {"empty album", {}, {0x41, 0x4C, 0x42, 0x4D, 0x64, 0, 0, 0, 0x64, 0, 0, 0, 0, 0}},
      {"one slide",
       {Slide("C:\\A.BMP", "A.BMP")},
       AlbumHeader(1) + NewSlideClass() + U32(100) + Bytes{8} + Chars("C:\\A.BMP") + Bytes{5} + Chars("A.BMP") +
           Bytes{0} + U32(100) + U32(0) + U32(1) + Zeros(16)},
      {"three slides: the later ones refer to the class record",
       {Slide("/a", "a"), Slide("/b", "b", "line 1\r\nline 2"), Slide("/c", "c")},
       AlbumHeader(3) + NewSlideClass() + PlainSlide("/a", "a", "") + Bytes{0x01, 0x80} +
           PlainSlide("/b", "b", "line 1\r\nline 2") + Bytes{0x01, 0x80} + PlainSlide("/c", "c", "")},
      {"a title of 300 characters",
       {Slide("/p", title300)},
       AlbumHeader(1) + NewSlideClass() + U32(100) + ShortText("/p") + Bytes{0xFF, 0x2C, 0x01} + Chars(title300) +
           Bytes{0} + U32(100) + U32(0) + U32(1) + Zeros(16)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAlbumList slides;
    for (CAlbumItem* s : c.slides) slides.AddTail(s);
    EXPECT_EQ(StoreAlbum(slides), c.want);

    CAlbumList back;
    ASSERT_NO_THROW(LoadAlbum(c.want, &back));
    ASSERT_EQ(back.GetCount(), slides.GetCount());
    for (int i = 0; i < back.GetCount(); ++i) {
      EXPECT_EQ(back.GetAt(i)->m_strPath, slides.GetAt(i)->m_strPath);
      EXPECT_EQ(back.GetAt(i)->m_strTitle, slides.GetAt(i)->m_strTitle);
      EXPECT_EQ(back.GetAt(i)->m_strComment, slides.GetAt(i)->m_strComment);
      EXPECT_FALSE(back.GetAt(i)->m_bHasThumbnail);
    }
  }
}

TEST_F(AlbumFileTest, StoredValuesComeBackAsTheyWere) {
  // Versions are read and ignored; reserved value, time and texts are kept as stored.
  const Bytes file = Chars("ALBM") + U32(7) + U32(3) + U16(1) + NewSlideClass() + U32(55) + ShortText("/x.bmp") +
                     ShortText("X") + ShortText("two\nlines") + U32(9) + U32(0) + U32(42) + U16(2026) + U16(12) +
                     U16(5) + U16(18) + U16(22) + U16(37) + U16(52) + U16(123);
  CAlbumList slides;
  ASSERT_NO_THROW(LoadAlbum(file, &slides));
  ASSERT_EQ(slides.GetCount(), 1);
  const CAlbumItem* s = slides.GetAt(0);
  EXPECT_EQ(s->m_strComment, "two\nlines");
  EXPECT_EQ(s->m_nReserved, 42);
  const SYSTEMTIME& t = s->m_timeMade;
  EXPECT_EQ(std::vector<int>({t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}),
            std::vector<int>({2026, 12, 5, 18, 22, 37, 52, 123}));
  EXPECT_EQ(s->m_bCurrent, 0);
}

TEST_F(AlbumFileTest, RefusedFilesAndTheirMessages) {
  const Bytes good =
      AlbumHeader(2) + NewSlideClass() + PlainSlide("/a", "a", "") + Bytes{0x01, 0x80} + PlainSlide("/b", "b", "");
  const Bytes oneSlide = AlbumHeader(2) + NewSlideClass() + PlainSlide("/a", "a", "");
  Bytes wrongMagic = good;
  wrongMagic[3] = 0x4E;
  const std::string unexpected = "Unexpected file format.";
  struct Case {
    const char* name;
    Bytes bytes;
    int cause;
    std::string message;
  } cases[] = {
      {"fourth byte not 4D", wrongMagic, CArchiveException::generic,
       "Failed to open document.\n'%1' is damaged or not in a known file format."},
      {"cut in the header", Bytes(good.begin(), good.begin() + 10), CArchiveException::endOfFile, unexpected},
      {"cut inside a slide record", Bytes(good.begin(), good.end() - 7), CArchiveException::endOfFile, unexpected},
      {"fewer slides than counted", oneSlide, CArchiveException::endOfFile, unexpected},
      {"another serialisable class", AlbumHeader(1) + U16(0xFFFF) + U16(0) + U16(6) + Chars("VorDIB"),
       CArchiveException::badClass, unexpected},
      {"the slide's base class", AlbumHeader(1) + U16(0xFFFF) + U16(0) + U16(10) + Chars("CThumbNail"),
       CArchiveException::badClass, unexpected},
      {"an unknown class", AlbumHeader(1) + U16(0xFFFF) + U16(0) + U16(10) + Chars("CAlbumItex"),
       CArchiveException::unknownClass, unexpected},
      {"schema 1", AlbumHeader(1) + U16(0xFFFF) + U16(1) + U16(10) + Chars("CAlbumItem"), CArchiveException::badSchema,
       unexpected},
      {"a reference back to the first slide",
       AlbumHeader(2) + NewSlideClass() + PlainSlide("/a", "a", "") + U16(0x0002) + PlainSlide("/b", "b", ""),
       CArchiveException::badClass, unexpected},
      {"a class index never defined", AlbumHeader(2) + NewSlideClass() + PlainSlide("/a", "a", "") + U16(0x8005),
       CArchiveException::badIndex, unexpected},
      {"the first slide by reference", AlbumHeader(1) + U16(0x8001), CArchiveException::badIndex, unexpected},
      {"a null reference", AlbumHeader(1) + U16(0x0000), CArchiveException::nullReference, unexpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAlbumList slides;
    try {
      LoadAlbum(c.bytes, &slides);
      ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
    // The same file on disk: the program's message, and the list given is left alone.
    const std::string path = dir_ / "refused.alb";
    WriteBytes(path, c.bytes);
    CAlbumList kept;
    kept.AddTail(Slide("/kept", "kept"));
    std::string error;
    EXPECT_FALSE(ReadAlbumFile(path, &kept, &error));
    EXPECT_EQ(error, FormatText(c.message, path));
    ASSERT_EQ(kept.GetCount(), 1);
    EXPECT_EQ(kept.GetAt(0)->m_strPath, "/kept");
  }
}

TEST_F(AlbumFileTest, FileErrorsCarryTheirReason) {
  std::string error;
  CAlbumList slides;
  EXPECT_FALSE(ReadAlbumFile(dir_ / "missing.alb", &slides, &error));
  EXPECT_EQ(error, "Failed to open document.\n'" + dir_ / "missing.alb" + "' was not found.");
  EXPECT_FALSE(WriteAlbumFile(dir_ / "no/such/folder.alb", slides, &error));
  EXPECT_EQ(error, "Failed to save document.\nThe folder of '" + dir_ / "no/such/folder.alb" + "' was not found.");
  // A folder where the album should be is refused, and nothing is left beside it.
  std::filesystem::create_directory(dir_ / "taken.alb");
  EXPECT_FALSE(WriteAlbumFile(dir_ / "taken.alb", slides, &error));
  EXPECT_EQ(error, "Failed to save document.\n'" + dir_ / "taken.alb" + "' is a folder.");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"taken.alb"});
}

TEST_F(AlbumFileTest, WritingReplacesTheFileWhole) {
  CAlbumList slides;
  slides.AddTail(Slide("/a", "a"));
  const std::string path = dir_ / "a.alb";
  std::string error;
  ASSERT_TRUE(WriteAlbumFile(path, slides, &error)) << error;
  slides.AddTail(Slide("/b", "b"));
  ASSERT_TRUE(WriteAlbumFile(path, slides, &error)) << error;
  EXPECT_EQ(ReadBytes(path), StoreAlbum(slides));
  EXPECT_FALSE(std::filesystem::exists(path + ".~save"));
  CAlbumList back;
  back.AddTail(Slide("/old", "old"));
  ASSERT_TRUE(ReadAlbumFile(path, &back, &error)) << error;
  ASSERT_EQ(back.GetCount(), 2);  // the file's slides replace the list's
  EXPECT_EQ(back.GetAt(1)->m_strPath, "/b");
}

// Where the picture length of the first slide stands in a file of one slide with a thumbnail and a
// plain second one, and the picture bytes after it.
struct PictureFile {
  Bytes bytes;
  size_t lengthAt;
  uint32_t length;
};

PictureFile FileWithPicture(BITMAPINFOHEADER* picture) {
  CAlbumList slides;
  CAlbumItem* first = Slide("/one.bmp", "one.bmp");
  first->m_image.Attach(picture, TRUE);
  first->m_bHasThumbnail = TRUE;
  slides.AddTail(first);
  slides.AddTail(Slide("/two.bmp", "two.bmp", "after the picture"));
  PictureFile f;
  f.bytes = StoreAlbum(slides);
  f.lengthAt = AlbumHeader(2).size() + NewSlideClass().size() + 4 + ShortText("/one.bmp").size() +
               ShortText("one.bmp").size() + 1 + 12 + 16;
  std::memcpy(&f.length, &f.bytes[f.lengthAt], 4);
  return f;
}

TEST_F(AlbumFileTest, PictureFramedByItsLength) {
  PictureFile f = FileWithPicture(SmallPicture(78, 39));
  // The frame holds a whole GIF file, and the second slide follows right after it.
  ASSERT_GT(f.length, 0u);
  const size_t picture = f.lengthAt + 4;
  EXPECT_EQ(Bytes(f.bytes.begin() + long(picture), f.bytes.begin() + long(picture) + 4), Chars("GIF8"));
  EXPECT_EQ(Bytes(f.bytes.begin() + long(picture + f.length), f.bytes.begin() + long(picture + f.length) + 2),
            (Bytes{0x01, 0x80}));
  // ImageMagick reads the framed bytes as the 78 x 39 picture.
  const std::string gif = dir_ / "framed.gif";
  WriteBytes(gif, Bytes(f.bytes.begin() + long(picture), f.bytes.begin() + long(picture + f.length)));
  FILE* p = popen(("identify -format '%m %w %h' '" + gif + "' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  std::fgets(line, sizeof line, p);
  pclose(p);
  EXPECT_STREQ(line, "GIF 78 39");

  struct Case {
    const char* name;
    Bytes bytes;
    bool picture;  // the first slide comes back with its picture
  } cases[] = {
      {"as written", f.bytes, true},
      {"a length larger than the picture", {}, true},
      {"damaged picture bytes", {}, false},
      {"an empty frame", {}, false},
  };
  // 37 bytes of padding inside a frame that says so: reading goes on at its end.
  {
    Bytes b(f.bytes.begin(), f.bytes.begin() + long(picture + f.length));
    b = b + Bytes(37, 0xEE) + Bytes(f.bytes.begin() + long(picture + f.length), f.bytes.end());
    const Bytes len = U32(f.length + 37);
    std::copy(len.begin(), len.end(), b.begin() + long(f.lengthAt));
    cases[1].bytes = b;
  }
  {
    Bytes b = f.bytes;
    std::fill(b.begin() + long(picture), b.begin() + long(picture + f.length), 0xAB);
    cases[2].bytes = b;
  }
  {
    Bytes b(f.bytes.begin(), f.bytes.begin() + long(f.lengthAt));
    b = b + U32(0) + Bytes(f.bytes.begin() + long(picture + f.length), f.bytes.end());
    cases[3].bytes = b;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAlbumList back;
    ASSERT_NO_THROW(LoadAlbum(c.bytes, &back));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_TRUE(back.GetAt(0)->m_bHasThumbnail);  // the flag stays even when the picture is gone
    EXPECT_EQ(!back.GetAt(0)->m_image.IsEmpty(), c.picture);
    if (c.picture) {
      EXPECT_EQ(back.GetAt(0)->m_image.Width(), 78);
      EXPECT_EQ(back.GetAt(0)->m_image.Height(), 39);
    }
    EXPECT_EQ(back.GetAt(1)->m_strPath, "/two.bmp");
    EXPECT_EQ(back.GetAt(1)->m_strComment, "after the picture");
  }
}

TEST_F(AlbumFileTest, PictureFrameRunningPastTheEndIsACutFile) {
  // The last slide's picture cut short.
  CAlbumList one;
  CAlbumItem* only = Slide("/one.bmp", "one.bmp");
  only->m_image.Attach(SmallPicture(20, 10), TRUE);
  only->m_bHasThumbnail = TRUE;
  one.AddTail(only);
  Bytes cut = StoreAlbum(one);
  cut.resize(cut.size() - 5);
  CAlbumList back;
  try {
    LoadAlbum(cut, &back);
    ADD_FAILURE() << "loaded";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  EXPECT_EQ(back.GetCount(), 0);
}

TEST_F(AlbumFileTest, RoundTripWithThumbnails) {
  // A slide whose thumbnail is made from a file, one with a picture of its own, one without.
  const std::string source = dir_ / "photo.bmp";
  ASSERT_TRUE(WritePicture(
      source, TrueColourPicture(200, 100, [](int x, int y) { return RGB(BYTE(x), BYTE(y * 2), BYTE(255 - x)); }), 1));
  CAlbumList slides;
  CAlbumItem* made = new CAlbumItem(source);
  ASSERT_TRUE(made->CreateThumbnail(source, kThumbWidth, kThumbHeight, TRUE));
  made->m_strComment = "first\nsecond";
  slides.AddTail(made);
  CAlbumItem* own = Slide("/own.pcx", "own.pcx");
  own->m_image.Attach(SmallPicture(29, 58), TRUE);
  own->m_bHasThumbnail = TRUE;
  own->m_timeMade = SYSTEMTIME{1999, 12, 5, 31, 23, 59, 58, 999};
  slides.AddTail(own);
  slides.AddTail(Slide("/none.tga", "none.tga"));

  const std::string path = dir_ / "album.alb";
  std::string error;
  ASSERT_TRUE(WriteAlbumFile(path, slides, &error)) << error;
  CAlbumList back;
  ASSERT_TRUE(ReadAlbumFile(path, &back, &error)) << error;
  ASSERT_EQ(back.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CAlbumItem* a = slides.GetAt(i);
    const CAlbumItem* b = back.GetAt(i);
    EXPECT_EQ(b->m_strPath, a->m_strPath);
    EXPECT_EQ(b->m_strTitle, a->m_strTitle);
    EXPECT_EQ(b->m_strComment, a->m_strComment);
    EXPECT_EQ(b->m_bHasThumbnail, a->m_bHasThumbnail);
    EXPECT_EQ(b->m_nReserved, 1);
    EXPECT_EQ(std::memcmp(&b->m_timeMade, &a->m_timeMade, sizeof(SYSTEMTIME)), 0);
    EXPECT_EQ(b->m_image.Width(), a->m_image.Width());
    EXPECT_EQ(b->m_image.Height(), a->m_image.Height());
    EXPECT_EQ(Colours(b->m_image), Colours(a->m_image));
    if (!b->m_image.IsEmpty()) {
      EXPECT_EQ(b->m_image.m_nFormat, 4);
    }
  }
  EXPECT_EQ(back.GetAt(0)->m_image.Width(), 78);
  EXPECT_EQ(back.GetAt(0)->m_image.Height(), 39);
  // Saving what was read gives the same bytes.
  EXPECT_EQ(StoreAlbum(back), ReadBytes(path));
}

TEST_F(AlbumFileTest, TransferForm) {
  CAlbumList copied;
  CAlbumItem* withPicture = Slide("/pics/a.bmp", "a.bmp", "one\r\ntwo");
  withPicture->m_image.Attach(SmallPicture(78, 39), TRUE);
  withPicture->m_bHasThumbnail = TRUE;
  withPicture->m_nReserved = 5;
  withPicture->m_timeMade = SYSTEMTIME{2026, 1, 2, 3, 4, 5, 6, 7};
  copied.AddTail(withPicture);
  CAlbumItem* flagOnly = Slide("/pics/b.bmp", "b.bmp");
  flagOnly->m_bHasThumbnail = TRUE;  // a damaged picture was read: a flag and no picture
  copied.AddTail(flagOnly);
  copied.AddTail(Slide("/pics/c.bmp", "c.bmp"));

  CMemFile mem(4096);
  {
    CArchive ar(&mem, CArchive::store, 4096);
    copied.SerializeTransfer(ar);
    ar.Close();
  }
  const Bytes bytes = FileBytes(mem);
  // List version, a full u32 count, then the records: no class tags, no reserved value, no time.
  const Bytes head =
      U32(100) + U32(3) + U32(100) + ShortText("/pics/a.bmp") + ShortText("a.bmp") + ShortText("one\r\ntwo") + U32(1);
  ASSERT_GT(bytes.size(), head.size() + 6);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(head.size())), head);
  uint32_t length = 0;
  std::memcpy(&length, &bytes[head.size()], 4);
  EXPECT_EQ(Bytes(bytes.begin() + long(head.size()) + 4, bytes.begin() + long(head.size()) + 6), Chars("BM"));
  const Bytes tail = U32(100) + ShortText("/pics/b.bmp") + ShortText("b.bmp") + ShortText("") + U32(1) + U32(0) +
                     U32(100) + ShortText("/pics/c.bmp") + ShortText("c.bmp") + ShortText("") + U32(0);
  EXPECT_EQ(Bytes(bytes.begin() + long(head.size() + 4 + length), bytes.end()), tail);

  // Pasting appends to what the list holds; the pasted slides have no time and reserved value 1.
  CAlbumList album;
  album.AddTail(Slide("/first", "first"));
  {
    Bytes copy = bytes;
    CMemFile in(copy.data(), copy.size());
    CArchive ar(&in, CArchive::load, 4096);
    album.SerializeTransfer(ar);
  }
  ASSERT_EQ(album.GetCount(), 4);
  EXPECT_EQ(album.GetAt(0)->m_strPath, "/first");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CAlbumItem* a = copied.GetAt(i);
    const CAlbumItem* b = album.GetAt(i + 1);
    EXPECT_EQ(b->m_strPath, a->m_strPath);
    EXPECT_EQ(b->m_strTitle, a->m_strTitle);
    EXPECT_EQ(b->m_strComment, a->m_strComment);
    EXPECT_EQ(b->m_bHasThumbnail, a->m_bHasThumbnail);
    EXPECT_EQ(b->m_nReserved, 1);
    const SYSTEMTIME never{};
    EXPECT_EQ(std::memcmp(&b->m_timeMade, &never, sizeof(SYSTEMTIME)), 0);
    EXPECT_EQ(Colours(b->m_image), Colours(a->m_image));
  }

  // A block cut short adds nothing.
  Bytes cut(bytes.begin(), bytes.end() - 3);
  CMemFile in(cut.data(), cut.size());
  CArchive ar(&in, CArchive::load, 4096);
  EXPECT_THROW(album.SerializeTransfer(ar), CArchiveException);
  EXPECT_EQ(album.GetCount(), 4);
}

}  // namespace
