// The checks and look-ups the schema changes of registered tables share.
#include "registry/ora_registered_schema.h"

#include "catalog/ora_ddl_names.h"
#include "connection/ora_instance.h"
#include "registry/ora_history_lookups.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Compares two schema names after taking off one pair of surrounding double quotes and folding
// ASCII letters, so "Gis" in quotes equals GIS. Letters outside a to z must match exactly.
bool schema_same(std::u16string_view a, std::u16string_view b) {
  const auto bare = [](std::u16string_view s) {
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
    return s;
  };
  a = bare(a);
  b = bare(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int db_registered_owner_check(DB_INSTANCE* inst, const DB_REGINFO* r, bool admin_too) {
  if (schema_same(inst->current_user, r->owner)) return 0;
  // The admin schema is accepted just when the caller allows it and a name for it is set.
  if (admin_too && !inst->admin_schema.empty() && schema_same(inst->current_user, inst->admin_schema)) return 0;
  return QO_NO_PERMISSIONS;
}

// The name must be found first, as the registration is looked up by it; if that first step fails,
// *history is left untouched.
int db_registered_history(DB_INSTANCE* inst, const DB_REGINFO* r, std::u16string* table, DB_REGINFO* history) {
  if (int rc = db_registration_get_history_table_name(inst, r, table)) return rc;
  *history = DB_REGINFO{};
  return db_registration_by_name(inst, table->c_str(), history);
}

// The result points into the keyword or the registration, so it lives no longer than they do. A
// keyword with any non-blank character is returned whole, its leading blanks included.
const VYRWCHAR* db_registered_keyword(const VYRWCHAR* k, const DB_REGINFO* r) {
  for (const VYRWCHAR* p = k; p && *p; ++p)
    if (*p != u' ' && *p != u'\t' && *p != u'\n') return k;
  return r->config_keyword;
}

}  // namespace vyr::ora
