// The album document: slides, the album file, the Album and Edit commands, and the batch jobs.
#include "album/AlbumDoc.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include "album/AlbumView.h"
#include "album/EditSlideDlg.h"
#include "album/ExternalEditor.h"
#include "batch/AlbumCommand.h"
#include "batch/BatchJob.h"
#include "batch/ProcessWizard.h"
#include "display/FullScreenWnd.h"
#include "display/PaletteDoc.h"
#include "display/SlideShowWnd.h"
#include "graphic/DibDoc.h"
#include "image/ProcessCommand.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Archive.h"
#include "platform/Clipboard.h"
#include "platform/Memory.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "platform/docview/Frame.h"
#include "platform/docview/Texts.h"
#include "platform/docview/WinApp.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

// Runs the album's menu commands and its batch jobs, with the slide list as shared state.
// MapCommands binds ids to handlers and disables those that need an idle document while a job
// runs. A job goes through StartJob, which gathers work items from the list box, takes over the
// command and starts a worker thread; its messages return through DeliverBatchMessage on the
// user-interface thread, where slides, title and list box are updated. OnBatchDone clears the busy
// flag, and the finished thread is joined later, before the next job or at destruction.
IMPLEMENT_DYNCREATE(CAlbumDoc, CDocument)
IMPLEMENT_DYNCREATE(CAlbumMDIChild, CMDIChildWnd)

namespace {

// Written at the head of the clipboard block by MakeTransferBlock. The layout there has to match
// what CAlbumList::SerializeTransfer reads back: version, count, then the slides.
constexpr DWORD kListVersion = 100;

// May be null, so callers test the result and fall back to defaults of their own.
CAppSettings* Settings() { return CDibDoc::CurrentSettings(); }

QWidget* MainWindow() {
  // Null when there is no application object; dialogs and clipboard calls then get no parent
  // window.
  CWinApp* app = AfxGetApp();
  return app != nullptr ? static_cast<QWidget*>(app->m_pMainWnd) : nullptr;
}

// Copy, paste and the check that enables Paste all take the format from here, so they agree on one
// name.
UINT AlbumClipFormat() { return RegisterClipboardFormat("ZevAlbumList"); }

bool ClipboardOffersSlides() {
  // A clipboard that cannot be opened counts as offering nothing, so Paste is disabled until a
  // later update succeeds.
  if (!OpenClipboard(MainWindow())) return false;
  const bool offered = IsClipboardFormatAvailable(AlbumClipFormat()) != FALSE;
  CloseClipboard();
  return offered;
}

// The folder of a chosen file, as the Open dialogs keep it: no trailing separator.
std::string FolderOf(const std::string& path) {
  // "/pics/a.jpg" gives "/pics". The length test in the loop below keeps the root folder: "/a.jpg"
  // gives "/" and not an empty string.
  QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder.toStdString();
}

}  // namespace

// The document stands in for its view as the target of a job's messages when it has none (tests,
// an album without a window): the same hand-over to the user-interface thread.
class CAlbumDocTarget : public CBatchTarget {
 public:
  explicit CAlbumDocTarget(CAlbumDoc* doc) : m_pDoc(doc) {}
  void SendBatchMessage(UINT message, int index, void* lParam) override {
    // The lambda captures its arguments by reference, so this relies on RunOnUiThread finishing
    // the delivery before it returns.
    RunOnUiThread([&] { DeliverBatchMessage(m_pDoc, message, index, lParam); });
  }

 private:
  CAlbumDoc* m_pDoc;
};

// The message alone decides what lParam is cast to: a slide for the item messages, a command for
// the command messages. A sender that pairs them wrongly gets a bad cast, not an error. Unknown
// messages are dropped.
void DeliverBatchMessage(CAlbumDoc* doc, UINT message, int index, void* lParam) {
  switch (message) {
    case WM_BATCH_DONE: doc->OnBatchDone(); break;
    case WM_BATCH_ITEM_BEGIN: doc->OnBatchItemBegin(index, static_cast<CAlbumItem*>(lParam)); break;
    case WM_BATCH_ITEM_END: doc->OnBatchItemEnd(index, static_cast<CAlbumItem*>(lParam)); break;
    case WM_BATCH_COMMAND_BEGIN: doc->OnBatchCommandBegin(index, static_cast<CImageCommand*>(lParam)); break;
    case WM_BATCH_COMMAND_END: doc->OnBatchCommandEnd(index, static_cast<CImageCommand*>(lParam)); break;
    default: break;
  }
}

