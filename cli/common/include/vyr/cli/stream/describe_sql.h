// DB_stream_describe_sql on a CLI back-end: the described columns of the stream's
// statement as the caller's definitions, without the hidden columns a layer query reads
// behind them, with the row-id kinds of the registration, the raster column it records
// and the one shape column a statement may have. How a layer query describes itself
// and marks its columns is the build's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/auto_log.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct DescribeSqlCalls {
  StreamRecord* (*record)(DB_STREAM* stream);
  LayerQueryTables* (*layer_query)(DB_STREAM* stream);
  // A layer query the describe cache described: its select list, the statement not yet prepared.
  int (*describe_layer_query)(DB_STREAM* stream, int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers);
  vyr::odbc::CliCursor* (*main_statement)(DB_STREAM* stream);
  // A layer query's columns given their roles (shape, raster, XML) from its description.
  void (*mark_layer_columns)(DB_STREAM* stream, int16_t count, DB_COLUMN_DEF* list);
  int (*compare_names)(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // The registration's table as the raster column's look-up by name takes it.
  std::u16string (*registration_table)(const DB_REGINFO& registration);
};

int db_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds, const DescribeSqlCalls& calls);

// The caller's columns of a described list of `n` (malloc'ed, handed over whatever the
// answer): the row-id kinds of the registration, long columns' sizes, the one shape
// column and the registration's raster column marked, the list kept as the stream's.
// -112 for an empty list, -133 for more than one shape column. A build that describes
// its statement itself starts here; `record`, `compare_names` and `current_user` are
// the calls it reads.
int db_stream_take_column_list(DB_STREAM* stream, const DB_REGINFO* registration, int16_t n, DB_COLUMN_DEF* list,
                               int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers, int32_t** spatial_kinds,
                               const DescribeSqlCalls& calls);

}  // namespace vyr::cli
