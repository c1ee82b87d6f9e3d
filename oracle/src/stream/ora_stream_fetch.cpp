#include "stream/ora_stream_fetch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "stream/ora_archive_difference_sql.h"
#include "stream/ora_buffer_pools.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_codecs.h"
#include "stream/ora_long_columns.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_feature_fetch.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_select_list.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_tile_stream.h"
#include "stream/ora_versioned_read.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/oci/oci.h"
#include "vyr/server_config.h"

namespace vyr::ora {

namespace {

constexpr int32_t kNoData = 1403;
constexpr int32_t kLogKeyedByRowId = 0x2;
constexpr int32_t kLogKeyedByColumn = 0x80;

VYR_ERRLOG* fetch_log_of(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

void fetch_clear_errors(DB_STREAM* s) {
  vyr_xerr_clear(&s->common.xerr);
  if (s->common.instance) vyr_xerr_clear(&s->common.instance->common.xerr);
}

// The DBMS error of a failed statement becomes the stream's, and the statement is
// released: the stream must be prepared again.
int32_t statement_failure(DB_STREAM* s, DB_VYA* vya, const char* what) {
  const int32_t rc = db_stream_statement_failure(s, vya, what);
  db_cache_forget_statement(s->common.instance, vya);
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  return rc;
}

bool wide_feature_ids(DB_STREAM* s) {
  const DB_INSTANCE* inst = s->common.instance;
  return inst && inst->config && inst->config->int64types;
}

// The define a client type takes, from the described one.
void adjust_define(OraSqlFetch::Column& c, bool wide_ids) {
  switch (c.def.type) {
    case DB_CT_INTEGER:
      if (c.define_type == SQLT_FLT || c.define_size == 8) c.define_type = SQLT_INT, c.define_size = 4;
      break;
    case DB_CT_DOUBLE:
      if (c.define_type == SQLT_NUM || c.define_type == SQLT_INT) c.define_type = SQLT_FLT, c.define_size = 8;
      break;
    // As Oracle's NUMBER: a value past 64 bits arrives and is refused here, not by OCI.
    case DB_CT_INT64: c.define_type = SQLT_VNU, c.define_size = kOraNumberBytes; break;
    case DB_CT_SHAPE:
      if (c.define_type == SQLT_INT) c.define_size = wide_ids ? 8 : 4;
      break;
    // An engine's XML column holds document ids: fetched as wide as the setting says
    // whichever describe gave the column, so an id past 32 bits arrives to be refused.
    case DB_CT_XML:
      if (c.define_type == SQLT_INT) c.define_size = wide_ids ? 8 : 4;
      break;
  }
  // Texts arrive in UTF-16: a row of a batch holds the column's characters and the
  // terminator, and starts on a whole character.
  if ((c.define_type == SQLT_STR || c.define_type == SQLT_CHR) && c.def.size > 0)
    c.define_size = std::max(c.define_size, (c.def.size + 1) * 2);
  if (c.define_type == SQLT_STR || c.define_type == SQLT_CHR) c.define_size = (c.define_size + 1) & ~1;
}

// The integer value of a column of the current row, -1 when it is null.
int64_t id_value(const OraSqlFetch::Column& c, int32_t row) {
  if (c.indicators[size_t(row)] != 0) return -1;
  const uint8_t* v = c.buffer.data() + size_t(row) * size_t(c.define_size);
  if (c.define_type == SQLT_VNU) {
    int64_t x = 0;
    return db_oracle_number_to_int64(v, &x) ? x : -1;
  }
  if (c.define_size == 8) {
    int64_t x;
    std::memcpy(&x, v, 8);
    return x;
  }
  int32_t x;
  std::memcpy(&x, v, 4);
  return x;
}

constexpr int32_t kPieceFollows = 99;

// The row's LONG or LONG RAW value, piece after piece as OCI asks for them.
int32_t read_pieces(DB_VYA* vya, OraSqlFetch& f, int32_t rc) {
  OraSqlFetch::Column* long_column = nullptr;
  for (OraSqlFetch::Column& c : f.columns) {
    if (!c.piecewise) continue;
    c.whole.clear();
    if (!long_column) long_column = &c;
  }
  std::vector<uint8_t> piece(size_t(DB_LONG_VALUE_PIECE));
  while (rc == kPieceFollows && long_column) {
    uint32_t length = uint32_t(piece.size());
    if (db_vya_set_piece(vya, piece.data(), length, long_column->indicators.data(), &length, nullptr) != OCI_SUCCESS)
      return QO_DB_IO_ERROR;
    rc = db_vya_fetch(vya, 1);
    long_column->whole.insert(long_column->whole.end(), piece.begin(), piece.begin() + std::min<size_t>(length, piece.size()));
  }
  return rc;
}

// The statement's execution reads its first `rows` rows.
int32_t db_array_execute_query(DB_STREAM*, DB_VYA* vya, int32_t rows) {
  return db_vya_execute_stmt(vya, rows, kExecDefault);
}

int32_t db_array_fetch_rows(DB_STREAM*, DB_VYA* vya, int32_t rows) { return db_vya_fetch(vya, rows); }

// The next batch: the first runs the statement, the others fetch.
int32_t db_array_fetch_attrs(DB_STREAM* s, OraSqlFetch& f) {
  DB_VYA* vya = db_stream_query_statement(s);
  int32_t rc;
  if (!f.statement_run) {
    rc = db_array_execute_query(s, vya, f.array_size);
    f.statement_run = 1;
  } else {
    rc = db_array_fetch_rows(s, vya, f.array_size);
  }
  if (rc == kPieceFollows) rc = read_pieces(vya, f, rc);
  if (rc != 0 && rc != kNoData) {
    if (rc > 0) return statement_failure(s, vya, "db_array_fetch_attrs OCI Fetch Error (%d).\n");
    // The execution's product code; its DBMS error is the instance's.
    s->common.xerr = s->common.instance->common.xerr;
    return rc;
  }
  f.batch_rows = int32_t(vya->row_count - f.rows_total);
  f.rows_total = vya->row_count;
  f.batch_row = -1;
  f.batch_status = rc == kNoData ? kNoData : 0;
  return 0;
}

// One column of the current batch row into the caller's value.
int32_t convert(DB_STREAM* s, OraSqlFetch::Column& c, int32_t row, void* value) {
  const uint8_t* v = c.buffer.empty() ? nullptr : c.buffer.data() + size_t(row) * size_t(c.define_size);
  const size_t length = c.lengths[size_t(row)];
  c.handed_out = 0;
  c.value_length = 0;
  switch (c.define_type) {
    case SQLT_INT:
    case SQLT_FLT:
      if (value) std::memcpy(value, v, size_t(c.define_size));
      return 0;
    case SQLT_VNU: {
      int64_t x = 0;
      if (!db_oracle_number_to_int64(v, &x)) {
        MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                         "Numeric overflow converting QO_INT64_TYPE column %U.%U.%U.\n", s->query.owner,
                         s->query.table, c.def.name);
        x = 0;
      }
      if (value) std::memcpy(value, &x, sizeof x);
      return 0;
    }
    case SQLT_STR:
    case SQLT_CHR: {
      const size_t units = std::min(length, size_t(c.define_size)) / 2;
      if (value) {
        std::memcpy(value, v, units * 2);
        static_cast<VYRWCHAR*>(value)[units] = 0;
      }
      return 0;
    }
    case SQLT_DAT: {
      struct tm tm = {};
      if (!db_ora_date_to_tm(v, &tm)) return QO_INVALID_DATA_TYPE;
      if (auto* d = static_cast<DB_DATE_VALUE*>(value)) {
        *d = DB_DATE_VALUE{tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon,
                           tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst};
      }
      return 0;
    }
    case SQLT_BLOB:
    case SQLT_CLOB:
      c.offset = c.previous_offset = 0;
      c.read_again = c.lob_done = 0;
      if (auto* blob = static_cast<DB_BLOB_VALUE*>(value)) blob->length = -1;
      return 0;
    case SQLT_LBI:
      if (c.long_record) {
        // Its first 60,000 bytes came with the row; a longer value is read by its key
        // when its segments are asked for.
        auto* blob = static_cast<DB_BLOB_VALUE*>(value);
        c.whole.clear();
        if (c.codes[size_t(row)] == 1406 || c.indicators[size_t(row)] > 0) {
          c.value_length = -1;
          if (blob) blob->length = -1;
          return 0;
        }
        c.whole.assign(v, v + length);
        c.value_length = int32_t(length);
        const int32_t n = blob ? std::min(c.value_length, blob->capacity) : 0;
        if (n > 0 && blob->data) std::memcpy(blob->data, v, size_t(n));
        if (blob) blob->length = n;
        c.handed_out = n;
        return 0;
      }
      [[fallthrough]];
    case SQLT_LNG: {
      // The whole value came with the row: the first piece with it, the rest by segments.
      c.value_length = int32_t(c.whole.size());
      auto* blob = static_cast<DB_BLOB_VALUE*>(value);
      if (!blob) return 0;
      const int32_t n = std::min({c.value_length, blob->capacity, int32_t(DB_LONG_VALUE_PIECE)});
      if (n > 0 && blob->data) std::memcpy(blob->data, c.whole.data(), size_t(n));
      blob->length = n;
      c.handed_out = n;
      return 0;
    }
  }
  MUB_print_vyrerr(fetch_log_of(s), VYR_LOG_ERROR, "db_fetch_attr_row() Error in converting Oracle type = %d\n",
                   c.define_type);
  return QO_INVALID_DATA_TYPE;
}

// The next segment of the current row's BLOB or CLOB: a read of `size` bytes (half as
// many characters of a CLOB) at the offset the last one reached; a short read ends the
// value.
int db_stream_get_LOB_segment(DB_STREAM* s, OraSqlFetch::Column& c, int32_t row, int32_t size, int32_t* length,
                              void* buffer) {
  fetch_clear_errors(s);
  *length = 0;
  if (c.indicators[size_t(row)] == -1 || size <= 0) return 0;
  const bool character = c.define_type == SQLT_CLOB;
  const int32_t kind = character ? (c.def.type == DB_CT_NCLOB ? kLobNational : kLobCharacter) : kLobBinary;
  if (c.read_again) {
    c.offset = c.previous_offset;
    c.read_again = c.lob_done = 0;
  }
  if (c.lob_done) return 0;
  std::memset(buffer, 0, size_t(size));
  const uint64_t start = c.offset ? c.offset : 1;
  uint64_t bytes = 0;
  DB_VYA* vya = db_stream_query_statement(s);
  if (int32_t rc = db_vya_lob_read(vya, c.locators[row], kind, start, buffer, uint64_t(size), &bytes)) {
    MUB_print_vyrerr(fetch_log_of(s), VYR_LOG_ERROR, "db_stream_get_LOB_segment::OCILobRead error (%d)\n", rc);
    s->common.xerr = s->common.instance->common.xerr;
    return QO_DB_IO_ERROR;
  }
  c.previous_offset = c.offset;
  if (bytes < uint64_t(size)) {
    c.offset = 0;  // the value is complete
    c.lob_done = 1;
  } else {
    c.offset = start + (character ? uint64_t(size) / 2 : uint64_t(size));
  }
  *length = int32_t(bytes);
  return 0;
}

// The log file's data id and the keyset id a layer query's text names.
int32_t bind_query_ids(DB_STREAM* s, DB_VYA* vya) {
  OraStreamSqlText& t = s->sql_text;
  if (t.lf_data_id_bound &&
      db_vya_bind_by_name(vya, ":lf_data_id", &t.lf_data_id, 4, SQLT_INT, nullptr, nullptr) != 0)
    return statement_failure(s, vya, "DB_stream_execute_query OCI Bind (lf_data_id) Error (%d).\n");
  if (t.keyset_bound && db_vya_bind_by_name(vya, ":keyset_id", &t.keyset_value, 4, SQLT_INT, nullptr, nullptr) != 0)
    return statement_failure(s, vya, "DB_stream_execute_query OCI Bind (keyset_id) Error (%d).\n");
  if (t.max_date_bound && db_vya_bind_by_name(vya, ":max_date", t.max_date, 7, SQLT_DAT, nullptr, nullptr) != 0)
    return statement_failure(s, vya, "DB_stream_execute_query OCI Bind (max_date) Error (%d).\n");
  if (t.difference_bound)
    if (int32_t rc = db_archive_set_difference_binds(s, vya, t.difference_lists)) return rc;
  if (t.lock_user_bound && s->row_locks) {
    std::u16string& user = s->row_locks->user;
    if (db_vya_bind_by_name(vya, ":lock_user", user.data(), int32_t((user.size() + 1) * 2), SQLT_STR, nullptr,
                            nullptr) != 0)
      return statement_failure(s, vya, "DB_stream_execute_query OCI Bind (lock_user) Error (%d).\n");
  }
  return S_bind_state_select(s, vya);
}

// Columns of fixed width fetched into slices of the attribute buffer the stream holds.
bool in_attr_buffer(const OraSqlFetch::Column& c) {
  if (c.piecewise || c.long_record) return false;
  switch (c.define_type) {
    case SQLT_INT: case SQLT_VNU: case SQLT_FLT: case SQLT_STR: case SQLT_CHR: case SQLT_DAT: return true;
  }
  return false;
}

// With an attribute buffer from the pool, the plain columns of a row take their slices
// of it, each rounded to 8 bytes a row, and a batch holds as many rows as the buffer
// does (-459 when not one). A stream without one keeps buffers of its own.
int32_t lay_out_in_attr_buffer(DB_STREAM* s, OraSqlFetch& f, std::vector<uint8_t*>* slices) {
  if (!s->fetch.uses_attr_buffers || !s->fetch.attr_buffer) return 0;
  std::vector<OraDefineColumn> layout;
  for (const OraSqlFetch::Column& c : f.columns) {
    if (!in_attr_buffer(c)) continue;
    // The define sizes are UTF-16 already: the layout doubles a string's.
    const bool text = c.define_type == SQLT_STR || c.define_type == SQLT_CHR;
    layout.push_back({c.define_type, text ? c.define_size / 2 : c.define_size});
  }
  if (layout.empty()) return 0;
  int32_t row = 0;
  if (int32_t rc = db_cache_attr_layout(s, &layout, &row)) return rc;
  f.array_size = std::max(1, std::min(f.array_size, s->fetch.rows_per_fetch));
  s->fetch.rows_per_fetch = f.array_size;
  slices->assign(f.columns.size(), nullptr);
  size_t at = 0;
  for (size_t k = 0; k < f.columns.size(); ++k) {
    const OraSqlFetch::Column& c = f.columns[k];
    if (!in_attr_buffer(c)) continue;
    (*slices)[k] = s->fetch.attr_buffer + at;
    at += size_t((c.define_size + 7) / 8 * 8) * size_t(f.array_size);
  }
  return 0;
}

}  // namespace

int32_t db_stream_bind_query_ids(DB_STREAM* s, DB_VYA* vya) { return bind_query_ids(s, vya); }

int64_t db_fetch_column_id(const OraSqlFetch& fetch, int32_t column, int32_t row) {
  if (column < 0 || size_t(column) >= fetch.columns.size() || row < 0) return -1;
  const OraSqlFetch::Column& c = fetch.columns[size_t(column)];
  if (size_t(row) >= c.indicators.size() || c.buffer.empty()) return -1;
  return id_value(c, row);
}

int64_t db_stream_fetched_feature_id(const DB_STREAM* s, int32_t row) {
  const OraSqlFetch* f = s ? s->sql_text.fetch : nullptr;
  if (!f) return -1;
  const OraSearchState* st = s->sql_text.search;
  const int32_t column = st && st->fid_list_id_column >= 0 ? st->fid_list_id_column : f->rowid_column;
  return db_fetch_column_id(*f, column, row);
}

int64_t db_array_row_id(const DB_STREAM* s) {
  const OraSqlFetch* f = s ? s->sql_text.fetch : nullptr;
  return f ? db_stream_fetched_feature_id(s, f->batch_row) : -1;
}

int32_t db_stream_fetch_columns(DB_STREAM* s, const DB_COLUMN_DEF* defs, int32_t count, int32_t rowid_column) {
  OraStreamSqlText& t = s->sql_text;
  delete t.fetch;
  t.fetch = nullptr;
  t.executed = 0;
  try {
    auto* f = new OraSqlFetch;
    f->columns.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
      OraSqlFetch::Column& c = f->columns[size_t(k)];
      c.def = defs[k];
      c.define_type = t.define_types ? t.define_types[k] : 0;
      c.define_size = t.define_sizes ? t.define_sizes[k] : 0;
      adjust_define(c, wide_feature_ids(s));
      if (const OraLongColumns* longs = t.long_columns; longs && c.define_type == SQLT_LBI) {
        c.long_record = longs->at(k);
        if (c.long_record) c.define_size = DB_LONG_VALUE_PIECE;
      }
    }
    const OraSelectLayout& layout = t.layout;
    f->reported = layout.hidden() > 0 && count >= layout.total() ? layout.client_columns : count;
    f->rowid_column = layout.position(OraSelectItem::RowId) >= 0 ? layout.position(OraSelectItem::RowId) : rowid_column;
    f->auto_log_column = layout.position(OraSelectItem::AutoLog);
    t.fetch = f;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_stream_fetch_append_column(DB_STREAM* s, const DB_COLUMN_DEF& def, int32_t define_type,
                                      int32_t define_size) {
  OraSqlFetch* f = s->sql_text.fetch;
  if (!f) return QO_INVALID_POINTER;
  try {
    OraSqlFetch::Column& c = f->columns.emplace_back();
    c.def = def;
    c.define_type = define_type;
    c.define_size = define_size;
    adjust_define(c, wide_feature_ids(s));
    return int32_t(f->columns.size() - 1);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The batch's size and a define for every select position of the query statement.
// The rows a batch holds before any buffer is laid out: the stream's array size, one
// row when a LONG or LONG RAW value is read in pieces with its row.
OraSqlFetch* S_size_attr_batch(DB_STREAM* s) {
  OraSqlFetch* f = s->sql_text.fetch;
  f->array_size = std::clamp(s->settings.maxarraysize, 1, kMaxRowsPerArray);
  for (OraSqlFetch::Column& c : f->columns) {
    c.piecewise = (c.define_type == SQLT_LBI || c.define_type == SQLT_LNG) && !c.long_record && !c.inline_points;
    if (c.piecewise) f->array_size = 1;
  }
  return f;
}

// Defines every column of the query by position, each into its slice of the attribute
// buffer when `slices` gives one, else into buffers of its own; zeroes the fetch
// counters. -51 with the DBMS error in the stream; -12.
int32_t S_bind_attr_columns(DB_STREAM* s, OraSqlFetch* f, const std::vector<uint8_t*>& slices) {
  DB_VYA* vya = db_stream_query_statement(s);
  // A registered ST_Geometry layer's own items fetch into the stream's pooled set.
  if (db_stgeom_query_has_items(s)) {
    if (!s->fetch.feature_entry)
      if (int32_t rc = db_stgeom_init_query(s)) return rc;
    if (int32_t rc = db_stgeom_reset_query_buffers(s)) return rc;
  }
  try {
    bool first_xmltype = true;
    for (size_t k = 0; k < f->columns.size(); ++k) {
      OraSqlFetch::Column& c = f->columns[k];
      // The band statement names as many rasters as a fetch holds rows.
      c.block_bands.reset();
      // An XMLTYPE column: a document a row, in a slot of the stream's XML values.
      if (c.define_type == SQLT_NTY && c.def.type == DB_CT_XML) {
        c.indicators.assign(size_t(f->array_size), 0);
        if (int32_t rc = db_xml_native_define(s, vya, int32_t(k), int32_t(f->columns.size()), f->array_size,
                                              first_xmltype))
          return rc;
        first_xmltype = false;
        continue;
      }
      // A registered ST_Geometry layer's own items: points inline, in the attribute layout
      // the value's counts and envelope too.
      if (const int32_t items = db_stgeom_query_items_at(s, int32_t(k)); items > 0) {
        if (db_stgeom_define_columns(s, vya, int32_t(k)) != 0)
          return statement_failure(s, vya, "db_init_attr_array OCI Define Error (%d).\n");
        k += size_t(items - 1);
        continue;
      }
      switch (c.define_type) {
        case SQLT_INT: case SQLT_VNU: case SQLT_FLT: case SQLT_STR: case SQLT_CHR: case SQLT_DAT: case SQLT_LBI:
        case SQLT_LNG:
          break;
        case SQLT_BLOB:
        case SQLT_CLOB: {
          // A locator a row; the values are read by segments.
          const size_t rows = size_t(f->array_size);
          if (!c.locators && db_lob_locators_alloc(s->common.instance, f->array_size, &c.locators) != 0)
            return QO_OUT_OF_MEMORY;
          c.define_size = int32_t(sizeof(OCILobLocator*));
          c.indicators.assign(rows, 0);
          c.lengths.assign(rows, 0);
          c.codes.assign(rows, 0);
          if (db_vya_define_by_pos(vya, int32_t(k + 1), c.locators, c.define_size, uint16_t(c.define_type),
                                   c.indicators.data(), nullptr, nullptr) != 0)
            return statement_failure(s, vya, "db_init_attr_array OCI Define Error (%d).\n");
          continue;
        }
        case SQLT_NTY:
          // An SDO_GEOMETRY layer's shape column, or a topology layer's get_geometry(): its
          // object is the stream's, one row a fetch, and S_fetch_row_shape reads it.
          if (c.def.type == DB_CT_SHAPE && s->common.layer &&
              (s->common.layer->eflags & (kQuerySdoGeometry | kQueryTopology))) {
            f->array_size = 1;
            c.indicators.assign(1, 0);
            if (int32_t rc = db_sqltype_define_query_column(s, vya, s->common.layer, int32_t(k)); rc != 0) return rc;
            continue;
          }
          // An ST_Geometry layer's shape column fetched whole (a table no layer registers,
          // or "*"): its objects, the points of a batch read at its first row.
          if (c.def.type == DB_CT_SHAPE && s->common.layer && (s->common.layer->eflags & kQueryStGeometry) &&
              (int32_t(k) == s->query.shape_column ||
               (s->sql_text.search && s->sql_text.search->requery_whole_object &&
                int32_t(k) == s->sql_text.search->requery_shape_column))) {
            const size_t rows = size_t(f->array_size);
            if (!c.st_object) c.st_object = std::make_unique<OraStgeomObjectFetch>();
            c.indicators.assign(rows, 0);
            if (int32_t rc = db_stgeom_define_object_column(s, vya, int32_t(k + 1), f->array_size, c.st_object.get()))
              return rc;
            continue;
          }
          // An ST_Raster or GeoRaster column hands out the raster id its value carries,
          // with the raster's bands.
          if (c.def.type == DB_CT_RASTER && (s->raster.kind == kRasterStRaster || s->raster.kind == kRasterGeoRaster)) {
            const size_t rows = size_t(f->array_size);
            if (!c.st_raster) c.st_raster = std::make_unique<OraStRasterFetch>();
            c.indicators.assign(rows, 0);
            c.lengths.assign(rows, 0);
            c.codes.assign(rows, 0);
            c.raster_kind = s->raster.kind;
            c.raster_bands.clear();
            // The band statement names as many rasters as a fetch holds rows.
            c.geor_bands.reset();
            const int32_t rc = c.raster_kind == kRasterGeoRaster
                                   ? db_init_georaster_array(s, vya, int32_t(k + 1), f->array_size, c.st_raster.get())
                                   : db_init_st_raster_array(s, vya, int32_t(k + 1), f->array_size, c.st_raster.get());
            if (rc) return rc;
            continue;
          }
          [[fallthrough]];
        default:
          // Objects and locators are read by their own readers, not by this batch.
          MUB_print_vyrerr(fetch_log_of(s), VYR_LOG_ERROR,
                           "db_fetch_attr_row() Error in converting Oracle type = %d\n", c.define_type);
          return QO_INVALID_DATA_TYPE;
      }
      const size_t rows = size_t(f->array_size);
      if (c.piecewise) {
        c.indicators.assign(rows, 0);
        c.lengths.assign(rows, 0);
        c.codes.assign(rows, 0);
        if (db_vya_define_by_pos(vya, int32_t(k + 1), nullptr, 0, uint16_t(c.define_type), c.indicators.data(),
                                 nullptr, nullptr) != 0)
          return statement_failure(s, vya, "db_init_attr_array OCI Define Error (%d).\n");
        continue;
      }
      if (!slices.empty() && slices[k])
        c.buffer.point(slices[k], rows * size_t(c.define_size));
      else
        c.buffer.assign(rows * size_t(c.define_size), 0);
      c.indicators.assign(rows, 0);
      c.lengths.assign(rows, 0);
      c.codes.assign(rows, 0);
      if (db_vya_define_by_pos(vya, int32_t(k + 1), c.buffer.data(), c.define_size, uint16_t(c.define_type),
                               c.indicators.data(), c.lengths.data(), c.codes.data()) != 0)
        return statement_failure(s, vya, "db_init_attr_array OCI Define Error (%d).\n");
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  f->restart();
  return 0;
}

// A stream holding a pooled attribute buffer: its plain columns laid out in slices of
// it (the batch as many rows as it holds; -459 when not one), then defined.
int32_t db_cache_init_attr_array(DB_STREAM* s) {
  OraSqlFetch* f = S_size_attr_batch(s);
  std::vector<uint8_t*> slices;
  if (int32_t rc = lay_out_in_attr_buffer(s, *f, &slices)) return rc;
  return S_bind_attr_columns(s, f, slices);
}

int32_t db_init_attr_array(DB_STREAM* s) {
  if (s->fetch.uses_attr_buffers && s->fetch.attr_buffer) return db_cache_init_attr_array(s);
  return S_bind_attr_columns(s, S_size_attr_batch(s), {});
}

}  // namespace

int32_t db_execute_sql(DB_STREAM* s) {
  OraSqlFetch* f = s->sql_text.fetch;
  if (!f || f->columns.empty()) {
    const int32_t rc = db_vya_execute_stmt(db_stream_query_statement(s), 1, kExecDefault);
    if (rc < 0) {
      s->common.xerr = s->common.instance->common.xerr;
      return rc;
    }
    return 0;
  }
  return db_init_attr_array(s);
}

namespace {

// The key column's text on the batch row, for the column's long record.
std::u16string long_key(const DB_STREAM* s, const OraSqlFetch& f, const OraSqlFetch::Column& c, int32_t row) {
  const OraLongColumns* longs = s->sql_text.long_columns;
  const int32_t at = longs ? longs->key_position + c.long_record->key : -1;
  if (at < 0 || size_t(at) >= f.columns.size()) return {};
  const OraSqlFetch::Column& k = f.columns[size_t(at)];
  if (k.indicators[size_t(row)] == -1 || k.buffer.empty()) return {};
  const auto* text = reinterpret_cast<const char16_t*>(k.buffer.data() + size_t(row) * size_t(k.define_size));
  return std::u16string(text, std::char_traits<char16_t>::length(text));
}

// A versioned LONG RAW value, which the row does not carry: read whole by the row's
// ROWID, its first piece handed out with the row, the rest by segments.
int32_t S_fetch_versioned_long(DB_STREAM* s, const OraSqlFetch& f, OraSqlFetch::Column& c, int32_t row, void* value,
                               int16_t* indicator) {
  c.whole.clear();
  c.handed_out = c.value_length = 0;
  bool is_null = true;
  const std::u16string key = long_key(s, f, c, row);
  if (!key.empty())
    if (int32_t rc = db_long_column_read(s, *c.long_record, key, &c.whole, &is_null)) return rc;
  if (indicator) *indicator = is_null ? DB_IND_NULL : DB_IND_VALUE;
  c.value_length = int32_t(c.whole.size());
  if (auto* blob = static_cast<DB_BLOB_VALUE*>(value); blob && !is_null) {
    const int32_t n = std::min({c.value_length, blob->capacity, int32_t(DB_LONG_VALUE_PIECE)});
    if (n > 0 && blob->data) std::memcpy(blob->data, c.whole.data(), size_t(n));
    blob->length = n;
    c.handed_out = n;
  }
  return 0;
}

}  // namespace

namespace {

// The bands of each row of a new batch: an ST_Raster value's own, a GeoRaster value's
// from its metadata, a block-table raster's from its band table, all rasters of the
// batch in one statement.
int32_t fetched_raster_bands(DB_STREAM* s, OraSqlFetch& f) {
  for (OraSqlFetch::Column& c : f.columns) {
    if (c.def.type == DB_CT_RASTER && !c.st_raster && c.define_type == SQLT_INT && s->raster.column_id > 0 &&
        s->raster.kind != kRasterStRaster && s->raster.kind != kRasterGeoRaster) {
      std::vector<int32_t> ids;
      try {
        ids.assign(size_t(std::max(f.batch_rows, 0)), 0);
      } catch (const std::bad_alloc&) {
        return QO_OUT_OF_MEMORY;
      }
      for (int32_t j = 0; j < f.batch_rows; ++j)
        if (c.indicators[size_t(j)] != -1)
          std::memcpy(&ids[size_t(j)], c.buffer.data() + size_t(j) * size_t(c.define_size), sizeof(int32_t));
      if (int32_t rc = db_raster_fetched_block_bands(s, ids.data(), f.batch_rows, f.array_size, &c.block_bands,
                                                     &c.raster_bands)) {
        c.raster_bands.clear();
        return rc;
      }
      continue;
    }
    if (!c.st_raster || c.def.type != DB_CT_RASTER) continue;
    if (c.raster_kind == kRasterGeoRaster) {
      c.raster_tables.clear();
      if (s->raster.column_id <= 0) continue;
      try {
        for (int32_t j = 0; j < f.batch_rows; ++j) {
          int32_t id = 0;
          bool none = true;
          std::u16string table;
          if (int32_t rc = db_geor_fetched_id(s, *c.st_raster, j, &id, &none, &table)) return rc;
          c.raster_tables.emplace_back(none ? 0 : id, std::move(table));
        }
      } catch (const std::bad_alloc&) {
        c.raster_tables.clear();
        return QO_OUT_OF_MEMORY;
      }
      if (int32_t rc = db_geor_fetched_bands(s, *c.st_raster, f.batch_rows, &c.geor_bands, &c.raster_bands)) {
        c.raster_bands.clear();
        return rc;
      }
      continue;
    }
    if (int32_t rc = ST_RasterBandQuery(s, *c.st_raster).queryBands(f.batch_rows, &c.raster_bands)) {
      c.raster_bands.clear();
      return rc;
    }
  }
  return 0;
}

// `from` into the value's object: into the one it has, or a new one the caller frees. No
// `from` empties the value's, so that a reused value keeps nothing of an earlier row.
int32_t copy_content(const SerializedObject* from, SerializedObject** to) {
  if (!*to && !from) return 0;
  if (!*to && !(*to = new (std::nothrow) SerializedObject)) return QO_OUT_OF_MEMORY;
  return from ? (*to)->setObject(from->getObject(), from->getObjectLength()) : (*to)->setObject(nullptr, 0);
}

int32_t copy_pixel_block(const QoPixelBlock* from, QoPixelBlock** to) {
  if (!*to && !from) return 0;
  if (!*to && !(*to = new (std::nothrow) QoPixelBlock)) return QO_OUT_OF_MEMORY;
  const QoPixelBlock none;
  return (*to)->copy(from ? *from : none);
}

}  // namespace

// The fetched row's bands into the caller's raster record, whose band array grows as
// needed; for the data-model types 3 and 4 its serialized raster or pixel block too (the
// caller frees them all).
int32_t db_raster_copy_bands_to_value(DB_STREAM* s, int32_t row, QO_RASTERATTR* to) {
  const OraSqlFetch* f = s ? s->sql_text.fetch : nullptr;
  if (!f || !to) return QO_INVALID_POINTER;
  const OraSqlFetch::Column* c = nullptr;
  for (const OraSqlFetch::Column& k : f->columns)
    if (k.def.type == DB_CT_RASTER && (k.st_raster || k.define_type == SQLT_INT)) {
      c = &k;
      break;
    }
  if (!c || row < 0) return 0;
  const OraStRasterFetch* values = c->raster_kind == kRasterStRaster ? c->st_raster.get() : nullptr;
  const int32_t type = values ? s->raster.model_type : 0;
  if (type == kStRasterContent) {
    const SerializedObject* content = size_t(row) < values->contents.size() ? values->contents[size_t(row)].get() : nullptr;
    return copy_content(content, &to->object);
  }
  static const std::vector<QO_RASTERBAND> kNone;
  const std::vector<QO_RASTERBAND>& bands = size_t(row) < c->raster_bands.size() ? c->raster_bands[size_t(row)] : kNone;
  const int32_t n = int32_t(bands.size());
  if (n > to->band_capacity || (n > 0 && !to->bands)) {
    auto* grown = static_cast<QO_RASTERBAND*>(std::realloc(to->bands, size_t(n) * sizeof(QO_RASTERBAND)));
    if (!grown) return QO_OUT_OF_MEMORY;
    to->bands = grown;
    to->band_capacity = n;
  }
  if (n > 0) std::memcpy(to->bands, bands.data(), size_t(n) * sizeof(QO_RASTERBAND));
  to->band_count = n;
  if (type == kStRasterBandList) {
    const QoPixelBlock* pixels = size_t(row) < values->pixel_blocks.size() ? values->pixel_blocks[size_t(row)].get() : nullptr;
    return copy_pixel_block(pixels, &to->pixel_block);
  }
  return 0;
}

const std::vector<QO_RASTERBAND>* db_stream_fetched_raster_bands(const DB_STREAM* s, int32_t raster_id) {
  const OraSqlFetch* f = s ? s->sql_text.fetch : nullptr;
  if (!f || raster_id == 0) return nullptr;
  for (const OraSqlFetch::Column& c : f->columns) {
    if (!c.st_raster || c.def.type != DB_CT_RASTER) continue;
    for (const std::vector<QO_RASTERBAND>& b : c.raster_bands)
      if (!b.empty() && b.front().raster_id == raster_id) return &b;
  }
  return nullptr;
}

bool db_stream_fetched_raster_table(const DB_STREAM* s, int32_t raster_id, std::u16string* table) {
  const OraSqlFetch* f = s ? s->sql_text.fetch : nullptr;
  if (!f || raster_id == 0) return false;
  for (const OraSqlFetch::Column& c : f->columns)
    for (const auto& [id, name] : c.raster_tables)
      if (id == raster_id) {
        *table = name;
        return true;
      }
  return false;
}

namespace {

// Takes the batch's next row: its index in the batch, -4 when the batch is used up.
int32_t db_array_next_row(DB_STREAM* s) {
  OraSqlFetch* f = s->sql_text.fetch;
  if (!f || f->batch_row + 1 >= f->batch_rows) return QO_NO_MORE_ROWS;
  return ++f->batch_row;
}

}  // namespace

int32_t db_fetch_attr_row(DB_STREAM* s, void** values, int16_t* indicators) {
  OraSqlFetch* f = s->sql_text.fetch;
  if (f && f->failed) return f->failed;  // its DBMS error stays the stream's
  fetch_clear_errors(s);
  if (!f || f->columns.empty()) return QO_NO_MORE_ROWS;
  int32_t row = db_array_next_row(s);
  if (row == QO_NO_MORE_ROWS) {
    if (f->batch_status == kNoData) {
      f->batch_status = 0;
      return QO_NO_MORE_ROWS;
    }
    if (int32_t rc = db_array_fetch_attrs(s, *f)) return rc;
    if (f->batch_rows == 0) {
      f->batch_status = 0;
      return QO_NO_MORE_ROWS;
    }
    if (int32_t rc = fetched_raster_bands(s, *f)) return rc;
    row = db_array_next_row(s);
  }
  for (size_t k = 0; k < f->columns.size(); ++k) {
    OraSqlFetch::Column& c = f->columns[k];
    if (c.long_record && c.long_record->versioned) {
      if (int32_t rc = S_fetch_versioned_long(s, *f, c, row, values && int32_t(k) < f->reported ? values[k] : nullptr,
                                              indicators && int32_t(k) < f->reported ? &indicators[k] : nullptr))
        return rc;
      continue;
    }
    const bool null = c.indicators[size_t(row)] == -1;
    // The engine's own items stay in the batch: the caller's arrays hold its columns.
    const bool reported = int32_t(k) < f->reported;
    if (indicators && reported) indicators[k] = null ? DB_IND_NULL : DB_IND_VALUE;
    // A raster column's value is the caller's raster record: the raster's id, from the
    // column or its object, and an object's bands. The tiles and pixel reads of a
    // GeoRaster go to the raster data table of the row read last.
    if (c.def.type == DB_CT_RASTER && (c.st_raster || c.define_type == SQLT_INT)) {
      int32_t id = 0;
      bool none = null;
      if (c.st_raster && c.raster_kind == kRasterGeoRaster) {
        std::u16string data_table;
        if (int32_t rc = db_geor_fetched_id(s, *c.st_raster, row, &id, &none, &data_table)) return rc;
        if (!none)
          if (int32_t rc = db_stream_keep_geor_value(s, id, data_table)) return rc;
      } else if (c.st_raster) {
        if (int32_t rc = db_st_raster_fetched_id(s, *c.st_raster, row, &id, &none)) return rc;
      } else if (!null) {
        std::memcpy(&id, c.buffer.data() + size_t(row) * size_t(c.define_size), sizeof id);
      }
      if (indicators && reported) indicators[k] = none ? DB_IND_NULL : DB_IND_VALUE;
      if (!none && values && reported && values[k]) {
        auto* raster = static_cast<QO_RASTERATTR*>(values[k]);
        raster->raster_id = id;
        raster->band_count = 0;
        if (int32_t rc = db_raster_copy_bands_to_value(s, row, raster)) return rc;
      }
      continue;
    }
    // An XMLTYPE value: its document's text behind the header; a second read of the row
    // gives it again.
    if (c.def.type == DB_CT_XML && c.define_type == SQLT_NTY) {
      bool none = true;
      DB_BLOB_VALUE* doc = values && reported ? static_cast<DB_BLOB_VALUE*>(values[k]) : nullptr;
      if (int32_t rc = db_xml_native_fetch(s, int32_t(k), row, doc, &none)) return rc;
      if (indicators && reported) indicators[k] = none ? DB_IND_NULL : DB_IND_VALUE;
      continue;
    }
    if (null || c.define_type == SQLT_NTY) continue;  // an object column has its own reader
    if (c.def.type == DB_CT_XML && c.define_type != SQLT_NTY) {
      // The document the fetched id names; none reads as NULL.
      DB_INSTANCE* inst = s->common.instance;
      if (!reported || !values || !values[k] || !inst->xml_query_value) continue;
      auto* doc = static_cast<DB_BLOB_VALUE*>(values[k]);
      // Document ids are 32-bit: a wider one names no document this reader can ask for.
      const int64_t id = id_value(c, row);
      if (id < INT32_MIN || id > INT32_MAX) {
        MUB_print_vyrerr(fetch_log_of(s), VYR_LOG_ERROR, "XML document id %lld of column %U does not fit 32 bits.\n",
                         static_cast<long long>(id), c.def.name);
        return QO_INVALID_PARAM_VALUE;
      }
      if (int32_t rc = inst->xml_query_value(s, int32_t(k), int32_t(id), doc)) return rc;
      if (doc->length < 0 && indicators) indicators[k] = DB_IND_NULL;
      continue;
    }
    // A binary layer's shape arrives as its feature id; the caller's value is a shape
    // record the feature copy fills.
    const bool feature = c.def.type == DB_CT_SHAPE && c.define_type == SQLT_INT;
    if (int32_t rc = convert(s, c, row, values && reported && !feature ? values[k] : nullptr)) return rc;
  }
  return 0;
}

int32_t S_prepare_layer_execute(DB_STREAM* stream, int32_t log_descriptor, bool* taken) {
  OraStreamSqlText& t = stream->sql_text;
  *taken = false;
  // Filters on an SDO_GEOMETRY layer are tested on the shapes the rows carry: a query
  // that does not select the shape is prepared again with it.
  if (db_stream_needs_shape_requery(stream, log_descriptor)) {
    if (int32_t rc = S_requery_with_shape(stream)) return rc;
  }
  const bool search = db_stream_searches(stream);
  const bool sdo_search = !search && db_stream_searches_sdo(stream);
  const bool st_search = !search && !sdo_search && db_stream_searches_stgeom(stream);
  const bool fid_list_road = !search && !sdo_search && stream->filters.group.count > 0 && stream->common.layer &&
                             db_feature_storage_kind(stream->common.layer->eflags) &&
                             db_stream_searches_fid_list(stream);
  const bool id_scan = !search && !sdo_search && !fid_list_road && db_stream_scans_feature_ids(stream);
  if (!search && !sdo_search && db_stream_reads_features_only(stream, log_descriptor)) {
    // The query's own statement is not run: its rows are the features.
    t.executed = 1;
    *taken = true;
    if (int32_t rc = db_prepare_feature_fetch(stream)) return rc;
    OraFeatureArrays* features = t.features;
    features->batch_rows = features->rows_left = features->rows_total = 0;
    features->fetch_status = 0;
    return 0;
  }
  if (OraFeatureArrays* features = t.features; features && features->features_only) {
    // Reads by the query's rows again: the feature query goes by lists.
    features->features_only = false;
    features->query_unprepared = 1;
  }
  if (t.search && !id_scan) t.search->fid_scan_active = false;
  if (!fid_list_road && !id_scan && t.search && t.search->fid_list_active) {
    // The id list no longer restricts the query's rows.
    if (int32_t rc = db_stream_fid_list_leave(stream)) return rc;
  }
  if (OraSearchState* st = t.search; st && (st->active || st->sdo_active || st->st_active) && !search) {
    // The search is over: the query's own statement runs, defined afresh.
    st->active = false;
    st->sdo_active = false;
    st->st_active = false;
    stream->fetch.current = &stream->fetch.query[0];
    t.executed = 0;
  }
  if (search) {
    t.executed = 1;
    *taken = true;
    return db_stream_spatial_search(stream);
  }
  if (sdo_search) {
    t.executed = 1;
    *taken = true;
    return db_stream_sdo_search(stream);
  }
  if (st_search) {
    t.executed = 1;
    *taken = true;
    return db_stream_stgeom_search(stream);
  }
  // A query the search cannot carry takes its ids, and the shapes it hands out, from
  // the grid search's lists, which the filters test first.
  if (fid_list_road) {
    t.executed = 1;
    *taken = true;
    return db_stream_fid_list_search(stream);
  }
  // Filters of a binary layer are tested on the shapes the rows hand out; rows without
  // them have no other road.
  if (stream->filters.group.count > 0 && stream->common.layer && db_feature_storage_kind(stream->common.layer->eflags) &&
      !db_stream_fetches_features(stream)) {
    if (!id_scan) return QO_OPERATION_NOT_AVAILABLE;
    t.executed = 1;
    *taken = true;
    return db_stream_feature_id_scan(stream);
  }
  // So are an ST_Geometry layer's, on the shape its rows carry: a query that does not
  // select the shape and could not be prepared again with it is refused rather than
  // handing out every row as if it passed.
  if (const QO_LAYER* l = stream->common.layer;
      stream->filters.group.count > 0 && l && l->layer_id != -1 && (l->eflags & kQueryStGeometry) &&
      stream->query.shape_column < 0 && !(t.search && t.search->requery_shape_column >= 0))
    return QO_OPERATION_NOT_AVAILABLE;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, int32_t, const DB_STATE_SELECT* state_select,
                            void**) {
  if (!stream) return QO_INVALID_POINTER;
  fetch_clear_errors(stream);
  // The search shape's window was bound by the prepare.
  db_stream_filter_shape_clear(stream);
  OraStreamSqlText& t = stream->sql_text;
  OraSqlFetch* f = t.fetch;
  // A plain SQL query with a search shape of its own fetches one shape column.
  if (stream->common.layer && stream->common.layer->layer_id == -1 && f) {
    int shapes = 0;
    for (const OraSqlFetch::Column& c : f->columns) shapes += c.def.type == DB_CT_SHAPE;
    if (shapes > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  DB_VYA* vya = db_stream_query_statement(stream);
  if (!vya->statement) return QO_INVALID_POINTER;  // nothing prepared
  // Fetched rows to lock, unlock or filter by their locks: the locks set up once.
  if (OraRowLockState* locks = stream->row_locks;
      locks && locks->enabled && !locks->set_up &&
      (locks->flags & (kLockFetched | kUnlockFetched | kFilterOwn | kFilterOthers | kFilterUnlocked)))
    if (int rc = DB_row_lock_init(stream, &locks->registration, 1, 0, 0, 0)) return rc;
  if (log_descriptor > 0 && !stream->archive.auto_log) {
    DB_LOGFILE_INFO info{};
    if (int rc = DB_log_get_by_fdes(stream->common.instance, log_descriptor, &info)) return rc;
    stream->archive.auto_log_file = info;
    stream->archive.auto_log = log_descriptor;
  }
  if (OraFeatureArrays* features = t.features) features->batch_rows = features->rows_left = 0;
  // The state the server moved the stream to: the same statement, its lineage bound anew.
  if (int32_t rc = db_stream_versioned_follow(stream, state_select)) return rc;
  // The road of a layer query's execution: a search, an id list, or its own statement.
  bool taken = false;
  if (int32_t rc = S_prepare_layer_execute(stream, log_descriptor, &taken); rc != 0 || taken) return rc;
  vya = db_stream_query_statement(stream);
  if (t.executed) {
    // Again without a close: new values, and the next fetch runs from the first row.
    if (int32_t rc = db_stream_set_parameter_values(stream, vya)) return rc;
    if (int32_t rc = bind_query_ids(stream, vya)) return rc;
    if (f) f->restart();
    return 0;
  }
  if (int32_t rc = db_stream_set_parameter_values(stream, vya)) return rc;
  if (int32_t rc = bind_query_ids(stream, vya)) return rc;
  t.executed = 1;
  return db_execute_sql(stream);
}

int DB_stream_fetch_row(DB_STREAM* stream, int32_t add_to_log, void** values, int16_t* indicators,
                        int32_t* filter_results, int64_t* row_id) {
  if (!stream) return QO_INVALID_POINTER;
  if (row_id) *row_id = -1;
  OraSqlFetch* f = stream->sql_text.fetch;
  if (const OraFeatureArrays* features = stream->sql_text.features; features && features->features_only)
    return db_fetch_array_feature_row(stream, row_id, indicators, values, filter_results);
  // The next row that passes the filters, with its shape.
  auto next_row = [&]() -> int32_t {
    if (const OraSearchState* st = stream->sql_text.search; st && st->active)
      return db_stream_search_row(stream, values, indicators, filter_results);
    if (const OraSearchState* st = stream->sql_text.search; st && st->fid_list_active)
      return db_stream_fid_list_row(stream, values, indicators, filter_results);
    if (const OraSearchState* st = stream->sql_text.search; st && st->fid_scan_active)
      return db_stream_feature_id_scan_row(stream, values, indicators, filter_results);
    for (;;) {
      if (int32_t rc = db_fetch_attr_row(stream, values, indicators)) return rc;
      const int32_t rc = S_fetch_next_filtered_row(stream, values, indicators, filter_results);
      if (rc != -1) return rc;
    }
  };
  if (int32_t rc = next_row()) {
    rc = db_sdo_search_failure(stream, rc);
    if (rc != QO_NO_MORE_ROWS) {
      DB_INSTANCE* inst = stream->common.instance;
      DB_VYA* vya = db_stream_query_statement(stream);
      // The query is over: a cached statement is given up with the points read-again
      // ones, the pooled buffer goes back, and a lost connection takes every cached
      // statement with it.
      db_cache_forget_statement(inst, vya);
      db_vya_free(vya);
      db_vya_init(inst, vya);
      if (f) f->points_again.clear();
      if (rc == QO_DB_CONNECTION_LOST) db_cache_flush_query_cursors(inst);
      // The batch's rows were in the pooled buffer, which is another stream's to take
      // now: the rest of the batch fails as its failed row did.
      if (f && stream->fetch.attr_entry) {
        for (const OraSqlFetch::Column& c : f->columns)
          if (c.buffer.pooled()) f->failed = rc;
        db_cache_release_attr_buffer(stream);
      }
    }
    return rc;
  }
  // The row's id for the log file: its key column, else the row-id column.
  const DB_LOGFILE_INFO& log = stream->archive.auto_log_file;
  const bool logging = stream->archive.auto_log > 0;
  int32_t id_column = f->rowid_column;
  if (logging && (log.flags & kLogKeyedByColumn)) {
    if (f->auto_log_column < 0) {
      for (size_t k = 0; k < f->columns.size() && f->auto_log_column < 0; ++k)
        if ((f->columns[k].def.type == DB_CT_INTEGER || f->columns[k].def.type == DB_CT_INT64) &&
            vyr::core::wequal_nocase(vyr::core::wstr(f->columns[k].def.name), vyr::core::wstr(log.column_name)))
          f->auto_log_column = int32_t(k);
      if (f->auto_log_column < 0) return QO_COLUMN_NOEXIST;
    }
    id_column = f->auto_log_column;
  } else if (logging && (log.flags & kLogKeyedByRowId) && id_column < 0) {
    for (size_t k = 0; k < f->columns.size() && id_column < 0; ++k)
      if ((f->columns[k].def.type == DB_CT_INTEGER || f->columns[k].def.type == DB_CT_INT64) &&
          vyr::core::wequal_nocase(vyr::core::wstr(f->columns[k].def.name), vyr::core::wstr(log.reginfo.rowid_column)))
        id_column = f->rowid_column = int32_t(k);
  }
  const int64_t id = id_column >= 0 ? id_value(f->columns[size_t(id_column)], f->batch_row) : -1;
  f->last_id = id;
  // A fetched row is locked (0x1) or unlocked (0x8) by its row id.
  if (const OraRowLockState* locks = stream->row_locks; locks && locks->ready && f->rowid_column >= 0) {
    const int64_t row = id_value(f->columns[size_t(f->rowid_column)], f->batch_row);
    if (row > 0 && (locks->flags & kLockFetched)) {
      if (int rc = DB_row_lock_add(stream, 1, &row, -1, nullptr)) return rc;
    } else if (row > 0 && (locks->flags & kUnlockFetched)) {
      if (int rc = DB_row_lock_remove_by_ids(stream, 1, &row, -1)) return rc;
    }
  }
  if (logging && add_to_log) {
    if (id > 0) {
      if (int rc = DB_log_add_id_list(stream->common.instance, stream->archive.auto_log, &id, 1)) {
        stream->common.xerr = stream->common.instance->common.xerr;
        return rc;
      }
    }
    if (row_id) *row_id = id;
  }
  return 0;
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !length || (size > 0 && !buffer)) return QO_INVALID_POINTER;
  *length = 0;
  OraSqlFetch* f = stream->sql_text.fetch;
  if (!f || column < 0 || size_t(column) >= f->columns.size() || f->batch_row < 0) return QO_INVALID_PARAM_VALUE;
  OraSqlFetch::Column& c = f->columns[size_t(column)];
  if (c.locators) return db_stream_get_LOB_segment(stream, c, f->batch_row, size, length, buffer);
  if (!c.piecewise && !c.long_record) return QO_INVALID_COLUMN_TYPE;
  if (c.long_record && c.value_length < 0) {
    // Longer than the row carried: the whole value by the row's key.
    const OraLongColumns* longs = stream->sql_text.long_columns;
    const int32_t at = longs ? longs->key_position + c.long_record->key : -1;
    if (at < 0 || size_t(at) >= f->columns.size()) return QO_INVALID_PARAM_VALUE;
    const OraSqlFetch::Column& k = f->columns[size_t(at)];
    const auto* text = reinterpret_cast<const char16_t*>(k.buffer.data() + size_t(f->batch_row) * size_t(k.define_size));
    const std::u16string key(text, std::char_traits<char16_t>::length(text));
    bool is_null = false;
    if (int32_t rc = db_long_column_read(stream, *c.long_record, key, &c.whole, &is_null)) return rc;
    c.value_length = int32_t(c.whole.size());
    c.handed_out = 0;
  }
  // The value is in the fetched buffer: the next bytes of it.
  const int32_t n = std::max(0, std::min(size, c.value_length - c.handed_out));
  const uint8_t* v = c.whole.data() + size_t(c.handed_out);
  if (n > 0) std::memcpy(buffer, v, size_t(n));
  c.handed_out += n;
  f->last_segment = n;
  *length = n;
  return 0;
}

int DB_stream_reset_reset_blob(DB_STREAM* stream, int16_t column) {
  // The segment handed out last was delivered: nothing is read again.
  OraSqlFetch* f = stream ? stream->sql_text.fetch : nullptr;
  if (!f) return 0;
  f->last_segment = 0;
  if (column >= 0 && size_t(column) < f->columns.size()) {
    f->columns[size_t(column)].previous_offset = 0;
    f->columns[size_t(column)].read_again = 0;
  }
  return 0;
}

int DB_stream_reset_previous_blob(DB_STREAM* stream, int16_t column, void*, int32_t* length) {
  if (!stream) return QO_INVALID_POINTER;
  OraSqlFetch* f = stream->sql_text.fetch;
  if (!f || column < 0 || size_t(column) >= f->columns.size()) return 0;
  OraSqlFetch::Column& c = f->columns[size_t(column)];
  if (c.locators) {
    // The next segment request starts again where the last one did.
    c.read_again = 1;
    if (length) *length = -1;
    return 0;
  }
  if (!c.piecewise) return 0;
  // The next segment request repeats the last one.
  c.handed_out -= std::min(f->last_segment, c.handed_out);
  f->last_segment = 0;
  if (length) *length = -1;
  return 0;
}

}  // extern "C"
