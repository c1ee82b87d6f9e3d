// The DDL of the engine's tables, each statement left in the installation's unit of work.
#include "catalog/db2_system_ddl.h"

#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_probes.h"
#include "connection/db2_execute.h"
#include "vyr/errors.h"

namespace vyr::db2 {

int db_grant_select_to_public(DB_INSTANCE* inst, const std::u16string& table) {
  return db_execute_ddlsql(inst, u"GRANT SELECT ON " + table + u" TO PUBLIC", true, kDb2KeepOpen);
}

int db_system_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const std::u16string& table,
                           std::u16string_view columns, int32_t slot) {
  int rc = 0;
  // The clause comes first because db_storage_clause reports failure only through rc; the check
  // below returns that code before a CREATE TABLE with a bad ending can be sent.
  const std::u16string storage = db_storage_clause(st, slot, &rc);
  if (rc != 0) return rc;
  return db_execute_ddlsql(inst, u"CREATE TABLE " + table + u" (" + std::u16string(columns) + u")" + storage, true,
                           kDb2KeepOpen);
}

int db_system_index_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, const char16_t* head,
                           const char16_t* name, const std::u16string& table, std::u16string_view columns,
                           int32_t slot) {
  int rc = 0;
  // A negative slot skips the lookup, so rc stays 0, st is not used and the statement ends at the
  // bracket that closes the column list.
  const std::u16string storage = slot < 0 ? u"" : db_storage_clause(st, slot, &rc);
  if (rc != 0) return rc;
  // head is joined straight to the name, so it must end in its own blank, as in "CREATE INDEX ".
  return db_execute_ddlsql(inst,
                           std::u16string(head) + db_make_vyr_object_name(name) + u" ON " + table + u" (" +
                               std::u16string(columns) + u")" + storage,
                           true, kDb2KeepOpen);
}

// The null check has to come first, because the table's name is made from the instance before the
// columns are checked.
int db_system_table_probe(DB_INSTANCE* inst, SystemTable which, std::u16string_view column) {
  if (!inst) return QO_INVALID_POINTER;
  return db_table_check_columns(inst, column, db_make_system_table_name(inst, which));
}

}  // namespace vyr::db2
