// The thumbnail and common-palette steps, and the work made ahead of them.
#include "batch/AlbumCommand.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "batch/ReadAhead.h"
#include "image/VorDIB.h"
#include "platform/Prompt.h"
#include "platform/Strings.h"
#include "res/ResourceIds.h"

// A thumbnail made aside; its picture is freed unless taken.
struct CAlbumCommand::Thumbnail {
  Thumbnail() = default;
  Thumbnail(Thumbnail&& o) noexcept : ok(o.ok), made(o.made) { o.made.picture = nullptr; }
  Thumbnail& operator=(Thumbnail&& o) noexcept {
    std::swap(ok, o.ok);
    std::swap(made, o.made);
    return *this;
  }
  ~Thumbnail() {
    if (made.picture) FreeDIB(made.picture);
  }
  BOOL ok = FALSE;
  CThumbnailPicture made;
};

// An image read whole for its colours.
struct CAlbumCommand::Decoded {
  BOOL ok = FALSE;
  std::unique_ptr<VorDIBXIO> image;
};

namespace {

CAlbumCommand::Thumbnail MakeThumbnail(const std::string& path, int width, int height) {
  CAlbumCommand::Thumbnail t;
  t.ok = CThumbNail::BuildThumbnail(path, width, height, TRUE, &t.made);
  if (!t.ok && t.made.picture) {
    FreeDIB(t.made.picture);
    t.made.picture = nullptr;
  }
  return t;
}

CAlbumCommand::Decoded ReadImage(const std::string& path) {
  CAlbumCommand::Decoded d;
  d.image = std::make_unique<VorDIBXIO>();
  d.ok = d.image->ReadFile(path);
  return d;
}

int Cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace

CAlbumCommand::CAlbumCommand(int type) : m_nType(type) {}

CAlbumCommand::~CAlbumCommand() {
  EndPass();
  for (auto& [slide, made] : m_results)
    if (made.picture) FreeDIB(made.picture);
}

void CAlbumCommand::BeginPass(const std::vector<CAlbumItem*>& slides) {
  EndPass();
  if (m_nThreads < 0 || slides.size() < 2) return;
  // The paths are read here, on the job's thread, so the threads ahead never touch a slide.
  std::vector<std::string> paths;
  paths.reserve(slides.size());
  for (const CAlbumItem* s : slides) paths.push_back(s->m_strPath);
  if (m_nType == kThumbnails) {
    // Decodes at thumbnail size run side by side (they do not hold the imaging lock); each holds
    // little memory, so a few per thread may wait for their steps.
    const int threads = m_nThreads > 0 ? m_nThreads : Cores();
    const int width = m_nWidth, height = m_nHeight;
    m_pThumbnailsAhead = std::make_unique<CReadAhead<Thumbnail>>(
        slides, std::move(paths), threads, 2 * threads,
        [width, height](const std::string& path) { return MakeThumbnail(path, width, height); });
  } else if (m_nType == kCommonPalette) {
    // Two threads read the next images while this one adds the current one's colours, which then
    // sets the pace; a window of two bounds the memory to three decoded images.
    const int threads = m_nThreads > 0 ? m_nThreads : 2;
    m_pImagesAhead = std::make_unique<CReadAhead<Decoded>>(slides, std::move(paths), threads, threads, ReadImage);
  }
}

void CAlbumCommand::EndPass() {
  m_pThumbnailsAhead.reset();
  m_pImagesAhead.reset();
}

void CAlbumCommand::AskLoadFailed() {
  const std::string text = FormatString(res::IDS_FAILED_TO_LOAD_IMAGE, m_pCurrent->m_strPath);
  if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) m_bStop = TRUE;
}

void CAlbumCommand::AskPartial() {
  if (AfxMessageBox(VorDIBXIO::PartialText(m_pCurrent->m_strPath), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
    m_bStop = TRUE;
}

BOOL CAlbumCommand::Execute() {
  if (!m_pCurrent) return FALSE;
  if (m_nType == kThumbnails)
    ExecuteThumbnail();
  else if (m_nType == kCommonPalette)
    ExecuteCommonPalette();
  return FALSE;
}

void CAlbumCommand::ExecuteThumbnail() {
  Thumbnail t;
  if (!m_pThumbnailsAhead || !m_pThumbnailsAhead->Take(m_pCurrent, &t))
    t = MakeThumbnail(m_pCurrent->m_strPath, m_nWidth, m_nHeight);
  if (!t.ok) {
    AskLoadFailed();
    return;
  }
  // The slide takes its picture on the user-interface thread (ApplyResult), never half-made here. A cut
  // file's thumbnail shows the rows it held, and the user is told.
  const BOOL partial = t.made.partial;
  {
    std::lock_guard<std::mutex> guard(m_resultLock);
    CThumbnailPicture& slot = m_results[m_pCurrent];
    if (slot.picture) FreeDIB(slot.picture);
    slot = t.made;
    t.made.picture = nullptr;
  }
  if (partial) AskPartial();
}

void CAlbumCommand::ExecuteCommonPalette() {
  Decoded d;
  if (!m_pImagesAhead || !m_pImagesAhead->Take(m_pCurrent, &d)) d = ReadImage(m_pCurrent->m_strPath);
  if (!d.ok) {
    AskLoadFailed();
    return;
  }
  if (!m_bQuantizerStarted) {
    m_quantizer.StartTree();
    m_bQuantizerStarted = TRUE;
  }
  m_quantizer.AddImage(d.image->m_lpbi, TRUE);
  if (d.image->m_bPartial) AskPartial();
}

bool CAlbumCommand::ApplyResult(CAlbumItem* slide) {
  CThumbnailPicture made;
  {
    std::lock_guard<std::mutex> guard(m_resultLock);
    auto it = m_results.find(slide);
    if (it == m_results.end()) return false;
    made = it->second;
    m_results.erase(it);
  }
  if (!made.picture) return false;
  slide->InstallThumbnail(&made);
  return true;
}

bool CAlbumCommand::BuildCommonPalette(std::vector<BYTE>* logPalette) {
  if (m_nType != kCommonPalette) return false;
  m_quantizer.BuildPalette();
  if (logPalette) *logPalette = m_quantizer.PaletteBytes();
  return true;
}
