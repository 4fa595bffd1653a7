// Archive wire rules byte for byte, object and class references, their failures, and direct file access.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Archive.h"
#include "platform/File.h"

namespace {

using Bytes = std::vector<BYTE>;

class ArItem : public CObject {
  DECLARE_SERIAL(ArItem)
 public:
  DWORD value = 0;
  std::string text;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << value << text;
    else ar >> value >> text;
  }
};
IMPLEMENT_SERIAL(ArItem, CObject, 0)

class ArOther : public CObject {
  DECLARE_SERIAL(ArOther)
};
IMPLEMENT_SERIAL(ArOther, CObject, 3)

// An item that refers to another object, so references inside a record are exercised.
class ArLink : public CObject {
  DECLARE_SERIAL(ArLink)
 public:
  CObject* target = nullptr;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar << static_cast<const CObject*>(target);
    else target = ar.ReadObject(nullptr);
  }
};
IMPLEMENT_SERIAL(ArLink, CObject, 0)

template <typename F>
Bytes Store(F&& body, int bufSize = 4096) {
  CMemFile file(64);
  {
    CArchive ar(&file, CArchive::store, bufSize);
    body(ar);
    ar.Close();
  }
  return Bytes(file.data(), file.data() + file.GetLength());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The cause of the archive error that `body` raises while reading `data`; -1 when it raises none.
template <typename F>
int LoadCause(const Bytes& data, F&& body) {
  Bytes copy = data;
  CMemFile file(copy.data(), copy.size());
  CArchive ar(&file, CArchive::load);
  try {
    body(ar);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

TEST(ArchiveText, LengthForms) {
  struct Case {
    size_t length;
    Bytes prefix;
  } cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    for (size_t i = 0; i < c.length; ++i) text[i] = char('a' + i % 26);
    Bytes bytes = Store([&](CArchive& ar) { ar.WriteString(text); });
    ASSERT_EQ(bytes, Cat({c.prefix, Ascii(text)}));

    std::string back = "old";
    EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar.ReadString(back); }), -1);
    EXPECT_EQ(back, text);

    // One byte missing anywhere in the text is the end of the data, not a short string.
    bytes.pop_back();
    EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar.ReadString(back); }), CArchiveException::endOfFile);
  }
}

TEST(ArchiveText, HugeClaimedLengthEndsAtTheData) {
  // A damaged length of almost 4 GB in front of ten bytes.
  Bytes bytes = Cat({{0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}, Bytes(10, 'a')});
  std::string s;
  EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar.ReadString(s); }), CArchiveException::endOfFile);
  EXPECT_LE(s.capacity(), size_t(1) << 20);
}

TEST(ArchiveCount, Forms) {
  struct Case {
    DWORD value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00, 0x00}},
      {1, {0x01, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x10000, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.value); }), c.bytes);
    DWORD back = 12345;
    EXPECT_EQ(LoadCause(c.bytes, [&](CArchive& ar) { back = ar.ReadCount(); }), -1);
    EXPECT_EQ(back, c.value);
  }
  EXPECT_EQ(LoadCause({0xFF, 0xFF, 0x01}, [](CArchive& ar) { ar.ReadCount(); }), CArchiveException::endOfFile);
}

TEST(ArchiveIntegers, LittleEndianAndEndOfData) {
  Bytes bytes = Store([](CArchive& ar) { ar << BYTE(0xAB) << WORD(0x1234) << DWORD(0x89ABCDEF) << LONG(-2); });
  EXPECT_EQ(bytes, (Bytes{0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF}));
  BYTE b;
  WORD w;
  DWORD d;
  LONG l;
  EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar >> b >> w >> d >> l; }), -1);
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(d, 0x89ABCDEFu);
  EXPECT_EQ(l, -2);
  bytes.resize(5);
  EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { ar >> b >> w >> d; }), CArchiveException::endOfFile);
}

