// One step of an image processing job: a slide's file read, processed, converted for a new format and
// saved back or into the output folder, with the replace question and the job's failure messages.
#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "image/ProcessCommand.h"
#include "image/VorDIBXIO.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

namespace {

std::mutex g_confirmLock;
ConfirmReplaceFn g_confirm;

constexpr int kFormatIcon = 25;

// The file name with its extension: what follows the last separator.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension (after the last dot of the file name) replaced, or a dot and the extension appended.
std::string WithExtension(const std::string& path, const std::string& extension) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return path + "." + extension;
  return path.substr(0, dot + 1) + extension;
}

// Runs one operation on the image and installs a new result; failures are left unreported.
void RunOnImage(VorDIBXIO* image, int operation, int width = 0, int height = 0, BOOL diffuse = FALSE) {
  CProcessCommand command;
  command.m_bDiffuse = diffuse;
  command.m_lpSource = image->m_lpbi;
  command.m_nOperation = operation;
  command.m_nWidth = width;
  command.m_nHeight = height;
  if (command.Execute() && command.m_lpResult != image->m_lpbi) image->Attach(command.m_lpResult, TRUE);
}

}  // namespace

ConfirmReplaceFn SetConfirmReplaceHook(ConfirmReplaceFn hook) {
  std::lock_guard<std::mutex> guard(g_confirmLock);
  std::swap(g_confirm, hook);
  return hook;
}

int ConfirmReplace(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return kReplaceYes;
  ConfirmReplaceFn hook;
  {
    std::lock_guard<std::mutex> guard(g_confirmLock);
    hook = g_confirm;
  }
  return hook ? hook(path) : kReplaceNo;
}

int CProcessCommand::DepthConversion(int bits, int targetBits, int reductionCode) {
  if (bits == targetBits) return kOpNone;
  switch (bits) {
    case 1:
      return targetBits == 4 ? kOp16ColorPromotion : targetBits == 8 ? kOp256ColorPromotion : kOpTrueColorPromotion;
    case 4:
      return targetBits == 1 ? reductionCode : targetBits == 8 ? kOp256ColorPromotion : kOpTrueColorPromotion;
    case 8:
      return targetBits == 1 || targetBits == 4 ? reductionCode : kOpTrueColorPromotion;
    case 24:
      return reductionCode;
    default:
      return kOpNone;
  }
}

std::string CProcessCommand::TargetPath(const std::string& path) const {
  std::string target = path;
  if (!m_bOverwrite && !m_strOutputFolder.empty()) {
    target = m_strOutputFolder;
    if (target.back() != '/') target += '/';
    target += FileNameOf(path);
  }
  if (m_nOperation == kOpNone) target = WithExtension(target, m_strExtension);
  return target;
}

void CProcessCommand::ProcessFile(const std::string& path) {
  auto report = [this](const std::string& text) {
    if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) m_bStop = TRUE;
  };
  // The command points into the temporary image only while this step runs; that image is the step's
  // own, so flips may work in its block.
  struct SourceScope {
    CProcessCommand* command;
    BOOL inPlace;
    ~SourceScope() {
      command->m_lpSource = command->m_lpResult = nullptr;
      command->m_bInPlace = inPlace;
    }
  } scope{this, m_bInPlace};
  m_bInPlace = TRUE;

  VorDIBXIO image;
  if (!image.ReadFile(path)) {
    report(VorDIBXIO::LoadFailureText(path));
    return;
  }
  m_lpSource = image.m_lpbi;
  bool save = true;
  if (!Execute()) {
    report(VorDIBXIO::FailureText(res::IDS_FAILED_TO_PROCESS_IMAGE, path, m_nStatus));
    return;
  }
  // The library never takes the source over, so installing a new block frees the one it replaces.
  if (m_lpResult != image.m_lpbi) image.Attach(m_lpResult, TRUE);
  m_lpSource = m_lpResult = nullptr;

  const std::string target = TargetPath(path);
  if (m_nOperation == kOpNone) {
    const int bits = image.IsEmpty() ? 0 : image.BitCount();
    if (m_nFormatId == kFormatIcon && image.Width() != 32 && image.Height() != 32)
      RunOnImage(&image, kOpResize, 32, 32);
    if (bits != m_nTargetBits)
      RunOnImage(&image, DepthConversion(bits, m_nTargetBits, m_nReductionCode), 0, 0, m_bDiffuse);
    image.m_nFormat = m_nFormatId;
  }

  if (!m_bOverwrite && !m_bYesToAll) {
    switch (ConfirmReplace(target)) {
      case kReplaceYes:
        break;
      case kReplaceYesToAll:
        m_bYesToAll = TRUE;
        break;
      case kReplaceNo:
        save = false;
        break;
      default:
        m_bStop = TRUE;
        save = false;
        break;
    }
  }
  if (save && !image.WriteFile(target)) report(image.SaveFailureText(target));
  // What a cut file held has been processed and written; the job says the file ended early.
  else if (image.m_bPartial && !m_bStop) report(VorDIBXIO::PartialText(path));
}
