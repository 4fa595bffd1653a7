// The scripted prompter.
#include "platform/ScriptedPrompt.h"

void CScriptedPrompt::Queue(Answer answer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answers.push_back(std::move(answer));
}

std::vector<CScriptedPrompt::Question> CScriptedPrompt::Questions() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_questions;
}

size_t CScriptedPrompt::Unanswered() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_unanswered;
}

size_t CScriptedPrompt::Pending() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_answers.size();
}

void CScriptedPrompt::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_answers.clear();
  m_questions.clear();
  m_unanswered = 0;
}

bool CScriptedPrompt::Take(const Question& q, Answer* answer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_questions.push_back(q);
  if (m_answers.empty()) {
    ++m_unanswered;
    return false;
  }
  *answer = std::move(m_answers.front());
  m_answers.pop_front();
  return true;
}

int CScriptedPrompt::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  Question q;
  q.kind = Question::Message;
  q.text = text;
  q.caption = caption;
  q.type = type;
  Answer a;
  return Take(q, &a) ? a.button : PassiveAnswer(type);
}

FileDialogResult CScriptedPrompt::FileDialog(const FileDialogRequest& request) {
  Question q;
  q.kind = request.open ? Question::OpenFile : Question::SaveFile;
  q.text = request.title;
  q.request = request;
  Answer a;
  FileDialogResult result;
  if (!Take(q, &a) || !a.accepted || a.paths.empty()) return result;
  result.accepted = true;
  result.paths = a.paths;
  if (!request.multiSelect) result.paths.resize(1);
  result.filterIndex = a.filterIndex;
  return result;
}

bool CScriptedPrompt::FolderDialog(const std::string& title, const std::string& initialDir, std::string* folder) {
  Question q;
  q.kind = Question::Folder;
  q.text = title;
  q.caption = initialDir;
  Answer a;
  if (!Take(q, &a) || !a.accepted || a.paths.empty()) return false;
  if (folder) *folder = a.paths.front();
  return true;
}
