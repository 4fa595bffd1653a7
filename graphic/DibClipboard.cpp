// The graphic document's copy and paste on the system clipboard.
#include "graphic/ClipboardAccess.h"
#include "graphic/DibDoc.h"
#include "settings/AppSettings.h"

namespace {

class CSystemDibClipboard : public CDibClipboard {
 public:
  BOOL Copy(CDibDoc* doc) override {
    const CAppSettings defaults;
    const CAppSettings* settings = CDibDoc::CurrentSettings() ? CDibDoc::CurrentSettings() : &defaults;
    return CClipboardAccess::CopyToClipboard(nullptr, &doc->m_dib, doc->HasSelection() ? &doc->GetSelection() : nullptr,
                                             &doc->m_palette, &doc->m_bitmap, *settings);
  }
  // Undo first, so a paste can be taken back; the document rebuilds its display after it.
  BOOL Paste(CDibDoc* doc) override {
    return CClipboardAccess::PasteFromClipboard(
        nullptr, &doc->m_dib, [doc] { doc->PushUndo(); }, [doc] { return doc->UpdateAfterChange(FALSE); });
  }
  BOOL CanPaste() override { return CClipboardAccess::CanPaste(nullptr); }
};

}  // namespace

CDibClipboard* CDibDoc::SystemClipboard() {
  static CSystemDibClipboard clipboard;
  return &clipboard;
}
