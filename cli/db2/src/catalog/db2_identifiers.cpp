// DB2's rule of ordinary identifiers and how it compares them.
#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// A letter or '_' first, then letters, digits, '_', '#', '$', '@' or '.' (a qualified
// name passes part by part, as the family's callers hand one in); a null or empty name
// passes. A blank, a quote or a statement separator makes the name no identifier.
int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name || !name[0]) return 0;
  auto letter = [](VYRWCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7f; };
  if (!letter(name[0]) && name[0] != u'_') return QO_INVALID_NAME;
  for (const VYRWCHAR* p = name + 1; *p; ++p) {
    const VYRWCHAR c = *p;
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'_' && c != u'#' && c != u'$' && c != u'@' && c != u'.')
      return QO_INVALID_NAME;
  }
  return 0;
}

// DB2 folds ordinary identifiers to upper case and compares them so: never case-sensitive.
int DB_dbms_is_case_sensitive(DB_INSTANCE*) { return 0; }

}  // extern "C"
