// SQL Server's column registry: VYR_column_registry and its procedures, its name rules,
// the catalogue describe, and the read on the primary connection under the first
// isolation model.
#include "versioning/mss_column_registry.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "schema/mss_table_describe.h"
#include "shared_state/mss_sm_store.h"
#include "versioning/mss_registry.h"
#include "vyr/core/wstring.h"

namespace vyr::sqlserver {

namespace {

// Breaks a [[database.]owner.]table name into its bare parts, with the current user passed to the
// parser alongside the name. The three outputs are written after the parse has succeeded, so on a
// non-zero return the caller's strings still hold what they held before.
int split_table_name(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* database, std::u16string* owner,
                     std::u16string* bare) {
  TableNameParts parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), db_current_user_name(inst), true, &parts)) return rc;
  *database = db_bare_part(parts.database);
  *owner = db_bare_part(parts.owner);
  *bare = db_bare_part(parts.table);
  return 0;
}

// The policy is filled by position, so the entries must stay in the order of the fields of
// ColumnRegistryPolicy. Neighbours of the same type, such as the three procedure names, could be
// swapped without a compile error and would then send an insert to the update procedure. The
// cursor entry is decided at each call from the instance: isolation_model 1 gives kCursorPrimary,
// any other value kCursorAutonomous.
const vyr::cli::ColumnRegistryPolicy kColumnRegistryPolicy = {
    [](DB_INSTANCE* inst) { return db_make_registration_table_name(inst); },
    [](DB_INSTANCE* inst) { return db_make_column_registry_table_name(inst); },
    db_registry_call,
    u"VYR_column_registry_def_insert",
    u"VYR_column_registry_def_update",
    u"VYR_column_registry_def_delete",
    db_registry_compare_names,
    db_current_user_name,
    [](DB_INSTANCE* inst) { return db_admin_owner(inst); },
    u"dbo",
    split_table_name,
    [](DB_INSTANCE* inst) { return inst->isolation_model == 1 ? int32_t(kCursorPrimary) : int32_t(kCursorAutonomous); },
    db_table_describe_catalog,
    [](DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
      // The lookup goes through the shared state store and fills the caller's DB_REGINFO; its
      // result code is passed back as it is.
      return db_shared_state_store().registration_get_by_name(inst, table, out);
    },
    db_trans_commit_or_restart,
    [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
    kLayerNativeStorage,
    DB_HAS_GEOM_COL_MASK,
};

}  // namespace

// The constant has internal linkage, so other source files reach it through this function. It
// returns a reference to an object with static lifetime, which callers may keep but must not try
// to free.
const vyr::cli::ColumnRegistryPolicy& db_column_registry_policy() { return kColumnRegistryPolicy; }

// Binds the shared reader to this back-end's policy; the name rules and the cursor choice
// therefore come from the table above, and a change there alters the reads and the writes
// together.
int db_column_registry_read(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<MssColumnRow>* rows) {
  return vyr::cli::db_column_registry_read(kColumnRegistryPolicy, inst, table, rows);
}

int S_column_set_object_id(DB_INSTANCE* inst, MssColumnRow* row) {
  return vyr::cli::db_column_set_object_id(kColumnRegistryPolicy, inst, row);
}

}  // namespace vyr::sqlserver

extern "C" {

// The functions from here on have C linkage and lie outside the namespace. They add no checks of
// their own: the arguments go on unchanged, and the shared function's result code is the return
// value.
int DB_column_registry_def_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int16_t count) {
  return vyr::cli::db_column_registry_def_insert(vyr::sqlserver::db_column_registry_policy(), inst, entries, count);
}

int DB_registered_column_metadata_view(DB_INSTANCE* inst, const VYRWCHAR* view, const DB_COLUMN_REGINFO* columns,
                                       int16_t count) {
  return vyr::cli::db_registered_column_metadata_view(vyr::sqlserver::db_column_registry_policy(), inst, view, columns, count);
}

// The count is 32 bits wide here, while the plain insert above takes 16 bits, so the two
// signatures cannot be exchanged through one function pointer type.
int DB_column_registry_def_direct_insert(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entries, int32_t count) {
  return vyr::cli::db_column_registry_def_direct_insert(vyr::sqlserver::db_column_registry_policy(), inst, entries, count);
}

int DB_column_registry_def_update(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  return vyr::cli::db_column_registry_def_update(vyr::sqlserver::db_column_registry_policy(), inst, entry);
}

int DB_column_registry_def_delete(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry) {
  return vyr::cli::db_column_registry_def_delete(vyr::sqlserver::db_column_registry_policy(), inst, entry);
}

int DB_registered_column_metadata_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                         int16_t count) {
  return vyr::cli::db_registered_column_metadata_create(vyr::sqlserver::db_column_registry_policy(), inst, reg, columns, count);
}

int DB_registered_column_metadata_update(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* column) {
  return vyr::cli::db_registered_column_metadata_update(vyr::sqlserver::db_column_registry_policy(), inst, reg, column);
}

int DB_registered_columns_get_list(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** list,
                                   int16_t* count) {
  return vyr::cli::db_registered_columns_get_list(vyr::sqlserver::db_column_registry_policy(), inst, table, list, count);
}

}  // extern "C"
