// Edits of rows in a version's state on DB2: the CLI family's versioned delete and update
// (vyr/cli/versioning/state_deletes.h, state_updates.h) over DB2's names of the adds and
// deletes tables, its versioned read, its rewrite of a condition's qualifiers and its
// delete of the state's own rows by a row-value list.
#pragma once

#include <string>
#include <string_view>

#include "connection/db2_instance.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

const vyr::cli::StateEditPolicy& db_state_edit_policy();

// Every qualifier of the registration's table in the condition (database.owner.table,
// owner.table or the table alone, each directly followed by a dot) becomes `name`'s last
// part; when `name` is qualified, that part followed by a dot then becomes all of `name`.
// Literals and delimited names are left as they are.
int db_where_rewrite_qualifiers(const DB_REGINFO& registration, std::u16string_view where, std::u16string_view name,
                                std::u16string* out);

// The versioned read of one column of the rows the stream's update in a state selects
// (the row's id after it; `row_id` the one row of a row update), bound on `cursor` for
// the caller to run; -113 without such an update.
int db_update_state_read_prepare(DB_STREAM* stream, const DB_REGINFO& registration, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* column, const int64_t* row_id, vyr::odbc::CliCursor* cursor);
// The stream's own parameters are the markers of the client's condition, one each
// (-66 when their counts differ; an edit without a client's condition takes none).
int db_state_edit_params_fit(const DB_STREAM* stream, std::u16string_view condition);
// The stream edits `table` of `owner` (in `database`) with `layer` (none for a table
// without one): its shape columns are described with the layer's.
void db_stream_take_layer(DB_STREAM* stream, QO_LAYER* layer, const std::u16string& database,
                          const std::u16string& owner, const std::u16string& table);

}  // namespace vyr::db2
