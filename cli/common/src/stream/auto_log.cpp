// The automatic log file: which column of a row holds its id, and the checks that make
// the log file's table the stream's.
#include "vyr/cli/stream/auto_log.h"

#include <cstring>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_text_log.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {
namespace {

using U = std::u16string;

// A layer's log file keyed by the feature id (not by a column of the business table).
bool keyed_by_feature_id(const DB_LOGFILE_INFO& log) {
  return (log.flags & DB_LOG_LAYER) && !(log.flags & (DB_LOG_USER_COLUMN | DB_LOG_ROWID));
}

bool is_integer(int32_t type) { return type == DB_CT_INTEGER || type == DB_CT_INT64 || type == DB_CT_SMALLINT; }

// The query table (index into q.tables) the log file's rows belong to: the log file's
// table itself or, for a versioned registration, its adds table; -1 for none.
int owning_table(StreamRecord* s, const LayerQueryTables& q, const DB_LOGFILE_INFO& log, const AutoLogCalls& calls) {
  DB_INSTANCE* inst = s->common.instance;
  const U user = q.user;
  TableParts own;
  if (calls.parse_table_name(inst, log.table_name, user, &own) != 0) return -1;
  TableParts adds;
  const bool versioned = (log.reginfo.object_flags & DB_REG_MULTIVERSION) != 0;
  if (versioned) {
    const U name = calls.adds_table_name(inst, log.reginfo.registration_id, own.database, own.owner);
    if (calls.parse_table_name(inst, name, user, &adds) != 0) return -1;
  }
  for (size_t i = 0; i < q.tables.size(); ++i) {
    const U written = calls.table_without_alias(q.tables[i]);
    if (calls.equal_table_names(inst, written, own.database, own.owner, own.table)) return int(i);
    if (versioned && calls.equal_table_names(inst, written, adds.database, adds.owner, adds.table)) return int(i);
  }
  return -1;
}

// How the select list names a column of query table `at`: by its alias when it has one.
U column_reference(const LayerQueryTables& q, int at, const VYRWCHAR* column, const AutoLogCalls& calls) {
  const U& written = q.tables[size_t(at)];
  const U name = calls.table_without_alias(written);
  U alias = written.substr(name.size());
  alias.erase(0, alias.find_first_not_of(u' '));
  if (q.tables.size() == 1 && alias.empty()) return column;
  return (alias.empty() ? name : alias) + u"." + column;
}

// The 0-based statement column of the appended id: behind the caller's columns, before
// an appended shape and the readers' hidden columns.
int16_t appended_position(const StreamRecord* s, const LayerQueryTables& q) {
  return int16_t(s->described_count - q.feature_columns - q.extra_columns - (q.shape_appended ? 1 : 0) - 1);
}

void attach(StreamRecord* s, const DB_LOGFILE_INFO& log, int32_t log_file) {
  s->auto_log_info = log;
  s->auto_log = 1;
  s->auto_log_file = log_file;
}

// The automatic log of SQL text asks its names, its adds table and its id columns of the
// build's calls.
class SqlTextPolicy final : public vyr::common::SqlTextLogPolicy {
 public:
  explicit SqlTextPolicy(const AutoLogCalls& calls) : calls_(calls) {}
  int compare_names(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) const override {
    return calls_.compare_names(inst, a, b);
  }
  int parse_table_name(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view user,
                       vyr::common::SqlTextTable* out) const override {
    TableParts parts;
    const int rc = calls_.parse_table_name(inst, name, user, &parts);
    *out = {parts.database, parts.owner, parts.table};
    return rc;
  }
  U current_user(DB_INSTANCE* inst) const override { return calls_.current_user(inst); }
  U adds_table_name(DB_INSTANCE* inst, int64_t registration, const vyr::common::SqlTextTable& owner) const override {
    return calls_.adds_table_name(inst, registration, owner.database, owner.owner);
  }
  bool keyed_by_rowid(const QO_LAYER& layer) const override { return (layer.eflags & calls_.native_storage) != 0; }
  bool id_column_type(int32_t type) const override { return is_integer(type); }

