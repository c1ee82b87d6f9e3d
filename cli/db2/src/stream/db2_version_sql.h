// DB2's versioned SELECT: the derived table that stands for a versioned table in a
// statement, over its base, adds and deletes tables, written through the one generator
// of versioned reads (vyr/common/version_filters.h) with DB2's step lists and pieces.
// Each generation records, under the table's registration id, the parameter groups of
// the markers it wrote, in the text's order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/cli/stream/xml_query.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/sql_string.h"

namespace vyr::db2 {

// The envelope search a derived table filters by: the table's spatial column.
struct Db2VersionEnvelope {
  std::u16string shape_column;
};

// Appends the derived table of table entry `index` to `s`: 0; -66 for a filter kind that
// selects nothing here (3, 5, 16 and any unknown one) or a lineage text or predicate the
// kind needs and the state select or the connection lacks; or the first failing append.
// `xml` holds the XML searches of a query on the table (those of other tables are left
// out), which a version's read applies in each of its branches.
int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT& select,
                                 const Db2VersionEnvelope* envelope, const VYRWCHAR* table,
                                 const VYRWCHAR* default_owner, int32_t index, SQL_STRING* s,
                                 const std::vector<vyr::cli::XmlRestriction>* xml = nullptr);

// A client's WHERE text without its leading blanks and its "where " (any case); null
// for null, empty or blank text or the word alone.
const VYRWCHAR* db_sql_skip_where(const VYRWCHAR* text);

}  // namespace vyr::db2