CAlbumDoc::CAlbumDoc() : m_pDocTarget(std::make_unique<CAlbumDocTarget>(this)) {
  m_palette.CreateStandardPalette();
  MapCommands();
}

CAlbumDoc::~CAlbumDoc() {
  // A job never outlives its album: the frame refuses to close while busy, and quitting waits.
  WaitForJob(true);
  // WaitForJob returns at once when no job is busy, yet the thread of a job that ended earlier may
  // still be unjoined. Destroying a joinable std::thread ends the program, so it is collected
  // here, before the commands it used are deleted.
  if (m_worker.joinable()) m_worker.join();
  DeleteCommands();
}

void CAlbumDoc::MapCommands() {
  using namespace res;
  // Registers a handler together with an enabling rule: no job running and the condition true. The
  // guard sits in the update handler only; most handlers do not test m_bBusy themselves, so code
  // that calls them directly must make sure that the document is idle.
  auto whenIdle = [this](UINT id, std::function<bool()> condition, std::function<void()> handler) {
    OnCommand(id, std::move(handler));
    OnUpdateCommand(id, [this, condition](CCmdUI* ui) { ui->Enable(!m_bBusy && condition()); });
  };
  const auto always = [] { return true; };
  const auto selected = [this] { return SelectedCount() > 0; };
  // Mirrors what CollectWorkItems will gather: with Process All on, one slide in the album is
  // enough; otherwise something must be selected.
  const auto toProcess = [this] { return SlideCount() > 0 && (m_bProcessAll || SelectedCount() > 0); };

  whenIdle(ID_ALBUM_ADD_SLIDES, always, [this] { OnAddSlides(); });
  whenIdle(ID_ALBUM_DELETE_SLIDES, selected, [this] { OnDeleteSlides(); });
  whenIdle(ID_ALBUM_EDIT_SLIDE, selected, [this] { OnEditSlide(); });
  whenIdle(ID_ALBUM_EDIT_GRAPHIC, selected, [this] { OnEditGraphic(); });
  whenIdle(ID_ALBUM_VIEW_GRAPHIC, selected, [this] { OnViewGraphic(); });
  whenIdle(ID_ALBUM_VIEW_FULL_SCREEN, selected, [this] { OnViewFullScreen(); });
  whenIdle(ID_ALBUM_COMMON_PALETTE, toProcess, [this] { OnCommonPalette(); });
  whenIdle(ID_ALBUM_GENERATE_THUMBNAILS, toProcess, [this] { OnGenerateThumbnails(); });
  whenIdle(ID_ALBUM_IMAGE_PROCESSING, toProcess, [this] { OnImageProcessing(); });
  whenIdle(ID_ALBUM_SLIDE_SHOW, toProcess, [this] { OnSlideShow(); });
  whenIdle(ID_EDIT_COPY, selected, [this] { OnEditCopy(); });
  whenIdle(ID_EDIT_CUT, selected, [this] { OnEditCut(); });
  whenIdle(ID_EDIT_PASTE, ClipboardOffersSlides, [this] { OnEditPaste(); });
  whenIdle(ID_EDIT_SELECT_ALL, always, [this] { OnSelectAll(); });

  // Abort is the reverse of the commands above, enabled just while a job runs. The two Process
  // choices stay available during a job.
  OnCommand(ID_ALBUM_ABORT_PROCESSING, [this] { OnAbortProcessing(); });
  OnUpdateCommand(ID_ALBUM_ABORT_PROCESSING, [this](CCmdUI* ui) { ui->Enable(m_bBusy != FALSE); });
  OnCommand(ID_ALBUM_PROCESS_ALL, [this] { OnProcessAll(); });
  OnUpdateCommand(ID_ALBUM_PROCESS_ALL, [this](CCmdUI* ui) { ui->SetCheck(m_bProcessAll ? 1 : 0); });
  OnCommand(ID_ALBUM_PROCESS_SELECTED, [this] { OnProcessSelected(); });
  OnUpdateCommand(ID_ALBUM_PROCESS_SELECTED, [this](CCmdUI* ui) { ui->SetCheck(m_bProcessAll ? 0 : 1); });

  // Saving can change the path, size and date shown in the inspector, so the properties are
  // refreshed afterwards.
  OnCommand(ID_FILE_SAVE, [this] {
    DoFileSave();
    UpdateAlbumProperties();
  });
  OnCommand(ID_FILE_SAVE_AS, [this] {
    DoSave({});
    UpdateAlbumProperties();
  });
  OnCommand(ID_FILE_SEND_MAIL, [this] { OnFileSendMail(); });
  // The sending hooks are optional; without s_canSendMail, or when it says no, the command stays
  // disabled.
  OnUpdateCommand(ID_FILE_SEND_MAIL, [](CCmdUI* ui) { ui->Enable(CDibDoc::s_canSendMail && CDibDoc::s_canSendMail()); });
  // Albums are not printed, and have one window each.
  for (UINT id : {UINT(ID_FILE_PAGE_SETUP), UINT(ID_FILE_PRINT_SETUP), UINT(ID_FILE_PRINT), UINT(ID_FILE_PRINT_PREVIEW),
                  UINT(ID_WINDOW_NEW)})
    OnUpdateCommand(id, [](CCmdUI* ui) { ui->Enable(false); });
}

