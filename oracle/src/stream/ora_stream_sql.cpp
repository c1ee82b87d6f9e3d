#include "stream/ora_stream_sql.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "stream/ora_archive_difference_sql.h"
#include "stream/ora_codecs.h"
#include "stream/ora_describe.h"
#include "stream/ora_feature_fetch.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_type_map.h"
#include "stream/ora_versioned_read.h"
#include "stream/ora_session_trace.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::ora {

namespace {

// Registration flags the describe reads.
constexpr int16_t kRowIdNone = 3;
constexpr int32_t kUuidBindBytes = 76;
constexpr int32_t kBlobParameterBytes = 16;
constexpr int32_t kDateParameterBytes = 7;

// The attribute batches go at the close: their buffers, locators and long values with
// the fetch, and the define types and sizes of the describe.
void db_free_attr_array(DB_STREAM* s) {
  OraStreamSqlText& t = s->sql_text;
  vyr::common::db_free_and_clear(t.define_types);
  vyr::common::db_free_and_clear(t.define_sizes);
  delete t.fetch;
  t.fetch = nullptr;
}

void clear_sql_errors(DB_STREAM* s) {
  vyr_xerr_clear(&s->common.xerr);
  if (s->common.instance) vyr_xerr_clear(&s->common.instance->common.xerr);
}

VYR_ERRLOG* sql_log_of(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

// A failed direct prepare by its Oracle code; the statement is released in every case.
int32_t direct_prepare_failure(DB_STREAM* s, DB_VYA* vya, const VYRWCHAR* sql) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  int32_t rc = QO_DB_IO_ERROR;
  if (e.code == 904) rc = QO_COLUMN_NOEXIST;
  if (e.code == 942) rc = QO_TABLE_NOEXIST;
  if (e.code == 920) rc = QO_SQL_SYNTAX_ERROR;
  if (rc == QO_SQL_SYNTAX_ERROR || rc == QO_DB_IO_ERROR) {
    const std::u16string shown = ora_redact_sql(sql);
    MUB_print_vyrerr(sql_log_of(s), VYR_LOG_ERROR, "DB_stream_prepare_sql: Error parsing SQL statement: %U.\n", shown.c_str());
    db_xerr_set(&s->common.xerr, rc, e.code, e.message, nullptr);
  }
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  return rc;
}

}  // namespace

DB_VYA* db_stream_query_statement(DB_STREAM* s) { return s->fetch.current ? s->fetch.current : &s->fetch.query[0]; }

void db_stream_sql_text_release(DB_STREAM* s) {
  if (!s) return;
  OraStreamSqlText& t = s->sql_text;
  vyr::common::db_free_and_clear(t.param_dates);
  db_free_attr_array(s);
  t.executed = 0;
  t.param_count = 0;
  t.param_defs = nullptr;
  t.param_values = nullptr;
  t.placeholders_scanned = t.placeholder_count = t.described_count = 0;
  t.layout.reset(0);
  t.lf_data_id_bound = t.keyset_bound = t.lock_user_bound = t.max_date_bound = 0;
  t.difference_bound = 0;
  db_archive_difference_lists_free(s->common.instance, t.difference_lists);
  db_long_columns_free(t.long_columns);
  t.long_columns = nullptr;
  db_free_feature_array(s);
  db_search_release(s);
  db_stream_versioned_free(s);
  delete t.entry_described;
  t.entry_described = nullptr;
}

int32_t db_stream_parameter_size(int32_t type, int32_t size) {
  switch (type) {
    case DB_CT_SMALLINT: return 2;
    case DB_CT_INTEGER: case DB_CT_FLOAT: return 4;
    case DB_CT_DOUBLE: case DB_CT_INT64: return 8;
    case DB_CT_BLOB: return kBlobParameterBytes;
    case DB_CT_DATE: return kDateParameterBytes;
  }
  return size;
}

