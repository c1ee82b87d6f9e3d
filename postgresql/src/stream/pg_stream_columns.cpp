#include "stream/pg_stream_columns.h"

#include "connection/pg_db_stream.h"
#include "statement/pg_names.h"
#include "stream/pg_stream.h"
#include "connection/pg_text.h"

namespace vyr::pg {
namespace {

struct StreamColumnParts {
  VYRWCHAR database[PG_DB_PART_LEN] = {};
  VYRWCHAR owner[PG_OWNER_PART_LEN] = {};
  VYRWCHAR table[PG_TABLE_PART_LEN] = {};
  VYRWCHAR column[PG_COLUMN_PART_LEN] = {};
};

// The name split with the stream's user as owner; false when it does not parse.
bool split_column_name(DB_STREAM* stream, const VYRWCHAR* name, StreamColumnParts* out) {
  if (!stream || !name || !*name || !stream->common.instance) return false;
  const VYRWCHAR* user = stream->rec.user ? stream->rec.user : stream->common.instance->user_name;
  return db_parse_column_name_with_owner(stream->common.instance, name, user, out->database, out->owner, out->table,
                                         out->column) == 0;
}

}  // namespace

void db_stream_set_fetch_kind(DB_STREAM* stream) {
  PgStreamRecord& r = stream->rec;
  if (r.spatial_column) r.fetch_kind = r.fetch_rule_count > 0 ? 4 : 3;
  else r.fetch_kind = r.layer_query ? 2 : 5;
}

int db_stream_is_layer_column(DB_STREAM* stream, const VYRWCHAR* column) {
  StreamColumnParts p;
  if (!split_column_name(stream, column, &p)) return 0;
  const PgStreamRecord& r = stream->rec;
  if (!r.spatial_column_name[0] || wcasecmp(p.column, r.spatial_column_name) != 0) return 0;
  if (!p.table[0]) return 1;
  if (wcasecmp(p.owner, r.owner) != 0 || wcasecmp(p.table, r.table) != 0) return 0;
  if (p.database[0] && r.database[0] && wcasecmp(p.database, r.database) != 0) return 0;
  return 1;
}

int db_stream_is_raster_column(DB_STREAM* stream, const VYRWCHAR* column) {
  StreamColumnParts p;
  if (!split_column_name(stream, column, &p)) return 0;
  const PgStreamRecord& r = stream->rec;
  if (!r.raster_column_name[0] || wcasecmp(p.column, r.raster_column_name) != 0) return 0;
  if (!p.table[0]) return 1;
  return wcasecmp(p.owner, r.raster_owner) == 0 && wcasecmp(p.table, r.raster_table) == 0 ? 1 : 0;
}

}  // namespace vyr::pg
