// A prompter for tests: records every question and answers from a queue, from any thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Prompt.h"

class CScriptedPrompt : public CPrompter {
 public:
  struct Question {
    enum Kind { Message, OpenFile, SaveFile, Folder } kind = Message;
    std::string text;     // message text, or the dialog's title
    std::string caption;  // message caption, or the folder dialog's initial folder
    UINT type = 0;        // message box type
    FileDialogRequest request;
  };
  struct Answer {
    int button = IDOK;
    bool accepted = true;
    std::vector<std::string> paths;  // files, or the one folder
    int filterIndex = 1;
    static Answer Button(int id) { Answer a; a.button = id; a.accepted = id == IDOK || id == IDYES; return a; }
    static Answer Files(std::vector<std::string> paths, int filterIndex = 1) {
      Answer a; a.paths = std::move(paths); a.filterIndex = filterIndex; return a;
    }
    static Answer Folder(std::string path) { return Files({std::move(path)}); }
    static Answer Cancel() { Answer a; a.button = IDCANCEL; a.accepted = false; return a; }
  };

  // Answers are taken in order, one per question of any kind. With the queue empty a message box
  // gets its passive answer, a dialog is cancelled, and the question counts as unanswered.
  void Queue(Answer answer);
  void QueueButton(int id) { Queue(Answer::Button(id)); }

  std::vector<Question> Questions() const;
  size_t Unanswered() const;
  size_t Pending() const;  // answers not yet used
  void Clear();

  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  FileDialogResult FileDialog(const FileDialogRequest& request) override;
  bool FolderDialog(const std::string& title, const std::string& initialDir, std::string* folder) override;

 private:
  bool Take(const Question& q, Answer* answer);

  mutable std::mutex m_lock;
  std::deque<Answer> m_answers;
  std::vector<Question> m_questions;
  size_t m_unanswered = 0;
};

// Makes a scripted prompter current for a scope.
class CScopedPrompter {
 public:
  explicit CScopedPrompter(CPrompter* p) : m_previous(SetPrompter(p)) {}
  ~CScopedPrompter() { SetPrompter(m_previous); }
  CScopedPrompter(const CScopedPrompter&) = delete;
  CScopedPrompter& operator=(const CScopedPrompter&) = delete;

 private:
  CPrompter* m_previous;
};
