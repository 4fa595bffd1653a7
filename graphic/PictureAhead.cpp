// Decode-ahead of the next picture.
#include "graphic/PictureAhead.h"

#include <chrono>

#include "image/VorDIBXIO.h"
#include "platform/File.h"

CDecodedPicture DecodePicture(const std::string& path) {
  CDecodedPicture picture;
  picture.path = path;
  try {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return picture;
    VorDIBXIO image;
    if (!image.ReadFromFile(&file) || image.IsEmpty()) return picture;
    picture.format = image.m_nFormat;
    picture.partial = image.m_bPartial;
    picture.dib = GlobalBlock::Adopt(image.m_lpbi);
    image.m_lpbi = nullptr;  // the block now belongs to the picture
  } catch (const CException&) {
    picture.dib.reset();
  }
  return picture;
}

CPictureAhead::~CPictureAhead() {
  Discard();
  Reap(true);
}

void CPictureAhead::Reap(bool wait) {
  std::erase_if(m_dropped, [wait](std::future<CDecodedPicture>& f) {
    if (!wait && f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    f.get();
    return true;
  });
}

void CPictureAhead::Request(const std::string& path) {
  Reap(false);
  if (m_future.valid() && m_path == path) return;
  Discard();
  m_path = path;
  m_future = std::async(std::launch::async, [path] { return DecodePicture(path); });
}

CDecodedPicture CPictureAhead::Take(const std::string& path) {
  if (!m_future.valid() || m_path != path) return {};
  CDecodedPicture picture = m_future.get();
  m_path.clear();
  return picture;
}

bool CPictureAhead::PendingReady() const {
  return m_future.valid() && m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void CPictureAhead::Discard() {
  if (m_future.valid()) m_dropped.push_back(std::move(m_future));
  m_path.clear();
}
