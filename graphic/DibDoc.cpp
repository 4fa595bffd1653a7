// The graphic document.
#include "graphic/DibDoc.h"

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <future>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "graphic/PictureAhead.h"
#include "graphic/PictureFolder.h"
#include "graphic/UndoStore.h"
#include "image/ConvertJob.h"
#include "image/PhotoDescription.h"
#include "image/ProcessCommand.h"
#include "imaging/Status.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Prompt.h"
#include "platform/ScratchStorage.h"
#include "platform/StartupTrace.h"
#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "settings/AppSettings.h"

IMPLEMENT_DYNCREATE(CDibDoc, CDocument)

namespace {

CAppSettings* g_fixedSettings = nullptr;
CScratchFolder* g_fixedRoot = nullptr;
std::function<void(CAppSettings**, CScratchFolder**)> g_provider;

CAppSettings* Settings() {
  CAppSettings* settings = g_fixedSettings;
  CScratchFolder* root = g_fixedRoot;
  if (g_provider) g_provider(&settings, &root);
  return settings;
}
CScratchFolder* Root() {
  CAppSettings* settings = g_fixedSettings;
  CScratchFolder* root = g_fixedRoot;
  if (g_provider) g_provider(&settings, &root);
  return root;
}
CDibClipboard* g_clipboard = nullptr;

constexpr int kFormatIcon = 25;

bool DepthAllowed(uint32_t mask, int bits) {
  switch (bits) {
    case 1: return (mask & 0x1) != 0;
    case 4: return (mask & 0x10) != 0;
    case 8: return (mask & 0x100) != 0;
    case 24: return (mask & 0x1000) != 0;
    default: return false;
  }
}

// The one-based Save As row of a format; the first row when the format has none.
int SaveAsIndexOf(int format) {
  int index = 1;
  for (const res::SaveAsRow& row : res::SaveAsRows()) {
    if (row.format == format) return index;
    ++index;
  }
  return 1;
}

// Looked up once: the update handler runs at every idle moment.
bool MailProgramPresent() {
  static const bool present = !QStandardPaths::findExecutable("xdg-email").isEmpty();
  return present;
}

bool StartMail(const std::string& path) {
  // No shell: the path is one argument.
  return QProcess::startDetached("xdg-email", {"--attach", QString::fromStdString(path)});
}

}  // namespace

std::function<bool()> CDibDoc::s_canSendMail = MailProgramPresent;
std::function<bool(const std::string&)> CDibDoc::s_sendMail = StartMail;
std::function<void(const VorPalette&)> CDibDoc::s_createPaletteWindow;

void CDibDoc::SetEnvironment(CAppSettings* settings, CScratchFolder* root) {
  g_fixedSettings = settings;
  g_fixedRoot = root;
  g_provider = nullptr;
}

void CDibDoc::SetEnvironmentProvider(std::function<void(CAppSettings**, CScratchFolder**)> provider) {
  g_provider = std::move(provider);
}

CDibDocDialogs& CDibDoc::Dialogs() {
  static CDibDocDialogs dialogs;
  return dialogs;
}

void CDibDoc::SetClipboard(CDibClipboard* clipboard) { g_clipboard = clipboard; }

CAppSettings* CDibDoc::CurrentSettings() { return Settings(); }

CDibDoc::CDibDoc() {
  m_pUndo = CUndoStore::Create(Root(), CUndoStore::NextDibName());
  MapCommands();
}

CDibDoc::~CDibDoc() {
  m_pAhead.reset();
  m_pUndo.reset();
}

bool CDibDoc::s_bDecodeAhead = true;

namespace {

struct COpenAhead {
  std::string path;  // full path
  std::future<std::unique_ptr<VorDIBXIO>> image;
};
COpenAhead& OpenAhead() {
  static COpenAhead ahead;
  return ahead;
}

}  // namespace

void CDibDoc::DecodeAheadOfOpen(const std::string& path) {
  DropDecodedAheadOfOpen();
  // Only a regular file: a FIFO or a device could keep the worker, and the program's end, waiting.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  COpenAhead& ahead = OpenAhead();
  ahead.path = AfxFullPath(path);
  ahead.image = std::async(std::launch::async, [file = ahead.path] {
    auto image = std::make_unique<VorDIBXIO>();
    try {
      CFile f;
      if (!f.Open(file, CFile::modeRead | CFile::shareDenyWrite) || !image->ReadFromFile(&f) || image->IsEmpty())
        image.reset();
    } catch (const CException&) {
      image.reset();
    }
    return image;
  });
}

