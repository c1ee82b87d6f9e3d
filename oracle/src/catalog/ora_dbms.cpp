// What the Oracle back-end answers of its DBMS from constants, and its identifier rule (its id
// and name are the root's facts, answered in common).
#include <cctype>

#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/backend/registration.h"
#include "vyr/common/codepage.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kDbmsProperties = 0x177006F;

bool letter_or_digit(uint32_t c, bool digits) {
  return MUB_wisalpha(int32_t(c)) || (digits && MUB_wisdigit(int32_t(c)));
}

}  // namespace

extern "C" {

int DB_dbms_get_properties(void) { return kDbmsProperties; }

// A letter or "_" first; then letters, digits, units from 270 to 32,526, "_", "$", "@",
// "#" or "."; a surrogate pair is one code point. Null or empty passes.
int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name || !name[0]) return 0;
  bool first = true;
  for (const VYRWCHAR* p = name; *p; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
      ++p;
    }
    bool ok;
    if (first) {
      ok = c == u'_' || letter_or_digit(c, false);
    } else {
      ok = letter_or_digit(c, true) || (c >= 270 && c <= 32526) || c == u'_' || c == u'$' || c == u'@' ||
           c == u'#' || c == u'.';
    }
    if (!ok) return QO_INVALID_NAME;
    first = false;
  }
  return 0;
}

}  // extern "C"