// The list box is asked first because selections and jobs work by its positions; m_slides answers
// for an album without a window.
int CAlbumDoc::SlideCount() const { return m_pListBox != nullptr ? m_pListBox->GetCount() : m_slides.GetCount(); }
int CAlbumDoc::SelectedCount() const { return m_pListBox != nullptr ? m_pListBox->GetSelCount() : 0; }

// Returns a snapshot of pointers still owned by m_slides. Callers can change the selection while
// walking it, but the pointers are valid only until the slides are deleted. Without a list box
// nothing counts as selected.
std::vector<CAlbumItem*> CAlbumDoc::SelectedSlides() const {
  std::vector<CAlbumItem*> slides;
  if (m_pListBox == nullptr) return slides;
  for (int i : m_pListBox->GetSelItems())
    if (CAlbumItem* item = m_pListBox->GetItemData(i)) slides.push_back(item);
  return slides;
}

CAlbumItem* CAlbumDoc::FirstSelectedSlide() const {
  const std::vector<CAlbumItem*> slides = SelectedSlides();
  return slides.empty() ? nullptr : slides.front();
}

// --- File ------------------------------------------------------------------------------------------------

void CAlbumDoc::Serialize(CArchive& ar) { SerializeAlbumFile(ar, m_slides); }

void CAlbumDoc::DeleteContents() { m_slides.DeleteAll(); }

bool CAlbumDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  // The list is emptied here as well, so a new album starts without slides whatever the base class
  // did.
  m_slides.DeleteAll();
  SetModifiedFlag(true);
  return true;
}

bool CAlbumDoc::CanCloseFrame(CMDIChildWnd* frame) {
  // Refused before the base class is asked, since the worker is still using this document's slides
  // and commands.
  if (m_bBusy) return false;
  return CDocument::CanCloseFrame(frame);
}

bool CAlbumDoc::SaveModified() {
  // The same refusal for saving on close: while slides are changing, no save question is put.
  if (m_bBusy) return false;
  return CDocument::SaveModified();
}

void CAlbumDoc::OnFileSendMail() {
  if (!CDibDoc::s_sendMail) return;
  // A copy of the album in a private folder, under the document's name.
  static QTemporaryDir dir;
  if (!dir.isValid()) return;
  std::string name = m_strTitle.empty() ? std::string("album.alb") : m_strTitle;
  // A slash in the title would be taken as a subfolder. A title "Trip 5/6" becomes "Trip 5_6", and
  // having no suffix it is written as "Trip 5_6.alb".
  std::replace(name.begin(), name.end(), '/', '_');
  if (QFileInfo(QString::fromStdString(name)).suffix().isEmpty()) name += ".alb";
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  std::string error;
  // Writes the slides as they are in memory, so unsaved changes go along and the document's own
  // path and modified flag stay untouched.
  if (!WriteAlbumFile(path, m_slides, &error)) {
    AfxMessageBox(error, MB_ICONEXCLAMATION);
    return;
  }
  CDibDoc::s_sendMail(path);
}

// --- Slides ----------------------------------------------------------------------------------------------

int CAlbumDoc::AddSlidesForFiles(const std::vector<std::string>& paths) {
  int added = 0;
  for (const std::string& path : paths) {
    // Empty paths are skipped and not counted. A file already in the album is added again as a
    // separate slide.
    if (path.empty()) continue;
    m_slides.AddTail(new CAlbumItem(path));
    ++added;
  }
  if (added > 0) {
    SetModifiedFlag(true);
    // One update after the loop, however many files came in, and none when nothing was added.
    UpdateAllViews(nullptr);
  }
  return added;
}

