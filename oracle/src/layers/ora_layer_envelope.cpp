// Envelopes of a layer's shapes from one aggregate over the envelope columns the storage
// keeps: a binary layer's feature table (eminx ... emaxz, live rows only) or an
// ST_Geometry column's own bounds, for the whole layer, a query's tables and condition,
// or a list of feature ids; or from the cells of the grid index, reading no shape.
// An SDO_GEOMETRY layer's log file rows are read as values and widened in memory;
// versioned reads have their own reader, not built yet.
#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "catalog/ora_names.h"
#include "logfile/ora_log.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "layers/ora_layer_envelope.h"
#include "layers/ora_layer_stats.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_stgeom_index.h"
#include "stream/ora_stream.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_query_sql.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/common/decimal_text.h"
#include "vyr/oci/oci.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/grid_cells.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

// Helpers of their own namespace: the unity build puts this file beside others.
namespace vyr::ora::envelopes {

namespace {

using Text = std::u16string;

constexpr int32_t kBinaryStorage = 0x1000000 | 0x2000000 | 0x10000000;
constexpr int32_t kStGeometryStorage = 0x4000000;
constexpr int32_t kSdoStorage = 0x8000000;
constexpr int32_t kNoGridIndex = 0x40000000;
constexpr int32_t kFidsPerBatch = 150;
// The most lineage values a versioned read binds by name.
constexpr int32_t kLineageBinds = 6;

enum class Storage { kBinary, kStGeometry, kSdo, kUnknown };

Storage storage_of(const QO_LAYER& l) {
  if (l.eflags & 0x1000000) return Storage::kBinary;
  if (l.eflags & kStGeometryStorage) return Storage::kStGeometry;
  if (l.eflags & kBinaryStorage) return Storage::kBinary;
  if (l.eflags & kSdoStorage) return Storage::kSdo;
  return Storage::kUnknown;
}

void set_empty(double envelope[4], double* zmin, double* zmax) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  if (zmin) *zmin = 0;
  if (zmax) *zmax = 0;
}

bool is_empty(const double e[4]) { return e[0] > e[2] || e[1] > e[3]; }

// One level's least and greatest cell numbers; *found false without a cell. With
// `missing_is_empty` (an ST_Geometry index table) a table that is not there holds none.
int32_t S_spix_get_envelope(DB_INSTANCE* inst, const Text& sql, int64_t cells[4], bool* found,
                            bool missing_is_empty) {
  *found = false;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "In S_spix_get_envelope...\nSQLSTMT: %U\n", sql.c_str());
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS || (rc == QO_TABLE_NOEXIST && missing_is_empty)) return 0;
  if (rc != 0) return rc;
  int null = 0;
  for (int i = 0; i < 4; ++i)
    if ((rc = c.getInt64(i + 1, &null, &cells[i])) != 0 || null == vyr::common::kCursorNull) return rc;
  *found = true;
  return 0;
}

// The grid index's extent: one query of its cell numbers a level, over the layer's S
// table or an ST_Geometry column's own index table (none there: the empty envelope).
int32_t S_spix_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER& layer, double envelope[4]) {
  Text head;
  const bool st = storage_of(layer) == Storage::kStGeometry;
  if (st) {
    Text index;
    const int32_t rc = db_stgeom_get_spix_table_name(inst, layer.owner, layer.table_name, &index);
    if (rc == QO_TABLE_NOEXIST) return 0;
    if (rc != 0) return rc;
    if (int32_t n = db_ddl_name_check(index)) return n;
    head = u"SELECT MIN(GX),MIN(GY),MAX(GX),MAX(GY) FROM " + index + u" WHERE ";
  } else {
    if (layer.eflags & kNoGridIndex) return 0;
    const Text id = vyr::common::db_decimal(layer.layer_id);
    head = u"SELECT /*+ INDEX(S" + id + u" S" + id + u"_IX1) */  MIN(GX),MIN(GY),MAX(GX),MAX(GY) FROM " +
           Text(layer.owner) + u".S" + id + u" WHERE ";
  }
  const Text levels[3] = {head + u"gx < 16777216", head + u"gx >= 16777216 and gx < 33554432",
                          head + u"gx >= 33554432 "};
  return vyr::common::db_spix_extent(
      &layer,
      [&](int32_t level, int64_t cells[4], bool* found) {
        return S_spix_get_envelope(inst, levels[level - 1], cells, found, st);
      },
      envelope);
}

}  // namespace

