// The document/view framework: routing and enabling, open and save through the archive with their
// messages, the save question, frames and titles, templates, File New and the recent-file list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <utility>

#include "platform/Archive.h"
#include "platform/Profile.h"
#include "platform/ScriptedPrompt.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Document.h"
#include "platform/docview/Frame.h"
#include "platform/docview/NewTypeDlg.h"
#include "platform/docview/RecentFileList.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"

#include <QListWidget>

namespace {

// A document holding one text behind a magic word.
class CNoteDoc : public CDocument {
  DECLARE_DYNCREATE(CNoteDoc)

 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      if (m_failStore) AfxThrowArchiveException(CArchiveException::generic);
      ar.Write("NOTE", 4);
      ar << m_text;
    } else {
      char magic[4] = {};
      if (ar.Read(magic, 4) != 4 || std::string(magic, 4) != "NOTE")
        AfxThrowArchiveException(CArchiveException::generic);
      ar >> m_text;
    }
  }
  void DeleteContents() override { m_text.clear(); }
  // Runs once while the next save question is up, as a hand-over from a second start would.
  bool SaveModified() override {
    if (s_duringQuestion) std::exchange(s_duringQuestion, {})();
    return CDocument::SaveModified();
  }
  std::string m_text;
  bool m_failStore = false;
  static inline std::function<void()> s_duringQuestion;
};
IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)

class CNoteView : public CView {
  DECLARE_DYNCREATE(CNoteView)

 public:
  void OnUpdate(CView* sender, long hint, CObject*) override {
    ++m_updates;
    m_lastHint = hint;
    m_lastSender = sender;
  }
  int m_updates = 0;
  long m_lastHint = -1;
  CView* m_lastSender = nullptr;
};
IMPLEMENT_DYNCREATE(CNoteView, CView)

class CNoteFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CNoteFrame)
};
IMPLEMENT_DYNCREATE(CNoteFrame, CMDIChildWnd)

class CSketchDoc : public CNoteDoc {
  DECLARE_DYNCREATE(CSketchDoc)
};
IMPLEMENT_DYNCREATE(CSketchDoc, CNoteDoc)

constexpr char kNoteString[] = "\nNote\nNote\nNote Files (*.note)\n.note\nTest.Note\nTest Note";
constexpr char kSketchString[] = "\nSketch\nSketch Pad\nSketch Files (*.skt)\n.skt\nTest.Sketch\nTest Sketch";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class DocView : public ::testing::Test {
 protected:
  void SetUp() override {
    profile::SetFile(dir_.filePath("profile.conf").toStdString());
    app_ = std::make_unique<CWinApp>();
    app_->LoadStdProfileSettings(4);
    notes_ = new CMultiDocTemplate(130, kNoteString, RUNTIME_CLASS(CNoteDoc), RUNTIME_CLASS(CNoteFrame),
                                   RUNTIME_CLASS(CNoteView));
    app_->AddDocTemplate(notes_);
    frame_ = new CMDIFrameWnd;
    frame_->SetAppTitle("Tessaran");
    app_->m_pMainWnd = frame_;
    frame_->resize(640, 480);
    frame_->show();
  }
  void TearDown() override {
    app_->CloseAllDocuments(true);
    Flush();
    delete frame_;
    app_.reset();
    profile::SetFile({});
  }
  static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
  // A saved note file.
  std::string NoteFile(const char* name, const std::string& text) {
    std::string bytes = "NOTE";
    bytes += char(text.size());
    bytes += text;
    WriteAll(Path(name), bytes);
    return Path(name);
  }

  QTemporaryDir dir_;
  CScriptedPrompt script_;
  CScopedPrompter scope_{&script_};
  std::unique_ptr<CWinApp> app_;
  CMultiDocTemplate* notes_ = nullptr;
  CMDIFrameWnd* frame_ = nullptr;
};

