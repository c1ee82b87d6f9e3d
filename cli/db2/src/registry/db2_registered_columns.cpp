// Columns added to, dropped from and renamed in a registered DB2 table together with its
// adds table A<n> and its history table (vyr/cli/registry/registered_columns.h): a
// renamed column's registry rows through the engine's procedure vyr_update_colreg_name,
// whose code is read and returned, and the table's kept descriptions forgotten after it.
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "connection/db2_statement_cache.h"
#include "registry/db2_column_registry.h"
#include "registry/db2_registered_indexes.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_columns.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The registry row of the old name under the new one, for the row's own table.
int S_update_colreg_name(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& row, const VYRWCHAR* new_column) {
  const Text database = vyr::core::wstr(row.database_name[0] ? row.database_name : inst->database);
  const std::vector<PrimaryProcValue> in = {
      primary_text(database, 32),
      primary_text(vyr::core::wstr(row.owner), 32),
      primary_text(vyr::core::wstr(row.table_name), 160),
      primary_text(vyr::core::wstr(row.column_name), 32),
      primary_text(vyr::core::wstr(new_column), 32),
  };
  return db_primary_procedure(inst, u"vyr_update_colreg_name", db_primary_call_text(u"vyr_update_colreg_name", 7),
                              in);
}

const vyr::cli::RegisteredColumnPolicy& registered_column_policy() {
  static const vyr::cli::RegisteredColumnPolicy p = [] {
    vyr::cli::RegisteredColumnPolicy q{};
    q.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); };
    q.adds_table = db2_registered_index_policy().adds_table;
    q.history_table = db_registration_get_history_table_name;
    q.registry_rows = db_column_registry_rows;
    q.write_renamed_row = S_update_colreg_name;
    // The registry rows' writes end with the rename, unless the client's transaction
    // holds them.
    q.unit_end = [](DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) ? 0 : db_commit_ddlsql(inst); };
    return q;
  }();
  return p;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_add_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column) {
  if (inst) vyr::db2::db_instance_xerr_clear(inst);
  return vyr::cli::db_registered_table_add_column(vyr::db2::registered_column_policy(), inst, reg, column);
}

int DB_registered_table_drop_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  if (inst) vyr::db2::db_instance_xerr_clear(inst);
  return vyr::cli::db_registered_table_drop_column(vyr::db2::registered_column_policy(), inst, reg, column);
}

// The table's kept descriptions and archive statements name the old column: both go.
int DB_registered_table_rename_column(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column,
                                      const VYRWCHAR* new_column) {
  if (inst) vyr::db2::db_instance_xerr_clear(inst);
  const int rc =
      vyr::cli::db_registered_table_rename_column(vyr::db2::registered_column_policy(), inst, reg, column, new_column);
  if (rc == 0) {
    db_desc_cache_invalidate(inst, reg->registration_id);
    vyr::db2::db_cache_archive_cursors_free(inst, reg->registration_id);
  }
  return rc;
}

}  // extern "C"