TEST(ArchiveObjects, ClassRecordThenClassReferences) {
  ArItem a, b, c;
  a.value = 7;
  a.text = "one";
  b.value = 8;
  c.value = 9;
  Bytes bytes = Store([&](CArchive& ar) {
    ar.WriteCount(3);
    ar << &a << &b << &c << &b << static_cast<const CObject*>(nullptr);
  });
  Bytes expected = Cat({{0x03, 0x00},
                        {0xFF, 0xFF, 0x00, 0x00, 0x06, 0x00},
                        Ascii("ArItem"),
                        {0x07, 0x00, 0x00, 0x00, 0x03},
                        Ascii("one"),
                        {0x01, 0x80, 0x08, 0x00, 0x00, 0x00, 0x00},
                        {0x01, 0x80, 0x09, 0x00, 0x00, 0x00, 0x00},
                        {0x03, 0x00},  // b again: index 3 (class 1, a 2, b 3)
                        {0x00, 0x00}});
  ASSERT_EQ(bytes, expected);

  std::vector<CObject*> read;
  EXPECT_EQ(LoadCause(bytes,
                      [&](CArchive& ar) {
                        DWORD n = ar.ReadCount();
                        for (DWORD i = 0; i < n + 2; ++i) read.push_back(ar.ReadObject(RUNTIME_CLASS(ArItem)));
                      }),
            -1);
  ASSERT_EQ(read.size(), 5u);
  ASSERT_NE(read[0], nullptr);
  auto* first = static_cast<ArItem*>(read[0]);
  EXPECT_EQ(first->value, 7u);
  EXPECT_EQ(first->text, "one");
  EXPECT_EQ(static_cast<ArItem*>(read[2])->value, 9u);
  EXPECT_EQ(read[3], read[1]);  // the object map is kept across the load
  EXPECT_EQ(read[4], nullptr);
  for (int i = 0; i < 3; ++i) delete read[i];
}

TEST(ArchiveObjects, ReferenceFailuresAreToldApart) {
  const Bytes itemClass = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x06, 0x00}, Ascii("ArItem")});
  const Bytes itemRecord = Cat({itemClass, {0x05, 0x00, 0x00, 0x00, 0x00}});  // class + value 5 + ""
  auto readClass = [](CArchive& ar) { ar.ReadClass(RUNTIME_CLASS(ArItem)); };
  auto readObject = [](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(ArItem), false); };
  auto readTwo = [](CArchive& ar, bool asClass) {
    CObject* first = ar.ReadObject(RUNTIME_CLASS(ArItem));
    try {
      if (asClass) ar.ReadClass(RUNTIME_CLASS(ArItem));
      else delete ar.ReadObject(RUNTIME_CLASS(ArItem), false);
    } catch (...) {
      delete first;
      throw;
    }
    delete first;
  };
  struct Case {
    const char* what;
    Bytes data;
    int cause;
    std::function<void(CArchive&)> body;
  } cases[] = {
      {"class index never defined", {0x02, 0x80}, CArchiveException::badIndex, readClass},
      {"big class index never defined", {0xFF, 0x7F, 0x05, 0x00, 0x00, 0x80}, CArchiveException::badIndex, readClass},
      {"object index never defined", {0x05, 0x00}, CArchiveException::badIndex, readObject},
      {"class index 0", {0x00, 0x80}, CArchiveException::badIndex, readClass},
      {"null where a class stands", {0x00, 0x00}, CArchiveException::nullReference, readClass},
      {"null where an object must stand", {0x00, 0x00}, CArchiveException::nullReference, readObject},
      {"object where a class is expected", Cat({itemRecord, {0x02, 0x00}}), CArchiveException::badClass,
       [&](CArchive& ar) { readTwo(ar, true); }},
      {"class record where an object is expected", Cat({itemRecord, {0x01, 0x00}}), CArchiveException::badClass,
       [&](CArchive& ar) { readTwo(ar, false); }},
      {"unregistered class name", Cat({{0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00}, Ascii("Bogus")}),
       CArchiveException::unknownClass, readClass},
      {"schema other than the class's", Cat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Ascii("ArItem")}),
       CArchiveException::badSchema, readClass},
      {"another class than asked for", Cat({{0xFF, 0xFF, 0x03, 0x00, 0x07, 0x00}, Ascii("ArOther")}),
       CArchiveException::badClass, readClass},
      {"name cut short", Cat({{0xFF, 0xFF, 0x00, 0x00, 0x06, 0x00}, Ascii("ArIt")}), CArchiveException::endOfFile,
       readClass},
      {"record cut short", Cat({itemClass, {0x05, 0x00}}), CArchiveException::endOfFile, readObject},
      {"empty", {}, CArchiveException::endOfFile, readClass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadCause(c.data, c.body), c.cause);
  }
  // The same forms that fail above are accepted where they are right.
  EXPECT_EQ(LoadCause(itemRecord, [](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(ArItem)); }), -1);
  EXPECT_EQ(LoadCause(Cat({itemClass, {0x01, 0x80}, {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80}}),
                      [](CArchive& ar) {
                        for (int i = 0; i < 3; ++i)
                          if (ar.ReadClass(RUNTIME_CLASS(ArItem)) != RUNTIME_CLASS(ArItem)) throw 0;
                      }),
            -1);
}