int32_t S_envelope_versions(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                            const DB_STATE_SELECT* state, OraEnvelopeVersions* out) {
  out->select = nullptr;
  if (!state || state->filter_type < 2 || !tables || !state->tables || state->table_count < 1) return 0;
  bool any = false;
  for (int32_t i = 0; i < state->table_count; ++i) any = any || state->tables[i].registration_id != 0;
  if (!any) return 0;
  if (int32_t rc = db_versioned_derived_tables(inst, layer, tables, state, &out->from, &out->lineage.binds,
                                               &out->tables))
    return rc;
  db_versioned_lineage_values(inst, *state, &out->lineage);
  out->select = state;
  return 0;
}

// The envelope SELECT of a layer over a query's tables and condition; *where tells
// whether the text ends in a where clause (further conditions are joined by " and ").
int32_t S_build_envelope_sql(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables, Text* sql,
                             bool* where, const DB_LOGFILE_INFO* log, bool* bind_data_id,
                             const OraEnvelopeVersions* versions) {
  if (versions && !versions->any()) versions = nullptr;
  const Text user = inst->current_user.empty() ? Text(layer.owner) : inst->current_user;
  // The versioned tables' qualifiers in a text become their aliases.
  auto qualify = [&](Text* text) -> int32_t {
    return versions ? db_sql_qualify_versioned_tables(user, versions->tables, text) : 0;
  };
  *where = false;
  if (bind_data_id) *bind_data_id = false;
  const Storage kind = storage_of(layer);
  if (kind == Storage::kUnknown) return QO_UNSUPPORTED_STORAGE;
  const Text owner = layer.owner, table = layer.table_name, column = layer.spatial_column;
  const Text layer_table = owner + u"." + table;
  Text text, condition, business_table = layer_table;
  // An ST_Geometry layer's table: a, or its versioned alias.
  Text st_alias = u"a";
  bool business = false;
  if (kind == Storage::kBinary) {
    // The FROM list the layer statistics read too.
    OraLayerFrom from;
    if (int rc = db_binary_layer_from(inst, layer, tables, log, &from, versions ? &versions->from : nullptr,
                                      versions ? versions->select : nullptr))
      return rc;
    if (bind_data_id) *bind_data_id = from.bind_data_id;
    business = from.business;
    condition = from.where;
    business_table = from.layer_alias.empty() ? layer_table : from.layer_alias;
    if (int32_t rc = qualify(&condition)) return rc;
    text = u"SELECT " + (from.hint.empty() ? Text() : from.hint + u" ") + u"MIN(" + column + u".eminx), MIN(" +
           column + u".eminy), MAX(" + column + u".emaxx), MAX(" + column + u".emaxy), MIN(" + column +
           u".eminz), MAX(" + column + u".emaxz) FROM " + from.from;
  } else {
    // ST_Geometry: the layer's table read as a, its bounds in the column; SDO_GEOMETRY:
    // its values themselves, whose extent the caller takes as it reads them.
    if (log) return QO_OPERATION_NOT_AVAILABLE;
    if (int rc = vyr::common::db_sql_edit_where(tables ? tables->where : nullptr, &condition)) return rc;
    Text list, layer_from = layer_table + u" a";
    for (int32_t i = 0; tables && i < tables->table_count; ++i) {
      if (!tables->tables || !tables->tables[i]) return QO_INVALID_POINTER;
      OraTableName t;
      if (int rc = db_parse_table_name(tables->tables[i], user, &t)) return rc;
      const bool own = t.owner == owner && t.table == table;
      if (versions && size_t(i) < versions->from.size() && !versions->from[size_t(i)].empty()) {
        // Read through the version: its derived table, named by its alias.
        if (own) layer_from = versions->from[size_t(i)], st_alias = versions->select->tables[i].alias;
        else list += versions->from[size_t(i)] + u", ";
        continue;
      }
      if (own) continue;
      list += t.owner + u"." + t.table + u", ";
    }
    list += layer_from;
    const Text c = st_alias + u"." + column;
    text = kind == Storage::kSdo ? u"SELECT " + c + u" FROM " + list
                                 : u"SELECT MIN(" + c + u".minx), MIN(" + c + u".miny), MAX(" + c + u".maxx), MAX(" +
                                       c + u".maxy), MIN(" + c + u".minz), MAX(" + c + u".maxz) FROM " + list;
    if (int32_t rc = qualify(&condition)) return rc;
    const Text qualifier = layer_table + u".";
    for (size_t at = condition.find(qualifier); at != Text::npos; at = condition.find(qualifier, at + 2))
      condition.replace(at, qualifier.size(), u"a.");
  }
  if (!condition.empty()) {
    text += u"  where (" + condition + u")";
    *where = true;
  }
  auto join = [&](const Text& c) {
    text += (*where ? u" and " : u" where ") + c;
    *where = true;
  };
  if (log) {
    Text match;
    if (int rc = db_binary_layer_log_condition(layer, *log, &match)) return rc;
    if (int32_t rc = qualify(&match)) return rc;
    join(match);
  }
  if (business) join(column + u".fid = " + business_table + u"." + column);
  // An SDO_GEOMETRY value has no entity: a NULL or empty one widens nothing.
  if (kind != Storage::kSdo)
    join(kind == Storage::kStGeometry ? st_alias + u"." + column + u".entity != 0" : column + u".entity != 0");
  *sql = std::move(text);
  return 0;
}

