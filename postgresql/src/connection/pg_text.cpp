#include "connection/pg_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connection/pg_instance.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"

namespace vyr::pg {

std::u16string from_utf8(const std::string& s) { return vyr::core::utf8_to_utf16(s); }

std::string db_utf8(const std::u16string& s) {
  std::string out;
  out = vyr::core::narrow(s);
  return out;
}

std::string db_utf8(const VYRWCHAR* s) {
  std::string out;
  if (s) out = vyr::core::narrow(s);
  return out;
}

void log_print(DB_INSTANCE* inst, int level, const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  MUB_print_vyrerr(inst ? inst->common.log : nullptr, level, "%s", buf);
}

const char* env_value(const char* name) { return MUB_getenv(name); }

}  // namespace vyr::pg
