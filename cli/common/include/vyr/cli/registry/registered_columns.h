// Columns added to, dropped from and renamed in a registered table together with its
// adds and history tables, for a CLI back-end. A companion table that refuses a change
// takes the business table back to where it was, and the column registry follows the
// tables only after they all changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/state.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct RegisteredColumnPolicy {
  // 0 when two name parts name the same object under the DBMS's rules.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO* reg);
  int (*history_table)(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);
  // The registry rows of a table as the registered columns' list gives them.
  int (*registry_rows)(DB_INSTANCE* inst, const std::u16string& table, std::vector<DB_COLUMN_REGINFO>* rows);
  // A registry row written again under the column's new name.
  int (*write_renamed_row)(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& row, const VYRWCHAR* new_column);
  // The end of the rename's unit of work: committed unless the user's transaction is open.
  int (*unit_end)(DB_INSTANCE* inst);
};

// An undo after a failure: the failure's extended error survives it.
template <typename Undo>
int db_undo_keeping_error(DB_INSTANCE* inst, Undo undo) {
  const DB_XERR kept = common_state(inst)->xerr;
  const int rc = undo();
  common_state(inst)->xerr = kept;
  return rc;
}

// owner.table of a registration: the owner's table, whoever asks.
std::u16string db_registered_owner_table(const DB_REGINFO* reg);
// The history table and, when asked, its registration through the server's hook.
int db_registered_history_of(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                             std::u16string* name, DB_REGINFO* history);
// The column dropped from the owner's table, then from its adds table.
int db_registered_drop_from_business_and_adds(const RegisteredColumnPolicy& p, DB_INSTANCE* inst,
                                              const DB_REGINFO* reg, const VYRWCHAR* column);

// The exports' bodies.
int db_registered_table_add_column(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                   const DB_COLUMN_DEF* column);
int db_registered_table_drop_column(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                    const VYRWCHAR* column);
int db_registered_table_rename_column(const RegisteredColumnPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                      const VYRWCHAR* column, const VYRWCHAR* new_column);

}  // namespace vyr::cli
