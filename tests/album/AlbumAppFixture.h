// A small application for the album document and view tests: the string table and filters, the
// settings, the album and graphic templates, a shown main window, and picture files in a folder.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <span>
#include <string>
#include <vector>

#include "album/AlbumDoc.h"
#include "album/AlbumView.h"
#include "display/DibImageView.h"
#include "display/DibMDIChild.h"
#include "graphic/DibDoc.h"
#include "image/DibFixtures.h"
#include "image/VorDIBXIO.h"
#include "platform/Strings.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "res/Filters.h"
#include "res/ResourceIds.h"
#include "res/StringTable.h"
#include "settings/AppSettings.h"

// Lets queued calls and deferred deletes happen.
inline void Pump() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class AlbumAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterStringTable(res::StringTable());
    res::LoadFilterTexts();
    settings_.m_bAutoThumbnail = 0;
    CDibDoc::SetEnvironment(&settings_, nullptr);
    app_.m_pMainWnd = &main_;
    app_.AddDocTemplate(new CMultiDocTemplate(res::IDR_ALBUMTYPE, LoadString(res::IDR_ALBUMTYPE),
                                              RUNTIME_CLASS(CAlbumDoc), RUNTIME_CLASS(CAlbumMDIChild),
                                              RUNTIME_CLASS(CAlbumView)));
    app_.AddDocTemplate(new CMultiDocTemplate(res::IDR_GRAPHICTYPE, LoadString(res::IDR_GRAPHICTYPE),
                                              RUNTIME_CLASS(CDibDoc), RUNTIME_CLASS(CDibMDIChild),
                                              RUNTIME_CLASS(CDibImageView)));
    main_.resize(900, 700);
    main_.show();
  }
  void TearDown() override {
    for (CDocument* d : app_.GetDocuments())
      if (auto* a = dynamic_cast<CAlbumDoc*>(d)) a->WaitForJob(true);
    app_.CloseAllDocuments(true);
    Pump();
    CDibDoc::SetEnvironment(nullptr, nullptr);
    CAlbumDoc::s_commonPaletteHook = nullptr;
    RegisterStringTable(previous_);
  }

  // A new album in its window.
  CAlbumDoc* NewAlbum() {
    auto* doc = dynamic_cast<CAlbumDoc*>(app_.GetTemplates().front()->OpenDocumentFile({}));
    Pump();
    return doc;
  }
  // A picture file of `bits` per pixel with varied pixels.
  std::string Picture(const std::string& name, int width = 40, int height = 30, int bits = 24) {
    VorDIBXIO dib;
    dib.Attach(MakeDib(width, height, bits), TRUE);
    BYTE* px = DIBBits(dib.m_lpbi);
    for (size_t i = 0; i < dib.ImageSize() - 40 - DIBPaletteSize(dib.m_lpbi); ++i) px[i] = BYTE(i * 7);
    dib.m_nFormat = 1;
    const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    EXPECT_TRUE(dib.WriteFile(path));
    return path;
  }
  std::vector<std::string> Pictures(int n, const std::string& prefix = "p") {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back(Picture(prefix + std::to_string(i) + ".bmp"));
    return paths;
  }
  static std::vector<std::string> Titles(const CAlbumDoc* doc) {
    std::vector<std::string> t;
    for (CAlbumItem* s : doc->m_slides.Items()) t.push_back(s->m_strTitle);
    return t;
  }

  std::span<const StringTableEntry> previous_;
  QTemporaryDir dir_;
  CAppSettings settings_;
  CWinApp app_;
  CMDIFrameWnd main_;
};
