// printf-style formatting into UTF-16 text. Directives: %U wide text (const VYRWCHAR*),
// %s narrow UTF-8 text, %c, %d %i %u %x %X %o with the size prefixes h, l (32-bit, as a
// Windows long), ll and I64 (64-bit), %f %e %g %E %G (l allowed, always double), %p, %%;
// flags - + space # 0, width and precision (also *). Numbers use the C locale whatever
// the process locale is. A null %U / %s argument prints "(null)".
// Results have no length limit; the output may be one of the %U arguments.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "vyr/types.h"

extern "C" {

// Unbounded (the caller guarantees room): answers the units written, without the
// terminator, or QO_INVALID_PARAM_VALUE (-66) for an unknown directive (out then empty).
VYR_EXPORT int32_t MUB_wsprintf(VYRWCHAR* out, const char* format, ...);
VYR_EXPORT int32_t MUB_wbigsprintf(VYRWCHAR* out, const char* format, ...);
VYR_EXPORT int32_t MUB_vwsprintf(VYRWCHAR* out, const char* format, va_list args);

// Bounded: writes at most capacity units including the terminator (whole characters
// only) and answers the length the full result needs, as snprintf does; a result
// >= capacity means it was cut. -66 for an unknown directive.
VYR_EXPORT int32_t MUB_wsnprintf(VYRWCHAR* out, int32_t capacity, const char* format, ...);
VYR_EXPORT int32_t MUB_vwsnprintf(VYRWCHAR* out, int32_t capacity, const char* format, va_list args);

// Reads a wide text by a narrow format: %d %i %u %x with h / l / ll / I64 (pointers of
// that width), %f %e %g (float*; with l or L: double*), %c (VYRWCHAR*), %Nu / %NU (wide
// word into a VYRWCHAR buffer of N+1 units; the width is required), %Ns (narrow UTF-8
// word into a buffer of N+1 bytes; width required), %n, %%, blanks and literal text.
// Answers the fields assigned, or -1 when the text ends before the first field.
VYR_EXPORT int32_t MUB_wsscanf(const VYRWCHAR* text, const char* format, ...);

}  // extern "C"

namespace vyr::core {
// Growable forms: the formatted text as a string, or appended to one. Answer 0 or -66.
VYR_EXPORT int32_t wformat_append(std::u16string& out, const char* format, ...);
VYR_EXPORT int32_t vwformat_append(std::u16string& out, const char* format, va_list args);
// Convenience: the formatted text; an unknown directive gives an empty result.
VYR_EXPORT std::u16string wformat(const char* format, ...);
}  // namespace vyr::core
