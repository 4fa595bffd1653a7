// Starting other programs: a command line split into arguments as a shell would, started without one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits like a POSIX shell without expansions: blanks (space, tab, newline) separate arguments;
// single quotes keep everything literally; double quotes keep all but \" \\ \$ \` and a quoted
// newline; a backslash outside quotes takes the next character literally. An unclosed quote or a
// trailing backslash fails with `error` set.
bool SplitCommandLine(std::string_view line, std::vector<std::string>* args, std::string* error = nullptr);

// The arguments of an editor start: the program as the first argument, as it stands; then the
// command line split as above, with the first "%f" in it replaced by `path`. The path is inserted
// after splitting, so it stays part of one argument whatever blanks or quotes it holds. Without
// "%f" the path is not passed.
bool ComposeArguments(const std::string& program, std::string_view commandLine, const std::string& path,
                      std::vector<std::string>* args, std::string* error = nullptr);

// How the started program should show its main window; a hint the desktop may ignore.
enum class ShowMode { Normal, Maximized };

// Starts args[0] (looked up in PATH when it has no '/') with the rest as its arguments, detached and
// without a shell. False with `error` when it cannot be started (not found, not executable).
bool StartDetached(const std::vector<std::string>& args, ShowMode mode = ShowMode::Normal,
                   std::string* error = nullptr, long long* pid = nullptr);
