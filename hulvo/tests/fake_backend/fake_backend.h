// A back-end for the server's tests: exports the DB_/SM_ interface, records every call
// and answers what the test programmed. Settings are "name=value" pairs; a call's result
// is the setting "<function>" (0 when unset). Process-mode hosts read the settings from
// VYR_FAKE_BACKEND ("a=1;b=text") and append the call log to the file VYR_FAKE_BACKEND_LOG.
#pragma once

#include <cstdint>
#include <string>

#include <vyr/types.h>

extern "C" {
VYR_EXPORT void fake_be_reset(void);
VYR_EXPORT void fake_be_set(const char* name, const char* value);
VYR_EXPORT void fake_be_set_int(const char* name, int64_t value);
// The calls so far, one function name per line.
VYR_EXPORT int32_t fake_be_calls(char* out, int32_t cap);
}

inline std::string fake_be_call_log() {
  std::string s(1 << 20, '\0');
  int32_t n = fake_be_calls(s.data(), static_cast<int32_t>(s.size()));
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}