void CAlbumDoc::OnAddSlides() {
  CAppSettings* settings = Settings();
  FileDialogRequest req;
  req.open = true;
  req.filter = res::g_strGraphicOpenFilters;
  // Preselects the filter for all graphics; if the label is not found, the first filter is used.
  const int all = res::FindFilterIndex(req.filter, res::kAllGraphicsLabel);
  req.filterIndex = all > 0 ? all : 1;
  req.multiSelect = true;
  req.mustExist = true;
  if (settings != nullptr) req.initialDir = settings->m_strOpenPath;
  // Qt's dialog hands back every chosen path, so the old name buffer cannot overflow here.
  const FileDialogResult result = GetPrompter()->FileDialog(req);
  if (!result.accepted || result.paths.empty()) return;

  CWaitCursor wait;
  // Remembered from the first chosen file, so the next dialog opens in the same folder.
  if (settings != nullptr) settings->m_strOpenPath = FolderOf(result.paths.front());
  AddSlidesAsChosen(result.paths);
  UpdateAlbumProperties();
}

int CAlbumDoc::AddSlidesAsChosen(const std::vector<std::string>& paths) {
  CAppSettings* settings = Settings();
  // Taken before the slides are appended, because it is the position of the first new one. With 5
  // slides in the album and 3 added, positions 5 to 7 are selected. This relies on the views'
  // update inside AddSlidesForFiles having filled the list box by then.
  const int first = m_slides.GetCount();
  const int added = AddSlidesForFiles(paths);
  if (added > 0 && m_pListBox != nullptr) {
    m_pListBox->SelItemRange(true, first, m_pListBox->GetCount() - 1);
    // Must follow the selection: unless Process All is on, the job works on the selected slides,
    // which is how the new ones get their thumbnails.
    if (settings != nullptr && settings->m_bAutoThumbnail) StartThumbnailJob();
  }
  return added;
}

void CAlbumDoc::OnDeleteSlides() {
  const std::vector<CAlbumItem*> doomed = SelectedSlides();
  if (doomed.empty()) return;
  // Each slide leaves the list before it is freed, so m_slides holds no pointer to a deleted
  // slide. The views are told once, after the last one is gone.
  for (CAlbumItem* item : doomed)
    if (m_slides.Remove(item)) delete item;
  SetModifiedFlag(true);
  UpdateAllViews(nullptr);
}

void CAlbumDoc::OnEditSlide() {
  CAlbumItem* slide = FirstSelectedSlide();
  if (slide == nullptr) return;
  // The dialog edits copies, so cancelling leaves the slide as it was. The initializer's order is
  // title, comment, path.
  CSlideFields fields{slide->m_strTitle, slide->m_strComment, slide->m_strPath};
  bool fileChanged = false;
  if (!RunEditSlideDialog(&fields, Settings(), MainWindow(), &fileChanged)) return;
  slide->m_strTitle = fields.title;
  slide->m_strPath = fields.path;
  slide->m_strComment = fields.comment;
  // The selection survives the views' update only when saved and restored around it.
  const std::vector<int> selection = m_pListBox != nullptr ? m_pListBox->GetSelItems() : std::vector<int>{};
  // Runs before the views are updated because the job collects its work from the current
  // selection. It covers everything selected, or the whole album with Process All on, not just the
  // edited slide.
  if (fileChanged) StartThumbnailJob();
  RefreshSlideProperties();
  SetModifiedFlag(true);
  // If a job has started, the list box must keep its contents and selection for ShowProgress, so
  // it is only repainted. Otherwise the views are rebuilt and the saved positions selected again.
  if (!m_bBusy) {
    UpdateAllViews(nullptr);
    if (m_pListBox != nullptr)
      for (int i : selection) m_pListBox->SetSel(i, true);
  } else if (m_pListBox != nullptr) {
    m_pListBox->viewport()->update();
  }
}

void CAlbumDoc::OnEditGraphic() {
  if (CAlbumItem* slide = FirstSelectedSlide()) LaunchEditor(slide->m_strPath);
}

void CAlbumDoc::LaunchEditor(const std::string& path) {
  // An empty editor list that lives as long as the program, so the conditional below can yield a
  // reference in both cases.
  static const std::vector<std::string> none;
  CAppSettings* settings = Settings();
  LaunchEditorForFile(settings != nullptr ? settings->m_editors : none, path);
}

