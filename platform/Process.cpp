// Command-line splitting and detached starts through QProcess (fork and exec, no shell).
#include "platform/Process.h"

#include <QProcess>
#include <QString>
#include <QStringList>

bool SplitCommandLine(std::string_view line, std::vector<std::string>* args, std::string* error) {
  args->clear();
  std::string current;
  bool inArgument = false;
  enum { Plain, Single, Double } state = Plain;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    switch (state) {
      case Plain:
        if (c == ' ' || c == '\t' || c == '\n') {
          if (inArgument) args->push_back(std::move(current));
          current.clear();
          inArgument = false;
        } else if (c == '\'') {
          state = Single;
          inArgument = true;
        } else if (c == '"') {
          state = Double;
          inArgument = true;
        } else if (c == '\\') {
          if (i + 1 == line.size()) {
            if (error) *error = "trailing backslash";
            return false;
          }
          // A backslash before a newline joins the lines, as in a shell.
          if (line[++i] != '\n') current += line[i];
          inArgument = true;
        } else {
          current += c;
          inArgument = true;
        }
        break;
      case Single:
        if (c == '\'') state = Plain;
        else current += c;
        break;
      case Double:
        if (c == '"') {
          state = Plain;
        } else if (c == '\\' && i + 1 < line.size() &&
                   (line[i + 1] == '"' || line[i + 1] == '\\' || line[i + 1] == '$' || line[i + 1] == '`' ||
                    line[i + 1] == '\n')) {
          if (line[++i] != '\n') current += line[i];
        } else {
          current += c;
        }
        break;
    }
  }
  if (state != Plain) {
    if (error) *error = state == Single ? "unclosed single quote" : "unclosed double quote";
    return false;
  }
  if (inArgument) args->push_back(std::move(current));
  return true;
}

bool ComposeArguments(const std::string& program, std::string_view commandLine, const std::string& path,
                      std::vector<std::string>* args, std::string* error) {
  std::vector<std::string> rest;
  if (!SplitCommandLine(commandLine, &rest, error)) return false;
  args->clear();
  args->push_back(program);
  bool replaced = false;
  for (std::string& a : rest) {
    if (!replaced) {
      size_t at = a.find("%f");
      if (at != std::string::npos) {
        a.replace(at, 2, path);
        replaced = true;
      }
    }
    args->push_back(std::move(a));
  }
  return true;
}

bool StartDetached(const std::vector<std::string>& args, ShowMode, std::string* error, long long* pid) {
  if (args.empty() || args[0].empty()) {
    if (error) *error = "no program";
    return false;
  }
  QStringList arguments;
  for (size_t i = 1; i < args.size(); ++i) arguments << QString::fromStdString(args[i]);
  QProcess process;
  process.setProgram(QString::fromStdString(args[0]));
  process.setArguments(arguments);
  qint64 started = 0;
  if (!process.startDetached(&started)) {
    if (error) *error = process.errorString().toStdString();
    return false;
  }
  if (pid) *pid = started;
  return true;
}
