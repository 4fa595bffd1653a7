// Palette document, and the palette edits of the palette view.
#include "display/PaletteDoc.h"


#include <algorithm>
#include <cstring>
#include <vector>

#include "graphic/ClipboardAccess.h"
#include "graphic/DibDoc.h"
#include "graphic/UndoStore.h"
#include "inspector/PropertiesFrame.h"
#include "platform/Archive.h"
#include "platform/Memory.h"
#include "platform/Prompt.h"
#include "platform/ScratchStorage.h"
#include "platform/Strings.h"
#include "platform/WaitCursor.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/View.h"
#include "platform/docview/WinApp.h"
#include "res/ResourceIds.h"

// Keeps one palette per document together with an undo store, and carries out the edits a palette
// view asks for, on a palette document or on a graphic's own palette. An entry edit records the
// old state first, then rebuilds the palette from a changed entry list through SetEntries, marks
// the document modified and has the views redrawn. An undo entry holds either a whole palette or a
// single changed entry; undoing or redoing first saves the current palette to the opposite side,
// so the step can be reversed.
IMPLEMENT_DYNCREATE(CPaletteDoc, CDocument)

namespace {

std::function<CScratchFolder*()> g_rootProvider;

// Replaces the palette by these entries; an empty list is refused (a palette file needs one entry).
bool SetEntries(VorPalette* pal, const std::vector<PALETTEENTRY>& entries) {
  // The upper bound is there because a LOGPALETTE counts its entries in 16 bits: 65536 entries
  // would wrap to a count of 0. A refused list leaves the palette as it was.
  if (entries.empty() || entries.size() > 0xFFFF) return false;
  std::vector<BYTE> buf = MakeLogPalette(entries.data(), entries.size());
  return pal->CreateFromLogPalette(AsLogPalette(buf)) != FALSE;
}

// Asks for a repaint only; unlike UpdateAllViews it does not go through the views' OnUpdate.
void InvalidateViews(CDocument* doc) {
  for (CView* v : doc->GetViews()) v->update();
}

}  // namespace

// The provider is asked once in each document's constructor, so it has to be set before a document
// is created to have an effect on it.
void CPaletteDoc::SetScratchRootProvider(std::function<CScratchFolder*()> provider) {
  g_rootProvider = std::move(provider);
}

CPaletteDoc::CPaletteDoc() {
  // Without a provider the store is created with a null folder. Code here that uses the store
  // tests it for null first, directly or through CanUndo and CanRedo, so a document without a
  // store still works but has nothing to undo.
  m_pUndo = CUndoStore::Create(g_rootProvider ? g_rootProvider() : nullptr, CUndoStore::NextPalName());
  MapCommands();
}

CPaletteDoc::~CPaletteDoc() { m_pUndo.reset(); }

void CPaletteDoc::MapCommands() {
  using namespace res;
  OnCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); });
  OnUpdateCommand(ID_EDIT_UNDO, [this](CCmdUI* ui) { ui->Enable(CanUndo()); });
  OnCommand(ID_EDIT_REDO, [this] { OnEditRedo(); });
  OnUpdateCommand(ID_EDIT_REDO, [this](CCmdUI* ui) { ui->Enable(CanRedo()); });
  OnCommand(ID_PALETTE_CREATE_IDENTITY, [this] { OnCreateIdentityPalette(); });
  // The properties are refreshed after the save because the page shows the file's name, size and
  // modification time, all of which saving can change.
  OnCommand(ID_FILE_SAVE, [this] {
    DoFileSave();
    UpdatePaletteProperties();
  });
  OnCommand(ID_FILE_SAVE_AS, [this] {
    DoSave({});
    UpdatePaletteProperties();
  });
  // A palette is neither printed nor mailed.
  for (UINT id : {UINT(ID_FILE_PRINT), UINT(ID_FILE_PRINT_PREVIEW), UINT(ID_FILE_SEND_MAIL)})
    OnUpdateCommand(id, [](CCmdUI* ui) { ui->Enable(false); });
}

void CPaletteDoc::SetOneBlackEntry() { SetEntries(&m_palette, {PALETTEENTRY{0, 0, 0, 0}}); }

bool CPaletteDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  SetOneBlackEntry();
  SetModifiedFlag(true);
  UpdateAllViews(nullptr);
  return true;
}

bool CPaletteDoc::OnOpenDocument(const std::string& path) {
  if (!CDocument::OnOpenDocument(path)) return false;
  // A document that opened without a palette gets one black entry, so that later edits and saving
  // have a palette to work on.
  if (!m_palette.IsCreated()) SetOneBlackEntry();
  return true;
}