 private:
  const AutoLogCalls& calls_;
};

// SQL text cannot be rebuilt: the id comes from a described column, or for a binary
// layer's log file from the row's feature id. A log file keyed by its own column that
// the select list lacks fails each fetch (-38).
int open_sql_text_log(DB_STREAM* stream, int32_t log_file, const AutoLogCalls& calls) {
  StreamRecord* s = calls.record(stream);
  s->auto_log = 0;
  s->auto_log_file = 0;
  s->log_column = -1;
  s->log_column_appended = 0;
  std::memset(&s->auto_log_info, 0, sizeof s->auto_log_info);
  DB_LOGFILE_INFO log{};
  int16_t column = -1;
  if (int rc = vyr::common::sql_text_log_key(s->common.instance, stream, log_file, s->columns, s->column_count, SqlTextPolicy(calls), &log,
                                             &column))
    return rc;
  s->log_column = column;
  attach(s, log, log_file);
  return 0;
}

}  // namespace

int db_stream_open_auto_log(DB_STREAM* stream, int32_t log_file, const AutoLogCalls& calls) {
  LayerQueryTables* q = calls.layer_query(stream);
  if (!q) return open_sql_text_log(stream, log_file, calls);
  StreamRecord* s = calls.record(stream);
  s->auto_log = 0;
  s->auto_log_file = 0;
  s->log_column = -1;
  std::memset(&s->auto_log_info, 0, sizeof s->auto_log_info);
  DB_INSTANCE* inst = s->common.instance;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(inst, log_file, &log)) return rc;
  const VYRWCHAR* feature_column = nullptr;
  if (log.flags & DB_LOG_LAYER) {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info(inst, stream, log.layer_id, &layer)) return rc;
    if (layer->eflags & calls.native_storage) {
      // Native shapes carry no feature id: the row-id column keys the rows.
      log.flags = (log.flags & ~DB_LOG_LAYER) | DB_LOG_ROWID;
    } else {
      feature_column = layer->spatial_column;
    }
  }
  const int at = owning_table(s, *q, log, calls);
  if (at < 0) return QO_WRONG_LAYER_OR_TABLE;
  const VYRWCHAR* column = (log.flags & DB_LOG_USER_COLUMN) ? log.column_name
                           : (log.flags & DB_LOG_ROWID)     ? log.reginfo.rowid_column
                                                            : feature_column;
  if (!column || !*column) return QO_COLUMN_NOEXIST;
  // A column the caller selects serves; a binary layer's feature id comes with its shape.
  for (int16_t i = 0; i < s->column_count && s->log_column < 0 && s->columns; ++i) {
    const DB_COLUMN_DEF& d = s->columns[i];
    if ((feature_column && d.type == DB_CT_SHAPE) ||
        (!feature_column && is_integer(d.type) && calls.compare_names(inst, d.name, column) == 0)) {
      s->log_column = feature_column ? int16_t(-1) : i;
      s->log_column_appended = 0;
      attach(s, log, log_file);
      return 0;
    }
  }
  const U wanted = column_reference(*q, at, column, calls);
  if (!q->log_column_appended || q->log_column != wanted) {
    q->log_column = wanted;
    if (int rc = calls.rebuild_layer_query(stream)) return rc;
  }
  s->log_column_appended = 1;
  // A grid search must then read the id from the business table.
  if (!keyed_by_feature_id(log)) s->business_table_needed = 1;
  attach(s, log, log_file);
  return 0;
}

