// The album document: its slides, the album file, every Album and Edit command on the slides, and
// the batch jobs it starts, with their progress shown in the title and the cells.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "album/AlbumItem.h"
#include "platform/Memory.h"
#include "image/VorPalette.h"
#include "platform/docview/Document.h"

class CAlbumDocTarget;
class CAlbumListBox;
class CAlbumView;
class CPropInspSlidePropPg;
class CImageCommand;
class CProcessCommand;
class QObject;

class CAlbumDoc : public CDocument {
  DECLARE_DYNCREATE(CAlbumDoc)

 public:
  CAlbumDoc();
  ~CAlbumDoc() override;

  void Serialize(CArchive& ar) override;
  void DeleteContents() override;
  bool OnNewDocument() override;
  bool CanCloseFrame(CMDIChildWnd* frame) override;
  bool SaveModified() override;

  // The commands (also reached by id through the command map).
  void OnAddSlides();
  void OnDeleteSlides();
  void OnEditSlide();
  void OnEditGraphic();
  void OnViewGraphic();
  void OnViewFullScreen();
  void OnCommonPalette();
  void OnGenerateThumbnails();
  void OnImageProcessing();
  void OnSlideShow();
  void OnAbortProcessing();
  void OnProcessAll();
  void OnProcessSelected();
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnSelectAll();

  // Appends slides for these files (the drop and Add Slides); returns how many were added.
  int AddSlidesForFiles(const std::vector<std::string>& paths);
  // As Add Slides does with the chosen files: the new slides selected, their thumbnails generated
  // when AutoThumbnail is on. Returns the number added.
  int AddSlidesAsChosen(const std::vector<std::string>& paths);
  // Starts a thumbnail job over the slides to process (the selection unless Process All).
  void StartThumbnailJob();
  // Starts a processing job with a command filled by the wizard (or a test); takes the command.
  // False (the command deleted) when there is nothing to process or a job runs.
  bool StartProcessingJob(CProcessCommand* command);
  // The external editor of the file's type, or one of the two messages.
  void LaunchEditor(const std::string& path);
  // The album page and slide page to the property inspector.
  void UpdateAlbumProperties();
  // The inspector's slide page from the selection: the slide's facts when exactly one is selected.
  void RefreshSlideProperties();
  // Full screen of one file with the "FullScreen" settings; nothing when it cannot be loaded.
  void ViewFullScreen(const std::string& path);

  // The list box's positions to act on, in list order, into m_workItems; the count examined, -1 on
  // error.
  int CollectWorkItems(bool selectedOnly);

  // The reactions to the five batch messages, on the user-interface thread.
  void OnBatchItemBegin(int index, CAlbumItem* slide);
  void OnBatchItemEnd(int index, CAlbumItem* slide);
  void OnBatchCommandBegin(int index, CImageCommand* command);
  void OnBatchCommandEnd(int index, CImageCommand* command);
  void OnBatchDone();

  bool IsBusy() const { return m_bBusy; }
  // Waits, letting the interface run, until a running job has ended; asks it to stop first when
  // `abort` (quitting the program).
  void WaitForJob(bool abort);

  // Where a finished common palette goes; by default a new palette document.
  static std::function<void(const VorPalette&)> s_commonPaletteHook;

  // The transfer form of these slides in a new global block (null on failure), and the slides of
  // such a block appended to a list (throws the archive's errors on damage); the count added.
  static HGLOBAL MakeTransferBlock(const std::vector<CAlbumItem*>& slides);
  static int ReadTransferBlock(const void* data, size_t size, CAlbumList* into);

  int SlideCount() const;
  int SelectedCount() const;
  // The selected slides in list order; the first of them or null.
  std::vector<CAlbumItem*> SelectedSlides() const;
  CAlbumItem* FirstSelectedSlide() const;

  int m_nCellSize = kThumbCellSize;
  int m_nSideMargin = kThumbSideMargin;
  int m_nVertMargin = kThumbVertMargin;
  int m_nCellGap = kThumbCellGap;
  CAlbumList m_slides;
  std::vector<CAlbumItem*> m_workItems;
  std::vector<CImageCommand*> m_commands;  // owned
  CAlbumListBox* m_pListBox = nullptr;
  CAlbumView* m_pView = nullptr;
  VorPalette m_palette;
  BOOL m_bBusy = FALSE;
  std::atomic<bool> m_bAbort{false};
  BOOL m_bProcessAll = FALSE;
  std::string m_strSavedTitle;

  int ThumbWidth() const { return m_nCellSize - m_nCellGap - 2 * (m_nSideMargin + 1); }
  int ThumbHeight() const { return m_nCellSize - m_nCellGap - 2 * (m_nVertMargin + 1); }

 private:
  void MapCommands();
  bool StartJob(CImageCommand* command, int order);
  void DeleteCommands();
  void ShowProgress(int index);
  void OnFileSendMail();
  std::unique_ptr<CAlbumDocTarget> m_pDocTarget;
  std::thread m_worker;
};

// Hands one batch message to the document's reaction; on the user-interface thread.
void DeliverBatchMessage(CAlbumDoc* doc, UINT message, int index, void* lParam);
// The inspector's slide page for one slide (or cleared for null).
void FillSlidePage(CPropInspSlidePropPg* page, const CAlbumItem* slide);

// The album child frame: its activation pushes the album's properties, its last deactivation clears
// the inspector.
#include "platform/docview/Frame.h"
class CAlbumMDIChild : public CMDIChildWnd {
  Q_OBJECT
  DECLARE_DYNCREATE(CAlbumMDIChild)

 public:
  CAlbumMDIChild();
  bool OnCreateClient(CCreateContext* context) override;

 protected:
  void OnFrameActivated() override;
  void OnLastFrameDeactivated() override;
};