void CAlbumDoc::OnViewGraphic() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return;
  // Walks the snapshot from SelectedSlides, so a selection that changes as documents open does not
  // disturb the loop.
  for (CAlbumItem* slide : SelectedSlides()) app->OpenDocumentFile(slide->m_strPath);
  if (QWidget* main = MainWindow()) main->setFocus();
}

void CAlbumDoc::OnViewFullScreen() {
  if (CAlbumItem* slide = FirstSelectedSlide()) ViewFullScreen(slide->m_strPath);
}

void CAlbumDoc::ViewFullScreen(const std::string& path) {
  CAppSettings* settings = Settings();
  auto image = std::make_unique<VorDIBXIO>();
  auto bitmap = std::make_unique<CBitmap>();
  // The three unique_ptrs free everything on the early returns below; ownership is given up only
  // at the last line, once the window exists.
  auto palette = std::make_unique<VorPalette>();
  {
    // The inner block limits the wait cursor to loading and conversion, so it is gone before the
    // full-screen window appears.
    CWaitCursor wait;
    if (!image->ReadFile(path)) return;
    if (!image->CreateDisplayBitmap(bitmap.get(), palette.get(), settings ? UINT(settings->m_nDitherMode) : 1u)) return;
  }
  auto* wnd = new CFullScreenWnd;
  if (settings != nullptr) {
    wnd->m_nLayoutMode = settings->m_nFSScaleMode;
    wnd->m_nEffect = settings->m_nFSEffect;
    wnd->m_crBackground = settings->m_crFSBackground;
  }
  // Makes the window the owner of the image, bitmap and palette released to it below. If Create
  // fails, the release is not reached and the pointers here still free them.
  wnd->m_bOwnImages = TRUE;
  if (!wnd->Create("ZevFullScreen", MainWindow(), 1234)) {
    delete wnd;
    return;
  }
  wnd->SetImages(image.release(), bitmap.release(), palette.release());
}

void CAlbumDoc::OnSlideShow() {
  if (CollectWorkItems(!m_bProcessAll) <= 0) return;
  std::vector<std::string> files;
  files.reserve(m_workItems.size());
  // The show gets paths, not slides, so slides may be edited or deleted while it runs. The work
  // list is only borrowed and is cleared right after.
  for (CAlbumItem* slide : m_workItems) files.push_back(slide->m_strPath);
  m_workItems.clear();
  static const CAppSettings defaults;
  CAppSettings* settings = Settings();
  StartSlideShow(MainWindow(), settings != nullptr ? *settings : defaults, std::move(files));
}

void CAlbumDoc::OnSelectAll() {
  // An empty list is left alone, as the range below would otherwise run from 0 to -1.
  if (m_pListBox == nullptr || m_pListBox->GetCount() == 0) return;
  CWaitCursor wait;
  m_pListBox->SelItemRange(true, 0, m_pListBox->GetCount() - 1);
}

// A toggle: choosing Process All while it is on goes back to Process Selected. OnProcessSelected
// just switches it off, so repeating that changes nothing.
void CAlbumDoc::OnProcessAll() { m_bProcessAll = !m_bProcessAll; }
void CAlbumDoc::OnProcessSelected() { m_bProcessAll = FALSE; }
// Only raises the flag. The job ends when the worker notices it, and the document stays busy until
// OnBatchDone.
void CAlbumDoc::OnAbortProcessing() { m_bAbort = true; }

// --- Clipboard ------------------------------------------------------------------------------------------

HGLOBAL CAlbumDoc::MakeTransferBlock(const std::vector<CAlbumItem*>& slides) {
  CMemFile file(4096);
  try {
    CArchive ar(&file, CArchive::store, 4096);
    ar << kListVersion << DWORD(slides.size());
    for (CAlbumItem* slide : slides) slide->SerializeTransfer(ar);
    // Closed before Detach, so that the bytes still in the archive's buffer reach the memory file.
    // The detached block then belongs to the caller.
    ar.Close();
  } catch (const CException&) {
    return nullptr;
  }
  return file.Detach();
}

int CAlbumDoc::ReadTransferBlock(const void* data, size_t size, CAlbumList* into) {
  // CMemFile takes a writable pointer, hence the cast; the archive over it is opened for loading
  // only.
  CMemFile file(static_cast<BYTE*>(const_cast<void*>(data)), size);
  CArchive ar(&file, CArchive::load, 4096);
  // The list may already hold slides. With 4 before and 6 after, 2 is returned.
  const int before = into->GetCount();
  into->SerializeTransfer(ar);
  return into->GetCount() - before;
}

