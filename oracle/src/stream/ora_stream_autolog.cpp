/*
 * Binds a log file to a stream, so that fetching rows can add their ids to it. The exported setter
 * looks the descriptor up and passes the record on; the attach step finds the log file's layer or
 * plain table and compares it with the stream's query table. A stream with no table yet takes the
 * log file's. The result lies in the stream's archive part, which DB_stream_fetch_row reads for
 * each row.
 */
#include "stream/ora_stream_autolog.h"

#include <string>

#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

// The row fetch tests the same two bits under its own names to pick the id column, so the values
// must stay equal there.
constexpr int32_t kLogByRowId = 0x2;
constexpr int32_t kLogByOwnColumn = 0x80;

bool same_name(std::u16string_view a, std::u16string_view b) { return vyr::core::wequal_nocase(a, b); }

// The stream's query table is this owner's table.
bool query_table_is(const DB_STREAM* s, std::u16string_view owner, std::u16string_view table) {
  return same_name(s->query.owner, owner) && same_name(s->query.table, table);
}

// The query table is the adds table of the log file's multiversioned registration.
bool reads_adds_table(const DB_STREAM* s, const DB_LOGFILE_INFO& info, std::u16string_view owner) {
  if (!(info.reginfo.object_flags & DB_REG_MULTIVERSION)) return false;
  return same_name(s->query.owner, owner) &&
         same_name(s->query.table, db_make_adds_table_name(info.registration_id, nullptr));
}

}  // namespace

int32_t S_layer_in_stream_tables(DB_STREAM* s, const QO_LAYER* layer) {
  if (!layer) return QO_WRONG_LAYER_OR_TABLE;
  // No query table yet counts as a match; the attach step then fills in the layer's names.
  if (!s->query.table[0]) return 0;
  return query_table_is(s, layer->owner, layer->table_name) ? 0 : QO_WRONG_LAYER_OR_TABLE;
}

int32_t db_stream_attach_auto_log(DB_STREAM* s, int32_t descriptor, const DB_LOGFILE_INFO& info) {
  DB_INSTANCE* inst = s->common.instance;
  // Cleared first and set last, so a failed attach leaves the stream without a log.
  s->archive.auto_log = 0;
  OraTableName name;
  if (int rc = db_parse_table_name(info.table_name, db_connected_user(inst), &name)) return rc;
  const std::u16string owner = db_strip_identifier_quotes(name.owner), table = db_strip_identifier_quotes(name.table);
  QO_LAYER* layer = nullptr;
  int rc = 0;
  if (!inst->common.layer_cache) {
    // A connection without layer cache knows no layer: the log file's table alone.
  } else if (info.flags & (kLogByRowId | kLogByOwnColumn)) {
    rc = DB_layer_get_info_by_table_name(inst, s, info.table_name, nullptr, db_connected_user(inst).c_str(), &layer);
    // A table without a layer is acceptable here and is compared by name below; a lookup by layer
    // id returns this error instead.
    if (rc == QO_LAYER_NOEXIST) rc = 0, layer = nullptr;
  } else {
    rc = DB_layer_get_info(inst, s, info.layer_id, &layer);
  }
  if (rc != 0) return rc;
  if (layer) {
    rc = S_layer_in_stream_tables(s, layer);
    // Reading the adds table is accepted, but the stream keeps its own layer and table names,
    // since the else branch is skipped.
    if (rc == QO_WRONG_LAYER_OR_TABLE && reads_adds_table(s, info, layer->owner)) rc = 0;
    else if (rc == 0) {
      s->common.layer = layer;
      vyr::core::wcopy(s->query.owner, QO_LAYER_NAME_LEN, layer->owner);
      vyr::core::wcopy(s->query.table, QO_LAYER_TABLE_LEN, layer->table_name);
      vyr::core::wcopy(s->query.spatial_column, QO_LAYER_NAME_LEN, layer->spatial_column);
    }
    if (rc != 0) return rc;
  } else if (!s->query.table[0]) {
    vyr::core::wcopy(s->query.owner, QO_LAYER_NAME_LEN, owner.c_str());
    vyr::core::wcopy(s->query.table, QO_LAYER_TABLE_LEN, table.c_str());
  } else if (!query_table_is(s, owner, table) && !reads_adds_table(s, info, owner)) {
    return QO_WRONG_LAYER_OR_TABLE;
  }
  s->archive.auto_log = descriptor;
  s->archive.auto_log_file = info;
  return 0;
}

}  // namespace vyr::ora

extern "C" {

int DB_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor) {
  if (!stream) return QO_INVALID_POINTER;
  // An unknown descriptor therefore also detaches the earlier log.
  stream->archive.auto_log = 0;
  DB_LOGFILE_INFO info{};
  if (int rc = DB_log_get_by_fdes(stream->common.instance, log_descriptor, &info)) return rc;
  return vyr::ora::db_stream_attach_auto_log(stream, log_descriptor, info);
}

}  // extern "C"