TEST_F(DocView, RouteGoesViewDocumentFrameMainFrameApplication) {
  auto* doc = static_cast<CNoteDoc*>(notes_->OpenDocumentFile({}));
  ASSERT_NE(doc, nullptr);
  CView* view = doc->GetFirstView();
  CMDIChildWnd* child = view->GetParentFrame();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(frame_->MDIGetActive(), child);

  std::vector<CCmdTarget*> route;
  frame_->GetRoute(route);
  EXPECT_EQ(route, (std::vector<CCmdTarget*>{view, doc, child, frame_, app_.get()}));

  // One id handled everywhere: each target takes it while the ones before it have no handler.
  constexpr UINT kId = 40000;
  std::vector<std::string> ran;
  CCmdTarget* targets[] = {view, doc, child, frame_, app_.get()};
  const char* names[] = {"view", "document", "frame", "main frame", "application"};
  for (int i = 4; i >= 0; --i) {
    targets[i]->OnCommand(kId, [&ran, n = names[i]] { ran.push_back(n); });
    EXPECT_TRUE(frame_->ExecuteCommand(kId));
    EXPECT_EQ(ran.back(), names[i]);
  }

  // An id nobody handles is disabled and does not run; a handled one without an update handler is enabled.
  EXPECT_FALSE(frame_->IsEnabled(40001));
  EXPECT_FALSE(frame_->ExecuteCommand(40001));
  app_->OnCommand(40001, [] {});
  EXPECT_TRUE(frame_->IsEnabled(40001));

  // The first update handler on the route decides, before any later one.
  bool allow = false;
  frame_->OnUpdateCommand(40001, [&](CCmdUI* ui) { ui->Enable(allow); ui->SetCheck(allow ? 1 : 0); });
  app_->OnUpdateCommand(40001, [](CCmdUI* ui) { ui->Enable(true); });
  EXPECT_FALSE(frame_->IsEnabled(40001));
  EXPECT_FALSE(frame_->ExecuteCommand(40001));
  allow = true;
  EXPECT_TRUE(frame_->IsEnabled(40001));
  EXPECT_EQ(frame_->GetCheck(40001), 1);

  // A document reached on its own goes to the main frame and the application after itself.
  route.clear();
  doc->GetRoute(route);
  EXPECT_EQ(route, (std::vector<CCmdTarget*>{doc, frame_, app_.get()}));
}

TEST_F(DocView, ActionsFollowTheUpdateHandlers) {
  bool on = false;
  app_->OnCommand(40010, [] {});
  app_->OnUpdateCommand(40010, [&](CCmdUI* ui) { ui->SetCheck(on ? 1 : 0); });
  QAction* action = frame_->CreateCommandAction(40010, "Thing");
  QAction* orphan = frame_->CreateCommandAction(40011, "Nothing");
  frame_->UpdateAllActions();
  EXPECT_TRUE(action->isEnabled());
  EXPECT_FALSE(action->isChecked());
  EXPECT_FALSE(orphan->isEnabled());
  on = true;
  app_->OnIdle(0);
  EXPECT_TRUE(action->isChecked());
}

// A command with items in several places (menus, toolbar, keys) is asked once a pass, and every item
// shows the answer.
TEST_F(DocView, ACommandIsAskedOncePerPassForAllItsItems) {
  int asked = 0;
  bool enabled = false;
  app_->OnCommand(40012, [] {});
  app_->OnUpdateCommand(40012, [&](CCmdUI* ui) {
    ++asked;
    ui->Enable(enabled);
    ui->SetCheck(1);
  });
  std::vector<QAction*> items;
  for (int i = 0; i < 3; ++i) items.push_back(frame_->CreateCommandAction(40012, "Same"));
  QAction* other = frame_->CreateCommandAction(40010, "Other");
  frame_->UpdateAllActions();
  EXPECT_EQ(asked, 1);
  for (QAction* a : items) {
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(a->isChecked());
  }
  EXPECT_FALSE(other->isEnabled());
  enabled = true;
  frame_->UpdateAllActions();
  EXPECT_EQ(asked, 2);
  for (QAction* a : items) EXPECT_TRUE(a->isEnabled());
}