int db_stream_read_log_id(DB_STREAM* stream, vyr::odbc::CliCursor* c, void** values, int16_t* indicators,
                          int64_t feature_id, int64_t* id, const AutoLogCalls& calls) {
  *id = 0;
  StreamRecord* s = calls.record(stream);
  if (!s->auto_log) return 0;
  if (s->log_column_appended) {
    const LayerQueryTables* q = calls.layer_query(stream);
    if (!q) return QO_COLUMN_NOEXIST;
    int null = 0;
    int64_t value = 0;
    if (int rc = c->getInt64(int16_t(appended_position(s, *q) + 1), &null, &value)) return rc;
    *id = null ? 0 : value;
    return 0;
  }
  if (s->log_column < 0) {
    if (s->auto_log_info.flags & DB_LOG_USER_COLUMN) return QO_COLUMN_NOEXIST;
    *id = feature_id;
    return 0;
  }
  const int16_t i = s->log_column;
  if (!values || !values[i] || (indicators && indicators[i] == DB_IND_NULL)) return 0;
  switch (s->columns[i].type) {
    case DB_CT_SMALLINT: *id = *static_cast<const int16_t*>(values[i]); break;
    case DB_CT_INTEGER: *id = *static_cast<const int32_t*>(values[i]); break;
    default: std::memcpy(id, values[i], sizeof *id); break;
  }
  return 0;
}

std::u16string db_stream_search_log_column(DB_STREAM* stream, const AutoLogCalls& calls) {
  const StreamRecord* s = calls.record(stream);
  if (!s->auto_log || !s->log_column_appended || keyed_by_feature_id(s->auto_log_info)) return U();
  const LayerQueryTables* q = calls.layer_query(stream);
  return q ? q->log_column : U();
}

int db_stream_read_search_log_id(DB_STREAM* stream, vyr::odbc::CliCursor* c, int16_t count, void** values,
                                 int16_t* indicators, int64_t feature_id, int64_t* id, const AutoLogCalls& calls) {
  *id = 0;
  const StreamRecord* s = calls.record(stream);
  if (!s->auto_log) return 0;
  if (keyed_by_feature_id(s->auto_log_info)) {
    *id = feature_id;
    return 0;
  }
  if (s->log_column_appended) {
    int null = 0;
    int64_t value = 0;
    if (int rc = c->getInt64(int16_t(count + 1), &null, &value)) return rc;
    *id = null ? 0 : value;
    return 0;
  }
  return db_stream_read_log_id(stream, c, values, indicators, feature_id, id, calls);
}

int db_stream_log_row(StreamRecord* s, int64_t id) {
  if (!s->auto_log || id == 0) return 0;
  return DB_log_add_id_list(s->common.instance, s->auto_log_file, &id, 1);
}

int db_log_selected_ids(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int32_t log_descriptor) {
  std::vector<int64_t> ids;
  int rc = vyr::common::db_fetch_ids_checked(c, c.executeRowset(250), &ids, true);
  c.reset();
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (ids.empty()) return 0;
  return DB_log_add_id_list(inst, log_descriptor, ids.data(), int32_t(ids.size()));
}

