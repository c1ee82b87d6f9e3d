#include "stream/ora_query_info.h"

#include <new>

#include "catalog/ora_release.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

std::u16string text(const VYRWCHAR* t) { return t ? std::u16string(t) : std::u16string(); }

}  // namespace

void db_stream_free_query_info(DB_STREAM* stream) {
  if (!stream) return;
  delete stream->query.info;
  stream->query.info = nullptr;
}

int32_t db_stream_copy_query_info(DB_STREAM* stream, const DB_QUERYINFO* query) {
  if (!stream) return QO_INVALID_POINTER;
  if (!query) return QO_NO_QUERY_INFO;
  DB_INSTANCE* inst = stream->common.instance;
  if (query->paginate) {
    // The postfix carries the pagination clause with its two markers, as the
    // connection's pagination clause writes it; Oracle has it from 12.1 on.
    int32_t release = inst ? inst->dbms_release : 0;
    if (release == 0 && inst)
      if (int32_t rc = db_get_dbms_release(inst, &release)) return rc;
    if (release < kOffsetFetchRelease) return QO_OPERATION_NOT_AVAILABLE;
  }
  // A keyset restricts through the connection's keyset table, which must be made first.
  if (query->keyset && (!inst || inst->keyset_table.empty())) return QO_NO_KEYSET_TABLE;
  auto* q = new (std::nothrow) OraQueryInfo();
  if (!q) return QO_OUT_OF_MEMORY;
  try {
    for (int32_t i = 0; query->tables && i < query->table_count; ++i) q->tables.push_back(text(query->tables[i]));
    for (int32_t i = 0; query->columns && i < query->column_count; ++i) q->columns.push_back(text(query->columns[i]));
    vyr::common::db_query_copy_clauses(*query, q);
  } catch (const std::bad_alloc&) {
    delete q;
    return QO_OUT_OF_MEMORY;
  }
  db_stream_free_query_info(stream);
  stream->query.info = q;
  stream->fetch.requested_fetch_kind = query->query_kind;
  stream->keyset = nullptr;
  stream->keyset_id = -1;
  stream->keyset_position = -1;
  return 0;
}

}  // namespace vyr::ora