int32_t db_stream_set_parameter_values(DB_STREAM* s, DB_VYA* vya) {
  OraStreamSqlText& t = s->sql_text;
  if (t.param_count <= 0) return 0;
  if (!t.param_defs || !t.param_values) return QO_INVALID_POINTER;
  auto* values = static_cast<DB_PARAM_VALUE*>(t.param_values);
  if (!t.param_dates) {
    t.param_dates = static_cast<uint8_t(*)[7]>(std::calloc(size_t(t.param_count), 7));
    if (!t.param_dates) return QO_OUT_OF_MEMORY;
  }
  static int16_t null_indicator = -1;
  for (int16_t i = 0; i < t.param_count; ++i) {
    const std::string name = db_sql_placeholder_name(i + 1);
    const int32_t type = t.param_defs[i].type;
    DB_PARAM_VALUE& v = values[i];
    const bool null = v.indicator == DB_IND_NULL || !v.value;
    void* value = v.value;
    int32_t size = 0;
    uint16_t oracle_type = 0;
    switch (type) {
      case DB_CT_SMALLINT: oracle_type = SQLT_INT; size = 2; break;
      case DB_CT_INTEGER: oracle_type = SQLT_INT; size = 4; break;
      case DB_CT_FLOAT: oracle_type = SQLT_FLT; size = 4; break;
      case DB_CT_DOUBLE: oracle_type = SQLT_FLT; size = 8; break;
      case DB_CT_INT64: oracle_type = SQLT_INT; size = 8; break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
        oracle_type = SQLT_CHR;
        if (!null) size = int32_t(std::char_traits<char16_t>::length(static_cast<const char16_t*>(value)) * 2);
        break;
      case DB_CT_UUID: oracle_type = SQLT_CHR; size = kUuidBindBytes; break;
      case DB_CT_BLOB: {
        oracle_type = SQLT_LBI;
        auto* blob = static_cast<DB_BLOB_VALUE*>(value);
        value = nullptr;  // a NULL is the length 0 alone
        if (!null && blob) {
          size = blob->length;
          value = blob->data;
        }
        break;
      }
      case DB_CT_DATE: {
        oracle_type = SQLT_DAT;
        size = kDateParameterBytes;
        if (!null) {
          // Converted into the stream's own buffer: the caller's value stays as given for
          // the next execution.
          const auto* d = static_cast<const DB_DATE_VALUE*>(value);
          struct tm tm = {};
          tm.tm_sec = d->tm_sec, tm.tm_min = d->tm_min, tm.tm_hour = d->tm_hour;
          tm.tm_mday = d->tm_mday, tm.tm_mon = d->tm_mon, tm.tm_year = d->tm_year;
          if (!db_tm_to_ora_date(&tm, t.param_dates[i])) return QO_INVALID_DATA_TYPE;
          value = t.param_dates[i];
        }
        break;
      }
      default:
        MUB_print_vyrerr(sql_log_of(s), VYR_LOG_ERROR, "db_stream_set_parameter_values::Invalid column data type (%d)\n",
                         type);
        return QO_INVALID_COLUMN_KIND;
    }
    void* indicator = nullptr;
    if (null) {
      size = 0;
      // A BLOB's NULL is its length 0 alone.
      if (type != DB_CT_BLOB) indicator = &null_indicator;
    }
    const int32_t rc = db_vya_bind_by_name(vya, name.c_str(), value, size, oracle_type, indicator, nullptr);
    if (rc != 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, vya);
      MUB_print_vyrerr(sql_log_of(s), VYR_LOG_ERROR, "db_stream_set_parameter_values OCI Bind Error (%d).\n", e.code);
      db_stream_set_dbms_error(s, &e);
      db_vya_free(vya);
      db_vya_init(s->common.instance, vya);
      return QO_DB_IO_ERROR;
    }
  }
  return 0;
}

int32_t db_stream_own_layer_take_coordref(DB_STREAM* stream) {
  QO_LAYER* l = stream ? stream->common.layer : nullptr;
  if (!l || l->layer_id != -1 || !l->coordref || !stream->coordref) return 0;
  char* description = l->coordref->description;
  const int32_t srid = l->coordref->srid;
  if (int32_t kx = KxCoordRefDuplicate(stream->coordref, l->coordref)) return MUB_map_shape_error_to_vyr(kx);
  l->coordref->description = description;
  l->coordref->srid = srid;
  return 0;
}