TEST_F(DocView, SaveThenOpenGoesThroughSerialize) {
  auto* doc = static_cast<CNoteDoc*>(notes_->OpenDocumentFile({}));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Note1");
  doc->m_text = "hello";
  doc->SetModifiedFlag();
  script_.Queue(CScriptedPrompt::Answer::Files({Path("a.note")}));
  EXPECT_TRUE(frame_->ExecuteCommand(57604));  // Save As
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetPathName(), Path("a.note"));
  EXPECT_EQ(doc->GetTitle(), "a.note");
  EXPECT_EQ(ReadAll(Path("a.note")), std::string("NOTE\x05hello"));
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].request.filter, "Note Files (*.note)|*.note||");
  EXPECT_EQ(script_.Questions()[0].request.fileName, "Note1");
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Tessaran - a.note");
  EXPECT_EQ(app_->GetRecentFileList()->Names(), (std::vector<std::string>{Path("a.note")}));
  doc->OnCloseDocument();
  Flush();
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Tessaran");

  auto* again = static_cast<CNoteDoc*>(app_->OpenDocumentFile(Path("a.note")));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->m_text, "hello");
  EXPECT_FALSE(again->IsModified());
  EXPECT_EQ(script_.Questions().size(), 1u);  // nothing asked
}

TEST_F(DocView, FailedOpenAndSaveSayWhyAndKeepTheOldFile) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no such file
    const char* message;
  };
  const Case cases[] = {
      {"missing.note", nullptr, "Failed to open document."},
      {"wrong.note", "JUNKxxxx", "Failed to open document."},           // the reader's own check
      {"short.note", "NOTE\x09hel", "Unexpected file format."},          // the data ends inside a text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.Clear();
    if (c.bytes != nullptr) WriteAll(Path(c.name), c.bytes);
    EXPECT_EQ(notes_->OpenDocumentFile(Path(c.name)), nullptr);
    Flush();
    ASSERT_EQ(script_.Questions().size(), 1u);
    EXPECT_EQ(script_.Questions()[0].text, c.message);
    EXPECT_EQ(script_.Questions()[0].type, MB_ICONEXCLAMATION);
    EXPECT_TRUE(notes_->GetDocuments().empty());
    EXPECT_TRUE(frame_->ChildFrames().empty());
  }

  // A save that fails half-way leaves the saved file as it was.
  const std::string path = NoteFile("kept.note", "old");
  auto* doc = static_cast<CNoteDoc*>(app_->OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  script_.Clear();
  doc->m_text = "new";
  doc->SetModifiedFlag();
  doc->m_failStore = true;
  EXPECT_FALSE(doc->DoFileSave());
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text, "Failed to save document.");
  EXPECT_EQ(ReadAll(path), std::string("NOTE\x03old"));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path + ".~save")));

  // A folder that does not exist cannot be saved into.
  doc->m_failStore = false;
  script_.Clear();
  EXPECT_FALSE(doc->DoSave(Path("no/such/dir/x.note")));
  ASSERT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(script_.Questions()[0].text, "Failed to save document.");
  EXPECT_EQ(doc->GetPathName(), path);
}

TEST_F(DocView, SaveChangesQuestionYesNoCancel) {
  const std::string path = NoteFile("q.note", "abc");
  auto* doc = static_cast<CNoteDoc*>(app_->OpenDocumentFile(path));
  ASSERT_NE(doc, nullptr);
  doc->m_text = "changed";

  doc->SetModifiedFlag();
  script_.QueueButton(IDCANCEL);
  EXPECT_FALSE(doc->SaveModified());
  doc->SetModifiedFlag();
  script_.QueueButton(IDNO);
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_EQ(ReadAll(path), std::string("NOTE\x03" "abc"));
  script_.QueueButton(IDYES);
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_EQ(ReadAll(path), std::string("NOTE\x07" "changed"));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->SaveModified());  // not modified: nothing asked

  auto q = script_.Questions();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].text, "Save changes to " + path + "?");
  EXPECT_EQ(q[0].type, MB_YESNOCANCEL);

  // Yes on a new document asks for a name; cancelling that cancels the close.
  auto* fresh = static_cast<CNoteDoc*>(notes_->OpenDocumentFile({}));
  fresh->SetModifiedFlag();
  script_.Clear();
  script_.QueueButton(IDYES);
  script_.Queue(CScriptedPrompt::Answer::Cancel());
  EXPECT_FALSE(fresh->SaveModified());
  ASSERT_EQ(script_.Questions().size(), 2u);
  EXPECT_EQ(script_.Questions()[0].text, "Save changes to Note1?");
  EXPECT_EQ(script_.Questions()[1].kind, CScriptedPrompt::Question::SaveFile);
}