namespace {

// A log file's rows of a layer that keeps its shapes in its own table, under the query's
// tables and condition: the layer's table read as a (with `versions`, a versioned table
// through its derived table, named by its alias), its rows matched by the
// registration's row-id column (an ST_Geometry or SDO_GEOMETRY shape's id is its row's),
// or by the log file's own column when it keys by one. SDO_GEOMETRY values are read
// one by one, ST_Geometry bounds aggregated over the live shapes.
int32_t S_build_native_log_envelope_sql(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables,
                                        const DB_LOGFILE_INFO& log, const Text& rowid_column, Text* sql,
                                        bool* bind_data_id, const OraEnvelopeVersions* versions = nullptr) {
  if (versions && !versions->any()) versions = nullptr;
  *bind_data_id = false;
  const Text owner = layer.owner, table = layer.table_name, column = layer.spatial_column;
  const Text key = log.flags & DB_LOG_USER_COLUMN ? Text(log.column_name) : rowid_column;
  for (const Text& n : {owner, table, column, key})
    if (int32_t rc = db_ddl_name_check(n)) return rc;
  const Text data = db_make_logfile_data_table_name(inst, log);
  if (int32_t rc = db_ddl_name_check(data)) return rc;
  Text from = u"(SELECT DISTINCT vyr_row_id FROM " + data + u" ";
  Text match = u" LF_.vyr_row_id = a." + key + u" ";
  if (!db_log_without_data_id(log)) {
    from += u" WHERE " + data + u".logfile_data_id = :lf_data_id";
    *bind_data_id = true;
  }
  from += u") LF_, ";
  const Text user = inst->current_user.empty() ? owner : inst->current_user;
  Text layer_from = owner + u"." + table + u" a", alias = u"a";
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    if (!tables->tables || !tables->tables[i]) return QO_INVALID_POINTER;
    OraTableName t;
    if (int32_t rc = db_parse_table_name(tables->tables[i], user, &t)) return rc;
    const bool own = t.owner == owner && t.table == table;
    if (versions && size_t(i) < versions->from.size() && !versions->from[size_t(i)].empty()) {
      // Read through the version: its derived table, named by its alias.
      if (own) layer_from = versions->from[size_t(i)], alias = versions->select->tables[i].alias;
      else from += versions->from[size_t(i)] + u", ";
      continue;
    }
    if (own) continue;
    from += t.owner + u"." + t.table + u", ";
  }
  from += layer_from;
  Text condition;
  if (int32_t rc = vyr::common::db_sql_edit_where(tables ? tables->where : nullptr, &condition)) return rc;
  if (versions)
    if (int32_t rc = db_sql_qualify_versioned_tables(user, versions->tables, &condition)) return rc;
  const Text qualifier = owner + u"." + table + u".";
  for (size_t at = condition.find(qualifier); at != Text::npos; at = condition.find(qualifier, at + 2))
    condition.replace(at, qualifier.size(), alias + u".");
  match = u" LF_.vyr_row_id = " + alias + u"." + key + u" ";
  const Text c = alias + u"." + column;
  const bool st = storage_of(layer) == Storage::kStGeometry;
  const Text values = st ? u"MIN(" + c + u".minx), MIN(" + c + u".miny), MAX(" + c + u".maxx), MAX(" + c +
                               u".maxy), MIN(" + c + u".minz), MAX(" + c + u".maxz)"
                         : c;
  Text text = u"SELECT /*+ ORDERED " + db_log_get_index_hint(inst, log) + u" */ " + values + u" FROM " + from;
  text += condition.empty() ? u" where" + match : u"  where (" + condition + u") and" + match;
  if (st) text += u"and " + c + u".entity != 0";
  *sql = std::move(text);
  return 0;
}

}  // namespace

