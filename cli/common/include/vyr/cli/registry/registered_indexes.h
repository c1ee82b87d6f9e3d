// Indexes of registered tables for a CLI back-end: made on the business table and
// copied, never unique, onto the adds table and the history table (named by the
// policy, by default "_a" and "_h"); a failed copy takes back what the request made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What differs per DBMS.
struct RegisteredIndexPolicy {
  // database.owner.table of a registration, each part checked.
  int (*table_name)(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO* reg);
  int (*history_table)(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);
  // 0 when two name parts name the same object under the DBMS's rules.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // Drops the listed indexes again from the business table or the adds table, failures
  // passed over and the extended error kept.
  void (*drop_listed)(DB_INSTANCE* inst, const DB_REGINFO* reg, bool adds, const std::vector<DB_INDEX_DESC>& list);
  // The name of an index's copy on the adds table (history false) or the history table;
  // null: the index's first 28 characters and "_a" or "_h".
  int (*copy_name)(DB_INSTANCE* inst, const DB_REGINFO* reg, bool history, const VYRWCHAR* index,
                   std::u16string* out) = nullptr;
  // What the DBMS's index drop answers for an index that is not there: a copy already
  // gone counts as dropped.
  int missing_index = QO_INDEX_NOEXIST;
};

// The exports' bodies.
int db_registered_table_create_indexes(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                       int16_t count, const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword);
int db_registered_table_create_index(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                     const VYRWCHAR* columns, int32_t unique, const VYRWCHAR* index,
                                     const VYRWCHAR* keyword);
int db_registered_table_drop_index(const RegisteredIndexPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg,
                                   const VYRWCHAR* index);

}  // namespace vyr::cli