TEST(ArchiveObjects, CallerMadeEntriesAreMapped) {
  // Entries read class by class and made by the caller keep the indices of the file.
  ArItem a, b;
  a.value = 1;
  b.value = 2;
  Bytes bytes = Store([&](CArchive& ar) { ar << &a << &b << &b; });
  std::vector<ArItem*> list;
  CObject* again = nullptr;
  EXPECT_EQ(LoadCause(bytes,
                      [&](CArchive& ar) {
                        for (int i = 0; i < 2; ++i) {
                          ar.ReadClass(RUNTIME_CLASS(ArItem));
                          list.push_back(new ArItem);
                          ar.MapObject(list.back());
                          list.back()->Serialize(ar);
                        }
                        again = ar.ReadObject(RUNTIME_CLASS(ArItem));
                      }),
            -1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->value, 2u);
  EXPECT_EQ(again, list[1]);
  // The back-reference where a class must stand is refused.
  EXPECT_EQ(LoadCause(bytes,
                      [&](CArchive& ar) {
                        for (int i = 0; i < 3; ++i) {
                          ar.ReadClass(RUNTIME_CLASS(ArItem));
                          ArItem item;
                          ar.MapObject(&item);
                          item.Serialize(ar);
                        }
                      }),
            CArchiveException::badClass);
  for (ArItem* item : list) delete item;
}

