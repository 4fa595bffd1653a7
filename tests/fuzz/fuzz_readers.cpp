// libFuzzer entry point. Built once as the generic target (the first byte picks the reader) and once
// per reader with FUZZ_READER=<name> (the whole input is that reader's file).
#include <cstdio>
#include <cstdlib>

#include "Harness.h"

namespace {

#if defined(FUZZ_READER) && !defined(FUZZ_EXIF)
const imaging::Reader* g_reader = nullptr;
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Setup();
#if defined(FUZZ_READER) && !defined(FUZZ_EXIF)
  g_reader = fuzzing::FindReader(FUZZ_READER);
  if (!g_reader) {
    std::fprintf(stderr, "fuzz: no reader named %s in the table\n", FUZZ_READER);
    std::exit(2);
  }
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const imaging::ByteView input(data, size);
#if defined(FUZZ_EXIF)
  fuzzing::RunExif(input);
#elif defined(FUZZ_READER)
  fuzzing::RunNamed(*g_reader, input);
#else
  fuzzing::RunGeneric(input);
#endif
  return 0;
}
