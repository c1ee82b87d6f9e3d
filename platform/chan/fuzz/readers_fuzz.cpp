// libFuzzer target: arbitrary client bytes into the server-side channel readers.
// Build with clang: cmake -DCMAKE_CXX_COMPILER=clang++ -DVYR_CHAN_FUZZ=ON ...
#include "../tests/reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_readers(data, size);
  return 0;
}
