// The client's table lists as the CLI builds answer them: the tables a user may read or
// change (rows of one table merged and held against the privileges asked for), and the
// tables by content with their spatial column and its kind, read again after a lost
// connection. The statements, which tables a list leaves out and how an owner is written
// are the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// The growing name array of a listing, 100 slots at a time, new slots null; each entry
// 226 wide characters.
struct ListedNames {
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  int32_t room = 0;

  int append(const std::u16string& name);
  void release();
  void drop_last();
};

struct TableListPolicy {
  // Whether a table of that owner belongs to the user (the user holds every privilege).
  bool (*owned_by)(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& user);
  // Whether the list shows the table.
  bool (*listable)(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table);
  // The owner as the list writes it; empty for the table name alone.
  std::u16string (*listed_owner)(DB_INSTANCE* inst, const std::u16string& owner);
};
// DB_table_list over an executed statement (rc its first result) whose rows are
// privilege name, owner and table, ordered by owner and table: one entry
// "database.owner.table" per listable table; with wanted not 0 the rows of one table
// must together hold every privilege of wanted (the owner's tables hold all).
int db_table_list_rows(const TableListPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc,
                       const std::u16string& database, const std::u16string& user, int32_t wanted, int32_t* count,
                       VYRWCHAR*** names);

struct TableContentPolicy {
  bool (*listable)(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table);
  // The owner as the qualified name writes it.
  std::u16string (*named_owner)(DB_INSTANCE* inst, const std::u16string& owner);
  // The kind of a spatial column by its type name.
  int32_t (*column_kind)(std::u16string_view type);
};
// DB_table_list_tables over an executed statement (rc its first result) whose rows are
// owner and table, with spatial the column name and its type: the qualified names in
// database, with spatial the column names (null for none) and kinds beside them. What
// was gathered goes out, also with a failure.
int db_table_content_rows(const TableContentPolicy& p, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, int rc,
                          const VYRWCHAR* database, bool spatial, VYRWCHAR*** names_out, VYRWCHAR*** columns_out,
                          int32_t** kinds_out, int32_t* count);

// A content listing run up to three times while the connection is lost, the partial
// answer freed and the connection made again before each repeat.
struct TableContentRun {
  int (*once)(DB_INSTANCE* inst, int32_t bits, VYRWCHAR*** names, VYRWCHAR*** columns, int32_t** kinds,
              int32_t* count);
  int (*reconnect)(DB_INSTANCE* inst);
};
int db_table_content_list(const TableContentRun& run, DB_INSTANCE* inst, int32_t bits, int32_t* count,
                          VYRWCHAR*** names, VYRWCHAR*** spatial_columns, int32_t** kinds);

}  // namespace vyr::cli
