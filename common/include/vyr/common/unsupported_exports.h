// The exports a back-end's manifest answers with fixed codes, as the generator wrote
// them (cmake/backend_exports.cmake): what a manifest-driven test calls and expects.
// Internal to each shared library.
#pragma once

#include <cstddef>
#include <cstdint>

enum UnsupportedFirstArgument : int32_t {
  UNSUPPORTED_FIRST_OTHER = 0,     // answers without a trace line
  UNSUPPORTED_FIRST_INSTANCE = 1,  // traced through the instance
  UNSUPPORTED_FIRST_STREAM = 2,    // traced through the stream's instance
};

enum UnsupportedResult : int32_t {
  UNSUPPORTED_RESULT_NONE = 0,     // void
  UNSUPPORTED_RESULT_32 = 4,       // int / int32_t
  UNSUPPORTED_RESULT_64 = 8,       // int64_t
  UNSUPPORTED_RESULT_16 = 2,       // int16_t
  UNSUPPORTED_RESULT_POINTER = -1, // a null pointer
};

struct UnsupportedExport {
  const char* name;
  void (*function)();
  int32_t first;       // UnsupportedFirstArgument
  int32_t result;      // UnsupportedResult
  int64_t code;        // the answer (results other than none and pointer)
  const char* family;  // source family of the trace line; null when not traced
  int32_t line;        // line number of the trace line
};

const UnsupportedExport* vyr_unsupported_exports(size_t* count);