void CPaletteDoc::Serialize(CArchive& ar) {
  // The palette file goes at the file's own position, so the archive must not hold anything back.
  ar.Flush();
  // The palette reads or writes the underlying file directly and reports failure as FALSE.
  // Serialize returns nothing, so the failure is passed on as an archive exception.
  const BOOL ok = ar.IsStoring() ? m_palette.WriteToFile(ar.GetFile()) : m_palette.ReadFromFile(ar.GetFile());
  if (!ok) AfxThrowArchiveException(CArchiveException::generic);
}

BOOL CPaletteDoc::CanUndo() const { return m_pUndo && m_pUndo->CanUndo(); }

// Records the whole palette, for changes that touch many entries at once. The buffer is local, so
// the store has to take over its bytes during Push.
BOOL CPaletteDoc::PushPaletteUndo() {
  if (!m_pUndo) return FALSE;
  std::vector<BYTE> buf = MakeLogPalette(m_palette.Entries().data(), m_palette.Entries().size());
  return m_pUndo->Push(CUndoRecord{buf.data(), DWORD(buf.size()), UNDO_KIND_LOGPALETTE});
}

// Records one entry instead of the whole palette. OnEditUndo reverses it by the operation: put the
// colour back, insert it again, or drop the last entry.
BOOL CPaletteDoc::PushEntryUndo(LONG operation, LONG index, const PALETTEENTRY& previous) {
  if (!m_pUndo) return FALSE;
  CUndoPaletteEdit edit{operation, index, previous};
  return m_pUndo->Push(CUndoRecord{&edit, DWORD(sizeof edit), UNDO_KIND_PALETTE_EDIT});
}

BOOL CPaletteDoc::CanRedo() const { return m_pUndo && m_pUndo->CanRedo(); }

std::vector<BYTE> CPaletteDoc::PaletteRecordBytes() const {
  return MakeLogPalette(m_palette.Entries().data(), m_palette.Entries().size());
}

bool CPaletteDoc::ApplyPaletteRecord(const CUndoRecord& r) {
  // The size is tested against an empty palette's size first, because the entry count read next
  // lies in that header.
  if (r.nKind != UNDO_KIND_LOGPALETTE || !r.pData || r.dwSize < LogPaletteSize(0)) return false;
  const auto* lp = static_cast<const LOGPALETTE*>(r.pData);
  // Only what the record really holds.
  return LogPaletteSize(lp->palNumEntries) <= r.dwSize && m_palette.CreateFromLogPalette(lp) != FALSE;
}

void CPaletteDoc::OnEditUndo() {
  CWaitCursor wait;
  if (!CanUndo()) return;
  // Every redo entry is the whole palette, whatever kind of undo entry it answers.
  {
    std::vector<BYTE> now = PaletteRecordBytes();
    if (!m_pUndo->PushRedo(CUndoRecord{now.data(), DWORD(now.size()), UNDO_KIND_LOGPALETTE})) return;
  }
  // Popped only once the redo entry is stored, so a failed PushRedo leaves the undo entry in
  // place. The popped data now belongs to this method and is freed below, after both branches have
  // read it.
  CUndoRecord r = m_pUndo->Pop();
  std::vector<PALETTEENTRY> entries = m_palette.Entries();
  if (r.nKind == UNDO_KIND_LOGPALETTE) {
    ApplyPaletteRecord(r);
  } else if (r.nKind == UNDO_KIND_PALETTE_EDIT && r.pData && r.dwSize >= sizeof(CUndoPaletteEdit)) {
    CUndoPaletteEdit edit;
    std::memcpy(&edit, r.pData, sizeof edit);
    const LONG n = LONG(entries.size());
    switch (edit.nOperation) {
      case CUndoPaletteEdit::Replaced:
        if (edit.nIndex >= 0 && edit.nIndex < n) entries[size_t(edit.nIndex)] = edit.previous;
        break;
      case CUndoPaletteEdit::Deleted:
        // The index may equal n, so that a deleted last entry can return: deleting index 2 of 3
        // entries leaves n = 2, and inserting at 2 appends it again.
        if (edit.nIndex >= 0 && edit.nIndex <= n) entries.insert(entries.begin() + edit.nIndex, edit.previous);
        break;
      case CUndoPaletteEdit::Added:
        // New entries are appended at the end, so the last one is the one to remove; the recorded
        // index is not read here.
        if (!entries.empty()) entries.pop_back();
        break;
      default: break;
    }
    SetEntries(&m_palette, entries);
  }
  if (r.pData) GlobalFree(r.pData);
  SetModifiedFlag(true);
  UpdatePaletteProperties();
  InvalidateViews(this);
}

