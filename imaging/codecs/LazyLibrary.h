// Codec libraries opened at their first use instead of at the program's start. libheif, libavif and
// libjxl bring the HEVC and AV1 coders, highway and brotli with them: some forty libraries whose loading,
// relocation and start-up code took longer than the rest of the start before main, and whose pages
// counted in every process's memory, also when no such file was ever opened.
//
// A library's functions are listed once; the table holds a pointer of each function's own type, so a
// call through it is checked as a direct call would be:
//
//   #define HEIF_FUNCTIONS(X) X(heif_context_alloc) X(heif_context_free)
//   TESSARAN_LAZY_LIBRARY(HeifApi, HeifLibrary, TESSARAN_SONAME_HEIF, HEIF_FUNCTIONS)
//   ...
//   if (HeifLibrary() == nullptr) return kErrFormat;
//   heif_context* c = HeifLibrary()->heif_context_alloc();
#pragma once

namespace imaging {

// The library of that soname, opened (each table opens its library once), or null.
void* OpenLazyLibrary(const char* soname);
// The address of a function of an opened library, or null.
void* LazyLibrarySymbol(void* library, const char* name);

}  // namespace imaging

#define TESSARAN_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define TESSARAN_LAZY_BIND(name) \
  ok = ((table.name = reinterpret_cast<decltype(&::name)>(::imaging::LazyLibrarySymbol(lib, #name))) != nullptr) && ok;

// Defines the table type and its accessor: the table with every function found, or null when the
// library or one of its functions is missing. The first call opens the library (safe from any thread).
#define TESSARAN_LAZY_LIBRARY(Type, Accessor, soname, LIST) \
  struct Type {                                             \
    LIST(TESSARAN_LAZY_MEMBER)                              \
  };                                                        \
  const Type* Accessor() {                                  \
    static const Type* const api = []() -> const Type* {    \
      static Type table;                                    \
      void* lib = ::imaging::OpenLazyLibrary(soname);       \
      if (lib == nullptr) return nullptr;                   \
      bool ok = true;                                       \
      LIST(TESSARAN_LAZY_BIND)                              \
      return ok ? &table : nullptr;                         \
    }();                                                    \
    return api;                                             \
  }