TEST(ArchiveObjects, BigIndicesUseTheLongForms) {
  // 0x7FFF objects push the next indices past the short forms.
  std::vector<ArOther> many(0x7FFF);
  ArItem late;
  ArLink link;
  link.target = &many.back();  // index 0x8000
  Bytes bytes = Store([&](CArchive& ar) {
    for (const ArOther& o : many) ar << &o;
    ar << &late << &late << &link;
  });
  // many: class 1, objects 2..0x8000; ArItem class 0x8001, late 0x8002; ArLink class 0x8003.
  size_t offset = 6 + 7 + 2 * (0x7FFF - 1);
  ASSERT_GT(bytes.size(), offset + 30);
  const Bytes tail(bytes.begin() + offset, bytes.end());
  Bytes expected = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x06, 0x00},
                        Ascii("ArItem"),
                        {0x00, 0x00, 0x00, 0x00, 0x00},
                        {0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00},  // late again
                        {0xFF, 0xFF, 0x00, 0x00, 0x06, 0x00},
                        Ascii("ArLink"),
                        {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}});  // link's target
  EXPECT_EQ(tail, expected);

  std::vector<CObject*> read;
  EXPECT_EQ(LoadCause(bytes,
                      [&](CArchive& ar) {
                        for (int i = 0; i < 0x7FFF + 3; ++i) read.push_back(ar.ReadObject(nullptr));
                      }),
            -1);
  ASSERT_EQ(read.size(), size_t(0x7FFF + 3));
  EXPECT_EQ(read[0x7FFF + 1], read[0x7FFF]);
  EXPECT_EQ(static_cast<ArLink*>(read.back())->target, read[0x7FFE]);
  for (size_t i = 0; i < read.size(); ++i)
    if (i != 0x7FFF + 1) delete read[i];

  // A class referred to by the long form once it has a big index.
  ArItem again;
  bytes = Store([&](CArchive& ar) {
    for (const ArOther& o : many) ar << &o;
    ar << &late << &again;
  });
  const Bytes last(bytes.end() - 11, bytes.end());
  EXPECT_EQ(last, (Bytes{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// The length-framed picture of an album slide: flush, write directly at the exact position,
// patch the length, and go on through the archive; then read it back the same way.
template <typename File>
void RoundTripDirectAccess(File& file, CFile& reader) {
  const std::string picture = "PICTURE BYTES";
  {
    CArchive ar(&file, CArchive::store, 128);
    ar << DWORD(100) << std::string(40, 't');
    ar.Flush();
    CFile* f = ar.GetFile();
    uint64_t p = f->GetPosition();
    DWORD zero = 0;
    f->Write(&zero, 4);
    f->Write(picture.data(), UINT(picture.size()));
    uint64_t q = f->GetPosition();
    DWORD length = DWORD(q - p - 4);
    f->Seek(int64_t(p), CFile::begin);
    f->Write(&length, 4);
    f->Seek(int64_t(q), CFile::begin);
    ar << DWORD(0xC0FFEE) << std::string("after");
    ar.Close();
  }
  reader.SeekToBegin();
  CArchive ar(&reader, CArchive::load, 128);
  DWORD version, length, tail;
  std::string title, after;
  ar >> version >> title >> length;
  ar.Flush();
  uint64_t p = reader.GetPosition();
  EXPECT_EQ(p, 4u + 1 + 40 + 4);
  std::string got(5, '\0');  // the picture reader consumes less than the framed length
  ASSERT_EQ(reader.Read(got.data(), 5), 5u);
  EXPECT_EQ(got, "PICTU");
  reader.Seek(int64_t(p + length), CFile::begin);
  ar >> tail >> after;
  EXPECT_EQ(version, 100u);
  EXPECT_EQ(length, picture.size());
  EXPECT_EQ(tail, 0xC0FFEEu);
  EXPECT_EQ(after, "after");
}

TEST(ArchiveFile, FlushGivesExactPositionsForDirectAccess) {
  {
    SCOPED_TRACE("memory file");
    CMemFile file(16);
    RoundTripDirectAccess(file, file);
  }
  {
    SCOPED_TRACE("disk file");
    char name[] = "/tmp/tessaran-archive-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CFile out(name, CFile::modeCreate | CFile::modeWrite);
    CFile in(name, CFile::modeRead);
    RoundTripDirectAccess(out, in);
    ::unlink(name);
  }
}

TEST(ArchiveFile, WrongDirectionIsAnError) {
  Bytes data{1, 0, 0, 0};
  EXPECT_EQ(LoadCause(data, [](CArchive& ar) { ar << DWORD(1); }), CArchiveException::readOnly);
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  DWORD v;
  try {
    ar >> v;
    ADD_FAILURE() << "read from a storing archive";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
}

TEST(ArchiveFile, WriteErrorOfTheFileReachesTheCaller) {
  CFile full("/dev/full", CFile::modeWrite);
  CArchive ar(&full, CArchive::store, 128);
  ar << DWORD(5);
  try {
    ar.Close();
    ADD_FAILURE() << "flush to a full device succeeded";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
}

}  // namespace