void CPaletteDoc::OnEditRedo() {
  if (!CanRedo()) return;
  CWaitCursor wait;
  {
    std::vector<BYTE> now = PaletteRecordBytes();
    // The redo entries must survive this push, because the one to apply is taken from them just
    // below.
    if (!m_pUndo->PushUndoKeepingRedo(CUndoRecord{now.data(), DWORD(now.size()), UNDO_KIND_LOGPALETTE})) return;
  }
  CUndoRecord r = m_pUndo->PopRedo();
  const bool applied = ApplyPaletteRecord(r);
  if (r.pData) GlobalFree(r.pData);
  if (!applied) {
    // Unreadable: the palette stays, so the undo entry just made for it goes.
    if (CUndoRecord back = m_pUndo->Pop(); back.pData) GlobalFree(back.pData);
    return;
  }
  SetModifiedFlag(true);
  UpdatePaletteProperties();
  InvalidateViews(this);
}

void CPaletteDoc::OnCreateIdentityPalette() {
  // No dialog installed counts the same as a cancelled one: the style is negative and nothing
  // changes.
  const int style = CDibDoc::Dialogs().identityPalette ? CDibDoc::Dialogs().identityPalette() : -1;
  if (style < 0) return;
  PushPaletteUndo();
  // A full 256-entry table from the first 256 entries, black beyond them.
  std::vector<PALETTEENTRY> work(256, PALETTEENTRY{0, 0, 0, 0});
  m_palette.GetPaletteEntries(0, 256, work.data());
  // The palette must have its 256 entries before MakeIdentity works on it. A 16-entry palette
  // becomes its 16 colours followed by 240 black ones.
  SetEntries(&m_palette, work);
  m_palette.MakeIdentity(style);
  SetModifiedFlag(true);
  UpdatePaletteProperties();
  UpdateAllViews(nullptr);
}

// Does nothing while there is no Properties window. Otherwise it fills a fresh page from the
// current path and palette, so callers run it after the change or save it should show.
void CPaletteDoc::UpdatePaletteProperties() {
  CPropertiesFrame* frame = CPropertiesFrame::Current();
  if (!frame) return;
  auto* page = new CPropInspPalPropPg;
  page->m_strFileName = m_strPathName;
  DescribeFile(m_strPathName, &page->m_strFileSize, &page->m_strModified);
  page->m_strEntries = Format("%d", m_palette.GetEntryCount());
  page->UpdateData(false);
  frame->GetSheet()->SetPages(page, LoadString(res::IDS_PALETTE_PROPERTIES), true);
}

BOOL CPaletteDoc::CopyPalette(const QObject* owner) {
  return CClipboardAccess::CopyPaletteToClipboard(owner, &m_palette);
}

BOOL CPaletteDoc::PastePalette(const QObject* owner) {
  if (!CClipboardAccess::PastePaletteFromClipboard(owner, &m_palette)) return FALSE;
  // A new change: what was undone before it can no longer be redone.
  if (m_pUndo) m_pUndo->ClearRedo();
  SetModifiedFlag(true);
  UpdateAllViews(nullptr);
  return TRUE;
}

CPaletteDoc* CPaletteDoc::OpenWithPalette(const VorPalette& palette) {
  CWinApp* app = AfxGetApp();
  if (!app) return nullptr;
  for (CDocTemplate* t : app->GetTemplates()) {
    if (t->GetResourceId() != UINT(res::IDR_PALETTETYPE)) continue;
    auto* doc = dynamic_cast<CPaletteDoc*>(t->OpenDocumentFile({}));
    if (!doc) return nullptr;
    if (palette.IsCreated()) doc->m_palette.CopyFrom(&palette);
    doc->SetModifiedFlag(true);
    // The palette was replaced after the template had opened the document, so the views are
    // initialised again to pick up the new entries.
    for (CView* v : doc->GetViews()) v->OnInitialUpdate();
    doc->UpdatePaletteProperties();
    return doc;
  }
  return nullptr;
}

// --- Edits from a palette view ---------------------------------------------------------------------------

