// The fake back-end every test suite links or loads: it exports the DB_/SM_ interface,
// records every call with its arguments and answers what the test programmed.
//
// Settings are "name=value" pairs; a call's result is the setting "<function>" (0 when
// unset), unless an answer was queued for it: queued answers come first, one per call.
// The call log holds one line a call: the function's name, then its arguments separated
// by spaces. Process-mode hosts read the settings from VYR_FAKE_BACKEND ("a=1;b=text")
// and append the call log to the file VYR_FAKE_BACKEND_LOG.
//
// The set-up exports keep a model of the system objects in settings of their own:
// "object.<key>" is present (its value is what the existence test answers) once the
// object exists, and the creators and drops set and remove it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/types.h>

extern "C" {
VYR_EXPORT void fake_be_reset(void);
VYR_EXPORT void fake_be_set(const char* name, const char* value);
VYR_EXPORT void fake_be_set_int(const char* name, int64_t value);
VYR_EXPORT void fake_be_unset(const char* name);
// Whether a setting is present.
VYR_EXPORT int32_t fake_be_is_set(const char* name);
// A setting's text ("" when unset); answers its length.
VYR_EXPORT int32_t fake_be_get(const char* name, char* out, int32_t cap);
// Answers `code` at the next call of the export `fn` (queued answers are used in order).
VYR_EXPORT void fake_be_queue(const char* fn, int32_t code);
// Empties the call log, keeping the settings.
VYR_EXPORT void fake_be_clear_calls(void);
// Takes the next answer queued for `fn`, else its setting, else `fallback`.
VYR_EXPORT int32_t fake_be_answer(const char* fn, int32_t fallback);
// The calls so far, one line a call.
VYR_EXPORT int32_t fake_be_calls(char* out, int32_t cap);
}

inline std::string fake_be_call_log() {
  std::string s(1 << 20, '\0');
  int32_t n = fake_be_calls(s.data(), static_cast<int32_t>(s.size()));
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

// The call log as one entry a call.
inline std::vector<std::string> fake_be_call_lines() {
  std::vector<std::string> out;
  const std::string log = fake_be_call_log();
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    out.push_back(log.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

inline std::string fake_be_text(const char* name) {
  std::string s(4096, '\0');
  int32_t n = fake_be_get(name, s.data(), static_cast<int32_t>(s.size()));
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}
