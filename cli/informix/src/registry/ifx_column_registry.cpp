// The column registry's rows on Informix: written through the engine's routines of the
// admin schema, each answering its code in one row, over the CLI family's column
// registry (vyr/cli/registry/column_registry.h).
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/column_registry.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;
using vyr::cli::ColumnNulls;
using vyr::cli::ColumnWriter;

Text folded(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

Text registry_user(DB_INSTANCE* inst) {
  Text user = vyr::core::wstr(inst->current_user);
  if (user.size() >= 2 && user.front() == u'"' && user.back() == u'"') user = user.substr(1, user.size() - 2);
  return user;
}

// "{ call vyr.<routine> (?,...)}"; the delete's call is written "{call ...}".
Text registry_call_text(DB_INSTANCE* inst, const char16_t* procedure, int params) {
  Text markers;
  for (int i = 0; i < params; ++i) markers += i ? u",?" : u"?";
  const Text name = db_make_vyr_object_name(inst, procedure, false);
  const bool plain = Text(procedure) == u"vyr_delete_colreg";
  return (plain ? u"{call " : u"{ call ") + name + u" (" + markers + u")}";
}

int registry_compare_names(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return folded(vyr::core::wstr(a)) == folded(vyr::core::wstr(b)) ? 0 : 1;
}

// "[database:][owner.]table", the current database and user standing in.
int registry_split_table_name(DB_INSTANCE* inst, const VYRWCHAR* table, Text* database, Text* owner, Text* bare) {
  if (!table || !*table) return QO_INVALID_PARAM_VALUE;
  Text t = table;
  *database = vyr::core::wstr(inst->current_database);
  if (const size_t colon = t.find(u':'); colon != Text::npos) {
    *database = t.substr(0, colon);
    t = t.substr(colon + 1);
  }
  *owner = registry_user(inst);
  if (const size_t dot = t.rfind(u'.'); dot != Text::npos) {
    *owner = t.substr(0, dot);
    t = t.substr(dot + 1);
  }
  *bare = t;
  return bare->empty() ? QO_INVALID_PARAM_VALUE : 0;
}

// The routines' parameters by client type: size alone for the plain types, size and
// digits for the real numbers, the object id alone for shapes, rasters and large texts,
// nothing for binary values; every value for a type not named.
ColumnNulls registry_nulls(ColumnWriter, int32_t type) {
  switch (type) {
    case 1: case 2: case 5: case 7: case 10: case 11: case 12: case 14: return {false, true, true};
    case 3: case 4: return {false, false, true};
    case 6: return {true, true, true};
    case 8: case 9: case 13: case 15: return {true, true, false};
    default: return {false, false, false};
  }
}

const vyr::cli::ColumnRegistryPolicy& column_registry_policy() {
  static const vyr::cli::ColumnRegistryPolicy p = [] {
    vyr::cli::ColumnRegistryPolicy c{
        [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"table_registry"); },
        [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"column_registry"); },
        registry_call_text,
        u"vyr_insert_colreg",
        u"vyr_update_colreg",
        u"vyr_delete_colreg",
        registry_compare_names,
        registry_user,
        [](DB_INSTANCE*) { return db_admin_name(); },
        u"informix",
        registry_split_table_name,
        [](DB_INSTANCE*) { return int32_t(vyr::odbc::kCursorPrimary); },
        // The registry's repair from the catalogue is not built on Informix.
        [](DB_INSTANCE*, const VYRWCHAR*, const DB_REGINFO*, int16_t*, DB_COLUMN_DEF**) {
          return int(QO_OPERATION_NOT_AVAILABLE);
        },
        [](DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
          const DB_INSTANCE_HOOKS& h = inst->common.hooks;
          if (!h.registration_by_name_hook) return int(QO_TABLE_NOREGISTERED);
          return int(h.registration_by_name_hook(h.server_context, table, out));
        },
        [](DB_INSTANCE* inst) { return cli_profile().commit_primary(inst); },
        [](DB_INSTANCE* inst) { (void)cli_profile().rollback_primary(inst); },
        0,
        0};
    c.procedures_answer_row = true;
    c.nulls = registry_nulls;
    return c;
  }();
  return p;
}

}  // namespace
}  // namespace vyr::informix

extern "C" {

int DB_column_registry_def_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_column_registry_def_insert(vyr::informix::column_registry_policy(), inst, entries, count);
}

int DB_column_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_column_registry_def_update(vyr::informix::column_registry_policy(), inst, entry);
}

int DB_column_registry_def_delete(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_column_registry_def_delete(vyr::informix::column_registry_policy(), inst, entry);
}

}  // extern "C"
