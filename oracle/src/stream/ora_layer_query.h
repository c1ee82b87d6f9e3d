// A layer query's set-up on a stream: the refusals, the SELECT of a plain read (select
// list as the client names it, the log file's and keyset's rows, the tables, the WHERE
// text), its prepare and, when the query names the feature table of a binary layer by
// its alias, the retry through the feature-table join.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_stream.h"

namespace vyr::ora {

// The SELECT text of a plain read, and when asked the engine's own select items as
// written behind the client's; 0, -42 for a client fragment that is not one balanced
// piece, -12.
int32_t db_stream_build_query_sql(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_LOGFILE_INFO* log,
                                  bool feature_join, std::u16string* sql,
                                  std::vector<std::u16string>* hidden_items = nullptr);

}  // namespace vyr::ora
