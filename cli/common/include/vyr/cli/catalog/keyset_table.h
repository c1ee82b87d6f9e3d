// The connection's keyset table for a CLI back-end: lists of keys grouped by keyset id
// that the connection's queries join as id lists. It is made once per connection, on the
// connection the caller names, and only the connection's own table is ever dropped. Its
// name, its DDL and where the connection keeps its state are the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// The connection's keyset state as the back-end's record keeps it.
struct KeysetState {
  std::u16string* table;  // empty before the table is made
  std::vector<int32_t>* ids;
  int32_t* next_id;
  int32_t* created;
};

struct KeysetPolicy {
  KeysetState (*state)(DB_INSTANCE* inst);
  // A new table's name and its CREATE text.
  int (*create_sql)(DB_INSTANCE* inst, std::u16string* table, std::u16string* sql);
  // The name as the statements write it.
  std::u16string (*quoted)(const std::u16string& table);
  // The cursor kind the CREATE runs on.
  int32_t create_kind;
  // Runs the CREATE and the DROP in place of the cursor of that kind (nullptr: the cursor).
  int (*run_ddl)(DB_INSTANCE* inst, const std::u16string& sql) = nullptr;
  // The deleted keyset's rows are committed at once.
  bool commit_delete = true;
  // What a remove answers on a connection without a keyset table.
  int no_table_remove_rc = QO_KEYSET_DROP_FAILED;
  // The cursor kind a keyset's DELETE runs on.
  int32_t delete_kind = vyr::odbc::kCursorOwnTrans;
  // A create while the table is there drops it and declares it again (a DBMS whose
  // declaration takes no replace option), answering a failed drop; else the recorded
  // name is the answer.
  bool redeclare_existing = false;
};

// The exports' bodies.
int db_keysettable_create(const KeysetPolicy& p, DB_INSTANCE* inst, VYRWCHAR* name);
int db_keysettable_get_keyset_id(const KeysetPolicy& p, DB_INSTANCE* inst, int32_t* id);
int db_keysettable_delete_keyset(const KeysetPolicy& p, DB_INSTANCE* inst, int32_t id);
int db_keysettable_remove(const KeysetPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name);

}  // namespace vyr::cli
