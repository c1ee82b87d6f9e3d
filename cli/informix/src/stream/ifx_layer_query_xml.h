// The XPath searches of an Informix layer query: each one's expression compiled into a
// subquery of the matching document ids (the expression route), which the query's
// statement applies to its table's XML column beside the client's condition. Where the
// expression does not fit one subquery the predicates go to log files, whose read comes
// with the stream's log files: such a search is refused (-83) and leaves no log file.
#pragma once

#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/stream_query.h"

namespace vyr::informix {

// " <table>.<column> IN (SELECT vyr_xml_id FROM <documents> WHERE <condition>)" per
// search: -343 for a column that is no XML column of a registered table, -344 for a table
// the query does not read, the compiler's code otherwise.
int db_layer_query_xpath_conditions(DB_STREAM* stream, const DB_QUERYINFO& query, const QuerySpec& spec,
                                    std::vector<std::u16string>* out);

}  // namespace vyr::informix