void CDibDoc::DropDecodedAheadOfOpen() {
  COpenAhead& ahead = OpenAhead();
  if (ahead.image.valid()) ahead.image.get();
  ahead.path.clear();
}

namespace {

// The picture decoded ahead for `path`, when it is the one; the caller reads the file itself otherwise
// (also when the worker could not read it, so that the error is the open's own).
std::unique_ptr<VorDIBXIO> TakeDecodedAheadOfOpen(const std::string& path) {
  COpenAhead& ahead = OpenAhead();
  if (!ahead.image.valid() || path.empty() || AfxFullPath(path) != ahead.path) return nullptr;
  std::unique_ptr<VorDIBXIO> image = ahead.image.get();
  ahead.path.clear();
  return image;
}

}  // namespace

void CDibDoc::MapCommands() {
  using namespace res;
  const auto image = [this](CCmdUI* ui) { ui->Enable(!m_dib.IsEmpty()); };
  const auto imageAnd = [this](std::function<bool(int)> rule) {
    return [this, rule](CCmdUI* ui) { ui->Enable(!m_dib.IsEmpty() && rule(m_dib.BitCount())); };
  };

  OnCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); });
  OnUpdateCommand(ID_EDIT_UNDO, [this](CCmdUI* ui) { ui->Enable(CanUndo()); });
  OnCommand(ID_EDIT_REDO, [this] { OnEditRedo(); });
  OnUpdateCommand(ID_EDIT_REDO, [this](CCmdUI* ui) { ui->Enable(CanRedo()); });
  struct StepCommand {
    int id;
    int step;
  };
  const StepCommand steps[] = {{ID_VIEW_NEXT_PICTURE, CPictureFolder::kNext},
                               {ID_VIEW_PREVIOUS_PICTURE, CPictureFolder::kPrevious},
                               {ID_VIEW_FIRST_PICTURE, CPictureFolder::kFirst},
                               {ID_VIEW_LAST_PICTURE, CPictureFolder::kLast}};
  for (const StepCommand& c : steps) {
    const int step = c.step;
    OnCommand(c.id, [this, step] { StepPicture(step); });
    OnUpdateCommand(c.id, [this](CCmdUI* ui) { ui->Enable(CanStepPicture()); });
  }
  OnCommand(ID_FILE_SEND_MAIL, [this] { OnFileSendMail(); });
  OnUpdateCommand(ID_FILE_SEND_MAIL, [this](CCmdUI* ui) { ui->Enable(!m_dib.IsEmpty() && s_canSendMail && s_canSendMail()); });

  OnCommand(ID_IMAGE_CROP, [this] {
    if (m_dib.IsEmpty() || !m_bSelection) return;
    PushUndo();
    m_dib.Crop(&m_tracker.m_rect, nullptr);
    UpdateAfterChange(FALSE);
  });
  OnUpdateCommand(ID_IMAGE_CROP, [this](CCmdUI* ui) { ui->Enable(!m_dib.IsEmpty() && m_bSelection); });
  OnCommand(ID_IMAGE_AUTO_CROP, [this] {
    if (m_dib.IsEmpty()) return;
    PushUndo();
    m_dib.AutoCrop(Settings() ? Settings()->m_nAutoCropSensitivity : 10);
    UpdateAfterChange(FALSE);
  });
  OnUpdateCommand(ID_IMAGE_AUTO_CROP, image);

  struct Op { int id; int op; std::function<bool(int)> rule; };
  const auto any = [](int) { return true; };
  const Op ops[] = {
      {ID_ROTATE_90, kOpRotate90, any},
      {ID_ROTATE_180, kOpRotate180, any},
      {ID_ROTATE_270, kOpRotate270, any},
      {ID_FLIP_HORIZONTAL, kOpFlipHorizontal, any},
      {ID_FLIP_VERTICAL, kOpFlipVertical, any},
      {ID_COLOR_MONO_PATTERN, kOpMonoPattern, [](int d) { return d != 1; }},
      {ID_COLOR_MONO_HALFTONE, kOpMonoHalftone, [](int d) { return d != 1; }},
      {ID_COLOR_MONO_DIFFUSION, kOpMonoDiffusion, [](int d) { return d != 1; }},
      {ID_COLOR_16_PATTERN, kOp16Pattern, [](int d) { return d != 1 && d != 4; }},
      {ID_COLOR_16_DIFFUSION, kOp16Diffusion, [](int d) { return d != 1 && d != 4; }},
      {ID_COLOR_16_OCTREE_VGA, kOp16OctreeVga, [](int d) { return d != 1 && d != 4; }},
      {ID_COLOR_16_OCTREE, kOp16Octree, [](int d) { return d != 1 && d != 4; }},
      {ID_COLOR_16_PROMOTION, kOp16ColorPromotion, [](int d) { return d < 4; }},
      {ID_COLOR_256_GRAY_SCALE, kOp256GrayScale, [](int d) { return d != 1; }},
      {ID_COLOR_256_POPULARITY, kOp256Popularity, [](int d) { return d == 24; }},
      {ID_COLOR_256_MEDIAN_CUT, kOp256MedianCut, [](int d) { return d == 24; }},
      {ID_COLOR_256_OCTREE, kOp256Octree, [](int d) { return d == 24; }},
      {ID_COLOR_256_PROMOTION, kOp256ColorPromotion, [](int d) { return d < 8; }},
      {ID_COLOR_TRUE_PROMOTION, kOpTrueColorPromotion, [](int d) { return d < 16; }},
  };
  for (const Op& o : ops) {
    const int op = o.op;
    OnCommand(o.id, [this, op] {
      if (!m_dib.IsEmpty()) ProcessImage(op, TRUE);
    });
    OnUpdateCommand(o.id, imageAnd(o.rule));
  }

  OnCommand(ID_IMAGE_RESIZE, [this] {
    if (m_dib.IsEmpty()) return;
    int cx = m_dib.Width(), cy = m_dib.Height();
    if (Dialogs().resize && Dialogs().resize(&cx, &cy)) ProcessImage(kOpResize, TRUE, cx, cy);
  });
  OnUpdateCommand(ID_IMAGE_RESIZE, image);
  OnCommand(ID_PALETTE_CREATE_IDENTITY, [this] {
    if (m_dib.IsEmpty() || m_dib.BitCount() != 8) return;
    const int style = Dialogs().identityPalette ? Dialogs().identityPalette() : -1;
    if (style >= 0) ProcessImage(kOpIdentityPalette, TRUE, 0, 0, style);
  });
  OnUpdateCommand(ID_PALETTE_CREATE_IDENTITY, imageAnd([](int d) { return d == 8; }));
  OnCommand(ID_PALETTE_APPLY_FILE, [this] { OnApplyPaletteFile(FALSE); });
  OnUpdateCommand(ID_PALETTE_APPLY_FILE, imageAnd([](int d) { return d > 7; }));
  OnCommand(ID_PALETTE_APPLY_FILE_DITHER, [this] { OnApplyPaletteFile(TRUE); });
  OnUpdateCommand(ID_PALETTE_APPLY_FILE_DITHER, imageAnd([](int d) { return d > 7; }));
  OnCommand(ID_PALETTE_CREATE_WINDOW, [this] {
    if (!m_dib.IsEmpty() && m_dib.BitCount() == 8 && s_createPaletteWindow) s_createPaletteWindow(m_palette);
  });
  OnUpdateCommand(ID_PALETTE_CREATE_WINDOW,
                  imageAnd([](int d) { return d == 8 && CDibDoc::s_createPaletteWindow != nullptr; }));

  OnCommand(ID_EDIT_COPY, [this] {
    if (g_clipboard && !m_dib.IsEmpty()) g_clipboard->Copy(this);
  });
  OnUpdateCommand(ID_EDIT_COPY, [this](CCmdUI* ui) { ui->Enable(g_clipboard && !m_dib.IsEmpty()); });
  OnCommand(ID_EDIT_PASTE, [this] {
    if (g_clipboard) g_clipboard->Paste(this);
  });
  OnUpdateCommand(ID_EDIT_PASTE, [](CCmdUI* ui) { ui->Enable(g_clipboard && g_clipboard->CanPaste()); });
}

