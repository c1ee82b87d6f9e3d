// Long values (BLOB, CLOB, NCLOB) an insert or update writes: each column's value goes
// into a new smart large object through a writer of its own, and the statement's marker
// takes the object's pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "connection/ifx_large_objects.h"
#include "stream/ifx_query_sql.h"
#include "vyr/column_def.h"

namespace vyr::informix {

bool db_is_long_value(int32_t type);

// One writer per long column (null for the others), made for `use` (an insert's or an
// update's objects), freed with the record.
struct LongWriters {
  LongWriters() = default;
  LongWriters(const LongWriters&) = delete;
  LongWriters& operator=(const LongWriters&) = delete;
  ~LongWriters();
  std::vector<DB_LO_HANDLE*> handles;
  int32_t use = 0;
};

// The writers of the long columns of `defs`, named "<table>.<column>" for the column's
// storage; -51 with the driver's failure as the stream's extended error.
int db_long_writers_init(DB_STREAM* stream, const std::u16string& table, const std::vector<std::u16string>& columns,
                         const std::vector<DB_COLUMN_DEF>& defs, LongWriters* out);
// The value (a DB_BLOB_VALUE; NULL makes no object) written through the column's writer,
// as its marker's value: the object's pointer.
int db_long_value_marker(DB_STREAM* stream, LongWriters& writers, size_t column, const void* value, bool null,
                         MarkerValue* out);

}  // namespace vyr::informix