namespace {

// The stream's layer and names, put back when a log file is refused.
struct StreamNames {
  QO_LAYER* layer;
  VYRWCHAR database[kStreamNameChars], owner[kStreamNameChars], table[kStreamTableChars],
      spatial[kStreamNameChars], features[kStreamTableChars];
};

void save_names(const StreamRecord* s, StreamNames* n) {
  n->layer = s->common.layer;
  std::memcpy(n->database, s->table_database, sizeof n->database);
  std::memcpy(n->owner, s->table_owner, sizeof n->owner);
  std::memcpy(n->table, s->table_name, sizeof n->table);
  std::memcpy(n->spatial, s->spatial_column, sizeof n->spatial);
  std::memcpy(n->features, s->feature_table_name, sizeof n->features);
}

void restore_names(StreamRecord* s, const StreamNames& n) {
  s->common.layer = n.layer;
  std::memcpy(s->table_database, n.database, sizeof n.database);
  std::memcpy(s->table_owner, n.owner, sizeof n.owner);
  std::memcpy(s->table_name, n.table, sizeof n.table);
  std::memcpy(s->spatial_column, n.spatial, sizeof n.spatial);
  std::memcpy(s->feature_table_name, n.features, sizeof n.features);
}

// The log file's table (its layer, when it has one) must be one the query reads, and it
// becomes the stream's: a join logs the ids, and reads the shapes, of the table the log
// file lists. The adds table of the log file's versioned registration serves a query on
// that one table and leaves the stream's names as they are.
int take_log_table(DB_STREAM* stream, const LayerQueryTables* q, const DB_LOGFILE_INFO& log,
                   const AutoLogCalls& calls) {
  StreamRecord* s = calls.record(stream);
  DB_INSTANCE* inst = s->common.instance;
  if (!q) {
    vyr::common::SqlTextLogTable taken;
    const vyr::common::SqlTextTable current{s->table_database, s->table_owner, s->table_name};
    if (int rc = vyr::common::sql_text_log_table(inst, stream, s->common.layer, log, current, SqlTextPolicy(calls), &taken)) return rc;
    if (taken.layer) {
      s->common.layer = taken.layer;
      calls.set_layer_names(stream, taken.layer);
    } else if (taken.take_names) {
      vyr::core::wcopy(s->table_database, kStreamNameChars, taken.names.database);
      vyr::core::wcopy(s->table_owner, kStreamNameChars, taken.names.owner);
      vyr::core::wcopy(s->table_name, kStreamTableChars, taken.names.table);
    }
    return 0;
  }
  const std::vector<U>& tables = q->tables;
  const U user = q->user;
  TableParts own;
  if (int rc = calls.parse_table_name(inst, log.table_name, user, &own)) return rc;
  QO_LAYER* layer = nullptr;
  if (int rc = vyr::common::log_file_layer(inst, stream, log, user.c_str(), &layer)) return rc;
  const bool several = tables.size() > 1;
  auto reads_adds_table = [&](const VYRWCHAR* owner) {
    if (!(log.reginfo.object_flags & DB_REG_MULTIVERSION) || calls.compare_names(inst, s->table_owner, owner) != 0)
      return false;
    const U adds = calls.adds_table_name(inst, log.reginfo.registration_id, own.database, own.owner);
    TableParts a;
    return calls.parse_table_name(inst, adds, user, &a) == 0 &&
           calls.compare_names(inst, s->table_name, a.table.c_str()) == 0;
  };
  if (layer) {
    const int rc = calls.check_layer(stream, layer);
    if (rc == 0) {
      s->common.layer = layer;
      calls.set_layer_names(stream, layer);
      return 0;
    }
    return rc == QO_WRONG_LAYER_OR_TABLE && !several && reads_adds_table(layer->owner) ? 0 : rc;
  }
  if (several) {
    bool listed = false;
    for (const U& t : tables)
      listed = listed || calls.equal_table_names(inst, calls.table_without_alias(t), own.database, own.owner, own.table);
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
  } else if (s->table_name[0] && (calls.compare_names(inst, s->table_owner, own.owner.c_str()) != 0 ||
                                  calls.compare_names(inst, s->table_name, own.table.c_str()) != 0)) {
    return reads_adds_table(own.owner.c_str()) ? 0 : QO_WRONG_LAYER_OR_TABLE;
  }
  vyr::core::wcopy(s->table_database, kStreamNameChars, own.database);
  vyr::core::wcopy(s->table_owner, kStreamNameChars, own.owner);
  vyr::core::wcopy(s->table_name, kStreamTableChars, own.table);
  return 0;
}

}  // namespace

int db_stream_set_auto_log(DB_STREAM* stream, int32_t log_descriptor, const AutoLogCalls& calls) {
  StreamRecord* s = calls.record(stream);
  const LayerQueryTables* q = calls.layer_query(stream);
  s->auto_log = 0;
  s->auto_log_file = 0;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_fdes(s->common.instance, log_descriptor, &log)) return rc;
  StreamNames kept;
  save_names(s, &kept);
  int rc = take_log_table(stream, q, log, calls);
  if (rc == 0) rc = db_stream_open_auto_log(stream, log_descriptor, calls);
  if (rc != 0) restore_names(s, kept);
  return rc;
}

}  // namespace vyr::cli