void CDibDoc::RemoveTrackingView(CDibImageView* view) {
  if (m_tracker.m_pTrackingView == view) m_tracker.m_pTrackingView = nullptr;
}

void CDibDoc::SetSelection(const RECT& rc) {
  m_tracker.m_rect = rc;
  m_bSelection = rc.right > rc.left && rc.bottom > rc.top;
}

BOOL CDibDoc::CanUndo() const { return m_pUndo && m_pUndo->CanUndo(); }

BOOL CDibDoc::RefreshDisplay() {
  if (m_dib.IsEmpty()) return FALSE;
  const UINT dither = Settings() ? UINT(Settings()->m_nDitherMode) : 1u;
  // A picture the view can paint a part at a time has its whole display bitmap made only when
  // something else asks for it (full screen, printing, the clipboard): no second copy of the picture,
  // and none of the time to make it before the first paint.
  if (m_dib.CanShowParts()) {
    m_bitmap.DeleteObject();
    if (!m_dib.CreateDisplayPalette(&m_palette)) return FALSE;
    m_bitmap.Defer([this, dither](CBitmap* bitmap) {
      if (!m_dib.IsEmpty()) m_dib.CreateDisplayBitmap(bitmap, nullptr, dither);
    });
    return TRUE;
  }
  return m_dib.CreateDisplayBitmap(&m_bitmap, &m_palette, dither);
}

