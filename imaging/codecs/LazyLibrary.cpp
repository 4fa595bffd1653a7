#include "imaging/codecs/LazyLibrary.h"

#include <dlfcn.h>

namespace imaging {

void* OpenLazyLibrary(const char* soname) {
  // Symbols bound now, so a missing one shows here and not as a crash in the middle of a decode; local,
  // so the library's names never stand in for another's.
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* LazyLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace imaging
