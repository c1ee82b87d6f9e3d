#include "catalog/hn_names.h"

#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

#define HN_FAMILY "dbname"

namespace vyr::hana {

int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) {
  size_t owner_length = 0;
  const int rc = light_parse_table_name(inst, name, default_owner, database, owner, table, &owner_length);
  constexpr int32_t kOwnerKept = LIGHT_OWNER_LEN - 1;
  if (owner_length > size_t(kOwnerKept))
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_parse_table_name(): Input table ('%U') parsed owner name exceed maximum supported length. "
                     "Refused: %d characters, the allowed maximum length is %d.\n",
                     name ? name : u"", static_cast<int>(owner_length), kOwnerKept);
  return HN_EXIT(inst, rc);
}

}  // namespace vyr::hana

extern "C" {

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  if (!inst || !name || !owner || !table) return QO_INVALID_POINTER;
  return vyr::hana::db_parse_table_name(inst, name, inst->current_user, database, owner, table);
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  if (!inst || !text || !owner || !table || !column) return QO_INVALID_POINTER;
  return HN_EXIT(inst, light_parse_column_name(inst, text, inst->current_user, database, owner, table, column));
}

// As above, with the connection's own user left out of the owner.
int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  int rc = DB_column_parse_name(inst, text, database, owner, table, column);
  if (rc == 0 && MUB_wstrcmp(owner, inst->current_user) == 0) owner[0] = 0;
  return rc;
}

// The light family keeps no database part: owner.table, or the table alone.
int DB_table_make_name(const VYRWCHAR*, const VYRWCHAR* owner, const VYRWCHAR* table, VYRWCHAR* out) {
  if (!out || !table) return 0;
  vyr::core::wcopy(out, DB_TEXT_OUT_LEN,
                   owner && owner[0] ? vyr::core::wstr(owner) + u"." + vyr::core::wstr(table) : vyr::core::wstr(table));
  return 0;
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