namespace {

// The query's text prepared on its own statement (a cached cursor is left): the binds
// its parameters, log file, keyset, locks, archive moments, state and search shape take;
// `defines` select items, or (-1) the described ones. The markers are rewritten once a
// text, the first prepare's count kept.
int32_t S_prepare_stream_query(DB_STREAM* stream, const VYRWCHAR* sql, int32_t direct, int32_t defines,
                               int32_t extra_binds = 0, bool layer_query = false, int32_t state_registration = 0) {
  DB_INSTANCE* inst = stream->common.instance;
  // The trace's pseudo statements become a harmless query while the connection traces.
  std::u16string traced;
  if (inst && inst->session_trace) {
    traced = sql;
    if (int32_t rc = db_session_trace_command(inst, &traced)) return rc;
    sql = traced.c_str();
  }
  OraStreamSqlText& t = stream->sql_text;
  DB_VYA* vya = &stream->fetch.query[0];
  const int32_t kept_defines = vya->define_count;
  db_vya_free(vya);
  db_vya_init(inst, vya);
  vya->define_count = defines >= 0 ? defines : stream->query.column_count;
  vya->bind_count = t.param_count + t.lf_data_id_bound + t.keyset_bound + t.lock_user_bound + t.max_date_bound +
                    (t.difference_bound ? db_archive_difference_bind_count(inst) : 0) +
                    db_stream_versioned_bind_count(stream) + db_stream_filter_shape_bind_count(stream) + extra_binds;

  std::u16string rewritten;
  if (!t.placeholders_scanned) {
    const int32_t n = db_sql_rewrite_placeholders(sql, &rewritten);
    if (n < 0) return n;
    t.placeholders_scanned = 1;
    t.placeholder_count = n;
  } else if (defines < 0 && kept_defines > vya->define_count) {
    // A re-prepare of the same query: the text was rewritten before.
    vya->define_count = kept_defines;
  }
  const VYRWCHAR* text = rewritten.empty() ? sql : rewritten.c_str();
  stream->fetch.current = vya;
  if (layer_query) {
    // A layer's query of the same text runs again in the statement kept for it.
    bool reused = false;
    DB_VYA* chosen = nullptr;
    const int32_t rc =
        db_cache_layer_query_statement(stream, text, {vya->define_count, vya->bind_count}, &chosen, &reused);
    if (rc == QO_DB_IO_ERROR && chosen) return direct_prepare_failure(stream, chosen, text);
    if (rc != 0) return rc;
    return db_stream_bind_filter_shape(stream, chosen);
  }
  if (state_registration > 0) {
    // A versioned read of the same text runs again in the statement kept for it.
    DB_VYA* chosen = nullptr;
    const int32_t rc = db_cache_state_query_statement(stream, state_registration, text,
                                                      {vya->define_count, vya->bind_count}, &chosen);
    if (chosen) {
      stream->fetch.current = chosen;
      if (rc != 0) {
        stream->fetch.current = vya;
        return direct_prepare_failure(stream, chosen, text);
      }
      return db_stream_bind_filter_shape(stream, chosen);
    }
    if (rc != -1) return rc;
  }
  if (direct == 0) {
    if (int32_t rc = db_stream_prepare_stmt(stream, vya, text); rc != 0) return rc;
  } else if (db_vya_prepare_stmt(vya, text) != 0) {
    return direct_prepare_failure(stream, vya, text);
  }
  // A search shape's window goes with the statement it was set for.
  return db_stream_bind_filter_shape(stream, vya);
}

}  // namespace

int32_t db_stream_prepare_layer_query(DB_STREAM* stream, const VYRWCHAR* sql) {
  if (!stream || !sql) return QO_INVALID_POINTER;
  clear_sql_errors(stream);
  return S_prepare_stream_query(stream, sql, 1, -1, 0, true);
}

int32_t db_stream_reprepare_query(DB_STREAM* stream, const VYRWCHAR* sql, int32_t defines, int32_t extra_binds) {
  // A new text: its markers are rewritten again.
  stream->sql_text.placeholders_scanned = 0;
  return S_prepare_stream_query(stream, sql, 0, defines, extra_binds);
}