void CAlbumDoc::OnEditCopy() {
  const std::vector<CAlbumItem*> slides = SelectedSlides();
  if (slides.empty()) return;
  // Built before the clipboard is opened and emptied, so a failure here leaves the clipboard's old
  // contents alone.
  HGLOBAL block = MakeTransferBlock(slides);
  if (block == nullptr) return;
  if (!OpenClipboard(MainWindow())) {
    GlobalFree(block);
    return;
  }
  EmptyClipboard();
  // Once the clipboard has accepted the block it belongs to the clipboard; it is freed here only
  // when it was refused.
  if (!SetClipboardData(AlbumClipFormat(), block)) GlobalFree(block);
  CloseClipboard();
}

void CAlbumDoc::OnEditCut() {
  OnEditCopy();
  // Works on the same selection as the copy, since copying does not change it.
  OnDeleteSlides();
}

void CAlbumDoc::OnEditPaste() {
  if (!OpenClipboard(MainWindow())) return;
  // Slides are read into a list of their own, and m_slides is touched only after the whole block
  // has been read.
  CAlbumList pasted;
  bool damaged = false;
  if (HGLOBAL block = GetClipboardData(AlbumClipFormat())) {
    try {
      ReadTransferBlock(block, GlobalSize(block), &pasted);
    } catch (const CException&) {
      damaged = true;
    }
  }
  // Closed before any message is shown, so the clipboard is not held while the message box waits
  // for an answer.
  CloseClipboard();
  if (damaged) {
    // What was read before the damage is not pasted: a paste is all or nothing.
    AfxMessageBox(docview::kUnexpectedFormat, MB_ICONEXCLAMATION);
    return;
  }
  if (pasted.IsEmpty()) return;
  // Moves the slides over from the front, which keeps their order. Remove does not delete, and
  // taking a slide out before adding it means that two lists do not hold it at once.
  while (!pasted.IsEmpty()) {
    CAlbumItem* item = pasted.GetAt(0);
    pasted.Remove(item);
    m_slides.AddTail(item);
  }
  SetModifiedFlag(true);
  UpdateAllViews(nullptr);
}

// --- Properties ------------------------------------------------------------------------------------------

void CAlbumDoc::UpdateAlbumProperties() {
  CPropertiesFrame* frame = CPropertiesFrame::Current();
  if (frame == nullptr) return;
  auto* album = new CPropInspAlbPropPg;
  auto* slide = new CPropInspSlidePropPg;
  album->m_strFileName = m_strPathName;
  DescribeFile(m_strPathName, &album->m_strFileSize, &album->m_strModified);
  album->m_strSlides = Format("%d", SlideCount());
  album->UpdateData(false);
  // The pages go to the sheet first because RefreshSlideProperties finds the slide page by
  // searching the sheet.
  frame->GetSheet()->SetPages(album, slide, LoadString(res::IDS_ALBUM_PROPERTIES), true);
  RefreshSlideProperties();
}

void FillSlidePage(CPropInspSlidePropPg* page, const CAlbumItem* slide) {
  // Everything is cleared first, so the early returns below leave blanks instead of the previous
  // slide's facts.
  page->m_strTitle.clear();
  page->m_strComment.clear();
  page->m_strFileName.clear();
  page->m_strModified.clear();
  page->m_strThumbnailDate.clear();
  if (slide == nullptr) return;
  page->m_strTitle = slide->m_strTitle;
  page->m_strComment = slide->m_strComment;
  page->m_strFileName = slide->m_strPath;
  if (slide->m_strPath.empty()) return;
  const SYSTEMTIME& t = slide->m_timeMade;
  // The widths are minimums: month 3 prints as "03", while the year keeps all four digits.
  page->m_strThumbnailDate =
      Format("%02d/%02d/%02d %02d:%02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond);
  // rfind with position 0 tests for a prefix. A path that starts with two backslashes or two
  // slashes shows a fixed text, and the file itself is not queried.
  if (slide->m_strPath.rfind("\\\\", 0) == 0 || slide->m_strPath.rfind("//", 0) == 0) {
    page->m_strModified = LoadString(res::IDS_NETWORK_FILE);
  } else {
    std::string size;
    DescribeFile(slide->m_strPath, &size, &page->m_strModified);
  }
}

void CAlbumDoc::RefreshSlideProperties() {
  CPropertiesFrame* frame = CPropertiesFrame::Current();
  if (frame == nullptr) return;
  CPropertyInspectorSheet* sheet = frame->GetSheet();
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    // Pages are recognised by type, so the album page and others are passed over.
    auto* page = dynamic_cast<CPropInspSlidePropPg*>(sheet->GetPage(i));
    if (page == nullptr) continue;
    const std::vector<CAlbumItem*> slides = SelectedSlides();
    // With several slides selected, or none, the page is blanked and no slide is picked from them.
    FillSlidePage(page, slides.size() == 1 ? slides.front() : nullptr);
    page->UpdateData(false);
  }
}

