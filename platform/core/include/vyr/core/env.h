// Environment, home directory, paths and the temporary directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/types.h"

extern "C" {

// Value of an environment variable, or null when unset.
VYR_EXPORT const char* MUB_getenv(const char* name);
// Sets a variable from a wide "NAME=value" text (an empty value unsets it). 0, or
// QO_INVALID_PARAM_VALUE (-66) when there is no '=' or the name is empty.
VYR_EXPORT int32_t MUB_putenvW(const VYRWCHAR* name_value);

// Appends part to the path in place with exactly one '/' between them. capacity is the
// size of path in bytes. 0, or QO_ICU_CAPACITY (-393) when it does not fit (path unchanged).
VYR_EXPORT int32_t MUB_pathcat(char* path, int32_t capacity, const char* part);

// The installation home from DIZUVEV into home (capacity bytes). 0; QO_FAILURE (-1) when
// DIZUVEV is unset or empty; QO_ICU_CAPACITY (-393) when it does not fit.
VYR_EXPORT int32_t get_home_path(char* home, int32_t capacity);

// 0 when path names an existing directory this process can write and search; -1
// otherwise (a reason goes to standard error unless quiet).
VYR_EXPORT int32_t validate_path(const char* path, int32_t quiet);
VYR_EXPORT int32_t validate_pathW(const VYRWCHAR* path, int32_t quiet);

// The temporary directory: the first usable of VYRTMP, TMPDIR, TEMP, TMP, else "/tmp".
// 0 or QO_ICU_CAPACITY (-393).
VYR_EXPORT int32_t MUB_get_temp_path(char* out, int32_t capacity);

}  // extern "C"

namespace vyr::core {
// a joined with b by exactly one '/'; either side may be empty.
VYR_EXPORT std::string path_join(std::string_view a, std::string_view b);
VYR_EXPORT std::string temp_path();
// Milliseconds of one second of the engine's timed waits (pauses between steps, waits
// for other connections): 1,000 unless VYR_WAIT_UNIT_MS holds a whole number 0 to 1,000.
// Tests shorten the waits through it.
VYR_EXPORT int32_t wait_unit_ms();
}  // namespace vyr::core