namespace {

// The envelope SELECT of a versioned read: the lineage values (and the log file's data
// id) bound by name. ORA-24347 (a NULL in the aggregate) is an answer.
int32_t S_exec_get_versioned_envelope(DB_INSTANCE* inst, const Text& sql, double envelope[4], double* zmin,
                                      double* zmax, const int32_t* data_id, OraEnvelopeVersions& versions) {
  constexpr int32_t kNullInAggregate = 24347;
  DB_VYA vya{};
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = 7;
  vya.define_count = 6;
  double values[6] = {};
  int16_t nulls[6] = {-1, -1, -1, -1, -1, -1};
  int32_t lf = data_id ? *data_id : 0;
  DB_OCI_ERROR e{};
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  for (int32_t i = 0; rc == 0 && i < 6; ++i)
    if (db_vya_define_by_pos(&vya, i + 1, &values[i], sizeof(double), SQLT_FLT, &nulls[i], nullptr, nullptr) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_exec_get_envelope() OCI Define Error(%d).\n", 0);
      db_vya_get_error(&e, &vya);
      db_instance_set_dbms_error(inst, &e);
      rc = QO_DB_IO_ERROR;
    }
  if (rc == 0 && db_versioned_bind_lineage(&vya, versions.lineage, &e) != 0) {
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  if (rc == 0 && data_id && db_vya_bind_by_name(&vya, ":lf_data_id", &lf, sizeof lf, SQLT_INT, nullptr, nullptr) != 0) {
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == 1403 || rc == kNullInAggregate) rc = 0;
    if (rc != 0) {
      db_vya_get_error(&e, &vya);
      db_instance_set_dbms_error(inst, &e);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_exec_get_envelope() SQL: %U\n", sql.c_str());
      if (rc > 0) rc = db_map_execute_error(inst, rc);
    }
  }
  if (rc == 0 && nulls[0] != -1) {
    for (int32_t i = 0; i < 4; ++i) envelope[i] = values[i];
    if (zmin && nulls[4] != -1) *zmin = values[4];
    if (zmax && nulls[5] != -1) *zmax = values[5];
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace

// Runs an envelope SELECT: six values of one row, NULLs (no row) leave the envelope
// empty. A failure's DBMS error is the instance's.
int32_t S_exec_get_envelope(DB_INSTANCE* inst, const Text& sql, double envelope[4], double* zmin, double* zmax,
                            const int32_t* data_id, OraEnvelopeVersions* versions) {
  set_empty(envelope, zmin, zmax);
  if (versions && versions->any() && versions->lineage.binds)
    return S_exec_get_versioned_envelope(inst, sql, envelope, zmin, zmax, data_id, *versions);
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0 && data_id) rc = c.setInt(1, 0, *data_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_exec_get_envelope() SQL: %U\n", sql.c_str());
    return rc;
  }
  double values[6] = {};
  int nulls[6] = {};
  for (int i = 0; i < 6; ++i)
    if ((rc = c.getDouble(i + 1, &nulls[i], &values[i])) != 0) return rc;
  if (nulls[0] == vyr::common::kCursorNull) return 0;
  for (int i = 0; i < 4; ++i) envelope[i] = values[i];
  if (zmin && nulls[4] != vyr::common::kCursorNull) *zmin = values[4];
  if (zmax && nulls[5] != vyr::common::kCursorNull) *zmax = values[5];
  return 0;
}

int32_t db_spix_calculate_envelope(DB_INSTANCE* inst, double envelope[4], double* zmin, double* zmax,
                                   const QO_LAYER* layer) {
  if (!inst || !envelope || !layer) return QO_INVALID_POINTER;
  set_empty(envelope, zmin, zmax);
  return S_spix_calculate_envelope(inst, *layer, envelope);
}

int32_t S_stream_exec_get_envelope(DB_STREAM* s, const Text& sql, double envelope[4]) {
  DB_INSTANCE* inst = s->common.instance;
  set_empty(envelope, nullptr, nullptr);
  DB_VYA vya{};
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = s->sql_text.param_count;
  vya.define_count = 6;
  double values[6] = {};
  int16_t nulls[6] = {};
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(inst, rc);
  for (int32_t i = 0; rc == 0 && i < 6; ++i)
    if (db_vya_define_by_pos(&vya, i + 1, &values[i], sizeof(double), SQLT_FLT, &nulls[i], nullptr, nullptr) != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_stream_exec_get_envelope() OCI Define Error(%d).\n", 0);
      rc = QO_DB_IO_ERROR;
    }
  if (rc == 0 && s->sql_text.param_count > 0) rc = db_stream_set_parameter_values(s, &vya);
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == 1403) rc = 0;
    if (rc == 0 && nulls[0] != -1)
      for (int32_t i = 0; i < 4; ++i) envelope[i] = values[i];
  }
  if (rc != 0) s->common.xerr = inst->common.xerr;
  db_vya_free(&vya);
  return rc;
}