int32_t db_stream_prepare_query_direct(DB_STREAM* stream, const VYRWCHAR* sql, int32_t defines,
                                       int32_t state_registration) {
  if (!stream || !sql) return QO_INVALID_POINTER;
  clear_sql_errors(stream);
  delete stream->sql_text.entry_described;
  stream->sql_text.entry_described = nullptr;
  return S_prepare_stream_query(stream, sql, 1, defines, 0, false, state_registration);
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// The reported columns whose values the stream hands out in a form of its own: a block
// table's raster, an XML column's documents and a layer's shape.
void S_mark_special_columns(DB_STREAM* stream, bool raster_table, size_t n, DB_COLUMN_DEF* list, OraDescribed& d) {
  OraStreamSqlText& t = stream->sql_text;
  const OraSelectLayout& layout = t.layout;
  for (size_t k = 0; k < n; ++k) {
    // A raster table's raster column in block tables holds the raster's id: the stream
    // hands out the raster, read by its id.
    if (raster_table && (list[k].type == DB_CT_INTEGER || list[k].type == DB_CT_INT64) &&
        db_stream_is_raster_column(stream, list[k].name)) {
      list[k].type = d.columns[k].type = DB_CT_RASTER;
      list[k].size = d.columns[k].size = 0;
      list[k].decimal_digits = d.columns[k].decimal_digits = 0;
      t.define_types[k] = SQLT_INT;
      t.define_sizes[k] = 4;
    }
    // A selected XML column holds its documents' ids (64-bit integers where INT64TYPES
    // describes INTEGER so): the client reads the documents. A cached description has it
    // typed already, fetched as the ids.
    if (DB_INSTANCE* inst = stream->common.instance; stream->xml_io && inst->xml_query_column &&
                                                     (list[k].type == DB_CT_INTEGER || list[k].type == DB_CT_INT64 ||
                                                      (list[k].type == DB_CT_XML && t.define_types[k] == SQLT_INT)) &&
                                                     inst->xml_query_column(stream, list[k].name, int32_t(k)) == 1) {
      list[k].type = d.columns[k].type = DB_CT_XML;
      list[k].size = d.columns[k].size = 0;
      list[k].decimal_digits = d.columns[k].decimal_digits = 0;
    }
  }
  // A binary layer's shape column holds the feature id: the stream hands out the shape.
  // So does an ST_Geometry layer's placeholder, its value read from the items behind;
  // a value fetched whole is its own column.
  if (const QO_LAYER* l = stream->common.layer; l && l->layer_id != -1 && stream->fetch.query_kind &&
                                                (db_feature_storage_kind(l->eflags) ||
                                                 (stream->fetch.st_shape == 1 && !stream->fetch.st_whole_object &&
                                                  layout.count(OraSelectItem::Reader) > 0)) &&
                                                stream->query.shape_column >= 0 &&
                                                size_t(stream->query.shape_column) < n) {
    const size_t c = size_t(stream->query.shape_column);
    list[c].type = d.columns[c].type = DB_CT_SHAPE;
    list[c].size = d.columns[c].size = 0;
    list[c].decimal_digits = d.columns[c].decimal_digits = 0;
    t.define_types[c] = SQLT_INT;
  }
}

}  // namespace

