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
#include "vyr/column_def.h"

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

// The described columns of the layer query that are product-stored XML columns of its
// registered tables (integers of document ids to the DBMS) become XML columns, each kept
// with its document table: 0, or the catalogue's code.
int db_layer_query_mark_documents(DB_STREAM* stream, std::vector<DB_COLUMN_DEF>* defs);
// The document `id` of the XML column at `position` in transfer form (*null when the
// document is not there): 0, -343 for a column that is none of the query's documents, or
// the read's code.
int db_layer_query_document(DB_STREAM* stream, int16_t position, int32_t id, DB_BLOB_VALUE* value, bool* null);

}  // namespace vyr::informix
