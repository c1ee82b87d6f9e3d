// The document searches of an Informix layer query: each XPath search's expression compiled into a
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

// The conditions of the query's document searches: per XPath search
// " <table>.<column> IN (SELECT vyr_xml_id FROM <documents> WHERE <condition>)", or the ids
// of the compiler's log file (its name added to `logs`, made or not); per log file of the
// client's the column's documents among its ids; one condition of the properties (a
// document with one of them). -343 for a column that is no XML column of a registered
// table, -344 for a table the query does not read, the compiler's or the log file's code
// otherwise.
int db_layer_query_xpath_conditions(DB_STREAM* stream, const DB_QUERYINFO& query, const QuerySpec& spec,
                                    std::vector<std::u16string>* out, std::vector<std::u16string>* logs);

}  // namespace vyr::informix