extern "C" {

void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs, void* values) {
  if (!stream) return;
  OraStreamSqlText& t = stream->sql_text;
  t.param_count = count > 0 && defs && values ? count : 0;
  t.param_defs = defs;
  t.param_values = values;
  vyr::common::db_free_and_clear(t.param_dates);
  for (int16_t i = 0; i < t.param_count; ++i) defs[i].size = db_stream_parameter_size(defs[i].type, defs[i].size);
}

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t direct) {
  if (!stream || !sql) return QO_INVALID_POINTER;
  clear_sql_errors(stream);
  delete stream->sql_text.entry_described;
  stream->sql_text.entry_described = nullptr;
  return S_prepare_stream_query(stream, sql, direct, -1);
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  if (!stream || !count || !defs) return QO_INVALID_POINTER;
  clear_sql_errors(stream);
  *count = 0;
  *defs = nullptr;
  if (layers) *layers = nullptr;
  if (spatial_kinds) *spatial_kinds = nullptr;
  OraStreamSqlText& t = stream->sql_text;
  stream->query.column_count = 0;
  stream->query.columns = nullptr;
  t.described_count = 0;
  vyr::common::db_free_and_clear(t.define_types);
  vyr::common::db_free_and_clear(t.define_sizes);

  OraDescribed d;
  // A layer query set up from the describe cache's entry is not described again.
  int32_t rc = 0;
  if (t.entry_described) {
    try {
      d = *t.entry_described;
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  } else {
    rc = db_describe_select(stream->common.instance, stream, db_stream_query_statement(stream), &d);
  }
  if (rc != 0) {
    // No select list: the execute runs the statement once.
    const int32_t cleared = db_stream_fetch_columns(stream, nullptr, 0, -1);
    return cleared ? cleared : rc;
  }
  const size_t described = d.columns.size();
  // A state's read holds a null where a versioned LONG RAW column is: the client is told
  // the column, and its value is read by the row's key.
  if (const OraLongColumns* longs = t.long_columns)
    for (const OraLongColumn& c : longs->columns) {
      if (!c.versioned || c.column < 0 || size_t(c.column) >= described) continue;
      DB_VYA_COLUMN item{};
      item.type = SQLT_LBI;
      item.nullable = c.nullable ? 1 : 0;
      vyr::core::wcopy(item.name, 32, c.name.c_str());
      db_map_dbms_to_vyr_type(stream->common.instance, item, &d.columns[size_t(c.column)], &d.fetch[size_t(c.column)]);
    }
  // The engine's own items behind the client's columns are defined, not reported.
  const OraSelectLayout& layout = t.layout;
  const size_t n = layout.hidden() > 0 && described >= size_t(layout.total()) ? size_t(layout.client_columns)
                                                                              : described;
  auto* list = static_cast<DB_COLUMN_DEF*>(std::calloc(std::max<size_t>(n, 1), sizeof(DB_COLUMN_DEF)));
  t.define_types = static_cast<int32_t*>(std::calloc(described, sizeof(int32_t)));
  t.define_sizes = static_cast<int32_t*>(std::calloc(described, sizeof(int32_t)));
  if (layers) *layers = static_cast<QO_LAYER**>(std::calloc(n, sizeof(QO_LAYER*)));
  if (!list || !t.define_types || !t.define_sizes || (layers && !*layers)) {
    std::free(list);
    if (layers) vyr::common::db_free_and_clear(*layers);
    vyr::common::db_free_and_clear(t.define_types);
    vyr::common::db_free_and_clear(t.define_sizes);
    return QO_OUT_OF_MEMORY;
  }
  const bool rowid = registration && (registration->object_flags & DB_REG_ROWID_COLUMN);
  const bool raster_table = registration && (registration->object_flags & DB_REG_RASTER);
  int32_t rowid_column = -1;
  for (size_t k = 0; k < described; ++k) {
    t.define_types[k] = d.fetch[k].oracle_type;
    t.define_sizes[k] = d.fetch[k].buffer_size;
  }
  for (size_t k = 0; k < n; ++k) {
    list[k] = d.columns[k];
    list[k].rowid_kind = kRowIdNone;
    if (rowid && db_compare_names(stream->common.instance, list[k].name, registration->rowid_column) == 0) {
      const bool wide = registration->object_flags & DB_REG_ROWID_INT64;
      if (registration->object_flags & DB_REG_ROWID_MANAGED)
        list[k].rowid_kind = wide ? 4 : 1;
      else
        list[k].rowid_kind = wide ? 5 : 2;
      if (rowid_column < 0) rowid_column = int32_t(k);
    }
    if (layers && k == size_t(stream->query.shape_column)) (*layers)[k] = stream->common.layer;
  }
  for (size_t k = n; k < described; ++k) d.columns[k].rowid_kind = kRowIdNone;
  S_mark_special_columns(stream, raster_table, n, list, d);
  if ((rc = db_stream_fetch_columns(stream, d.columns.data(), int32_t(described), rowid_column)) != 0) {
    std::free(list);
    if (layers) vyr::common::db_free_and_clear(*layers);
    return rc;
  }
  t.described_count = int32_t(n);
  stream->query.column_count = int16_t(n);
  stream->query.columns = list;
  if (spatial_kinds) *spatial_kinds = stream->query.object_column_info;
  *count = int16_t(n);
  *defs = list;
  return 0;
}

int DB_stream_set_srid_filter(DB_STREAM*, int32_t) { return 0; }

int DB_stream_get_last_aincr_id(DB_STREAM* stream, int64_t* id) {
  if (!stream || !id) return QO_INVALID_POINTER;
  *id = stream->state_edits.last_autoincrement_id;
  return 0;
}

int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  if (!stream) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  const OraStreamQueryText& q = stream->query;
  if (!stream->state_edits.noreg_insert_mode && q.columns && q.column_count > 0 &&
      (column < 0 || column >= q.column_count || q.columns[column].type != DB_CT_SHAPE))
    return QO_INVALID_COLUMN_TYPE;
  // The stream keeps a copy of its own (the close frees it); the text stays the caller's.
  KxCoordRef* copy = nullptr;
  if (int rc = db_coordref_copy_without_text(coordref, &copy)) return rc;
  if (stream->coordref) KxCoordRefFree(stream->coordref);
  stream->coordref = copy;
  return vyr::ora::db_stream_own_layer_take_coordref(stream);
}

int DB_stream_set_shape_dimension(DB_STREAM* stream, int16_t column, int32_t flags) {
  if (!stream) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  const OraStreamQueryText& q = stream->query;
  if (!q.columns || q.column_count == 0) return 0;
  if (column < 0 || column >= q.column_count || q.columns[column].type != DB_CT_SHAPE) return QO_INVALID_COLUMN_TYPE;
  if (stream->common.layer) stream->common.layer->eflags |= flags;
  return 0;
}

}  // extern "C"
