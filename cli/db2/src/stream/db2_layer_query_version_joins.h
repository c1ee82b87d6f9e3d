// The join list of a layer query that reads versioned tables: each versioned table the
// list names stands there as its derived table under its correlation name, as the FROM
// part of a query without a join list has it.
#pragma once

#include <string>

#include "connection/db2_instance.h"
#include "stream/db2_layer_query.h"
#include "vyr/backend/stream_query.h"

namespace vyr::db2 {

struct Db2LayerQueryXml;

// The join list appended to q->from: each versioned table's reference is its derived
// table written for `select` (its markers appended to q->from_markers in the text's
// order, its place kept in q->derived), and the qualifiers of it in the join conditions
// and the select head become its correlation name. -83 where a versioned table is named
// with an alias of the client's or twice, or the query searches XML documents or reads
// a keyset; else the join list's own codes.
int db_layer_query_versioned_join_list(DB_STREAM* stream, const DB_QUERYINFO& query, const DB_STATE_SELECT& select,
                                       const std::u16string& user, const Db2LayerQueryXml& xml, Db2LayerQuery* q);

}  // namespace vyr::db2
