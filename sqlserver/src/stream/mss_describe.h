// SQL Server's steps of the common describe cache: how a described column is bound,
// the shape-attribute and row-id pseudo-columns, a select list described through the
// DBMS, and the server's column records of a registered table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/common/backend.h"

namespace vyr::sqlserver {

// Buffer bytes and ODBC type of a described column of this client type (-53 for a type
// with none). `shape_flags` holds 0x20000 for a shape kept as bytes in the row.
int db_desc_column_buffer_type(int32_t client_type, int32_t size, int32_t shape_flags, int32_t* buffer_size,
                               int32_t* odbc_type);
// A shape attribute ("area", "eminz", "entity", ...) as a column; -1 for any other name.
int db_desc_pseudo_column_def(const DB_INSTANCE* inst, const std::u16string& name, vyr::common::DescColumn* out);
// QO_ROW_ID and VYR_STATE_ID are integers; 1 when the name is neither (out unchanged).
int db_desc_rowid_column_def(const DB_INSTANCE* inst, const std::u16string& name, vyr::common::DescColumn* out);
// The select list of a text, prepared on a default-result-set statement.
using vyr::cli::db_desc_describe_sql;
// The server's column records of a registered table, through the instance's hook.
int db_desc_column_lookup(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out);
// MAXARRAYSIZE of the instance's server configuration.
int32_t db_get_max_array_size(const DB_INSTANCE* inst);

}  // namespace vyr::sqlserver

struct DESC_CACHE_ENTRY;
struct DESC_QUERY;

namespace vyr::sqlserver {

// A select item as a describe through the DBMS must spell it on SQL Server: QO_ROW_ID
// becomes the spatial column of the query's layer table that the item names, with the
// item as alias (-144 when no layer table matches); a STAREA(), STLENGTH() or
// STNUMPOINTS() column is written in the DBMS's letter case behind its table part (-38
// without one). Any other item leaves `out` empty (0).
int db_desc_resolve_attribute(DB_INSTANCE* inst, const DESC_QUERY* query, const VYRWCHAR* item,
                              std::u16string* out);
// From the table after *position on, the first query table that is a layer adds
// ",<feature table> <spatial column>" to a FROM list, so that items qualified by the
// spatial column describe; a trailing comma of the text goes first when *position is not
// below 0. *position becomes that table's; 1 when no further table is a layer.
int db_desc_add_layer_column(DB_INSTANCE* inst, const DESC_QUERY* query, int32_t* position, std::u16string* text);
// Whether a cached description of a one-table query serves it: the where text must qualify
// the shape column exactly when the description's did (1 yes, 0 no; 0 when the table's
// columns cannot be read).
int db_desc_can_reuse(DB_INSTANCE* inst, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry);
// SQL Server describes no columns beyond the select list: 0, and *count 0.
int db_desc_no_extra(int32_t* count);

// Marks the row-id, raster, XML and geometry columns among the described INTEGER and
// user-defined-type columns of an entry from the registered columns of its tables; -1
// when the select list and the described columns do not line up.
int db_desc_mark_columns(DB_INSTANCE* inst, DESC_CACHE_ENTRY* entry);

}  // namespace vyr::sqlserver