int32_t S_exec_get_row_envelope(DB_STREAM* s, const Text& sql, const char* key_name, int64_t key, double envelope[4],
                                 double* zmin, double* zmax) {
  DB_INSTANCE* inst = s->common.instance;
  set_empty(envelope, zmin, zmax);
  DB_VYA vya{};
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = 1;
  vya.define_count = 6;
  double values[6] = {};
  int16_t nulls[6] = {};
  int64_t bound = key;
  int32_t rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc > 0) rc = db_map_execute_error(inst, rc);
  for (int32_t i = 0; rc == 0 && i < 6; ++i)
    if (db_vya_define_by_pos(&vya, i + 1, &values[i], sizeof(double), SQLT_FLT, &nulls[i], nullptr, nullptr) != 0)
      rc = QO_DB_IO_ERROR;
  if (rc == 0 && db_vya_bind_by_name(&vya, key_name, &bound, sizeof bound, SQLT_INT, nullptr, nullptr) != 0)
    rc = QO_DB_IO_ERROR;
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "S_exec_get_row_envelope() SQL: %U\n", sql.c_str());
  if (rc == 0) {
    rc = db_vya_execute(&vya, 1);
    if (rc == 1403) rc = 0;
    if (rc == 0 && nulls[0] != -1) {
      for (int32_t i = 0; i < 4; ++i) envelope[i] = values[i];
      if (zmin && nulls[4] != -1) *zmin = values[4];
      if (zmax && nulls[5] != -1) *zmax = values[5];
    }
  }
  if (rc != 0) s->common.xerr = inst->common.xerr;
  db_vya_free(&vya);
  return rc;
}

