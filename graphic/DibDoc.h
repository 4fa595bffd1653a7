// The graphic document: one image with its drawing palette and display bitmap, the selection, a
// private undo history, the Image and Palette commands, and the save rules of the target format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/SelectionTracker.h"
#include "image/VorDIBXIO.h"
#include "image/VorPalette.h"
#include "platform/Gdi.h"
#include "platform/docview/Document.h"

class CAppSettings;
class CPictureAhead;
class CPictureFolder;
class CScratchFolder;
class CUndoStore;
struct CUndoRecord;
struct CDecodedPicture;

// The questions the document asks through dialogs of its own; the dialogs set these up, tests script
// them. An unset question counts as cancelled.
struct CDibDocDialogs {
  // Change Format: the operation chosen for an image that a format of `mask` cannot store, -1 for Cancel.
  std::function<int(uint32_t mask, VorDIBXIO* image, BOOL resize)> changeFormat;
  // Resize Image: the new size; false for Cancel.
  std::function<bool(int* cx, int* cy)> resize;
  // Create Identity Palette: the style (0 Table Lookup, 1 Palette Manager), -1 for Cancel.
  std::function<int()> identityPalette;
  // Save As: the graphic save dialog on the proposed name with the Save As row `*filterIndex` (from 1)
  // preselected; false for Cancel, else the path and the row chosen. Unset, the plain file question of
  // the prompter is asked.
  std::function<bool(const std::string& proposed, int* filterIndex, std::string* path)> saveAs;
};

// What copying and pasting go through; the clipboard code supplies it.
class CDibClipboard {
 public:
  virtual ~CDibClipboard() = default;
  virtual BOOL Copy(class CDibDoc* doc) = 0;
  virtual BOOL Paste(class CDibDoc* doc) = 0;
  virtual BOOL CanPaste() = 0;
};

class CDibDoc : public CDocument {
  DECLARE_DYNCREATE(CDibDoc)

 public:
  CDibDoc();
  ~CDibDoc() override;

  // What every graphic document of the process reads: the settings and the scratch storage. Set at
  // start-up; without a root, documents have no history.
  static void SetEnvironment(CAppSettings* settings, CScratchFolder* root);
  // The same, asked each time a document needs them (the application makes them during its start).
  static void SetEnvironmentProvider(std::function<void(CAppSettings** settings, CScratchFolder** root)> provider);
  static CDibDocDialogs& Dialogs();
  static void SetClipboard(CDibClipboard* clipboard);
  // The system clipboard through CClipboardAccess, by the "Clipboard" settings; the application sets it.
  static CDibClipboard* SystemClipboard();
  // The settings the documents read (null before start-up has made them).
  static CAppSettings* CurrentSettings();
  // Whether Send can hand a file to a mail program; tests set it.
  static std::function<bool()> s_canSendMail;
  static std::function<bool(const std::string& path)> s_sendMail;
  // Create Palette Window: opens a palette window on a copy of the palette; the application sets it.
  static std::function<void(const VorPalette& palette)> s_createPaletteWindow;

  BOOL RefreshDisplay();
  BOOL UpdateAfterChange(BOOL bReinitViews);
  void UpdateImageProperties();
  BOOL PushUndo();
  BOOL ProcessImage(int nOp, BOOL bPushUndo, int cx = 0, int cy = 0, int nParam = 0, const std::string& strPath = {},
                    BOOL bDither = FALSE);
  // "Failed to process image '<code>'." and, on the next line, the code's text.
  static std::string ProcessErrorText(int code);
  // 1: saved unchanged, -1: changed to fit the format, 2: cancelled.
  int CheckFormat(int nFormat, VorDIBXIO* pImage, int* pReserved);

  void Serialize(CArchive& ar) override;
  bool DoSave(const std::string& path, bool replace = true) override;

  // The selection in image pixels.
  void SetSelection(const RECT& rc);
  void ClearSelection() { m_bSelection = FALSE; }
  void RemoveTrackingView(CDibImageView* view);
  BOOL HasSelection() const { return m_bSelection; }
  const RECT& GetSelection() const { return m_tracker.m_rect; }

  CUndoStore* GetUndoStore() const { return m_pUndo.get(); }
  BOOL CanUndo() const;
  void OnEditUndo();
  BOOL CanRedo() const;
  void OnEditRedo();

  // Next, previous, first or last picture of the file's folder (CPictureFolder::Step) in this
  // document: a changed picture asks to be saved first; false when nothing was shown.
  BOOL StepPicture(int step);
  // Whether the document has a file whose folder can be stepped through.
  BOOL CanStepPicture() const;
  // Shows a decoded picture as this document's file; an undecodable one is reported and changes nothing.
  BOOL ShowPicture(CDecodedPicture&& picture);
  // After a step the neighbour in the same direction is decoded ahead; tests turn it off.
  static bool s_bDecodeAhead;
  // The file named on the command line is decoded on a worker while the windows are made; its open
  // takes the result (the same path, read as opening reads it). Drop releases one nobody took.
  static void DecodeAheadOfOpen(const std::string& path);
  static void DropDecodedAheadOfOpen();
  CPictureFolder* GetPictureFolder() const { return m_pFolder.get(); }
  CPictureAhead* GetPictureAhead() const { return m_pAhead.get(); }

  VorDIBXIO m_dib;
  VorPalette m_palette;
  // The selection rectangle with the view the user last selected in; present only after a drag.
  CSelectionTracker m_tracker;
  BOOL m_bSelection = FALSE;
  std::unique_ptr<CUndoStore> m_pUndo;
  CBitmap m_bitmap;

 private:
  void InstallImage(BITMAPINFOHEADER* p);
  // Undo; with bKeepForRedo the image it replaces becomes the next redo entry.
  void RestoreFromUndo(bool bKeepForRedo = false);
  // The image as one undo record (a view of m_dib's block, not a copy).
  CUndoRecord ImageRecord() const;
  void OnApplyPaletteFile(BOOL bDither);
  void OnFileSendMail();
  void MapCommands();

  std::unique_ptr<CPictureFolder> m_pFolder;
  std::unique_ptr<CPictureAhead> m_pAhead;
};
