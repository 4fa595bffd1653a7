// The command of the thumbnail and common-palette jobs: one slide a step, with the slides after it made
// ahead on a few threads, and the results handed to the document on the user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "album/AlbumItem.h"
#include "batch/OctreeQuantizer.h"
#include "image/ProcessCommand.h"

template <class Result>
class CReadAhead;

class CAlbumCommand : public CImageCommand {
 public:
  enum Type { kThumbnails = 1, kCommonPalette = 2 };

  explicit CAlbumCommand(int type);
  ~CAlbumCommand() override;
  CAlbumCommand(const CAlbumCommand&) = delete;
  CAlbumCommand& operator=(const CAlbumCommand&) = delete;

  // The current slide's step on the job's worker thread. Thumbnails are made aside and kept for
  // ApplyResult; colours go into the quantizer. A file that cannot be read is asked about ("Failed to
  // load image '%1'.", OK and Cancel); Cancel sets m_bStop. Always 0.
  BOOL Execute() override;
  void BeginPass(const std::vector<CAlbumItem*>& slides) override;
  void EndPass() override;
  void SetCurrentSlide(CAlbumItem* slide) override { m_pCurrent = slide; }

  // On the user-interface thread, on WM_BATCH_ITEM_END: the thumbnail made for that slide becomes its
  // picture. False when there is none (the file could not be read, or another command's slide).
  bool ApplyResult(CAlbumItem* slide);
  // On the user-interface thread, on WM_BATCH_COMMAND_END of a common-palette command: the gathered
  // palette as LOGPALETTE bytes with 256 entries (all black when no colour was gathered). False for a
  // thumbnail command.
  bool BuildCommonPalette(std::vector<BYTE>* logPalette);

  // Threads that work ahead of the steps: 0 picks from the machine (thumbnails: one per core; common
  // palette: two, as the colours of one image take about as long as reading it); 1 or more as given;
  // -1 none.
  int m_nThreads = 0;

  int m_nBatch = 0;
  CAlbumItem* m_pCurrent = nullptr;
  int m_nHeight = kThumbHeight;
  int m_nWidth = kThumbWidth;
  int m_nType;
  CDibQuantizer m_quantizer;
  BOOL m_bQuantizerStarted = FALSE;

  // What a step needs from its slide's file, made on any thread.
  struct Thumbnail;
  struct Decoded;

 private:
  void AskLoadFailed();
  // The current slide's file ended early: said as a failed file is, OK going on, Cancel stopping.
  void AskPartial();
  void ExecuteThumbnail();
  void ExecuteCommonPalette();

  std::unique_ptr<CReadAhead<Thumbnail>> m_pThumbnailsAhead;
  std::unique_ptr<CReadAhead<Decoded>> m_pImagesAhead;
  std::mutex m_resultLock;
  std::map<CAlbumItem*, CThumbnailPicture> m_results;  // made, not yet applied; pictures owned
};
