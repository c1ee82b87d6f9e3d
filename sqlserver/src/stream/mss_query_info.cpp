/*
 * Turns a caller's query description into the stream's own heap copy, which the stream owns until
 * it is replaced or freed. The build step first runs the checks that can refuse the query, then
 * frees the old copy, fills the new one and resets the stream's keyset state. Clauses go through
 * the copy step, which needs stream->query_info to exist already.
 */
#include "stream/mss_query_info.h"

#include <new>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

std::u16string text(const VYRWCHAR* t) { return t ? vyr::core::wstr(t) : std::u16string(); }

}  // namespace

void db_stream_free_query_info(DB_STREAM* stream) {
  // The stream's layer may be the caller's record kept in the copy.
  if (stream->query_info && stream->common.layer == &stream->query_info->layer_copy) stream->common.layer = nullptr;
  // Deleting null is harmless, so a stream without a copy may come here, and clearing the pointer
  // makes a second call harmless too.
  delete stream->query_info;
  stream->query_info = nullptr;
}

int db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query) {
  bool literal_join = false;
  vyr::cli::db_query_info_copy_clauses(*query, stream->query_info, &literal_join);
  // The mark is only ever set here, so one such join marks the instance for its later queries as
  // well.
  if (literal_join) stream->common.instance->literal_join_seen = 1;
  return 0;
}

int db_stream_build_query_info(DB_STREAM* stream, const DB_QUERYINFO* query) {
  if (!query) return QO_NO_QUERY_INFO;
  DB_INSTANCE* inst = stream->common.instance;
  if (query->paginate) {
    int32_t level = 0;
    if (int rc = db_get_server_version_level(inst, &level)) return rc;
    if (level < kPaginationLevel) return QO_OPERATION_NOT_AVAILABLE;
  }
  // Parsed into a local before the old copy is freed: a refused keyset or pagination leaves the
  // stream's previous description in place.
  MssKeyset keyset;
  if (query->keyset)
    if (int rc = vyr::cli::db_query_info_copy_keyset(inst, !inst->keyset_table.empty(), *query->keyset, &keyset))
      return rc;
  db_stream_free_query_info(stream);
  stream->query_info = new (std::nothrow) MssQueryInfo();
  if (!stream->query_info) return QO_OUT_OF_MEMORY;
  MssQueryInfo& q = *stream->query_info;
  for (int32_t i = 0; query->tables && i < query->table_count; ++i) {
    // Database and owner are parsed only to isolate the table part; the copy drops them for a
    // keyset table and keeps any other name as the caller wrote it.
    VYRWCHAR database[MSS_NAME_LEN], owner[MSS_NAME_LEN], table[161];
    // A keyset table is the connection's temporary table: its table part alone names it.
    if (DB_table_parse_name(inst, query->tables[i], database, owner, table) == 0 && db_is_keyset_table(inst, vyr::core::wstr(table)))
      q.tables.push_back(vyr::core::wstr(table));
    else
      q.tables.push_back(text(query->tables[i]));
  }
  for (int32_t i = 0; query->columns && i < query->column_count; ++i) q.columns.push_back(text(query->columns[i]));
  if (int rc = db_stream_copy_query_info(stream, query)) {
    db_stream_free_query_info(stream);
    return rc;
  }
  q.keyset = keyset;
  q.keyset_table_index = -1;
  q.keyset_param_count = 0;
  // -1 stands for no active keyset, so an id left from the previous query can't be taken for this
  // one's.
  stream->keyset_id = keyset.active ? keyset.keyset_id : -1;
  for (int32_t& c : stream->keyset_counters) c = 0;
  // Must follow the loop, which has just set this counter to 0 with the others.
  stream->keyset_counters[1] = -1;
  return 0;
}

}  // namespace vyr::sqlserver
