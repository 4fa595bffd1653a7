// What the program has running when a benchmark opens a document: the application object, the main
// frame with its MDI area, one document template and the settings. Message boxes are answered by a
// script, so a file that does not open ends a run instead of waiting for a click.
#pragma once

#include <QApplication>
#include <QEvent>

#include <string>

#include "graphic/DibDoc.h"
#include "platform/ScriptedPrompt.h"
#include "platform/docview/DocTemplate.h"
#include "platform/docview/Frame.h"
#include "platform/docview/WinApp.h"
#include "platform/Strings.h"
#include "settings/AppSettings.h"

struct BenchSession {
  CScriptedPrompt prompts;
  CScopedPrompter prompter{&prompts};
  CAppSettings settings;
  CWinApp app;
  CMDIFrameWnd main;
  CMultiDocTemplate* docs = nullptr;

  BenchSession(int templateId, const CRuntimeClass* doc, const CRuntimeClass* frame, const CRuntimeClass* view) {
    CDibDoc::SetEnvironment(&settings, nullptr);
    docs = new CMultiDocTemplate(UINT(templateId), LoadString(templateId), doc, frame, view);
    app.AddDocTemplate(docs);
    app.m_pMainWnd = &main;
    main.resize(1400, 1000);
    main.show();
    QApplication::processEvents();
  }
  ~BenchSession() {
    CloseAll();
    app.m_pMainWnd = nullptr;
    CDibDoc::SetEnvironment(nullptr, nullptr);
  }
  BenchSession(const BenchSession&) = delete;
  BenchSession& operator=(const BenchSession&) = delete;

  // Opens as File Open does, then lets the loop run so the frame is fitted and painted.
  CDocument* OpenFile(const std::string& path) {
    CDocument* doc = docs->OpenDocumentFile(path);
    QApplication::processEvents();
    return doc;
  }
  void CloseAll() {
    app.CloseAllDocuments(true);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};
