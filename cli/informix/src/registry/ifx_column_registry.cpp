// The column registry's rows on Informix: written through the engine's routines of the
// admin schema, each answering its code in one row, over the CLI family's column
// registry (vyr/cli/registry/column_registry.h); and a registered table's column renamed
// with its adds and history tables, its registry rows following.
#include "registry/ifx_column_registry.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/archive_record.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/column_registry.h"
#include "vyr/cli/registry/registered_columns.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;
using vyr::cli::ColumnNulls;
using vyr::cli::ColumnWriter;

// The parameter is a copy, so folding in place leaves the caller's string alone.
Text folded(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_lower(c);
  return s;
}

// A delimited user name loses its outer quotes: "\"Gis\"" becomes Gis, with its case kept. The
// length test stops a lone quote from counting as both the opening and the closing one.
Text registry_user(DB_INSTANCE* inst) {
  Text user = vyr::core::wstr(inst->current_user);
  if (user.size() >= 2 && user.front() == u'"' && user.back() == u'"') user = user.substr(1, user.size() - 2);
  return user;
}

// "{ call vyr.<routine> (?,...)}"; the delete's call is written "{call ...}".
Text registry_call_text(DB_INSTANCE* inst, const char16_t* procedure, int params) {
  // One marker per parameter, with a comma before all but the first: 3 gives "?,?,?" and 0 gives
  // an empty list. The count must equal the number of values bound later.
  Text markers;
  for (int i = 0; i < params; ++i) markers += i ? u",?" : u"?";
  const Text name = db_make_vyr_object_name(inst, procedure, false);
  // Wrapping the pointer in Text compares characters; comparing the bare pointers would compare
  // addresses.
  const bool plain = Text(procedure) == u"vyr_delete_colreg";
  return (plain ? u"{call " : u"{ call ") + name + u" (" + markers + u")}";
}

// Answers only equal (0) or different (1), not which name comes first, so it can't serve as a sort
// order. "ROADS" and "roads" are equal.
int registry_compare_names(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return folded(vyr::core::wstr(a)) == folded(vyr::core::wstr(b)) ? 0 : 1;
}

// "[database:][owner.]table", or the shared code's "database.owner.table", the current
// database and user standing in.
int registry_split_table_name(DB_INSTANCE* inst, const VYRWCHAR* table, Text* database, Text* owner, Text* bare) {
  // Null and empty names are refused before any output is written.
  if (!table || !*table) return QO_INVALID_PARAM_VALUE;
  Text t = table;
  *database = vyr::core::wstr(inst->current_database);
  const size_t first = t.find(u'.');
  // Two dots and no colon mark the shared code's form. "gis.vyr.roads" splits at its first dot
  // into database gis and "vyr.roads"; "vyr.roads" has one dot, so vyr is left to be read as the
  // owner.
  const bool dotted = t.find(u':') == Text::npos && first != Text::npos && t.find(u'.', first + 1) != Text::npos;
  if (const size_t colon = dotted ? first : t.find(u':'); colon != Text::npos) {
    *database = t.substr(0, colon);
    t = t.substr(colon + 1);
  }
  *owner = registry_user(inst);
  // Splits at the last dot, after the database has been cut off. "gis:roads" has no dot left, so
  // the owner stays the current user; "gis:vyr.roads" gives owner vyr and table roads.
  if (const size_t dot = t.rfind(u'.'); dot != Text::npos) {
    *owner = t.substr(0, dot);
    t = t.substr(dot + 1);
  }
  *bare = t;
  // A name that ends in its separator, such as "vyr.", is refused here, when database and owner
  // have already been filled in.
  return bare->empty() ? QO_INVALID_PARAM_VALUE : 0;
}

// The routines' parameters by client type: size alone for the plain types, size and
// digits for the real numbers, the object id alone for shapes, rasters and large texts,
// nothing for binary values; every value for a type not named.
ColumnNulls registry_nulls(ColumnWriter, int32_t type) {
  // The flags stand for size, digits and object id, in that order, and true means the parameter is
  // sent as null. Type 3 gives {false, false, true}: size and digits are sent, the object id is
  // null. The writer argument is ignored, so the rule is the same whichever routine is called.
  switch (type) {
    case 1: case 2: case 5: case 7: case 10: case 11: case 12: case 14: return {false, true, true};
    case 3: case 4: return {false, false, true};
    case 6: return {true, true, true};
    case 8: case 9: case 13: case 15: return {true, true, false};
    default: return {false, false, false};
  }
}

// The table as the registry's shared code names it, "[database.]owner.table", described
// in Informix's form "[database:]owner.table".
int describe_registered(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t* count,
                        DB_COLUMN_DEF** defs) {
  std::u16string name = vyr::core::wstr(table);
  // Only a name with at least two dots is changed, and only at the first: "gis.vyr.roads" becomes
  // "gis:vyr.roads". With one dot, as in "vyr.roads", that dot separates the owner and must stay.
  if (const size_t first = name.find(u'.'); first != std::u16string::npos && name.find(u'.', first + 1) != std::u16string::npos)
    name[first] = u':';
  return DB_table_describe_from_dbms(inst, name.c_str(), reg, count, defs);
}

}  // namespace