// Quitting asks about every changed document, also one that opened while an earlier question was up.
TEST_F(DocView, QuittingAsksAboutADocumentOpenedDuringItsQuestions) {
  CDocument* first = notes_->OpenDocumentFile({});
  first->SetModifiedFlag();
  CDocument* late = nullptr;
  CNoteDoc::s_duringQuestion = [&] {
    late = notes_->OpenDocumentFile({});
    late->SetModifiedFlag();
  };
  script_.QueueButton(IDNO);
  script_.QueueButton(IDCANCEL);
  EXPECT_FALSE(app_->SaveAllModified());
  ASSERT_NE(late, nullptr);
  const auto q = script_.Questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].text, "Save changes to Note1?");
  EXPECT_EQ(q[1].text, "Save changes to Note2?");
}

TEST_F(DocView, OnlyTheLastFrameOfADocumentAsks) {
  auto* doc = static_cast<CNoteDoc*>(notes_->OpenDocumentFile({}));
  doc->SetModifiedFlag();
  CMDIChildWnd* first = doc->GetFirstView()->GetParentFrame();
  // A modified document shows "*" after its title.
  EXPECT_EQ(first->windowTitle(), "Note1*");
  frame_->ExecuteCommand(57648);  // New Window
  ASSERT_EQ(doc->GetViews().size(), 2u);
  CMDIChildWnd* second = doc->GetViews()[1]->GetParentFrame();
  EXPECT_EQ(first->windowTitle(), "Note1:1*");
  EXPECT_EQ(second->windowTitle(), "Note1:2*");
  EXPECT_EQ(frame_->MDIGetActive(), second);
  EXPECT_EQ(frame_->windowTitle(), "Tessaran - Note1:2*");

  EXPECT_TRUE(doc->CanCloseFrame(first));
  EXPECT_TRUE(script_.Questions().empty());
  first->close();
  Flush();
  ASSERT_EQ(doc->GetViews().size(), 1u);
  EXPECT_TRUE(script_.Questions().empty());

  script_.QueueButton(IDCANCEL);
  second->close();
  Flush();
  EXPECT_EQ(script_.Questions().size(), 1u);
  EXPECT_EQ(notes_->GetDocuments().size(), 1u);  // Cancel kept it open
  script_.QueueButton(IDNO);
  second->close();
  Flush();
  EXPECT_TRUE(notes_->GetDocuments().empty());
  EXPECT_TRUE(frame_->ChildFrames().empty());
}

TEST_F(DocView, UpdateAllViewsSkipsTheSender) {
  auto* doc = static_cast<CNoteDoc*>(notes_->OpenDocumentFile({}));
  frame_->ExecuteCommand(57648);
  auto* a = static_cast<CNoteView*>(doc->GetViews()[0]);
  auto* b = static_cast<CNoteView*>(doc->GetViews()[1]);
  const int before = a->m_updates;
  doc->UpdateAllViews(a, 7);
  EXPECT_EQ(a->m_updates, before);
  EXPECT_EQ(b->m_lastHint, 7);
  EXPECT_EQ(b->m_lastSender, a);
  doc->UpdateAllViews(nullptr, 8);
  EXPECT_EQ(a->m_lastHint, 8);
}