BOOL CDibDoc::UpdateAfterChange(BOOL bReinitViews) {
  // The image has changed even when its display cannot be rebuilt: a selection of the old one would
  // crop the wrong pixels.
  m_bSelection = FALSE;
  if (!RefreshDisplay()) return FALSE;
  if (bReinitViews)
    for (CView* v : GetViews()) v->OnInitialUpdate();
  UpdateAllViews(nullptr, 0);
  UpdateImageProperties();
  SetModifiedFlag(true);
  return TRUE;
}

void CDibDoc::UpdateImageProperties() {
  CPropertiesFrame* frame = CPropertiesFrame::Current();
  if (!frame) return;
  auto* page = new CPropInspImgPropPg;
  page->m_strFileName = m_strPathName;
  DescribeFile(m_strPathName, &page->m_strFileSize, &page->m_strModified);
  if (!m_dib.IsEmpty()) {
    page->m_strType = VorDIBXIO::FormatName(m_dib.m_nFormat);
    page->m_strSize = Format("%dx%d", m_dib.Width(), m_dib.Height());
    page->m_strColors = Format("%ld", 1L << m_dib.BitCount());
    page->m_strColorDepth = Format("%d", m_dib.BitCount());
  }
  const PhotoDescription photo = DescribePhotoFile(m_strPathName);
  page->m_strCamera = photo.camera;
  page->m_strLens = photo.lens;
  page->m_strExposure = photo.exposure;
  page->m_strDateTaken = photo.dateTaken;
  page->m_strPosition = photo.position;
  page->UpdateData(false);
  frame->GetSheet()->SetPages(page, LoadString(res::IDS_IMAGE_PROPERTIES), false);
}

CUndoRecord CDibDoc::ImageRecord() const {
  const BITMAPINFOHEADER* bi = m_dib.m_lpbi;
  const DWORD size = DWORD(bi->biSize + DIBPaletteSize(bi) + DIBRowBytes(bi) * DWORD(m_dib.Height()));
  return CUndoRecord{m_dib.m_lpbi, size, UNDO_KIND_DIB};
}

BOOL CDibDoc::PushUndo() {
  if (!m_pUndo || m_dib.IsEmpty()) return FALSE;
  return m_pUndo->Push(ImageRecord());
}

BOOL CDibDoc::CanRedo() const { return m_pUndo && m_pUndo->CanRedo(); }

void CDibDoc::OnEditRedo() {
  if (!CanRedo() || m_dib.IsEmpty()) return;
  CWaitCursor wait;
  if (!m_pUndo->PushUndoKeepingRedo(ImageRecord())) return;
  CUndoRecord r = m_pUndo->PopRedo();
  if (r.nKind == UNDO_KIND_DIB && r.pData) {
    InstallImage(static_cast<BITMAPINFOHEADER*>(r.pData));
    UpdateAfterChange(FALSE);
  } else {
    // Unreadable: the image stays, and so must the undo entry just made for it.
    if (r.pData) GlobalFree(r.pData);
    if (CUndoRecord back = m_pUndo->Pop(); back.pData) GlobalFree(back.pData);
  }
}

