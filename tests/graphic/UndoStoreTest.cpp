// Undo store: last in first out, stream names from the count, storages per document, empty entries,
// a push that cannot be written.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "graphic/UndoStore.h"
#include "platform/ScratchStorage.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class UndoStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tessaran-undo-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    base_ = name;
    root_ = CScratchStorage::Create(base_);
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    root_.reset();
    std::system(("rm -rf '" + base_ + "'").c_str());
  }
  static CUndoRecord Record(const std::string& s, int kind = UNDO_KIND_DIB) {
    return CUndoRecord{const_cast<char*>(s.data()), DWORD(s.size()), kind};
  }
  static std::string Text(const CUndoRecord& r) {
    return r.pData ? std::string(static_cast<const char*>(r.pData), r.dwSize) : std::string();
  }
  std::string base_;
  std::unique_ptr<CScratchStorage> root_;
};

TEST_F(UndoStore, PopsInReverseOrderWithKindsAndTotals) {
  auto store = CUndoStore::Create(root_.get(), "DOC");
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->CanUndo());
  CUndoPaletteEdit edit{CUndoPaletteEdit::Replaced, 17, {1, 2, 3, 0}};
  std::string third(reinterpret_cast<const char*>(&edit), sizeof edit);
  ASSERT_TRUE(store->Push(Record("first image")));
  ASSERT_TRUE(store->Push(Record("second palette", UNDO_KIND_LOGPALETTE)));
  ASSERT_TRUE(store->Push(Record(third, UNDO_KIND_PALETTE_EDIT)));
  EXPECT_EQ(store->GetCount(), 3);
  EXPECT_EQ(store->GetTotal(), DWORD(11 + 14 + 12));
  // The stream holds exactly the data bytes.
  struct stat st;
  ASSERT_EQ(::stat((store->GetStorage()->GetPath() + "/STREAM2").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 14);

  struct Expect { std::string text; int kind; };
  const Expect expected[] = {{third, 3}, {"second palette", 2}, {"first image", 1}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.kind);
    ASSERT_TRUE(store->CanUndo());
    CUndoRecord r = store->Pop();
    EXPECT_EQ(r.nKind, e.kind);
    EXPECT_EQ(Text(r), e.text);
    EXPECT_EQ(GlobalSize(r.pData), e.text.size());  // a global block the caller owns
    GlobalFree(r.pData);
  }
  EXPECT_FALSE(store->CanUndo());
  EXPECT_EQ(store->GetTotal(), 0u);
  CUndoRecord none = store->Pop();
  EXPECT_EQ(none.pData, nullptr);
  EXPECT_EQ(none.dwSize, 0u);
  EXPECT_EQ(none.nKind, 0);
  // Popped entries leave no stream behind.
  EXPECT_FALSE(Exists(store->GetStorage()->GetPath() + "/STREAM1"));
}

TEST_F(UndoStore, StreamNamesFollowTheCount) {
  auto store = CUndoStore::Create(root_.get(), "DOC");
  ASSERT_TRUE(store->Push(Record("a")));
  EXPECT_EQ(store->GetNewestName(), "STREAM1");
  GlobalFree(store->Pop().pData);
  ASSERT_TRUE(store->Push(Record("b")));
  EXPECT_EQ(store->GetNewestName(), "STREAM1");
  ASSERT_TRUE(store->Push(Record("c")));
  EXPECT_EQ(store->GetNewestName(), "STREAM2");
  CUndoRecord r = store->Pop();
  EXPECT_EQ(Text(r), "c");
  GlobalFree(r.pData);
  r = store->Pop();
  EXPECT_EQ(Text(r), "b");
  GlobalFree(r.pData);
}

TEST_F(UndoStore, EmptyPushPopsAsNullRecordOfItsKind) {
  auto store = CUndoStore::Create(root_.get(), "DOC");
  ASSERT_TRUE(store->Push(CUndoRecord{nullptr, 0, UNDO_KIND_LOGPALETTE}));
  EXPECT_TRUE(Exists(store->GetStorage()->GetPath() + "/STREAM1"));
  EXPECT_TRUE(store->CanUndo());
  CUndoRecord r = store->Pop();
  EXPECT_EQ(r.pData, nullptr);
  EXPECT_EQ(r.dwSize, 0u);
  EXPECT_EQ(r.nKind, UNDO_KIND_LOGPALETTE);
  EXPECT_FALSE(store->CanUndo());
}

TEST_F(UndoStore, DocumentStoragesAreNamedInTurnAndRemovedOnClose) {
  std::string a = CUndoStore::NextDibName(), b = CUndoStore::NextDibName();
  std::string p = CUndoStore::NextPalName();
  // Each family counts on its own.
  int na = std::atoi(a.c_str() + 3), nb = std::atoi(b.c_str() + 3);
  EXPECT_EQ(a.substr(0, 3), "DIB");
  EXPECT_EQ(nb, na + 1);
  EXPECT_EQ(p.substr(0, 3), "PAL");
  EXPECT_EQ(CUndoStore::NextPalName(), "PAL" + std::to_string(std::atoi(p.c_str() + 3) + 1));

  auto first = CUndoStore::Create(root_.get(), a);
  auto second = CUndoStore::Create(root_.get(), b);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->Push(Record("one")));
  ASSERT_TRUE(second->Push(Record("two")));
  EXPECT_TRUE(Exists(root_->GetPath() + "/" + a));
  first.reset();
  EXPECT_FALSE(Exists(root_->GetPath() + "/" + a));
  ASSERT_TRUE(second->CanUndo());
  CUndoRecord r = second->Pop();
  EXPECT_EQ(Text(r), "two");
  GlobalFree(r.pData);
}

TEST_F(UndoStore, ClearEmptiesAndNoRootGivesNoStore) {
  auto store = CUndoStore::Create(root_.get(), "DOC");
  store->Push(Record("a"));
  store->Push(Record("b"));
  store->Clear();
  EXPECT_FALSE(store->CanUndo());
  EXPECT_EQ(store->GetTotal(), 0u);
  EXPECT_FALSE(Exists(store->GetStorage()->GetPath() + "/STREAM1"));
  EXPECT_EQ(CUndoStore::Create(nullptr, "DOC"), nullptr);
  EXPECT_EQ(CUndoStore::Create(root_.get(), "../escape"), nullptr);
}

TEST_F(UndoStore, PushThatCannotBeWrittenLeavesNoEntry) {
  auto store = CUndoStore::Create(root_.get(), "DOC");
  ASSERT_TRUE(store->Push(Record("kept")));
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(5000, 'x');
  BOOL ok = store->Push(Record(big));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(store->GetCount(), 1);
  EXPECT_EQ(store->GetTotal(), 4u);
  EXPECT_FALSE(Exists(store->GetStorage()->GetPath() + "/STREAM2"));
  CUndoRecord r = store->Pop();
  EXPECT_EQ(Text(r), "kept");
  GlobalFree(r.pData);
}

}  // namespace
