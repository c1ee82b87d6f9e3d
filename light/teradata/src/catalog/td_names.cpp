// Object names: free text such as "table", "owner.table", "owner.table.column",
// "\"Mixed\".table" or "MAX(owner.table.column)" split into its parts, the default owner
// and the DBMS's case rule applied; the name guard that every name passes before it is
// written into SQL.
#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

#define TD_FAMILY "dbname"

namespace vyr::teradata {

namespace name_parts {

// Copies at most `keep` units of [from, from + n) into out and terminates.
void copy_part(VYRWCHAR* out, const VYRWCHAR* from, size_t n, int32_t keep) {
  if (!out) return;
  size_t k = n < size_t(keep) ? n : size_t(keep);
  std::memcpy(out, from, k * sizeof(VYRWCHAR));
  out[k] = 0;
}

void copy_whole(VYRWCHAR* out, const VYRWCHAR* from, int32_t keep) {
  copy_part(out, from ? from : u"", from ? size_t(MUB_wstrlen(from)) : 0, keep);
}

}  // namespace name_parts

int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                        VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table) {
  return TD_EXIT(inst, light_parse_table_name(inst, name, default_owner, database, owner, table, nullptr));
}

int db_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                         VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  return TD_EXIT(inst, light_parse_column_name(inst, name, default_owner, database, owner, table, column));
}

int db_equal_column_names(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                          const VYRWCHAR* /*database*/, const VYRWCHAR* owner, const VYRWCHAR* table,
                          const VYRWCHAR* column) {
  VYRWCHAR o[TD_OWNER_LEN] = {}, t[TD_TABLE_LEN] = {}, c[TD_COLUMN_LEN] = {};
  if (db_parse_column_name(inst, name, default_owner, nullptr, o, t, c) != 0) return 0;
  if (!column || MUB_wstrcmp(c, column) != 0) return 0;
  if (!t[0]) return 1;
  if (!table || MUB_wstrcmp(t, table) != 0) return 0;
  const VYRWCHAR* given = owner ? owner : u"";
  if (given[0] == u'"') return MUB_wstrcasecmp(o, given) == 0 ? 1 : 0;
  return MUB_wstrcmp(o, given) == 0 ? 1 : 0;
}

int db_parse_column_with_aggregate(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner,
                                   VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column,
                                   VYRWCHAR* function) {
  std::u16string t(text ? text : u"");
  if (function) function[0] = 0;
  if (t.size() > TD_AGGREGATE_TEXT_LEN) {
    for (VYRWCHAR* p : {owner, table, column})
      if (p) p[0] = 0;
    return QO_NAME_TOO_LONG;
  }
  std::u16string column_text = t;
  if (!t.empty() && t.back() == u')') {
    size_t open = t.find(u'(');
    if (open == std::u16string::npos) {
      if (function) name_parts::copy_whole(function, t.c_str(), TD_AGGREGATE_TEXT_LEN);
    } else {
      if (function) name_parts::copy_part(function, t.c_str(), open, TD_AGGREGATE_TEXT_LEN);
      column_text = t.substr(open + 1, t.size() - open - 2);
    }
  }
  return db_parse_column_name(inst, column_text.c_str(), default_owner, database, owner, table, column);
}

}  // namespace vyr::teradata

using vyr::teradata::db_parse_column_name;
using vyr::teradata::db_parse_table_name;

extern "C" {

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  return TD_EXIT(inst, vyr::light::db_table_parse_name_with(inst, name, database, owner, table, db_parse_table_name));
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  return TD_EXIT(inst, vyr::light::db_column_parse_name_with(inst, text, database, owner, table, column, false,
                                                             db_parse_column_name));
}

int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  return TD_EXIT(inst, vyr::light::db_column_parse_name_with(inst, text, database, owner, table, column, true,
                                                             db_parse_column_name));
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
