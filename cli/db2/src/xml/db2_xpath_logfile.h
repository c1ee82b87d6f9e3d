// One term of an XPath search matched by its own SELECT into a log file of document ids,
// for a search the subquery cannot express; and the tables both forms search.
#pragma once

#include <cstdint>

#include "vyr/common/xpath_compiler.h"
#include "vyr/reginfo.h"
#include "xml/db2_xpath_sql.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The column's index-values and document tables under the registered table's owner, and
// the index-tags table of the engine.
XpathTables db_xpath_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id);

// The log file of the term's documents, its name in the term: -343 when the column is
// not in the XML-column cache, -424 for an exact text search while the column's index is
// being altered, -370 when the column's tables are missing; a failure leaves no log file.
int db_xpath_term_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred);

}  // namespace vyr::db2