// Built once, at the first call, and shared by reference from then on. The initialiser goes by
// position, so its entries must keep the order of the policy's fields; the settings after it are
// made by name.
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
        // The registry's repair reads the catalogue's description of the table.
        describe_registered,
        [](DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
          // The registration is looked up through the instance's hook; with no hook set, the table
          // counts as not registered.
          const DB_INSTANCE_HOOKS& h = inst->common.hooks;
          if (!h.registration_by_name_hook) return int(QO_TABLE_NOREGISTERED);
          return int(h.registration_by_name_hook(h.server_context, table, out));
        },
        // The user's open transaction holds the rows: it alone commits or rolls back.
        [](DB_INSTANCE* inst) { return inst->user_trans_active ? 0 : cli_profile().commit_primary(inst); },
        [](DB_INSTANCE* inst) {
          // The rollback's own result is dropped, since this entry returns nothing. With a user
          // transaction open, nothing is undone here.
          if (!inst->user_trans_active) (void)cli_profile().rollback_primary(inst);
        },
        0,
        0};
    c.procedures_answer_row = true;
    c.nulls = registry_nulls;
    // A UUID column is a CHAR(38) to the catalogue.
    c.keeps_type = vyr::cli::db_column_registry_keeps_uuid;
    return c;
  }();
  return p;
}

// Starts as a copy of the policy above, so names, routines and null rules stay the same in both,
// and a change made there reaches this one too.
const vyr::cli::ColumnRegistryPolicy& column_registry_unit_policy() {
  static const vyr::cli::ColumnRegistryPolicy p = [] {
    vyr::cli::ColumnRegistryPolicy c = column_registry_policy();
    // Answering 0 lets the shared code carry on as after a successful commit.
    c.commit = [](DB_INSTANCE*) { return 0; };
    c.rollback = [](DB_INSTANCE*) {};
    return c;
  }();
  return p;
}

// Failure can show at two levels: the call itself may fail (rc), or it may run and answer a
// non-zero code. Both are turned into a return code here, and nothing is committed; the policy
// below does that as a separate step.
int S_column_registry_def_rename(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                 const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* new_column) {
  if (!inst || !database || !owner || !table || !column || !new_column) return QO_INVALID_POINTER;
  // Cleared first, so that an error left by an earlier call is not taken for this one's.
  vyr_xerr_clear(&inst->common.xerr);
  int32_t code = 0;
  // The 5 must match the five values listed, and their order is the routine's parameter order.
  const int rc = db_run_routine(inst, registry_call_text(inst, u"vyr_update_colreg_name", 5),
                                {routine_wide(database), routine_wide(owner), routine_wide(table),
                                 routine_wide(column), routine_wide(new_column)},
                                vyr::odbc::kCursorPrimary, &code);
  // A lost connection keeps its own code, so callers can tell it from the other failures, which
  // become QO_DB_IO_ERROR.
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  if (code == 0) return 0;
  DB_XERR& x = inst->common.xerr;
  // The call itself ran, so the extended error is filled in here, with the routine's answer kept
  // as dbms_code.
  x.code = QO_DB_IO_ERROR;
  x.dbms_code = code;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, u"Error executing stored procedure vyr_update_colreg_name");
  return QO_DB_IO_ERROR;
}

namespace {

// Reads through the registry policy and keeps just the column part of each row. The caller's
// vector is cleared only after a successful read, so on failure it still holds what it had.
int registered_column_rows(DB_INSTANCE* inst, const Text& table, std::vector<DB_COLUMN_REGINFO>* rows) {
  std::vector<vyr::cli::ColumnRow> read;
  if (int rc = vyr::cli::db_column_registry_read(column_registry_policy(), inst, table.c_str(), &read)) return rc;
  rows->clear();
  for (const vyr::cli::ColumnRow& r : read) rows->push_back(r.c);
  return 0;
}

}  // namespace

// Ties the column changes to the registry: the same name comparison, the adds and history table
// names, the reader above and the rename routine, again matched by position.
const vyr::cli::RegisteredColumnPolicy& registered_column_policy() {
  static const vyr::cli::RegisteredColumnPolicy p = {
      registry_compare_names,
      [](DB_INSTANCE*, const DB_REGINFO* reg) {
        return db_make_registration_object_name(u"a", reg->registration_id, nullptr, reg->owner);
      },
      db_registration_history_table,
      registered_column_rows,
      [](DB_INSTANCE* inst, const DB_COLUMN_REGINFO& row, const VYRWCHAR* new_column) {
        // The registry row supplies the database, owner, table and old column name, so the names
        // sent are spelled as they were read from the registry.
        return S_column_registry_def_rename(inst, row.database_name, row.owner, row.table_name, row.column_name,
                                            new_column);
      },
      // The registry rows' work ends with the rename, unless the user's transaction holds it.
      [](DB_INSTANCE* inst) { return inst->user_trans_active ? 0 : cli_profile().commit_primary(inst); },
  };
  return p;
}

}  // namespace vyr::informix

extern "C" {

// The extended error is cleared only if there is an instance to hold it; a null one goes on to the
// shared body, whose code is returned.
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

// Uses the registered column policy, not the registry one, because the add concerns the table
// itself as well as its registry rows.
int DB_registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_add_column(vyr::informix::registered_column_policy(), inst, reg, column);
}

int DB_registered_table_drop_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_drop_column(vyr::informix::registered_column_policy(), inst, reg, column);
}

// The registry rows follow through the policy's rename entry, and its commit leaves the work
// pending while the user's transaction is open.
int DB_registered_table_rename_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column) {
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_registered_table_rename_column(vyr::informix::registered_column_policy(), inst, reg, column,
                                                     new_column);
}

}  // extern "C"
