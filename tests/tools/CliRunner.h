// Running tessaran-cli and other programs from the tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline const std::string kCli = TESSARAN_BINARY_DIR "/tessaran-cli";

// Runs a command; returns its exit status with stdout and stderr together in *output.
inline int Shell(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int status = pclose(p);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }
