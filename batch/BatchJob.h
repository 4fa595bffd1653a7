// The batch engine: a job runs its commands over album slides on a worker thread, reporting each step
// with the five progress messages to a target that handles them on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/Types.h"

class CAlbumItem;
class CImageCommand;

// The progress messages, with the values of the design.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_BATCH_DONE = WM_USER + 103;
constexpr UINT WM_BATCH_ITEM_BEGIN = WM_USER + 104;
constexpr UINT WM_BATCH_ITEM_END = WM_USER + 105;
constexpr UINT WM_BATCH_COMMAND_BEGIN = WM_USER + 106;
constexpr UINT WM_BATCH_COMMAND_END = WM_USER + 107;

// Who receives the messages. Send must behave as a sent message: it returns once the message was
// handled (the album view hands it to the user-interface thread and waits).
class CBatchTarget {
 public:
  virtual ~CBatchTarget() = default;
  // wParam is the step index (0 for WM_BATCH_DONE); lParam the slide (CAlbumItem*) or the command
  // (CImageCommand*), null for WM_BATCH_DONE.
  virtual void SendBatchMessage(UINT message, int index, void* lParam) = 0;
};

class CBatchJob {
 public:
  enum Order { kCommandByCommand = 0, kSlideBySlide = 1 };

  // The lists stay the caller's and must outlive the job; `abort` is read between steps.
  CBatchJob(const std::vector<CAlbumItem*>* slides, const std::vector<CImageCommand*>* commands);
  CBatchJob(const CBatchJob&) = delete;
  CBatchJob& operator=(const CBatchJob&) = delete;

  // Starts the run on a worker thread and returns it; the job deletes itself when the run ends, after
  // WM_BATCH_DONE was handled. The caller joins the thread later (it ends right after that message).
  std::thread Start();
  // The whole run on the calling thread (tests, tessaran-cli); the job deletes itself at the end too.
  void RunHere();

  int m_nOrder = kCommandByCommand;
  CBatchTarget* m_pTarget = nullptr;
  const std::atomic<bool>* m_pAbort = nullptr;  // the owner's abort flag; null: never aborted

 private:
  void Run();
  // The two orders; false when a stop test ended the run.
  bool RunByCommand();
  bool RunBySlide();
  bool StopTest(const CImageCommand* command) const;
  void Send(UINT message, int index, void* lParam) const;

  const std::vector<CAlbumItem*>* m_pSlides;
  const std::vector<CImageCommand*>* m_pCommands;
};