// One row's envelope: the query's condition holds one marker, bound to the key.
int32_t export_row_envelope(DB_STREAM* s, const QO_LAYER* layer, const DB_QUERYINFO* tables, int32_t use_grid,
                            double envelope[4], double* zmin, double* zmax, const int64_t* row_id) {
  if (!s || !s->common.instance || !layer || !envelope || !row_id) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  db_instance_xerr_clear(inst);
  vyr_xerr_clear(&s->common.xerr);
  set_empty(envelope, zmin, zmax);
  const Storage kind = storage_of(*layer);
  if (kind == Storage::kUnknown) return QO_UNSUPPORTED_STORAGE;
  // Oracle Spatial's index is no grid: an SDO_GEOMETRY row's envelope is its value's.
  if (use_grid && kind != Storage::kSdo) return db_spix_calculate_envelope(inst, envelope, zmin, zmax, layer);
  // A client's marker binds as :i1; the engine's own texts name it :a1.
  DB_QUERYINFO q = tables ? *tables : DB_QUERYINFO{};
  Text rewritten;
  const int32_t markers = q.where ? db_sql_rewrite_placeholders(q.where, &rewritten) : 0;
  if (markers < 0) return markers;
  if (markers > 1) return QO_INVALID_PARAM_VALUE;
  if (markers == 1) q.where = rewritten.c_str();
  Text sql;
  bool where = false;
  if (int32_t rc = S_build_envelope_sql(inst, *layer, tables ? &q : nullptr, &sql, &where)) return rc;
  const char* key_name = markers == 1 ? ":i1" : ":a1";
  if (kind != Storage::kSdo) return S_exec_get_row_envelope(s, sql, key_name, *row_id, envelope, zmin, zmax);
  // The row's SDO_GEOMETRY value read and its vertices' extent taken, the key bound.
  int64_t bound = *row_id;
  const auto bind_key = [&](DB_VYA* vya) -> int32_t {
    if (db_vya_bind_by_name(vya, key_name, &bound, sizeof bound, SQLT_INT, nullptr, nullptr) == 0) return 0;
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    db_instance_set_dbms_error(inst, &e);
    return QO_DB_IO_ERROR;
  };
  double z[2] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX};
  const int32_t rc = db_sdo_rows_extent(inst, sql, nullptr, envelope, &z[0], &z[1], 1, bind_key);
  if (rc != 0) {
    s->common.xerr = inst->common.xerr;
    return rc;
  }
  // A value without heights has z 0.
  if (z[0] > z[1]) z[0] = z[1] = 0;
  if (zmin) *zmin = z[0];
  if (zmax) *zmax = z[1];
  return 0;
}

