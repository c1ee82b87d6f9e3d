/*
 * Creates catalogue tables from their SQL resources and answers small questions about them.
 * db_create_system_table fills the storage texts into the resource, runs it and grants SELECT to
 * PUBLIC through db_grant_revoke. The extern "C" functions check their pointers first; the helpers
 * below them use the instance unchecked.
 */
#include "catalog/mss_system_tables.h"

#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// A null record, or one not yet filled, counts as not read, so the callers fall back to their
// defaults.
bool storage_read(const DB_SYSTAB_STORAGE_CONFIG* st) { return st && st->state >= DB_SYSTAB_STORAGE_FILLED; }

}  // namespace

// A text in the slot replaces the fallback as a whole; the two are never joined.
std::u16string db_systab_index_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot,
                                    std::u16string_view fallback) {
  if (storage_read(st) && st->text[slot][0]) return vyr::core::wstr(st->text[slot]);
  return std::u16string(fallback);
}

std::u16string db_systab_table_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot) {
  if (storage_read(st) && st->text[slot][0]) return u" " + vyr::core::wstr(st->text[slot]);
  return u"";
}

int db_probe_column(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table) {
  return db_execute_on(inst, inst->primary, u"select " + std::u16string(column) + u" from " + std::u16string(table),
                       false);
}

int db_grant_select_to_public(DB_INSTANCE* inst, std::u16string_view name) {
  // A GRANT names its object in the current database: the installation runs in the
  // administrative one.
  return db_grant_revoke(inst, "SELECT", db_make_vyr_object_name(inst, name), "PUBLIC", true);
}

int db_create_system_table(DB_INSTANCE* inst, const SystemTableForm& form, const DB_SYSTAB_STORAGE_CONFIG* st,
                           const std::map<std::string, std::u16string>& more) {
  // emplace does not overwrite, so an index_text or table_text given in more wins over the storage
  // rule.
  std::map<std::string, std::u16string> values = more;
  values.emplace("index_text", db_systab_index_text(st, DB_SYSTAB_B_INDEX_USER, form.default_index));
  values.emplace("table_text", db_systab_table_text(st, DB_SYSTAB_B_STORAGE));
  int rc = db_execute_immediate(inst, db_sql_object_text(inst, form.name, values), true, 1);
  // The table stays as it is and still gets the grant, which may be what an earlier run did not
  // reach.
  if (rc == QO_OBJECT_EXISTS && form.accept_existing) rc = 0;
  if (rc != 0) return rc;
  const std::u16string name = vyr::core::widen(form.name);
  rc = db_grant_select_to_public(inst, name);
  // A form that also set accept_existing could lose a table here that was there before the call.
  if (rc != 0 && form.drop_after_failed_grant) {
    // Dropped under the name it was made with (the instance's owner), keeping the
    // grant's error.
    const DB_XERR kept = inst->common.xerr;
    db_execute_immediate(inst, u"drop table " + db_make_systab_name(inst, name), false, 1);
    // The drop may have changed the error record; the caller gets the code and the record of the
    // failed grant.
    inst->common.xerr = kept;
  }
  return rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_instance_svr_config_tables_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (!inst) return QO_INVALID_POINTER;
  // The third value is drop_after_failed_grant. accept_existing stays false, so a table that
  // exists already is reported as an error.
  return db_create_system_table(inst, {"VYR_server_config", u"WITH FILLFACTOR=75", true}, st);
}

int DB_instance_svr_config_table_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // Selecting the constant 1 tests the table alone, whatever its columns are.
  return db_probe_column(inst, u"1", db_make_systab_name(inst, u"VYR_server_config"));
}

int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  // COUNT(*) is a 32-bit int in SQL Server, so it is read as one and then widened. *count is left
  // untouched on failure.
  int32_t value = 0;
  int rc = db_fetch_int(inst, u"SELECT COUNT(*) FROM " + db_make_systab_name(inst, u"VYR_layers"), &value);
  if (rc == 0) *count = value;
  return rc;
}

}  // extern "C"