// --- Jobs ------------------------------------------------------------------------------------------------

int CAlbumDoc::CollectWorkItems(bool selectedOnly) {
  // Clears the list that a running job reads through a pointer, so this must not be called while
  // busy.
  m_workItems.clear();
  if (m_pListBox == nullptr) return -1;
  if (selectedOnly) {
    const std::vector<int> selected = m_pListBox->GetSelItems();
    for (int i : selected)
      if (CAlbumItem* item = m_pListBox->GetItemData(i)) m_workItems.push_back(item);
    // The number of positions examined, not of slides collected: positions without a slide are
    // counted but not added. StartJob therefore also tests m_workItems for emptiness.
    return int(selected.size());
  }
  const int count = m_pListBox->GetCount();
  for (int i = 0; i < count; ++i)
    if (CAlbumItem* item = m_pListBox->GetItemData(i)) m_workItems.push_back(item);
  return count;
}

void CAlbumDoc::DeleteCommands() {
  for (CImageCommand* c : m_commands) delete c;
  m_commands.clear();
}

// Owns the command from the moment of the call: it is deleted on refusal, or kept in m_commands
// until the next job or the destructor.
bool CAlbumDoc::StartJob(CImageCommand* command, int order) {
  // The order matters: m_bBusy is tested first because CollectWorkItems would empty the list the
  // running job is using. When it does run, it also fills m_workItems for the new job.
  if (m_bBusy || CollectWorkItems(!m_bProcessAll) <= 0 || m_workItems.empty()) {
    delete command;
    return false;
  }
  // The previous job's thread ended with its last message; collect it before its commands go.
  if (m_worker.joinable()) m_worker.join();
  DeleteCommands();
  m_commands.push_back(command);
  // The job gets pointers to these two members, not copies, so both must stay unchanged until
  // OnBatchDone.
  auto* job = new CBatchJob(&m_workItems, &m_commands);
  job->m_nOrder = order;
  job->m_pTarget = m_pView != nullptr ? static_cast<CBatchTarget*>(m_pView) : m_pDocTarget.get();
  job->m_pAbort = &m_bAbort;
  // Disabled so that the user cannot change the selection: ShowProgress turns job indexes into
  // list positions through it.
  if (m_pListBox != nullptr) m_pListBox->setEnabled(false);
  // Progress text replaces the title during the job; OnBatchDone puts this one back.
  m_strSavedTitle = m_strTitle;
  m_bBusy = TRUE;
  m_bAbort = false;
  // Type 1 stores new thumbnails in the slides, which alters the album, so it is marked as changed
  // at the start. Other commands leave the flag alone.
  if (auto* album = dynamic_cast<CAlbumCommand*>(command); album != nullptr && album->m_nType == 1)
    SetModifiedFlag(true);
  m_worker = job->Start();
  return true;
}

void CAlbumDoc::StartThumbnailJob() {
  auto* command = new CAlbumCommand(CAlbumCommand::kThumbnails);
  // The picture area of a cell: the cell less its gap, and less the margin plus one pixel on both
  // sides. A cell of 100 with a gap of 8 and a margin of 5 leaves 100 - 8 - 12 = 80.
  command->m_nWidth = ThumbWidth();
  command->m_nHeight = ThumbHeight();
  StartJob(command, CBatchJob::kCommandByCommand);
}

void CAlbumDoc::OnGenerateThumbnails() { StartThumbnailJob(); }

void CAlbumDoc::OnCommonPalette() {
  auto* command = new CAlbumCommand(CAlbumCommand::kCommonPalette);
  command->m_nWidth = ThumbWidth();
  command->m_nHeight = ThumbHeight();
  StartJob(command, CBatchJob::kCommandByCommand);
}

void CAlbumDoc::OnImageProcessing() {
  CAppSettings* settings = Settings();
  // A wizard that returns 0 ends the command here, before anything has been allocated.
  if (RunProcessingWizard(MainWindow(), settings != nullptr ? settings->m_strOpenPath : std::string()) == 0) return;
  auto* command = new CProcessCommand;
  FillProcessCommand(command);
  command->m_bDiffuse = settings != nullptr && settings->m_bDiffuseReductions ? TRUE : FALSE;
  StartProcessingJob(command);
}

