// The palette document: one palette kept as a palette file, with its own undo history; and the palette
// edits that a palette view makes on either a palette document or a graphic document's palette.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "image/VorPalette.h"
#include "platform/Types.h"
#include "platform/docview/Document.h"

class CScratchFolder;
class CUndoStore;
struct CUndoRecord;
class QObject;

class CPaletteDoc : public CDocument {
  DECLARE_DYNCREATE(CPaletteDoc)

 public:
  CPaletteDoc();
  ~CPaletteDoc() override;

  // Where palette documents keep their undo storage; asked each time a document is made. Without a
  // root, documents have no history.
  static void SetScratchRootProvider(std::function<CScratchFolder*()> provider);

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  void Serialize(CArchive& ar) override;

  // The Properties window shows this palette's page.
  void UpdatePaletteProperties();
  void OnEditUndo();
  // Redo of an undone edit, until the next edit; each redo entry holds the whole palette.
  void OnEditRedo();
  void OnCreateIdentityPalette();
  BOOL CanUndo() const;
  BOOL CanRedo() const;
  // Pushes the whole palette (kind 2).
  BOOL PushPaletteUndo();
  // Pushes one entry change (kind 3).
  BOOL PushEntryUndo(LONG operation, LONG index, const PALETTEENTRY& previous);

  // Copy and paste of the palette; a paste marks the document modified and notifies the views, and
  // records no undo step.
  BOOL CopyPalette(const QObject* owner);
  BOOL PastePalette(const QObject* owner);

  // A new palette window (File New of the palette type) holding a copy of `palette`, modified, its
  // views initialised and its page in the Properties window; null without a palette type.
  static CPaletteDoc* OpenWithPalette(const VorPalette& palette);

  CUndoStore* GetUndoStore() const { return m_pUndo.get(); }

  VorPalette m_palette;
  std::unique_ptr<CUndoStore> m_pUndo;

 private:
  void SetOneBlackEntry();
  void MapCommands();
  std::vector<BYTE> PaletteRecordBytes() const;
  // Installs a whole-palette record (kind 2); false when it is not one or does not hold its entries.
  bool ApplyPaletteRecord(const CUndoRecord& r);
};

// What a double click on a cell asks: the entry dialog's answer (IDOK with `colour`, IDCANCEL, or
// kEntryDelete).
constexpr int kEntryDelete = 106;

// The palette a palette view shows: a palette document's, or a graphic document's; null for others.
VorPalette* PaletteOfDocument(CDocument* doc);

// Applies the answer of the entry dialog for cell `index` of a view with `bitDepth` (8 for palette
// documents): replace, append on an empty cell, or delete, with the undo step of the document's kind;
// for a graphic the image follows its palette. Returns whether anything changed. Delete on a cell past
// the last entry, or of a palette's only entry, changes nothing.
bool ApplyPaletteEntryEdit(CDocument* doc, int index, int bitDepth, int result, const PALETTEENTRY& colour);

// The Paste of a palette view: the clipboard's palette replaces the document's. A graphic's image is
// mapped onto the pasted palette (its whole image recorded for Undo first) and its display rebuilt.
bool PastePaletteIntoDocument(CDocument* doc, const QObject* owner);
