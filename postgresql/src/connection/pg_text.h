// Text helpers of the PostgreSQL back-end: UTF-8 <-> UTF-16, small wide-string
// operations and the error-log writer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::pg {

// The core runtime's wide-text helpers (destination, capacity, source).
using vyr::core::ascii_of;
using vyr::core::wcasecmp;
using vyr::core::wcopy;
using vyr::core::wcopy_utf8;
using vyr::core::widen;
using vyr::core::wlen;

std::u16string from_utf8(const std::string& s);
// UTF-8 of a wide text; "" for none.
std::string db_utf8(const std::u16string& s);
std::string db_utf8(const VYRWCHAR* s);

// One message to the instance's error log at a level (0 errors, 1 diagnostics, 2 progress);
// standard error when the instance has no log.
void log_print(DB_INSTANCE* inst, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Environment value, read at each call (tests change it between cases).
const char* env_value(const char* name);

}  // namespace vyr::pg