TEST_F(DocView, TemplatesMatchOpenFilesAndFileNewChoosesAType) {
  auto* sketches = new CMultiDocTemplate(131, kSketchString, RUNTIME_CLASS(CSketchDoc),
                                         RUNTIME_CLASS(CNoteFrame), RUNTIME_CLASS(CNoteView));
  app_->AddDocTemplate(sketches);
  EXPECT_EQ(sketches->GetDocString(CDocTemplate::fileNewName), "Sketch Pad");
  EXPECT_EQ(sketches->GetDocString(CDocTemplate::filterExt), ".skt");
  EXPECT_EQ(sketches->GetDocString(CDocTemplate::regFileTypeName), "Test Sketch");
  EXPECT_EQ(sketches->GetDocString(CDocTemplate::windowTitle), "");

  std::vector<std::string> offered;
  int answer = 1;
  app_->m_chooseNewType = [&](const std::vector<std::string>& names) { offered = names; return answer; };
  frame_->ExecuteCommand(57600);
  EXPECT_EQ(offered, (std::vector<std::string>{"Note", "Sketch Pad"}));
  ASSERT_EQ(sketches->GetDocuments().size(), 1u);
  EXPECT_EQ(sketches->GetDocuments()[0]->GetTitle(), "Sketch1");
  answer = -1;
  frame_->ExecuteCommand(57600);
  EXPECT_EQ(app_->GetOpenDocumentCount(), 1);

  // The file's extension picks the template; an open file is activated, not opened again.
  const std::string a = NoteFile("a.skt", "one");
  const std::string b = NoteFile("b.note", "two");
  CDocument* da = app_->OpenDocumentFile(a);
  CDocument* db = app_->OpenDocumentFile(b);
  ASSERT_NE(da, nullptr);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(da->GetDocTemplate(), sketches);
  EXPECT_EQ(db->GetDocTemplate(), notes_);
  EXPECT_EQ(frame_->GetActiveDocument(), db);
  CDocument* match = nullptr;
  EXPECT_EQ(sketches->MatchDocType(dir_.path().toStdString() + "/./a.skt", match), CDocTemplate::yesAlreadyOpen);
  EXPECT_EQ(match, da);
  EXPECT_EQ(app_->OpenDocumentFile(a), da);
  EXPECT_EQ(frame_->GetActiveDocument(), da);
  EXPECT_EQ(app_->GetOpenDocumentCount(), 3);
}

TEST_F(DocView, NewTypeDialogListsTheNames) {
  CNewTypeDlg dlg({"Album", "Graphic", "Palette"});
  auto* list = dlg.findChild<QListWidget*>("100");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), "Graphic");
  EXPECT_EQ(dlg.windowTitle(), "New");
  list->setCurrentRow(2);
  dlg.accept();
  EXPECT_EQ(dlg.Choice(), 2);
}

TEST_F(DocView, RecentFilesKeepFourMostRecentFirstInTheProfile) {
  CRecentFileList list(4, "Recent File List", "File%d");
  for (const char* p : {"/a", "/b", "/c", "/d", "/e", "/c"}) list.Add(p);
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"/c", "/e", "/d", "/b"}));
  list.WriteList();
  EXPECT_EQ(profile::GetString("Recent File List", "File1", ""), "/c");
  EXPECT_EQ(profile::GetString("Recent File List", "File4", ""), "/b");
  list.Remove(0);
  list.WriteList();
  EXPECT_FALSE(profile::HasEntry("Recent File List", "File4"));
  CRecentFileList back(4, "Recent File List", "File%d");
  back.ReadList();
  EXPECT_EQ(back.Names(), (std::vector<std::string>{"/e", "/d", "/b"}));
  EXPECT_EQ(back.GetDisplayName(0), "&1 /e");

  // A recent file that no longer opens leaves the list.
  app_->GetRecentFileList()->Add(Path("gone.note"));
  script_.Clear();
  EXPECT_FALSE(app_->OnOpenRecentFile(0));
  EXPECT_EQ(app_->GetRecentFileList()->GetCount(), 0);
}

}  // namespace
