// The XPath searches of a layer query on the stream's XML columns.
#pragma once

#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "versioning/pg_query_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// The query's searches become the stream query's XML filters (regs: the registration of
// each query table, id 0 for an unregistered one). -343 for a column that is not an XML
// column of its table, -344 for a table outside the query, the compiler's error (also in
// the stream's error record) for an expression it cannot read.
int db_stream_xml_query_init(DB_STREAM* stream, const DB_QUERYINFO* query, const std::vector<DB_REGINFO>& regs);

// One document-table column's search: the condition on its document table, or the log
// file of the matching ids (its name in *log_name, the stream deletes it with the query).
int db_stream_xpath_compile(DB_STREAM* stream, const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& column,
                            const VYRWCHAR* xpath, PgXmlFilter* filter, std::u16string* log_name);

// A native XML column's search: the documents in which the expression finds a node.
void db_stream_native_xpath_filter(PgXmlFilter* filter, const std::u16string& qualifier, const VYRWCHAR* xpath);

// The query's log files move to the stream when the query goes; the stream deletes them
// once its close has committed (and forgets them when it is dropped).
void db_stream_xpath_logs_keep(DB_STREAM* stream);
void db_stream_xpath_logs_delete(DB_STREAM* stream, bool dropping);

}  // namespace vyr::pg