int32_t export_layer_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                              const DB_STATE_SELECT* state, int32_t use_grid, double envelope[4], double* zmin,
                              double* zmax) {
  if (!inst || !layer || !envelope) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  set_empty(envelope, zmin, zmax);
  const Storage kind = storage_of(*layer);
  if (kind == Storage::kUnknown) return QO_UNSUPPORTED_STORAGE;
  if (kind == Storage::kSdo) {
    // The DBMS's extent of the values the query's condition selects.
    double z[2] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX};
    const int32_t rc = db_sdo_layer_extent(inst, layer, tables ? tables->where : nullptr, envelope, &z[0], &z[1]);
    if (zmin) *zmin = z[0];
    if (zmax) *zmax = z[1];
    return rc;
  }
  OraEnvelopeVersions versions;
  if (int32_t rc = S_envelope_versions(inst, layer, tables, state, &versions)) return rc;
  // The grid index holds every version's shapes: a versioned read takes its rows.
  if (use_grid && !versions.any()) return db_spix_calculate_envelope(inst, envelope, zmin, zmax, layer);
  Text sql;
  bool where = false;
  if (int32_t rc = S_build_envelope_sql(inst, *layer, tables, &sql, &where, nullptr, nullptr, &versions)) return rc;
  return S_exec_get_envelope(inst, sql, envelope, zmin, zmax, nullptr, &versions);
}

// The rows of a log file (its data id bound), under the query's tables and condition.
int32_t export_envelope_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                                   const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, double envelope[4],
                                   double* zmin, double* zmax) {
  if (!inst || !layer || !log || !envelope) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  set_empty(envelope, zmin, zmax);
  Text sql;
  bool where = false, bind_data_id = false;
  const int32_t data_id = log->data_id;
  const Storage kind = storage_of(*layer);
  OraEnvelopeVersions versions;
  if (kind != Storage::kUnknown)
    if (int32_t rc = S_envelope_versions(inst, layer, tables, state, &versions)) return rc;
  if (kind == Storage::kSdo || kind == Storage::kStGeometry) {
    // The log file's ids are the registration's row ids of the layer's table.
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    DB_REGINFO reg{};
    const Text table = db_layer_make_table_name(*layer);
    int32_t rc = hooks.registration_by_name_hook
                     ? hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg)
                     : QO_TABLE_NOREGISTERED;
    if (rc != 0) return rc;
    if ((rc = S_build_native_log_envelope_sql(inst, *layer, tables, *log, reg.rowid_column, &sql, &bind_data_id,
                                              &versions)))
      return rc;
    if (kind == Storage::kStGeometry)
      return S_exec_get_envelope(inst, sql, envelope, zmin, zmax, bind_data_id ? &data_id : nullptr, &versions);
    double z[2] = {0, 0};
    // A version's rows: the lineage bound by name beside the data id.
    const auto lineage = [&](DB_VYA* vya) -> int32_t {
      DB_OCI_ERROR e{};
      if (db_versioned_bind_lineage(vya, versions.lineage, &e) == 0) return 0;
      db_instance_set_dbms_error(inst, &e);
      return QO_DB_IO_ERROR;
    };
    rc = versions.any() && versions.lineage.binds ? db_sdo_rows_extent(inst, sql, bind_data_id ? &data_id : nullptr, envelope, &z[0], &z[1],
                                             kLineageBinds, lineage)
                        : db_sdo_rows_extent(inst, sql, bind_data_id ? &data_id : nullptr, envelope, &z[0], &z[1]);
    if (zmin) *zmin = z[0];
    if (zmax) *zmax = z[1];
    return rc;
  }
  if (int32_t rc = S_build_envelope_sql(inst, *layer, tables, &sql, &where, log, &bind_data_id, &versions)) return rc;
  return S_exec_get_envelope(inst, sql, envelope, zmin, zmax, bind_data_id ? &data_id : nullptr, &versions);
}

