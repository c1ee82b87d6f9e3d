// A session's prepared spatial layer queries kept for re-use. A stream that completes a
// spatial query of a layer takes a kept statement of exactly its text, prepared while
// the layer and its table's registration had the change stamps they have now, and gives
// its statement back when it gives it up (its cursor closed). A stale statement is freed
// when found. Only the prepared statement travels: each stream binds its own buffers
// and values before it executes.
#pragma once

#include <string>
#include <string_view>

#include "connection/db2_instance.h"

namespace vyr::db2 {

using Db2PrepareText = int (*)(DB_STREAM* stream, std::u16string_view text);

// The stream's query statement for `text`: a kept one where it fits, else `prepare`'s.
// A spatial query of a layer (its layer known by id, spatial filters set, the stamps
// readable) is then kept when the stream gives it up.
int db_spatial_statement_prepare(DB_STREAM* stream, const std::u16string& text, Db2PrepareText prepare);
// The stream gives up its query statement: a spatial one goes to the cache, and the
// stream no longer holds it. Anything else is left with the stream.
void db_spatial_statement_keep(DB_STREAM* stream);

}  // namespace vyr::db2
