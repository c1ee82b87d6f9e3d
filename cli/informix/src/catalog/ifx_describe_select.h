// A prepared statement's select list as the Informix back-end reads it: each described
// column turned into the client's definition and the buffer its rows are fetched with.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/ifx_describe.h"
#include "connection/ifx_instance.h"
#include "vyr/cli/stream/spatial_types.h"
#include "vyr/common/backend.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

struct DescribedSelect {
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<FetchBuffer> buffers;
  std::vector<int32_t> shape_types;  // a shape column's spatial type code, -1 for any other column
};

// Describes the statement prepared on the cursor's raw calls. `sql` is the text a
// client's stream ran (empty for none): a nameless column takes the name of the next
// QO_Area or QO_Length expression in it; a binary column of a spatial type is a shape.
// -112 for a statement without result columns, -56 for a column name longer than a
// definition holds, -51 for a driver failure; each the instance's extended error.
// With a stream, the stream keeps which columns are shapes and takes the first as its
// shape column: a stream without a layer gets a record of its own for it (the column's
// shape kinds, the reference of the stream's query where an insert or change of an
// unregistered table gives one; else the stream's table column's dimensions, extent and
// reference read into it, an empty reference of SRID -1 without a table). A failed read
// is returned and leaves the stream without the record.
int db_describe_select(DB_INSTANCE* inst, std::u16string_view sql, vyr::odbc::CliCursor* statement,
                       DescribedSelect* out, DB_STREAM* stream = nullptr);

// A spatial type's code and layer flags are the CLI family's (vyr/cli/stream/spatial_types.h).
using vyr::cli::db_spatial_type_code;
using vyr::cli::db_spatial_type_layer_flags;

// Which failures of a prepare become the extended error: none, those without a code of
// their own (-37 a missing table, -38 a missing column, -25 no privilege where asked
// for), or all.
enum class KeepError { Never, Unnamed, Always };
// A text prepared on a raw statement of the primary connection, described.
int db_describe_text(DB_INSTANCE* inst, std::u16string_view sql, bool privilege, KeepError record,
                     DescribedSelect* out);

// The select list of a text prepared on the primary connection: -37 for a missing
// table, -38 for a missing column, the failure's code for another prepare failure
// (the extended error untouched); what the describe cache keeps of each column.
int db_describe_sql_text(DB_INSTANCE* inst, std::u16string_view sql, std::vector<vyr::common::DescColumn>* out);

// The named columns of a table as "SELECT <columns> FROM <table>" describes them, with
// the registration's row-id kinds (every column 3 without a registration that has a
// row-id column). -38 for a missing column, -37 for a missing table, -25 without the
// privilege; any other prepare failure -51 in the extended error.
int db_describe_table_columns(DB_INSTANCE* inst, std::u16string_view table, const DB_REGINFO* registration,
                              int16_t count, const VYRWCHAR* const* columns, DescribedSelect* out);

}  // namespace vyr::informix
