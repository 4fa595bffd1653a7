// The album document: its slides, the album file, every Album and Edit command on the slides, and
// the batch jobs it starts, with their progress shown in the title and the cells.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "album/AlbumItem.h"
#include "image/VorPalette.h"
#include "platform/docview/Document.h"

class CAlbumListBox;
class CAlbumView;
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
  // Starts a thumbnail job over the slides to process (the selection unless Process All).
  void StartThumbnailJob();
  // Starts a processing job with a command filled by the wizard (or a test); takes the command.
  void StartProcessingJob(CProcessCommand* command);
  // The external editor of the file's type, or one of the two messages.
  void LaunchEditor(const std::string& path);
  // The album page and slide page to the property inspector.
  void UpdateAlbumProperties();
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

  // Owner for clipboard calls; the main window in the program.
  static void SetClipboardOwner(const QObject* owner);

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
  void StartJob(CImageCommand* command, int order);
  void DeleteCommands();
  void ShowProgress(int index);
  std::thread m_worker;
};

// The album child frame: its activation pushes the album's properties, its last deactivation clears
// the inspector.
#include "platform/docview/Frame.h"
class CAlbumMDIChild : public CMDIChildWnd {
  Q_OBJECT
  DECLARE_DYNCREATE(CAlbumMDIChild)

 public:
  CAlbumMDIChild();

 protected:
  void OnFrameActivated() override;
  void OnLastFrameDeactivated() override;
};