// Feature ids in batches of 150, never one list longer than the DBMS takes.
int32_t export_envelope_by_fids(DB_STREAM* s, const QO_LAYER* layer, int32_t count, const int64_t* fids,
                                int64_t envelope[4]) {
  if (!s || !s->common.instance || !layer || !fids || !envelope) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (count <= 0) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = s->common.instance;
  const Storage kind = storage_of(*layer);
  if (kind == Storage::kUnknown) return QO_UNSUPPORTED_STORAGE;
  // Each batch's text: this, the ids, ")".
  Text base;
  if (kind == Storage::kBinary) {
    bool where = false;
    if (int32_t rc = S_build_envelope_sql(inst, *layer, nullptr, &base, &where)) return rc;
    base += (where ? u" and " : u" where ") + Text(layer->spatial_column) + u".fid in (";
  } else {
    // A shape kept in the layer's table has its row's id: the registration's row-id
    // column names it (the layer's feature-table form has no such table).
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    DB_REGINFO reg{};
    const Text table = db_layer_make_table_name(*layer);
    const int32_t found = hooks.registration_by_name_hook
                              ? hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg)
                              : QO_TABLE_NOREGISTERED;
    if (found != 0) return found;
    if (!reg.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
    const Text owner = layer->owner, name = layer->table_name, column = layer->spatial_column, key = reg.rowid_column;
    for (const Text& n : {owner, name, column, key})
      if (int32_t rc = db_ddl_name_check(n)) return rc;
    const Text c = u"a." + column;
    base = kind == Storage::kSdo ? u"SELECT " + c + u" FROM " + owner + u"." + name + u" a where a." + key + u" in ("
                                 : u"SELECT MIN(" + c + u".minx), MIN(" + c + u".miny), MAX(" + c + u".maxx), MAX(" +
                                       c + u".maxy), MIN(" + c + u".minz), MAX(" + c + u".maxz) FROM " + owner + u"." +
                                       name + u" a where " + c + u".entity != 0 and a." + key + u" in (";
  }
  double total[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX};
  for (int32_t first = 0; first < count; first += kFidsPerBatch) {
    Text sql = base;
    for (int32_t i = first; i < count && i < first + kFidsPerBatch; ++i)
      sql += (i > first ? u"," : u"") + vyr::common::db_decimal(fids[i]);
    sql += u")";
    double env[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX};
    double z[2] = {0, 0};
    // SDO_GEOMETRY values are read one by one; the others' bounds are aggregated.
    if (int32_t rc = kind == Storage::kSdo ? db_sdo_rows_extent(inst, sql, nullptr, env, &z[0], &z[1])
                                           : S_exec_get_envelope(inst, sql, env, nullptr, nullptr)) {
      s->common.xerr = inst->common.xerr;
      return rc;
    }
    if (is_empty(env)) continue;
    total[0] = std::min(total[0], env[0]), total[1] = std::min(total[1], env[1]);
    total[2] = std::max(total[2], env[2]), total[3] = std::max(total[3], env[3]);
  }
  if (is_empty(total)) {
    envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
    envelope[2] = envelope[3] = 0;
    return 0;
  }
  return vyr::common::db_envelope_to_system(layer, total, envelope);
}

}  // namespace vyr::ora::envelopes

extern "C" {

int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, int32_t use_grid, double envelope[4], double* zmin,
                                double* zmax) {
  try {
    return vyr::ora::envelopes::export_layer_envelope(inst, layer, tables, state, use_grid, envelope, zmin, zmax);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                    int32_t use_grid, double envelope[4], double* zmin, double* zmax,
                                    const int64_t* row_id) {
  try {
    return vyr::ora::envelopes::export_row_envelope(stream, layer, tables, use_grid, envelope, zmin, zmax, row_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                               const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, double envelope[4],
                               double* zmin, double* zmax) {
  try {
    return vyr::ora::envelopes::export_envelope_by_logfile(inst, layer, log, tables, state, envelope, zmin, zmax);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_envelope_get_by_fids(DB_STREAM* stream, const QO_LAYER* layer, int32_t count, const int64_t* fids,
                            int64_t envelope[4]) {
  try {
    return vyr::ora::envelopes::export_envelope_by_fids(stream, layer, count, fids, envelope);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
