// An update by a condition that goes row by row: the rows the condition picks are read
// first (held for update), then each is updated alone by its row id with the condition
// asked again, so a row another session changed meanwhile is passed over, not written.
// Tables whose rows carry documents take this road: each row's documents are its own
// unit (stream/db2_stream_xml.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <vector>

#include "connection/db2_instance.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// "SELECT <rowid> FROM <target>[ WHERE (<where>)]<restriction> FOR UPDATE": the rows'
// ids, in blocks; then `before` once (the log of the rows to change), then `row` per id:
// -1005 from it passes the row over, any other failure ends the update with it. -1005
// when no row was updated; a failed read is -51 with its diagnostics the stream's.
// A table with documents updated by a condition: its rows go one by one by the row-id
// column `rowid` (its `key`), each with the document state a one-row update has. A
// table without a row-id column is refused (-83).
int db_update_each_row_init(DB_STREAM* stream, const DB_REGINFO& registration, const std::vector<std::u16string>& columns,
                            const std::u16string& target, const std::u16string& rowid, bool* each_row,
                            std::u16string* key);

int db_update_each_row(DB_STREAM* stream, const std::u16string& target, const std::u16string& rowid,
                       const std::u16string& where, const std::u16string& restriction,
                       const std::function<int()>& before, const std::function<int(int64_t id)>& row);

}  // namespace vyr::db2