void CDibDoc::InstallImage(BITMAPINFOHEADER* p) {
  m_dib.Attach(p, TRUE);
}

BOOL CDibDoc::ProcessImage(int nOp, BOOL bPushUndo, int cx, int cy, int nParam, const std::string& strPath,
                           BOOL bDither) {
  CProcessCommand cmd;
  cmd.m_lpSource = m_dib.m_lpbi;
  cmd.m_nOperation = nOp;
  cmd.m_nWidth = cx;
  cmd.m_nHeight = cy;
  cmd.m_nIdentityStyle = nParam;
  cmd.m_strPaletteFile = strPath;
  cmd.m_bDither = bDither;
  cmd.m_bDiffuse = Settings() && Settings()->m_bDiffuseReductions ? TRUE : FALSE;

  // Let the screen catch up before the wait.
  QCoreApplication::processEvents();
  if (CWinApp* app = AfxGetApp())
    for (long n = 0; app->OnIdle(n); ++n) {
    }

  CWaitCursor wait;
  if (bPushUndo) PushUndo();
  const BOOL ok = cmd.Execute();
  int code;
  if (ok) {
    if (cmd.m_lpResult && cmd.m_lpResult != m_dib.m_lpbi) InstallImage(cmd.m_lpResult);
    code = UpdateAfterChange(FALSE) ? 0 : m_dib.m_nError;
  } else {
    code = cmd.m_nStatus;
  }
  if (code != 0) {
    AfxMessageBox(ProcessErrorText(code), MB_ICONEXCLAMATION);
    UpdateAllViews(nullptr, 0);
  }
  return ok;
}

std::string CDibDoc::ProcessErrorText(int code) {
  return FormatString(res::IDS_FAILED_TO_PROCESS_IMAGE, std::to_string(code)) + "\n" + VorDIBXIO::ErrorText(code);
}

int CDibDoc::CheckFormat(int nFormat, VorDIBXIO* pImage, int* pReserved) {
  if (pReserved) *pReserved = 0;
  const uint32_t mask = CConvertJob::DepthMaskOf(nFormat);
  const bool allowed = DepthAllowed(mask, pImage->BitCount());
  const bool resize = nFormat == kFormatIcon && (pImage->Width() != 32 || pImage->Height() != 32);
  if (allowed && !resize) return 1;
  bool pushed = false, changed = false;
  if (allowed) {
    if (AfxMessageBox(LoadString(res::IDS_RESIZE_NEEDED), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return 2;
  } else {
    const int op = Dialogs().changeFormat ? Dialogs().changeFormat(mask, pImage, resize ? TRUE : FALSE) : -1;
    if (op < 0) return 2;
    PushUndo();
    pushed = true;
    if (ProcessImage(op, FALSE)) changed = true;
  }
  if (resize) {
    if (!pushed) PushUndo();
    if (ProcessImage(kOpResize, FALSE, 32, 32)) changed = true;
  }
  return changed ? -1 : 1;
}

void CDibDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    if (!m_dib.WriteToFile(ar.GetFile())) {
      // A full disk is the file's error, which the framework reports with its cause.
      if (m_dib.m_nError == imaging::kErrDiskFull) AfxThrowFileException(CFileException::diskFull, ENOSPC);
      AfxThrowArchiveException(CArchiveException::generic);
    }
    return;
  }
  ar.Flush();
  StartupMark("decode starts");
  if (std::unique_ptr<VorDIBXIO> ahead = TakeDecodedAheadOfOpen(ar.GetFile()->GetFilePath())) {
    m_dib.Attach(ahead->m_lpbi, TRUE);
    ahead->m_lpbi = nullptr;  // the block is the document's now
    m_dib.m_nFormat = ahead->m_nFormat;
    m_dib.m_bPartial = ahead->m_bPartial;
  } else if (!m_dib.ReadFromFile(ar.GetFile())) {
    AfxThrowArchiveException(CArchiveException::generic);
  }
  StartupMark("decoded");
  if (!RefreshDisplay()) AfxThrowArchiveException(CArchiveException::badClass);
  StartupMark("display converted");
  if (m_dib.m_bPartial) AfxMessageBox(VorDIBXIO::PartialText(ar.GetFile()->GetFilePath()), MB_ICONINFORMATION);
}