VorPalette* PaletteOfDocument(CDocument* doc) {
  // The pointer leads into the document itself, so changes through it are changes to the document,
  // and it must not outlive it. Other document types give null.
  if (auto* p = dynamic_cast<CPaletteDoc*>(doc)) return &p->m_palette;
  if (auto* d = dynamic_cast<CDibDoc*>(doc)) return &d->m_palette;
  return nullptr;
}

// Applies the outcome of the entry dialog: IDOK replaces or appends, kEntryDelete removes.
// Returning false means nothing was changed or recorded. A palette that was found proves the
// document is one of the two types, so dibDoc is not null wherever palDoc is. With 200 entries at
// 8 bits, index 230 is an empty cell and its colour becomes entry 200; at another bit depth the
// same index is refused.
bool ApplyPaletteEntryEdit(CDocument* doc, int index, int bitDepth, int result, const PALETTEENTRY& colour) {
  VorPalette* pal = PaletteOfDocument(doc);
  if (!pal || !pal->IsCreated() || index < 0 || (result != IDOK && result != kEntryDelete)) return false;
  auto* palDoc = dynamic_cast<CPaletteDoc*>(doc);
  auto* dibDoc = dynamic_cast<CDibDoc*>(doc);
  std::vector<PALETTEENTRY> entries = pal->Entries();
  const int n = int(entries.size());
  const PALETTEENTRY previous = index < n ? entries[size_t(index)] : PALETTEENTRY{0, 0, 0, 0};
  PALETTEENTRY chosen = colour;
  bool remap = false;

  if (result == kEntryDelete) {
    // There is nothing to delete past the last entry, and a palette keeps at least one entry.
    if (index >= n || n <= 1) return false;
    if (palDoc) palDoc->PushEntryUndo(CUndoPaletteEdit::Deleted, index, previous);
    else dibDoc->PushUndo();
    entries.erase(entries.begin() + index);
    remap = true;
  } else if (index < n || bitDepth != 8) {
    // The one-row grid of a 4-bit graphic edits the column's entry in place.
    if (index >= n) return false;
    // Only the colour is taken from the caller; the entry keeps the flags it had.
    chosen.peFlags = previous.peFlags;
    CUndoPaletteEdit edit{CUndoPaletteEdit::Replaced, index, previous};
    if (palDoc) palDoc->PushEntryUndo(edit.nOperation, edit.nIndex, edit.previous);
    else if (CUndoStore* store = dibDoc->GetUndoStore()) store->Push(CUndoRecord{&edit, DWORD(sizeof edit), UNDO_KIND_PALETTE_EDIT});
    entries[size_t(index)] = chosen;
  } else {
    // An empty cell: the colour is appended whichever empty cell it was.
    if (palDoc) palDoc->PushEntryUndo(CUndoPaletteEdit::Added, n + 1, previous);
    else dibDoc->PushUndo();
    entries.push_back(chosen);
  }
  doc->SetModifiedFlag(true);
  SetEntries(pal, entries);
  if (dibDoc) {
    // The image is mapped after the palette has its new entries. The flag is TRUE only for a
    // deletion, which moves every later entry down by one: deleting index 5 turns entry 6 into
    // entry 5.
    dibDoc->m_dib.MapToPalette(pal, remap ? TRUE : FALSE);
    dibDoc->RefreshDisplay();
    // The graphic's own views show the changed colours too.
    dibDoc->UpdateAllViews(nullptr);
  }
  return true;
}

bool PastePaletteIntoDocument(CDocument* doc, const QObject* owner) {
  if (auto* palDoc = dynamic_cast<CPaletteDoc*>(doc)) return palDoc->PastePalette(owner) != FALSE;
  auto* dibDoc = dynamic_cast<CDibDoc*>(doc);
  if (!dibDoc || dibDoc->m_dib.IsEmpty()) return false;
  // Pasted into a temporary palette first, so a failed paste leaves the graphic and its undo store
  // untouched.
  VorPalette pasted;
  if (!CClipboardAccess::PastePaletteFromClipboard(owner, &pasted)) return false;
  // The image changes with its palette: Undo can bring the old one back.
  dibDoc->PushUndo();
  // The document's palette is replaced before the image is mapped to it, and the display bitmap is
  // refreshed before the views are told to update.
  dibDoc->m_palette.CopyFrom(&pasted);
  dibDoc->m_dib.MapToPalette(&dibDoc->m_palette, TRUE);
  dibDoc->RefreshDisplay();
  dibDoc->SetModifiedFlag(true);
  dibDoc->UpdateAllViews(nullptr);
  return true;
}
