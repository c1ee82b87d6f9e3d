// The XPath searches of an Informix layer query: each one's expression compiled into a
// subquery of the matching document ids (the expression route), which the query's
// statement applies to its table's XML column beside the client's condition. Where the
// expression does not fit one subquery the predicates go to log files: the condition then
// reads the ids of the compiler's log file, which goes when the query goes.
#pragma once

#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/stream_query.h"

namespace vyr::informix {

// " <table>.<column> IN (SELECT vyr_xml_id FROM <documents> WHERE <condition>)" per
// search (" <table>.<column> IN (SELECT vyr_row_id FROM <log data table> ...)" for one
// read from a log file, whose name is added to `logs`, made or not): -343 for a column
// that is no XML column of a registered table, -344 for a table the query does not read,
// the compiler's code otherwise.
int db_layer_query_xpath_conditions(DB_STREAM* stream, const DB_QUERYINFO& query, const QuerySpec& spec,
                                    std::vector<std::u16string>* out, std::vector<std::u16string>* logs);

}  // namespace vyr::informix