bool CAlbumDoc::StartProcessingJob(CProcessCommand* command) { return StartJob(command, CBatchJob::kSlideBySlide); }

void CAlbumDoc::WaitForJob(bool abort) {
  if (!m_bBusy) return;
  if (abort) m_bAbort = true;
  // The worker hands its messages to this thread and waits for them, so this thread keeps serving them.
  while (m_bBusy) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  if (m_worker.joinable()) m_worker.join();
}

void CAlbumDoc::ShowProgress(int index) {
  // The index counts the job's items, not list positions. With positions 2, 5 and 9 selected,
  // index 1 moves the caret to position 5 and the title shows 2 of 3. With Process All on, index
  // and position are the same.
  int position = index, total = 0;
  if (m_pListBox == nullptr) return;
  if (m_bProcessAll) {
    total = m_pListBox->GetCount();
  } else {
    const std::vector<int> selected = m_pListBox->GetSelItems();
    total = int(selected.size());
    if (index < 0 || index >= total) return;
    position = selected[size_t(index)];
  }
  m_pListBox->SetCaretIndex(position, true);
  SetTitle(FormatString(res::IDS_BATCH_PROGRESS, std::to_string(index + 1), std::to_string(total)));
  m_pListBox->RepaintItem(position);
}

void CAlbumDoc::OnBatchItemBegin(int index, CAlbumItem* slide) {
  // Marks the slide before the repaint in ShowProgress, so its cell is drawn as the current one.
  if (slide != nullptr) slide->m_bCurrent = 1;
  ShowProgress(index);
}

void CAlbumDoc::OnBatchItemEnd(int index, CAlbumItem* slide) {
  if (slide != nullptr) {
    slide->m_bCurrent = 0;
    // A thumbnail made on the worker takes its place in the slide here, on this thread.
    for (CImageCommand* c : m_commands)
      if (auto* album = dynamic_cast<CAlbumCommand*>(c); album != nullptr && album->m_nType == 1)
        album->ApplyResult(slide);
  }
  ShowProgress(index);
}

void CAlbumDoc::OnBatchCommandBegin(int, CImageCommand*) {}

void CAlbumDoc::OnBatchCommandEnd(int, CImageCommand* command) {
  auto* album = dynamic_cast<CAlbumCommand*>(command);
  // Type 2 gathers one palette over all its slides, so its result is taken when the command ends,
  // not after each slide.
  if (album == nullptr || album->m_nType != 2) return;
  std::vector<BYTE> logPalette;
  if (!album->BuildCommonPalette(&logPalette)) return;
  VorPalette palette;
  // The palette is created from the bytes in logPalette, which must stay alive through this call.
  if (!palette.CreateFromLogPalette(AsLogPalette(logPalette))) return;
  palette.MakeIdentity(0);
  // A hook that is set replaces the new palette document; it does not run in addition to it.
  if (s_commonPaletteHook) {
    s_commonPaletteHook(palette);
    return;
  }
  CPaletteDoc::OpenWithPalette(palette);
}

std::function<void(const VorPalette&)> CAlbumDoc::s_commonPaletteHook;

void CAlbumDoc::OnBatchDone() {
  // Ends the loop in WaitForJob and enables the commands again. The thread is not joined here,
  // because the worker is still waiting for this very message to return.
  m_bBusy = FALSE;
  m_bAbort = false;
  SetTitle(m_strSavedTitle);
  if (m_pListBox != nullptr) {
    m_pListBox->setEnabled(true);
    m_pListBox->viewport()->update();
  }
}

// --- Frame -----------------------------------------------------------------------------------------------

CAlbumMDIChild::CAlbumMDIChild() = default;

bool CAlbumMDIChild::OnCreateClient(CCreateContext* context) {
  // The base class creates the view first; the size hint used below comes from it.
  if (!CMDIChildWnd::OnCreateClient(context)) return false;
  // The frame opens around a few rows and columns of cells.
  FitToViewSizeHint();
  return true;
}

void CAlbumMDIChild::OnFrameActivated() {
  // The cast guards against a frame whose active document is null or not an album.
  if (auto* doc = dynamic_cast<CAlbumDoc*>(GetActiveDocument())) doc->UpdateAlbumProperties();
}

void CAlbumMDIChild::OnLastFrameDeactivated() { CPropertiesFrame::ResetCurrentToNoSelection(); }
