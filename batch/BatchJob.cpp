// The batch run: command by command or slide by slide, each step reported to the target, the stop test
// between steps, a failing step reported and passed over.
#include "batch/BatchJob.h"

#include "album/AlbumItem.h"
#include "image/ProcessCommand.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

CBatchJob::CBatchJob(const std::vector<CAlbumItem*>* slides, const std::vector<CImageCommand*>* commands)
    : m_pSlides(slides), m_pCommands(commands) {}

std::thread CBatchJob::Start() {
  return std::thread([this] { Run(); });
}

void CBatchJob::RunHere() { Run(); }

bool CBatchJob::StopTest(const CImageCommand* command) const {
  return (m_pAbort && m_pAbort->load()) || command->m_bStop;
}

void CBatchJob::Send(UINT message, int index, void* lParam) const {
  if (m_pTarget) m_pTarget->SendBatchMessage(message, index, lParam);
}

// A step of a processing command works on the slide's file; any other command on its current slide.
static void RunStep(CImageCommand* command, CAlbumItem* slide) {
  command->SetCurrentSlide(slide);
  if (auto* process = dynamic_cast<CProcessCommand*>(command))
    process->ProcessFile(slide->m_strPath);
  else
    command->Execute();
}

bool CBatchJob::RunByCommand() {
  int index = 0;
  for (CImageCommand* command : *m_pCommands) {
    Send(WM_BATCH_COMMAND_BEGIN, index, command);
    command->BeginPass(*m_pSlides);
    for (CAlbumItem* slide : *m_pSlides) {
      command->SetCurrentSlide(slide);
      Send(WM_BATCH_ITEM_BEGIN, index, slide);
      try {
        command->Execute();
      } catch (...) {
        AfxMessageBox(LoadString(res::IDS_FAILED_TO_PERFORM_COMMAND), MB_OK);
      }
      Send(WM_BATCH_ITEM_END, index, slide);
      ++index;
      if (StopTest(command)) {
        command->EndPass();
        return false;
      }
    }
    // What the command gathered is complete before its end is reported.
    command->EndPass();
    Send(WM_BATCH_COMMAND_END, index, command);
  }
  return true;
}

bool CBatchJob::RunBySlide() {
  for (CImageCommand* command : *m_pCommands) command->BeginPass(*m_pSlides);
  bool completed = true;
  int index = 0;
  for (CAlbumItem* slide : *m_pSlides) {
    Send(WM_BATCH_ITEM_BEGIN, index, slide);
    for (CImageCommand* command : *m_pCommands) {
      try {
        RunStep(command, slide);
      } catch (...) {
        AfxMessageBox(FormatString(res::IDS_FAILED_TO_PROCESS_IMAGE, slide->m_strPath), MB_OK | MB_ICONEXCLAMATION);
      }
      Send(WM_BATCH_COMMAND_END, index, command);
      if (StopTest(command)) {
        completed = false;
        break;
      }
    }
    if (!completed) break;
    Send(WM_BATCH_ITEM_END, index, slide);
    ++index;
  }
  for (CImageCommand* command : *m_pCommands) command->EndPass();
  return completed;
}

void CBatchJob::Run() {
  // Whatever happens, the owner hears that the job has ended.
  try {
    if (m_pSlides && m_pCommands) {
      if (m_nOrder == kSlideBySlide)
        RunBySlide();
      else
        RunByCommand();
    }
  } catch (...) {
  }
  Send(WM_BATCH_DONE, 0, nullptr);
  delete this;
}
