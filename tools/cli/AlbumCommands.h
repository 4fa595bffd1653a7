// tessaran-cli's album commands and the slide thumbnail of one image.
#pragma once

#include <string>

// album new|add|list|thumbnails|palette|process: argv[0] is the subcommand. Exit status 0, 1 (a failure) or 2 (usage).
int AlbumCommand(int argc, char** argv);
// thumbnail IMAGE OUT: the thumbnail an album slide gets for IMAGE, written as a GIF file.
int ThumbnailCommand(int argc, char** argv);

// main.cpp: prints the complaint and the usage to stderr and returns 2.
int UsageError(const std::string& what);
// main.cpp: a decimal integer from lo to hi, the whole text; a size "WxH" of 1 to 65535 a side.
bool ParseInt(const char* text, int lo, int hi, int* out);
bool ParseSize(const char* text, int* w, int* h);