bool CDibDoc::DoSave(const std::string& pathIn, bool replace) {
  const int oldFormat = m_dib.m_nFormat;
  bool converted = false;
  std::string path = pathIn;
  if (!path.empty()) {
    const int r = CheckFormat(oldFormat, &m_dib, nullptr);
    if (r == 2) return false;
    if (r == -1) converted = true;
  } else {
    std::string proposed = m_strPathName;
    if (proposed.empty() && replace) {
      proposed = m_strTitle;
      if (m_pDocTemplate) proposed += m_pDocTemplate->GetDocString(CDocTemplate::filterExt);
    }
    int newFormat = oldFormat;
    for (;;) {
      int filterIndex = SaveAsIndexOf(oldFormat);
      std::string chosen;
      if (Dialogs().saveAs) {
        if (!Dialogs().saveAs(proposed, &filterIndex, &chosen) || chosen.empty()) return false;
      } else {
        FileDialogRequest req;
        req.open = false;
        req.filter = res::g_strGraphicSaveAsFilters;
        req.filterIndex = filterIndex;
        req.fileName = proposed;
        req.overwritePrompt = true;
        FileDialogResult r = GetPrompter()->FileDialog(req);
        if (!r.accepted || r.paths.empty()) return false;
        filterIndex = r.filterIndex;
        chosen = r.paths.front();
      }
      const res::SaveAsRow* row = res::SaveAsRowOf(filterIndex);
      newFormat = row ? row->format : oldFormat;
      // The written name ends in the type's extension, whatever was typed; a file of that name was
      // not what the dialog asked about, so replacing it is asked here.
      if (row) {
        const std::string written = res::NameForSaveAsType(chosen, row->text);
        std::error_code missing;
        if (written != chosen && std::filesystem::exists(written, missing) &&
            AfxMessageBox(FormatString(res::IDS_SAVE_AS_REPLACE, written), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
          continue;
        chosen = written;
      }
      const int check = CheckFormat(newFormat, &m_dib, nullptr);
      if (check == 2) continue;
      if (check == -1) converted = true;
      path = chosen;
      break;
    }
    m_dib.m_nFormat = newFormat;
  }

  bool saved;
  {
    CWaitCursor wait;
    // Written aside and renamed over the target: a failure removes only the partial copy.
    saved = OnSaveDocument(path);
  }
  if (saved) {
    if (replace) SetPathName(path);
    UpdateImageProperties();
    if (m_pUndo) m_pUndo->Clear();
    return true;
  }
  m_dib.m_nFormat = oldFormat;
  if (converted) RestoreFromUndo();
  return false;
}

void CDibDoc::RestoreFromUndo(bool bKeepForRedo) {
  if (!CanUndo()) return;
  CWaitCursor wait;
  // Every redo entry is the whole image, whatever kind of undo entry it answers.
  if (bKeepForRedo && !m_dib.IsEmpty() && !m_pUndo->PushRedo(ImageRecord())) return;
  CUndoRecord r = m_pUndo->Pop();
  if (r.nKind == UNDO_KIND_DIB && r.pData) {
    InstallImage(static_cast<BITMAPINFOHEADER*>(r.pData));
    UpdateAfterChange(FALSE);
  } else if (r.nKind == UNDO_KIND_PALETTE_EDIT && r.pData && r.dwSize >= sizeof(CUndoPaletteEdit)) {
    const auto* edit = static_cast<const CUndoPaletteEdit*>(r.pData);
    if (edit->nIndex >= 0 && edit->nIndex < m_palette.GetEntryCount())
      m_palette.SetPaletteEntries(UINT(edit->nIndex), 1, &edit->previous);
    m_dib.MapToPalette(&m_palette, edit->nOperation == CUndoPaletteEdit::Replaced ? FALSE : TRUE);
    GlobalFree(r.pData);
    RefreshDisplay();
    UpdateAfterChange(FALSE);
  } else if (r.pData) {
    GlobalFree(r.pData);
  }
}

void CDibDoc::OnEditUndo() { RestoreFromUndo(true); }

BOOL CDibDoc::CanStepPicture() const { return !m_strPathName.empty(); }

BOOL CDibDoc::StepPicture(int stepIn) {
  if (!CanStepPicture()) return FALSE;
  const auto step = static_cast<CPictureFolder::Step>(stepIn);
  const std::string folder = CPictureFolder::FolderOf(m_strPathName);
  if (!m_pFolder || m_pFolder->Folder() != folder) {
    // Another folder (a Save As elsewhere): what was decoded ahead belongs to the old one.
    if (m_pAhead) m_pAhead->Discard();
    m_pFolder = std::make_unique<CPictureFolder>(folder);
  } else {
    m_pFolder->Rescan();
  }
  m_pFolder->SetCurrent(m_strPathName);
  const std::string target = m_pFolder->Find(step);
  if (target.empty() || target == m_strPathName) return FALSE;
  if (!SaveModified()) return FALSE;
  if (!m_pAhead) m_pAhead = std::make_unique<CPictureAhead>();
  CDecodedPicture picture = m_pAhead->Take(target);
  if (!picture.dib) {
    CWaitCursor wait;
    picture = DecodePicture(target);
  }
  if (!ShowPicture(std::move(picture))) return FALSE;
  if (s_bDecodeAhead) {
    m_pFolder->SetCurrent(m_strPathName);
    const CPictureFolder::Step onward = step == CPictureFolder::kPrevious || step == CPictureFolder::kLast
                                            ? CPictureFolder::kPrevious
                                            : CPictureFolder::kNext;
    const std::string ahead = m_pFolder->Find(onward);
    if (ahead.empty())
      m_pAhead->Discard();
    else
      m_pAhead->Request(ahead);
  }
  return TRUE;
}

BOOL CDibDoc::ShowPicture(CDecodedPicture&& picture) {
  if (!picture.dib) {
    AfxMessageBox(FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, picture.path), MB_ICONEXCLAMATION);
    return FALSE;
  }
  DeleteContents();
  InstallImage(static_cast<BITMAPINFOHEADER*>(picture.dib.release()));
  m_dib.m_nFormat = picture.format;
  m_dib.m_bPartial = picture.partial;
  m_bSelection = FALSE;
  if (m_pUndo) m_pUndo->Clear();
  RefreshDisplay();
  // Stepping is looking, not opening: the recent-file list keeps the file the user opened.
  SetPathName(picture.path, false);
  SetModifiedFlag(false);
  for (CView* v : GetViews()) v->OnInitialUpdate();
  UpdateAllViews(nullptr, 0);
  UpdateImageProperties();
  // A cut file is said once, as its open says it.
  if (m_dib.m_bPartial) AfxMessageBox(VorDIBXIO::PartialText(picture.path), MB_ICONINFORMATION);
  return TRUE;
}

void CDibDoc::OnApplyPaletteFile(BOOL bDither) {
  if (m_dib.IsEmpty() || m_dib.BitCount() <= 7) return;
  if (m_dib.BitCount() > 8 &&
      AfxMessageBox(LoadString(res::IDS_CONVERT_TO_256), MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return;
  FileDialogRequest req;
  req.open = true;
  req.filter = LoadString(res::IDS_PALETTE_FILTERS);
  req.mustExist = true;
  FileDialogResult r = GetPrompter()->FileDialog(req);
  if (!r.accepted || r.paths.empty()) return;
  ProcessImage(kOpApplyPaletteFile, TRUE, 0, 0, 0, r.paths.front(), bDither);
}

void CDibDoc::OnFileSendMail() {
  if (m_dib.IsEmpty() || !s_sendMail) return;
  // A copy in a private folder of its own, named after the document, in the document's format.
  static QTemporaryDir dir;
  if (!dir.isValid()) return;
  std::string name = m_strTitle.empty() ? std::string("image") : m_strTitle;
  for (char& c : name)
    if (c == '/') c = '_';
  if (name == "." || name == "..") name = "image";
  const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
  if (!m_dib.WriteFile(path)) {
    AfxMessageBox(m_dib.SaveFailureText(path), MB_ICONEXCLAMATION);
    return;
  }
  s_sendMail(path);
}
