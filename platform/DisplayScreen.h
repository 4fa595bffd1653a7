// The display's screen measures from the primary screen, for programs with windows.
#pragma once

// Installs the query: the primary screen's logical pixels per inch and size, asked only where that
// is safe (a GUI application, on its own thread).
void InstallScreenQuery();
