#include "stream/pg_stream_insert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <utility>
#include <vector>

#include "connection/pg_db_stream.h"
#include "stream/pg_feature.h"
#include "stream/pg_stream_archive_import.h"
#include "stream/pg_stream_xml.h"
#include "logfile/pg_log.h"
#include "raster_store/pg_raster_stream.h"
#include "statement/pg_names.h"
#include "versioning/pg_query_sql.h"
#include "statement/pg_session.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/column_numbers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/number_type_bytes.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kLayerGeomAttr = 0x1000000;  // layer_mask: the layer keeps KWX_GEOMATTR_DATA
constexpr int32_t kSavepointExecutions = 100;
// Rows of the first hundred on their way at once: enough that the database works
// through a large shape while the next ones are made, and few enough that their answers
// always fit in the connection's buffers.
constexpr int32_t kRowsAhead = 16;
// Gathered rows go when their values reach this many bytes, whatever the batch's rows.
constexpr size_t kBatchBytes = size_t(2) << 20;
// The first hundred rows go in one batch only while they are small: that batch is
// answered before its call returns, so the database waits while the server makes it,
// which costs more than a savepoint per row once making the rows is most of the time
// (large shapes). Past this many bytes the rest of them go ahead one by one.
constexpr size_t kFirstBatchBytes = size_t(16) << 10;
// Parameters one statement may carry (the protocol counts them in 16 bits).
constexpr int32_t kMostParams = 65535;
// The start of an archived table's new record, in UTC as the table keeps its moments.
constexpr char16_t kArchiveStartNow[] = u"current_timestamp(3) AT TIME ZONE 'UTC'";

bool insert_ieq(const U& a, const U& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

U last_part(const U& name) {
  size_t dot = name.rfind(u'.');
  return dot == U::npos ? name : name.substr(dot + 1);
}

// What a batch's rows bring once they are in: the extent they cover and their row ids
// for the automatic log file (descriptor, id).
struct PgBatchYield {
  bool extent = false;
  PgExtent box;
  std::vector<std::pair<int32_t, int64_t>> ids;
  // The gathered rows' envelope in system units, turned into the plane once as the batch
  // goes: the plane is monotone in the system values, so the extent is the one the rows'
  // own envelopes give.
  bool shapes = false;
  int64_t sys[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  // Rows of the first hundred keep their savepoints: where one is refused the others
  // stay, so the extent is made of each stored row's envelope (system units, none for a
  // row without a shape).
  bool alone = false, own_last = false;
  std::vector<std::array<int64_t, 4>> row_sys;
};

// Gathered rows as the instance lists them until they are sent or dropped.
struct PgInsertPending : PgPendingWork {
  DB_STREAM* stream = nullptr;
};

// The insert of one stream: its statement, the caller's columns and where the shape,
// the geometry attributes and the appended columns sit.
struct PgInsertState {
  PgInsertState() = default;
  PgInsertState(const PgInsertState&) = delete;
  PgInsertState& operator=(const PgInsertState&) = delete;
  ~PgInsertState() { db_pending_unlist(&listed); }

  DBCursor cur;
  U database, owner, table;  // for the message of a failed row
  U sql;
  std::vector<U> names;
  std::vector<DB_COLUMN_DEF> defs;
  PgInsertSqlParts parts;  // what `built` was made of
  PgInsertSql built;
  bool append_geomattr = false;
  int64_t state_id = 0;
  bool archived = false;
  DB_REGINFO reg{};
  bool has_reg = false;
  int32_t rowid_index = -1;
  PgStreamXml xml;                              // the table's XML columns
  std::vector<PgStreamXmlColumn*> xml_columns;  // per caller column: its document-table XML column
  bool array_init = false, prepared = false, gather = false;
  bool copy_offered = false;       // the batches' COPY was looked at
  int32_t batch_rows = 1, gathered = 0;
  PgBatchYield gathering;          // of the rows kept for the next batch
  std::deque<PgBatchYield> sent;   // of each batch sent and not yet answered, oldest first
  int deferred = 0;                // a sent row's failure found by another statement's settling
  bool alone_refused = false;      // the last send's failure was a row of the first hundred, taken back alone
  bool first_batch_done = false;   // the first hundred's batch went short (large rows): the rest go one by one
  // Rows of the first hundred sent ahead under their savepoints, oldest first: what each
  // brings once it is in and its id for a failure's record.
  struct AheadRow {
    bool extent = false;
    double plane[4] = {};
    int64_t row_id = -1;
  };
  std::deque<AheadRow> ahead;
  // Failures of rows sent ahead not yet reported, oldest first, each with its error. The
  // next call that reports one reports them all: its answer is one row's error, its
  // message counts the others, so no failure waits for a call that may never come.
  struct AheadFailure {
    int rc = 0;
    DB_XERR xerr{};
  };
  std::deque<AheadFailure> ahead_failed;
  int32_t unkept_failures = 0;  // found, but not kept for want of memory
  int unkept_code = 0;          // the first of those
  PgInsertPending listed;  // on the instance's list while rows are gathered or on their way
};

void free_state(void* p) { delete static_cast<PgInsertState*>(p); }

void drop_pending(PgInsertState& st);
int collect_ahead(DB_STREAM* stream, PgInsertState& st, bool all = true);
int take_failure(DB_STREAM* stream, PgInsertState& st, size_t at = 0);
int flush_batches(DB_STREAM* stream, PgInsertState& st);
int send_gathered(DB_STREAM* stream, PgInsertState& st, int keep);

// A failure kept with its error for a later call to report; where it cannot be kept, it
// is counted: the next report still says it.
void keep_failure(DB_STREAM* stream, PgInsertState& st, int rc) {
  try {
    st.ahead_failed.push_back({rc, stream->common.xerr});
  } catch (const std::bad_alloc&) {
    if (st.unkept_failures++ == 0) st.unkept_code = rc;
  }
}

// A row of the first hundred refused alone, found by another statement's send: kept for
// the stream's next call, the transaction going on.
void keep_refused(DB_STREAM* stream, PgInsertState& st, int rc) {
  st.alone_refused = false;
  keep_failure(stream, st, rc);
}

// A commit sends the stream's gathered rows: a failing row's error becomes the
// connection's too, since the commit is what reports it. A row sent ahead that failed
// was taken back alone under its savepoint: the commit goes on without it, as it does
// after such a row answered at once, and the stream's next call reports it.
int send_listed(PgPendingWork* w) {
  DB_STREAM* stream = static_cast<PgInsertPending*>(w)->stream;
  PgInsertState* st = static_cast<PgInsertState*>(stream->rec.insert_state.data);
  if (!st) return 0;
  collect_ahead(stream, *st);
  st->alone_refused = false;
  int rc = flush_batches(stream, *st);
  if (rc != 0 && st->alone_refused) {
    // A row of the first hundred, refused alone: the commit goes on without it.
    keep_refused(stream, *st, rc);
    return 0;
  }
  if (rc != 0) stream->common.instance->common.xerr = stream->common.xerr;
  return rc;
}

void drop_listed(PgPendingWork* w) {
  DB_STREAM* stream = static_cast<PgInsertPending*>(w)->stream;
  if (PgInsertState* st = static_cast<PgInsertState*>(stream->rec.insert_state.data)) drop_pending(*st);
}

int settle_sent(DB_STREAM* stream, PgInsertState& st);

void settle_listed(PgPendingWork* w) {
  DB_STREAM* stream = static_cast<PgInsertPending*>(w)->stream;
  PgInsertState* st = static_cast<PgInsertState*>(stream->rec.insert_state.data);
  if (!st) return;
  // A row sent ahead failed alone: the transaction goes on, the stream's next call
  // reports it.
  collect_ahead(stream, *st);
  // Rows of the first hundred held for their batch go in before the statement, as rows
  // sent one by one would have; a refused one is reported by the stream's next call.
  if (st->gathering.alone && st->cur.queuedRows() > 0) {
    st->alone_refused = false;
    if (const int rc = send_gathered(stream, *st, 0)) {
      if (st->alone_refused)
        keep_refused(stream, *st, rc);
      else
        st->deferred = rc;
      return;
    }
  }
  // The statement that asked goes on in a new transaction; the stream's next call and
  // the transaction's commit report the loss.
  if (int rc = settle_sent(stream, *st)) st->deferred = rc;
}

PgInsertState* insert_state_of(DB_STREAM* stream) { return static_cast<PgInsertState*>(stream->rec.insert_state.data); }

PgInsertState* new_state(DB_STREAM* stream) {
  PgOwned& o = stream->rec.insert_state;
  if (o.data) {
    if (o.release) o.release(o.data);
    o.data = nullptr;
  }
  auto* st = new (std::nothrow) PgInsertState();
  if (!st) return nullptr;
  st->listed.stream = stream;
  st->listed.send = send_listed;
  st->listed.drop = drop_listed;
  st->listed.settle = settle_listed;
  o.data = st;
  o.release = free_state;
  return st;
}

void append_to_message(DB_STREAM* stream, const U& text) {
  DB_XERR& x = stream->common.xerr;
  size_t n = 0;
  while (n < DB_XERR_MSG_LEN - 1 && x.message[n]) ++n;
  for (size_t i = 0; i < text.size() && n < DB_XERR_MSG_LEN - 1; ++i) x.message[n++] = text[i];
  x.message[n] = 0;
}

// A database failure names the table the rows were for.
void name_table_on_io_error(DB_STREAM* stream, const PgInsertState& st, int rc) {
  if (rc == QO_DB_IO_ERROR) append_to_message(stream, u" (" + st.database + u"." + st.owner + u"." + st.table + u")");
}

// Tells in the stream's message how many rows besides the reported one were refused.
void append_others_refused(DB_STREAM* stream, int64_t others) {
  if (others > 0)
    append_to_message(stream, u" (and " + vyr::common::db_decimal(others) +
                                  (others == 1 ? u" other row" : u" other rows") + u" refused)");
}

// Client type and size of each caller column as its parameter is declared.
std::vector<PgParamDef> S_describe_insert_columns(const DB_STREAM* stream, const PgInsertState& st) {
  std::vector<PgParamDef> defs;
  for (size_t i = 0; i < st.defs.size(); ++i) {
    const DB_COLUMN_DEF& c = st.defs[i];
    if (i < st.xml_columns.size() && st.xml_columns[i]) {
      defs.push_back({PG_CT_INTEGER, 4});  // the document id
      continue;
    }
    switch (c.type) {
      case PG_CT_SHAPE: defs.push_back({PG_CT_BLOB, 0}); break;
      // A column keeping its raster's value in the row carries that value, any other its
      // raster's id.
      case PG_CT_RASTER:
        defs.push_back(db_stream_raster_in_value(stream) ? PgParamDef{PG_CT_RASTER, 0} : PgParamDef{PG_CT_INTEGER, 4});
        break;
      // Not a column with a document table: one of PostgreSQL's XML type, whose size the
      // column registry may not know.
      case PG_CT_XML: defs.push_back({PG_CT_XML, c.size > 0 ? c.size : INT32_MAX}); break;
      case PG_CT_STRING:
      case PG_CT_UUID: defs.push_back({PG_CT_NSTRING, c.size}); break;
      default: defs.push_back({c.rowid_kind == 1 ? int32_t(PG_CT_INTEGER) : c.type, c.rowid_kind == 1 ? 4 : c.size});
    }
  }
  return defs;
}

// Every parameter in marker order: the caller's columns, then the appended ones.
std::vector<PgParamDef> S_make_parameter_types(const DB_STREAM* stream, const PgInsertState& st) {
  std::vector<PgParamDef> columns = S_describe_insert_columns(stream, st), defs;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (st.append_geomattr && int32_t(defs.size()) == st.built.geomattr_index) defs.push_back({PG_CT_BLOB, 0});
    defs.push_back(columns[i]);
  }
  if (st.append_geomattr) defs.push_back({PG_CT_BLOB, 0});
  if (st.state_id > 0) defs.push_back({PG_CT_INT64, 8});
  return defs;
}

// Archived tables get the start of each new record: registered, archiving, not versioned.
bool S_table_is_archived(const DB_REGINFO* reg) {
  return reg && reg->registration_id != 0 && (reg->object_flags & DB_REG_ARCHIVING) &&
         !(reg->object_flags & DB_REG_MULTIVERSION);
}

int prepare_names(DB_STREAM* stream, PgInsertState& st, int16_t count, const VYRWCHAR* const* columns) {
  if (count <= 0 || !columns) return QO_INVALID_PARAM_VALUE;
  for (int16_t i = 0; i < count; ++i) {
    if (!columns[i]) return QO_INVALID_POINTER;
    st.names.emplace_back(columns[i]);
  }
  (void)stream;
  return 0;
}

int build_and_keep(DB_STREAM* stream, PgInsertState& st, const U& target) {
  PgInsertSqlParts parts;
  parts.target = target;
  parts.columns = st.names;
  parts.append_geomattr = st.append_geomattr;
  parts.archived = st.archived;
  parts.state_id = st.state_id;
  if (stream->common.layer && stream->rec.spatial_column_name[0]) {
    parts.spatial_column = stream->rec.spatial_column_name;
    bool listed = false;
    for (const U& n : st.names) listed = listed || insert_ieq(last_part(n), parts.spatial_column);
    if (listed)
      if (int rc = S_make_shape_placeholder(stream, &parts.shape_placeholder, &parts.shape_srid)) return rc;
  }
  if (int rc = S_build_insert_sql(parts, &st.built)) return rc;
  st.sql = st.built.text;
  st.parts = std::move(parts);
  return 0;
}

// A table without registration: no archive start, no state id.
int S_build_noreg_insert_sql(DB_STREAM* stream, PgInsertState& st, const U& target) {
  st.archived = false, st.state_id = 0;
  return build_and_keep(stream, st, target);
}

// The geometry-attribute column of a PostGIS layer that keeps one: named by the caller,
// or appended when the caller lists the spatial column alone.
void S_check_geomattr_names(DB_STREAM* stream, PgInsertState& st) {
  const QO_LAYER* layer = stream->common.layer;
  st.append_geomattr = false;
  if (!layer || !(stream->layer_storage_flags & PG_STORAGE_POSTGIS) || !(layer->layer_mask & kLayerGeomAttr)) return;
  bool spatial = false, named = false;
  for (const U& n : st.names) {
    U last = last_part(n);
    if (insert_ieq(last, u"KWX_GEOMATTR_DATA")) named = true;
    if (insert_ieq(last, layer->spatial_column)) spatial = true;
  }
  st.append_geomattr = spatial && !named;
}

int bind_value(DB_STREAM* stream, PgInsertState& st, const DB_COLUMN_DEF& c, int* pos, int16_t indicator,
               void* value) {
  DBCursor& cur = st.cur;
  const int null = (indicator == DB_IND_NULL || !value) ? 1 : 0;
  int32_t type = c.rowid_kind == 1 ? int32_t(PG_CT_INTEGER) : c.type;
  int rc = 0;
  switch (type) {
    case PG_CT_SMALLINT: rc = cur.setShort(*pos, null, null ? 0 : *static_cast<const int16_t*>(value)); break;
    case PG_CT_INTEGER: rc = cur.setInt(*pos, null, null ? 0 : *static_cast<const int32_t*>(value)); break;
    // A raster cell is the raster value: an ST_Raster row keeps the value made of it,
    // any other row its raster's id.
    case PG_CT_RASTER:
      if (db_stream_raster_in_value(stream))
        rc = db_bind_st_raster_record(stream, cur, *pos, null, static_cast<const QO_RASTERATTR*>(value));
      else
        rc = cur.setInt(*pos, null, null ? 0 : static_cast<const QO_RASTERATTR*>(value)->raster_id);
      break;
    case PG_CT_FLOAT: rc = cur.setFloat(*pos, null, null ? 0 : *static_cast<const float*>(value)); break;
    case PG_CT_DOUBLE: rc = cur.setDouble(*pos, null, null ? 0 : *static_cast<const double*>(value)); break;
    case PG_CT_INT64: rc = cur.setInt64(*pos, null, null ? 0 : *static_cast<const int64_t*>(value)); break;
    case PG_CT_BLOB: {
      const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
      rc = cur.setBlob(*pos, null, null ? std::span<const unsigned char>() : pg_bytes(b->data, b->length));
      break;
    }
    case PG_CT_DATE: {
      PgTime t;
      if (!null) {
        const auto* d = static_cast<const DB_DATE_VALUE*>(value);
        t.tm_sec = d->tm_sec, t.tm_min = d->tm_min, t.tm_hour = d->tm_hour, t.tm_mday = d->tm_mday;
        t.tm_mon = d->tm_mon, t.tm_year = d->tm_year;
      }
      rc = cur.setTimestamp(*pos, null, &t);
      break;
    }
    case PG_CT_XML: rc = db_bind_native_xml(cur, *pos, indicator, value); break;
    case PG_CT_CLOB:
    case PG_CT_NCLOB: {
      const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
      rc = cur.setNClob(*pos, null,
                        null ? std::u16string_view() : pg_wtext(reinterpret_cast<const VYRWCHAR*>(b->data), b->length));
      break;
    }
    case PG_CT_STRING:
    case PG_CT_UUID:
    case PG_CT_NSTRING: rc = cur.setWString(*pos, null, null ? nullptr : static_cast<const VYRWCHAR*>(value)); break;
    case PG_CT_SHAPE: {
      auto* shape = static_cast<COMPRESSED_FEATURE*>(value);
      const QO_LAYER* layer = stream->common.layer;
      if (!null && layer && (rc = db_check_shape_for_layer(shape, layer->eflags)) != 0) return rc;
      int geomattr = st.append_geomattr || st.built.geomattr_index >= 0 ? st.built.geomattr_index + 1 : -1;
      return db_set_feature_columns(stream, &cur, pos, null, shape, geomattr);
    }
    default:
      log_print(stream->common.instance, 0, "S_set_input_values::Invalid column data type (%d)\n", int(type));
      return QO_INVALID_COLUMN_KIND;
  }
  if (rc != 0) return rc;
  ++*pos;
  return 0;
}

// The row's document goes in first, under a new id that the row's column then holds.
int S_insert_xml_document(DB_STREAM* stream, PgInsertState& st, size_t i, int16_t indicator, void* value, int pos) {
  int32_t id = 0;
  if (int rc = db_stream_xml_insert_value(stream, st.xml, *st.xml_columns[i], indicator,
                                          static_cast<const DB_BLOB_VALUE*>(value), &id))
    return rc;
  return st.cur.setInt(pos, id > 0 ? 0 : 1, id);
}

// The document-table XML columns among the caller's: their rows are written one at a
// time, each after its documents.
int S_find_xml_columns(DB_STREAM* stream, PgInsertState& st, bool* any) {
  *any = false;
  st.xml_columns.assign(st.defs.size(), nullptr);
  if (!st.has_reg || !(st.reg.object_flags & DB_REG_XML)) return 0;
  if (int rc = db_stream_xml_load(stream, st.reg, &st.xml)) return rc;
  for (size_t i = 0; i < st.defs.size() && i < st.names.size(); ++i) {
    if (st.defs[i].type != PG_CT_XML) continue;
    st.xml_columns[i] = db_stream_is_xml_column(st.xml, st.names[i].c_str());
    *any = *any || st.xml_columns[i];
  }
  return 0;
}

// Binds one row: the caller's columns, the appended geometry attributes and the state id.
int S_set_input_values(DB_STREAM* stream, PgInsertState& st, const int16_t* indicators, void* const* values) {
  int pos = 1;
  for (size_t i = 0; i < st.defs.size(); ++i) {
    if (st.append_geomattr && pos == st.built.geomattr_index + 1) ++pos;
    if (i < st.xml_columns.size() && st.xml_columns[i]) {
      if (int rc = S_insert_xml_document(stream, st, i, indicators ? indicators[i] : DB_IND_VALUE,
                                         values ? values[i] : nullptr, pos++))
        return rc;
      continue;
    }
    if (int rc = bind_value(stream, st, st.defs[i], &pos, indicators ? indicators[i] : DB_IND_VALUE,
                            values ? values[i] : nullptr))
      return rc;
  }
  if (st.append_geomattr && pos == st.built.geomattr_index + 1) ++pos;
  if (st.state_id > 0)
    if (int rc = st.cur.setInt64(st.built.state_param, 0, st.state_id)) return rc;
  return 0;
}

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// ENABLEINSVPOINT keeps every insert's savepoint; read once, not for every row.
bool keep_insert_savepoints() {
  static const bool keep = env_set("ENABLEINSVPOINT");
  return keep;
}

}  // namespace

int S_build_insert_sql(const PgInsertSqlParts& p, PgInsertSql* out) {
  *out = PgInsertSql();
  // Names go into the statement as written: only plain identifiers are accepted.
  for (const U& part : db_query_split_name(p.target))
    if (!db_identifier_ok(part)) return QO_INVALID_PARAM_VALUE;
  if (p.columns.empty()) return QO_INVALID_PARAM_VALUE;
  U text = u"INSERT INTO " + p.target + u" (";
  for (size_t i = 0; i < p.columns.size(); ++i) {
    U col = last_part(p.columns[i]);
    if (!db_identifier_ok(col)) return QO_INVALID_PARAM_VALUE;
    if (i > 0) text += u", ";
    text += col;
    if (!p.spatial_column.empty() && out->shape_index < 0 && insert_ieq(col, p.spatial_column)) out->shape_index = int32_t(i);
    if (insert_ieq(col, u"KWX_GEOMATTR_DATA")) out->geomattr_index = int32_t(i);
  }
  const bool append = p.append_geomattr && out->geomattr_index < 0;
  if (append) text += u", KWX_GEOMATTR_DATA", out->geomattr_index = int32_t(p.columns.size());
  if (p.state_id > 0) text += u", VYR_STATE_ID";
  if (p.rows < 1) return QO_INVALID_PARAM_VALUE;
  // A COPY leaves the archive start to the column's default, the same moment.
  out->column_list = text.substr(text.find(u'(', p.target.size() + 12)) + u")";
  if (p.archived) text += u", kwx_from_date";
  text += u")";
  text += u" VALUES ";
  int32_t n = 0;
  for (int32_t row = 0; row < p.rows; ++row) {
    // Every row's markers follow the row before it; where the appended ones sit is
    // recorded from the first.
    text += row == 0 ? u"(" : u", (";
    for (size_t i = 0; i < p.columns.size(); ++i) {
      if (i > 0) text += u",";
      ++n;
      if (int32_t(i) == out->shape_index && !p.shape_placeholder.empty()) {
        U ph = p.shape_placeholder;
        size_t at = ph.find(u"%d");
        if (at != U::npos) ph.replace(at, 2, vyr::common::db_decimal(n));
        text += u" " + ph + u" ";
      } else {
        text += u" $" + vyr::common::db_decimal(n);
      }
    }
    if (append) text += u", $" + vyr::common::db_decimal(++n);
    if (p.state_id > 0) text += u", $" + vyr::common::db_decimal(++n);
    // The record starts at the database's moment, the one the archiving trigger closes
    // versions with, not at the client's clock.
    if (p.archived) text += u", " + U(kArchiveStartNow);
    if (p.state_id > 0 && row == 0) out->state_param = n;
    text += u")";
    if (row == 0) out->params = n;
  }
  out->text = text;
  return 0;
}

int S_make_shape_placeholder(DB_STREAM* stream, U* out, int32_t* srid_out) {
  out->clear();
  if (srid_out) *srid_out = 0;
  const QO_LAYER* layer = stream->common.layer;
  if (!layer) return QO_UNSUPPORTED_STORAGE;
  DB_INSTANCE* inst = stream->common.instance;
  if (stream->layer_storage_flags & PG_STORAGE_POSTGIS) {
    if (!inst->postgis_schema[0])
      if (int rc = db_get_postgis_schema(inst)) return rc;
    U schema = inst->postgis_schema;
    // The column's check holds the PostGIS srid, which need not be the engine's.
    int32_t srid = 0;
    if (layer->coordref)
      if (int rc = db_coordref_native_srid(inst, layer->coordref, &srid)) return rc;
    *out = schema + u".ST_setSRID(" + schema + u".ST_GeomFromEWKB($%d)," + vyr::common::db_decimal(srid) + u") ";
    if (srid_out) *srid_out = srid;
    stream->shape_type_oid = inst->oids.geometry;
    return 0;
  }
  if (stream->layer_storage_flags & PG_STORAGE_ST_GEOMETRY) {
    *out = u" $%d";
    return 0;
  }
  return QO_UNSUPPORTED_STORAGE;
}

int32_t db_insert_column_bytes(int32_t type, int32_t size, bool annotated) {
  int32_t bytes = vyr::common::db_number_type_bytes(type);
  if (bytes == 0) {
    switch (type) {
      case PG_CT_STRING:
      case PG_CT_UUID:
      case PG_CT_NSTRING: bytes = 2 * size + 2; break;
      case PG_CT_DATE: bytes = 36; break;
      case PG_CT_RASTER: bytes = 304; break;
      case PG_CT_XML: bytes = 24; break;
      case PG_CT_BLOB:
      case PG_CT_CLOB:
      case PG_CT_NCLOB: return 8 + 4 + 4;  // the value's reference; long values count 4 more
      case PG_CT_SHAPE: bytes = annotated ? 776 : 192; break;
      default: return QO_INVALID_COLUMN_KIND;
    }
  }
  return (bytes + 7) / 8 * 8 + 4;
}

int32_t db_insert_batch_rows(int32_t row_bytes, int32_t budget, int32_t limit) {
  int32_t rows = row_bytes > 0 ? budget / row_bytes : 1;
  if (rows < 1) rows = 1;
  if (limit > 0 && rows > limit) rows = limit;
  return rows;
}

int db_check_shape_for_layer(const COMPRESSED_FEATURE* shape, int32_t flags) {
  if (!shape) return QO_INVALID_POINTER;
  int32_t kind = KxShapeGetType(shape);
  int32_t base = kind & ~KX_SHAPE_MULTIPART;
  bool allowed;
  switch (base) {
    case KX_SHAPE_NIL: allowed = true; break;
    case KX_SHAPE_POINT: allowed = flags & KX_TYPE_POINT_FLAG; break;
    case KX_SHAPE_LINE: allowed = flags & KX_TYPE_LINE_FLAG; break;
    case KX_SHAPE_SIMPLE_LINE: allowed = flags & (KX_TYPE_SIMPLE_LINE_FLAG | KX_TYPE_LINE_FLAG); break;
    case KX_SHAPE_AREA: allowed = flags & KX_TYPE_AREA_FLAG; break;
    default: allowed = false;
  }
  if (allowed && (kind & KX_SHAPE_MULTIPART) && !(flags & KX_TYPE_MULTIPART_FLAG)) allowed = false;
  if (!allowed) return QO_INVALID_SHAPE_TYPE;
  if (base != KX_SHAPE_NIL && KxsShapeVerify(shape) != 0) return QO_INVALID_SHAPE;
  return 0;
}

// An inserted shape grows the stream's extent, which closing the stream writes to the
// layer (DB_layer_update_extent).
namespace {

void extent_grow(PgExtent& e, const double plane[4]) {
  if (plane[0] < e.minx) e.minx = plane[0];
  if (plane[1] < e.miny) e.miny = plane[1];
  if (plane[2] > e.maxx) e.maxx = plane[2];
  if (plane[3] > e.maxy) e.maxy = plane[3];
}

// The row's shape when it has one that grows the extent, else null.
const COMPRESSED_FEATURE* row_shape(DB_STREAM* stream, const PgInsertState& st, const int16_t* indicators,
                                    void* const* values) {
  const QO_LAYER* layer = stream->common.layer;
  const int32_t i = st.built.shape_index;
  if (!layer || !layer->coordref || i < 0 || !values || !values[i]) return nullptr;
  if (indicators && indicators[i] != DB_IND_VALUE) return nullptr;
  const auto* f = static_cast<const COMPRESSED_FEATURE*>(values[i]);
  return f->numofpts > 0 ? f : nullptr;
}

// The plane envelope of the row's shape; false when it has none.
bool row_shape_plane(DB_STREAM* stream, const PgInsertState& st, const int16_t* indicators, void* const* values,
                     double plane[4]) {
  const COMPRESSED_FEATURE* f = row_shape(stream, st, indicators, values);
  if (!f) return false;
  const int64_t sys[4] = {f->minx, f->miny, f->maxx, f->maxy};
  return KxsEnvelopeToPlane(stream->common.layer->coordref, sys, plane) == 0;
}

// The row id that goes to the automatic log file: the value of the row-id column.
int64_t row_id_value(const PgInsertState& st, void* const* values) {
  const void* v = values ? values[st.rowid_index] : nullptr;
  return vyr::common::db_column_int_value(st.defs[size_t(st.rowid_index)].type, v);
}

int log_ids(DB_STREAM* stream, int32_t descriptor, int64_t* ids, int32_t count) {
  DB_INSTANCE* inst = stream->common.instance;
  int rc = DB_log_add_id_list(inst, descriptor, ids, count);
  if (rc == QO_DB_IO_ERROR || rc == QO_SQL_SYNTAX_ERROR) DB_stream_set_xerr(stream, &inst->common.xerr);
  return rc;
}

void drop_pending(PgInsertState& st) {
  db_pending_unlist(&st.listed);
  st.listed.settle_idle = false;
  st.cur.dropExecuteAhead();
  st.ahead.clear();
  st.cur.discardQueued();
  st.cur.drainBatches();
  st.gathered = 0;
  st.gathering = PgBatchYield();
  st.sent.clear();
}

// A sent row failed: the cursor has rolled the transaction back; nothing gathered or
// sent survives it.
int batch_failed(DB_STREAM* stream, PgInsertState& st, int rc) {
  name_table_on_io_error(stream, st, rc);
  db_trans_rollback(stream->common.instance);
  drop_pending(st);
  return rc;
}

// The extent and log ids of a batch that is in.
int apply_yield(DB_STREAM* stream, const PgBatchYield& y) {
  if (y.extent) {
    const double plane[4] = {y.box.minx, y.box.miny, y.box.maxx, y.box.maxy};
    extent_grow(stream->rec.extents[0], plane);
  }
  // The ids of one log file go in one call.
  for (size_t from = 0; from < y.ids.size();) {
    size_t to = from;
    std::vector<int64_t> run;
    while (to < y.ids.size() && y.ids[to].first == y.ids[from].first) run.push_back(y.ids[to++].second);
    if (int rc = log_ids(stream, y.ids[from].first, run.data(), int32_t(run.size()))) return rc;
    from = to;
  }
  return 0;
}

// A row of the first hundred was refused and taken back alone: the rows stored around it
// bring their extent, the transaction goes on, and the error is the row's own.
int refused_alone(DB_STREAM* stream, PgInsertState& st, int rc) {
  st.alone_refused = true;
  PgBatchYield y = std::move(st.sent.front());
  st.sent.pop_front();
  const std::vector<int>& refused = st.cur.refusedRows();
  const QO_LAYER* layer = stream->common.layer;
  int64_t sys[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  bool any = false;
  // The sending call's own row did not go (that call answers the refusal); the cursor
  // stored every other row not listed as refused.
  const size_t stored_upto = y.row_sys.size() - (y.own_last && !y.row_sys.empty() ? 1 : 0);
  for (size_t i = 0, k = 0; i < stored_upto; ++i) {
    if (k < refused.size() && size_t(refused[k]) == i) {
      ++k;
      continue;
    }
    const std::array<int64_t, 4>& b = y.row_sys[i];
    if (b[0] > b[2]) continue;
    sys[0] = std::min(sys[0], b[0]), sys[1] = std::min(sys[1], b[1]);
    sys[2] = std::max(sys[2], b[2]), sys[3] = std::max(sys[3], b[3]);
    any = true;
  }
  double plane[4];
  if (any && layer && layer->coordref && KxsEnvelopeToPlane(layer->coordref, sys, plane) == 0)
    extent_grow(stream->rec.extents[0], plane);
  name_table_on_io_error(stream, st, rc);
  append_others_refused(stream, int64_t(refused.size()) - 1);
  st.gathered = 0;
  if (st.cur.queuedRows() == 0 && st.cur.batchesInFlight() == 0) db_pending_unlist(&st.listed);
  return rc;
}

// Reads the answers of the oldest batch on its way.
int collect_oldest(DB_STREAM* stream, PgInsertState& st) {
  int failed = -1;
  const bool alone = !st.sent.empty() && st.sent.front().alone;
  if (int rc = st.cur.collectBatch(&failed)) {
    if (!alone || st.cur.refusedRows().empty()) return batch_failed(stream, st, rc);
    return refused_alone(stream, st, rc);
  }
  if (st.sent.empty()) return 0;
  PgBatchYield y = std::move(st.sent.front());
  st.sent.pop_front();
  return apply_yield(stream, y);
}

// Reads the answers of the rows sent ahead (`all`, or the oldest): the extent grows by
// each row that is in; a failure is the row's own, as an execute would have reported
// it, and is kept for a later call to report. The rows sent after a failing one go
// again behind it: with `all` their answers are read too, until nothing is on its way.
// 0, or the first failure found (its error the stream's).
int collect_ahead(DB_STREAM* stream, PgInsertState& st, bool all) {
  int first = 0;
  while (st.cur.executeAheadPending()) {
    const size_t before = size_t(st.cur.executesAhead());
    int failed_at = -1;
    const int rc = st.cur.collectExecuteAhead(all, &failed_at);
    const size_t after = size_t(st.cur.executesAhead());
    const size_t read = std::min(st.ahead.size(), before > after ? before - after : 0);
    const size_t in = rc == 0 ? read : std::min(read, size_t(std::max(failed_at, 0)));
    int64_t failed_id = -1;
    for (size_t i = 0; i < read; ++i) {
      const PgInsertState::AheadRow& row = st.ahead.front();
      if (i < in && row.extent) extent_grow(stream->rec.extents[0], row.plane);
      if (rc != 0 && int(i) == failed_at) failed_id = row.row_id;
      st.ahead.pop_front();
    }
    if (rc != 0) {
      name_table_on_io_error(stream, st, rc);
      st.gathered = 0;
      const int code = db_stream_archive_error_add(stream, failed_id, rc);
      if (code != 0) {
        keep_failure(stream, st, code);
        if (first == 0) first = code;
      }
    }
    if (!all) break;
  }
  return first;
}

// The failures kept from the rows sent ahead, reported at once: the answer and error are
// those of the one at `at` (the oldest by default), and the message counts the others;
// 0 when there is none at `at`, the others then kept.
int take_failure(DB_STREAM* stream, PgInsertState& st, size_t at) {
  const size_t kept = st.ahead_failed.size();
  const bool unkept_only = kept == 0 && at == 0 && st.unkept_failures > 0;
  if (at >= kept && !unkept_only) return 0;
  int rc = st.unkept_code;
  if (!unkept_only) {
    rc = st.ahead_failed[at].rc;
    stream->common.xerr = st.ahead_failed[at].xerr;
  }
  const int64_t others = int64_t(kept) + st.unkept_failures - 1;
  st.ahead_failed.clear();
  st.unkept_failures = 0;
  st.unkept_code = 0;
  append_others_refused(stream, others);
  return rc;
}

// The rows sent ahead answered, or a failure among them that an earlier read found.
int take_ahead(DB_STREAM* stream, PgInsertState& st) {
  collect_ahead(stream, st);
  const int rc = take_failure(stream, st);
  if (st.cur.queuedRows() == 0 && st.cur.batchesInFlight() == 0 && !st.cur.executeAheadPending())
    db_pending_unlist(&st.listed);
  return rc;
}

int settle_sent(DB_STREAM* stream, PgInsertState& st) {
  while (st.cur.batchesInFlight() > 0)
    if (int rc = collect_oldest(stream, st)) return rc;
  if (st.cur.queuedRows() == 0) db_pending_unlist(&st.listed);
  return 0;
}

// The batches go as binary COPYs of the table when every parameter is its column's
// receive form (the columns' types from the catalogue, once per insert, when its first
// batch goes): the database inserts a COPY's rows without executing a statement. A
// PostGIS shape gets the column's srid into its EWKB, as the statement's ST_SetSRID
// gives it; other shape storage keeps the statements.
void offer_copy(DB_STREAM* stream, PgInsertState& st) {
  st.copy_offered = true;
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* layer = stream->common.layer;
  int32_t srid = 0;
  int shape_param = -1;
  if (st.built.shape_index >= 0 && !st.parts.shape_placeholder.empty()) {
    if (!(stream->layer_storage_flags & PG_STORAGE_POSTGIS) || !layer) return;
    // The srid the statement's ST_SetSRID writes, found when it was made: the COPY must
    // give its rows the same one, and asking again costs a round trip per load.
    srid = st.parts.shape_srid;
    shape_param = st.built.shape_index;
  }
  // Each parameter fills the column of its place in the list. A column that refuses an
  // INSERT's value (an identity column GENERATED ALWAYS), which a COPY would fill, reads
  // as type 0: no COPY.
  std::vector<U> columns;
  U list = st.built.column_list;
  for (size_t from = 1; from < list.size();) {
    size_t to = list.find(u',', from);
    if (to == U::npos) to = list.size() - 1;
    U name = list.substr(from, to - from);
    while (!name.empty() && name.front() == u' ') name.erase(0, 1);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    columns.push_back(name);
    from = to + 1;
  }
  if (int32_t(columns.size()) != st.built.params) return;
  DBCursor cur;
  cur.prepareAtFirstExecute();  // asked once: parsed in its execution's round trip
  PgParamDef def{PG_CT_STRING, 512};
  if (cur.prepareParams(inst, nullptr,
                        u"SELECT a.attname::text, CASE WHEN a.attidentity = 'a' THEN 0 ELSE a.atttypid::bigint END "
                        u"FROM pg_catalog.pg_class c "
                        u"JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                        u"WHERE c.oid = pg_catalog.to_regclass($1) AND c.relkind IN ('r', 'p') AND NOT c.relrowsecurity "
                        u"AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite w WHERE w.ev_class = c.oid)",
                        1, &def) != 0)
    return;
  if (cur.setWString(1, 0, st.parts.target.c_str()) != 0) return;
  std::vector<Oid> oids(columns.size(), 0);
  int rc = cur.execute();
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR name[256] = {};
    int ind = 0;
    int64_t oid = 0;
    if (cur.getWString(1, &ind, name, 256) != 0 || cur.getInt64(2, &ind, &oid) != 0) return;
    for (size_t i = 0; i < columns.size(); ++i)
      if (insert_ieq(columns[i], name)) oids[i] = Oid(oid);
  }
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return;
  const U copy = u"COPY " + st.parts.target + u" " + list + u" FROM STDIN (FORMAT binary)";
  (void)st.cur.setCopyForm(copy.c_str(), oids, shape_param, srid, Oid(inst->oids.geometry));
}

// The batches a COPY's start covers: this one and those up to the interval's next
// commit (whose answer must be its own call's), a few without intermediate commits. A
// batch whose ids go to a log file keeps a start of its own, as before: the log's
// writes come between its batches.
int copy_span(const DB_INSTANCE* inst, const PgInsertState& st) {
  constexpr int64_t kMostBatches = 16, kUncommitted = 8;
  if (!inst->user_trans || st.batch_rows < 1 || !st.gathering.ids.empty() || st.gathering.alone) return 1;
  if (inst->autocommit_interval <= 0) return int(kUncommitted);
  // The rows after this batch's last until the commit (this row is not counted yet).
  const int64_t left = int64_t(inst->autocommit_interval) - (int64_t(inst->autocommit_counter) + 1);
  const int64_t later = left > 0 ? (left + st.batch_rows - 1) / st.batch_rows : 0;
  return int(std::min(kMostBatches, 1 + later));
}

// Sends the kept rows as a batch; then reads answers until at most `keep` batches are
// on their way (one keeps the database busy while the next batch is made).
int send_gathered(DB_STREAM* stream, PgInsertState& st, int keep) {
  st.listed.settle_idle = false;
  if (!st.copy_offered && st.cur.queuedRows() > 0) offer_copy(stream, st);
  if (st.cur.queuedRows() > 0) {
    st.cur.setCopySpan(copy_span(stream->common.instance, st));
    if (st.gathering.alone) st.cur.rowsKeepSavepoints(st.gathering.own_last);
    if (int rc = st.cur.sendQueued()) return batch_failed(stream, st, rc);
    PgBatchYield& g = st.gathering;
    double plane[4];
    const QO_LAYER* layer = stream->common.layer;
    if (g.shapes && layer && layer->coordref && KxsEnvelopeToPlane(layer->coordref, g.sys, plane) == 0) {
      extent_grow(g.box, plane);
      g.extent = true;
    }
    try {
      st.sent.push_back(std::move(st.gathering));
    } catch (const std::bad_alloc&) {
      return batch_failed(stream, st, QO_OUT_OF_MEMORY);
    }
    st.gathering = PgBatchYield();
    st.gathered = 0;
  }
  // Rows of the first hundred are answered before the call that sends them returns: a
  // refused one is that call's answer, with nothing sent behind it.
  if (!st.sent.empty() && st.sent.back().alone) keep = 0;
  while (st.cur.batchesInFlight() > keep)
    if (int rc = collect_oldest(stream, st)) return rc;
  if (st.cur.queuedRows() == 0 && st.cur.batchesInFlight() == 0) db_pending_unlist(&st.listed);
  return 0;
}

// A failure another statement's settling found: reported once, by the stream's next call.
int take_deferred(PgInsertState& st) {
  const int rc = st.deferred;
  st.deferred = 0;
  return rc;
}

// Rows are gathered once the statement runs without its per-row savepoint, and only
// inside a user transaction: outside one every row is committed as it comes.
bool gather_now(DB_STREAM* stream, PgInsertState& st, int32_t buffered) {
  // An import records each failing row: rows go one by one.
  return buffered == 1 && !stream->rec.archive_import && st.gather && stream->common.instance->user_trans &&
         st.cur.savepointsDisabled() &&
         st.cur.getExecuteCount() >= kSavepointExecutions;
}

// Rows of the first hundred are gathered too where their batch goes as a COPY: under the
// batch's savepoint, a refused row taken back alone with the others kept (see
// DBCursor::rowsKeepSavepoints), as each row's own savepoint would. Only where nothing
// else can take the row's failure for its own: a buffered load inside a user
// transaction, nothing written per row beside it, batches of at least as many rows as go
// ahead of their answers one by one (each batch is answered before its call returns), and
// small rows (see kFirstBatchBytes).
bool gather_first(DB_STREAM* stream, PgInsertState& st, int32_t buffered, int32_t log_descriptor, bool keep_savepoint) {
  DB_INSTANCE* inst = stream->common.instance;
  if (buffered != 1 || !st.gather || st.first_batch_done || st.batch_rows < kRowsAhead ||
      stream->rec.archive_import || !inst->user_trans || inst->user_trans_lost || log_descriptor > 0 ||
      keep_savepoint || st.cur.savepointsDisabled() || st.cur.executeAheadPending() ||
      st.cur.getExecuteCount() + st.gathered >= kSavepointExecutions)
    return false;
  if (st.gathered > 0) return st.gathering.alone;
  if (st.cur.queuedRows() > 0 || st.cur.batchesInFlight() > 0) return false;
  if (!st.copy_offered) offer_copy(stream, st);
  return st.cur.copyForm();
}

// What is gathered and on its way, after a failure another statement found.
int flush_batches(DB_STREAM* stream, PgInsertState& st) {
  if (int rc = take_deferred(st)) return rc;
  return send_gathered(stream, st, 0);
}

}  // namespace

void S_grow_stream_extent(DB_STREAM* stream, const PgInsertState& st, const int16_t* indicators, void* const* values) {
  double plane[4];
  if (row_shape_plane(stream, st, indicators, values, plane)) extent_grow(stream->rec.extents[0], plane);
}

int S_flush_buffered_rows(DB_STREAM* stream) {
  PgInsertState* st = insert_state_of(stream);
  if (!st) return 0;
  if (int rc = take_ahead(stream, *st)) return rc;
  return flush_batches(stream, *st);
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// What the stream's insert gathered, then the autocommit check the rows count towards.
int DB_stream_flush_buffered_inserts(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (int rc = S_flush_buffered_rows(stream)) return rc;
  return DB_trans_auto_commit_control(stream->common.instance);
}

int DB_stream_init_insert_table(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int64_t state_id, int16_t column_count, const VYRWCHAR* const* columns,
                                DB_INSERT_ID_CALLBACK) {
  if (!stream || !stream->common.instance || !table) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  // Rows the stream's last insert still holds go in before it is replaced.
  if (int rc = S_flush_buffered_rows(stream)) return rc;
  DB_stream_clear_xerr(stream);
  PgInsertState* st = new_state(stream);
  if (!st) return QO_OUT_OF_MEMORY;
  if (int rc = prepare_names(stream, *st, column_count, columns)) return rc;
  const int32_t reg_id = registration ? registration->registration_id : 0;
  if (registration) st->reg = *registration, st->has_reg = true;
  const VYRWCHAR* user = stream->rec.user ? stream->rec.user : inst->user_name;
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, user, db, owner, tab)) return rc;
  U target;
  if (state_id > 0) {
    if (!registration) return QO_INVALID_POINTER;
    VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {};
    if (int rc = db_make_adds_table_name(inst, reg_id, registration->owner, adds)) return rc;
    st->owner = registration->owner, st->table = last_part(adds), st->database = db;
    target = adds;
    st->state_id = state_id;
  } else {
    st->database = db, st->owner = owner, st->table = tab;
    target = U(owner) + u"." + U(tab);
  }
  // The layer of the columns: its spatial column takes the shapes.
  stream->rec.spatial_column_name[0] = 0;
  stream->layer_storage_flags = 0;
  if (reg_id != 0 && (registration->object_flags & DB_REG_LAYER)) {
    const VYRWCHAR* tables[1] = {table};
    if (int rc = db_layer_cache_load_tables(inst, stream, column_count, columns, 1, tables)) return rc;
    const QO_LAYER* layer = stream->common.layer;
    if (layer && insert_ieq(layer->table_name, tab) && insert_ieq(layer->owner, owner)) {
      if (!(layer->privileges & QO_PRIV_INSERT)) return QO_NO_PERMISSIONS;
      wcopy(stream->rec.spatial_column_name, PG_STREAM_PART_LEN, layer->spatial_column);
      stream->layer_storage_flags = layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
      S_check_geomattr_names(stream, *st);
    }
  }
  st->archived = S_table_is_archived(registration);
  for (size_t i = 0; registration && i < st->names.size(); ++i)
    if (insert_ieq(last_part(st->names[i]), registration->rowid_column)) st->rowid_index = int32_t(i);
  return build_and_keep(stream, *st, target);
}

int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!stream || !stream->common.instance || !table) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  // Rows the stream's last insert still holds go in before it is replaced.
  if (int rc = S_flush_buffered_rows(stream)) return rc;
  DB_stream_clear_xerr(stream);
  PgInsertState* st = new_state(stream);
  if (!st) return QO_OUT_OF_MEMORY;
  if (int rc = prepare_names(stream, *st, column_count, columns)) return rc;
  const VYRWCHAR* user = stream->rec.user ? stream->rec.user : inst->user_name;
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, user, db, owner, tab)) return rc;
  st->database = db, st->owner = owner, st->table = tab;
  // Without a registration the shapes go to the stream's layer when it has one.
  const QO_LAYER* layer = stream->common.layer;
  stream->rec.spatial_column_name[0] = 0;
  if (layer && insert_ieq(layer->table_name, tab) && insert_ieq(layer->owner, owner)) {
    wcopy(stream->rec.spatial_column_name, PG_STREAM_PART_LEN, layer->spatial_column);
    stream->layer_storage_flags = layer->eflags & (PG_STORAGE_POSTGIS | PG_STORAGE_ST_GEOMETRY);
    S_check_geomattr_names(stream, *st);
  }
  return S_build_noreg_insert_sql(stream, *st, U(owner) + u"." + U(tab));
}

int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs,
                                int32_t buffered) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  PgInsertState* st = insert_state_of(stream);
  if (!st) return QO_INVALID_PARAM_VALUE;
  // Rows of the buffers before may still be on their way and stay so: the database goes
  // on with them while this buffer comes. A failure among them that another statement
  // read is this call's answer.
  if (int rc = take_failure(stream, *st)) return rc;
  if (st->array_init) return 0;
  if (!defs || column_count != int16_t(st->names.size())) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  st->defs.assign(defs, defs + column_count);
  // The envelope exports find the row's shape by it.
  stream->rec.shape_column = -1;
  for (int16_t i = 0; i < column_count; ++i)
    if (defs[i].type == PG_CT_SHAPE) stream->rec.shape_column = i;
  const QO_LAYER* layer = stream->common.layer;
  int32_t row_bytes = 0;
  bool gatherable = true;
  for (const DB_COLUMN_DEF& c : st->defs) {
    int32_t b = db_insert_column_bytes(c.type, c.size, layer && (layer->eflags & KX_TYPE_ANNO_FLAG));
    if (b == QO_INVALID_COLUMN_KIND) return b;
    row_bytes += b;
    // A raster column's tiles are written with the row.
    if (c.type == PG_CT_RASTER) gatherable = false;
  }
  bool xml = false;
  if (int rc = S_find_xml_columns(stream, *st, &xml)) return rc;
  if (xml) gatherable = false;
  st->gather = buffered == 1 && gatherable;
  st->batch_rows = st->gather ? db_insert_batch_rows(row_bytes, stream->rec.settings[4], stream->rec.settings[3]) : 1;
  std::vector<PgParamDef> types = S_make_parameter_types(stream, *st);
  st->cur.enableSavepoint();
  int rc = st->cur.prepareWithParams(inst, stream, st->sql.c_str(), int(types.size()), types.data(),
                                     stream->shape_type_oid);
  if (rc != 0) return rc;
  st->prepared = true;
  st->array_init = true;
  if (st->gather && st->batch_rows > 1) {
    // A full batch goes as one statement: one execution for all its rows.
    st->batch_rows = std::min<int32_t>(st->batch_rows, kMostParams / std::max<int32_t>(st->built.params, 1));
    if (st->batch_rows > 1) {
      PgInsertSqlParts parts = st->parts;
      parts.rows = st->batch_rows;
      PgInsertSql batch;
      if ((rc = S_build_insert_sql(parts, &batch)) != 0) return rc;
      if ((rc = st->cur.setBatchStatement(batch.text.c_str(), st->batch_rows)) != 0) return rc;
    }
  }
  return 0;
}

int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values,
                                   int32_t buffered, int32_t log_descriptor) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  PgInsertState* st = insert_state_of(stream);
  if (!st || !st->prepared) return QO_INVALID_PARAM_VALUE;
  if (int rc = take_deferred(*st)) return rc;  // its error is still the stream's
  DB_stream_clear_xerr(stream);
  // After 100 rows a statement runs without its savepoint (unless asked to keep it): a
  // failure from then on takes the whole transaction back.
  // An import goes on after a failed row: every row keeps its savepoint.
  const bool keep_savepoint = keep_insert_savepoints() || stream->rec.archive_import;
  auto savepoint_rule = [&] {
    if (st->cur.getExecuteCount() >= kSavepointExecutions && !keep_savepoint && !st->cur.savepointsDisabled())
      st->cur.disableSavepoint();
  };
  // The row before may still be on its way, under its savepoint: it counts once it is in.
  const bool row_before_out = st->cur.executeAheadPending();
  if (!row_before_out) savepoint_rule();
  bool gather = gather_now(stream, *st, buffered);
  const bool first = !gather && !row_before_out && gather_first(stream, *st, buffered, log_descriptor, keep_savepoint);
  gather = gather || first;
  // A row sent on its own goes after the rows gathered before it (none while a row is
  // on its way ahead).
  if (!gather && (st->cur.queuedRows() > 0 || st->cur.batchesInFlight() > 0))
    if (int rc = S_flush_buffered_rows(stream)) return rc;
  // The row is made while the database still inserts the ones before; a failure among
  // them comes first and ends the buffer before this row goes.
  int rc = S_set_input_values(stream, *st, indicators, values);
  // A row of the first hundred keeps its savepoint and goes without waiting for its
  // answer, which a later call (or the next statement on the connection) reads: the
  // database inserts it while the next rows are made. Only where nothing else can take
  // the row's failure for its own: a buffered load inside a user transaction, no commit
  // due after it, nothing written per row beside it.
  const bool ahead = buffered == 1 && st->gather && !stream->rec.archive_import && inst->user_trans &&
                     !db_trans_auto_commit_due_next(inst) && log_descriptor <= 0;
  // Each of the first hundred executions keeps its savepoint: a row that would pass them
  // waits until every row before it is in.
  if (row_before_out) {
    const bool within = st->cur.getExecuteCount() + st->cur.executesAhead() < kSavepointExecutions || keep_savepoint;
    if (rc != 0 || !within || !ahead) {
      if (int before = take_ahead(stream, *st)) return before;
      if (rc == 0) {
        savepoint_rule();
        gather = gather_now(stream, *st, buffered);
      }
    } else if (st->cur.executesAhead() >= kRowsAhead) {
      // Its own failure answers this call, as an execute of that row would have; the
      // rows behind it stay on their way.
      const size_t kept = st->ahead_failed.size();
      if (const int now = collect_ahead(stream, *st, false)) {
        if (const int before = take_failure(stream, *st, kept)) return before;
        // Not kept: this answer reports it.
        if (st->unkept_failures > 0 && --st->unkept_failures == 0) st->unkept_code = 0;
        return now;
      }
    }
  }
  if (rc != 0) return rc;
  if (gather) {
    // The row waits for its batch; what it brings (extent, log id) is applied when the
    // batch is in, and its failure is reported by the call that sends the batch.
    PgBatchYield& g = st->gathering;
    const COMPRESSED_FEATURE* f = row_shape(stream, *st, indicators, values);
    if (first) {
      try {
        g.row_sys.push_back(f ? std::array<int64_t, 4>{f->minx, f->miny, f->maxx, f->maxy}
                              : std::array<int64_t, 4>{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN});
      } catch (const std::bad_alloc&) {
        return QO_OUT_OF_MEMORY;
      }
    }
    if ((rc = st->cur.queueParamRow()) != 0) {
      if (first) g.row_sys.pop_back();
      return rc;
    }
    // Listed with its first row: the transaction's commit or rollback must know it.
    if (st->gathered++ == 0) db_pending_list(inst, &st->listed);
    if (f) {
      g.shapes = true;
      g.sys[0] = std::min(g.sys[0], f->minx), g.sys[1] = std::min(g.sys[1], f->miny);
      g.sys[2] = std::max(g.sys[2], f->maxx), g.sys[3] = std::max(g.sys[3], f->maxy);
    }
    if (first) {
      g.alone = true;
      st->listed.settle_idle = true;
    }
    if (log_descriptor > 0 && st->rowid_index >= 0) {
      try {
        st->gathering.ids.emplace_back(log_descriptor, row_id_value(*st, values));
      } catch (const std::bad_alloc&) {
        return QO_OUT_OF_MEMORY;
      }
    }
    // A full batch goes while the one before it may still be running; before a commit
    // every batch must be in.
    const bool commit_due = db_trans_auto_commit_due_next(inst);
    // The first hundred end a batch of their own.
    const bool large = first && st->cur.queuedBytes() >= kFirstBatchBytes;
    if (large) st->first_batch_done = true;
    const bool hundred = large || (first && st->cur.getExecuteCount() + st->gathered >= kSavepointExecutions);
    if (st->gathered >= st->batch_rows || st->cur.queuedBytes() >= kBatchBytes || commit_due || hundred) {
      // This call's row is the batch's last: a refusal before it is this call's answer.
      if (first) st->gathering.own_last = true;
      // The interval's commit comes right after the batches are in and ends their
      // savepoint: no release waits a round trip before it.
      if (commit_due && !inst->user_trans_lost) st->cur.commitFollows();
      rc = send_gathered(stream, *st, commit_due ? 0 : 1);
      st->cur.commitFollows(false);
      if (rc != 0) return rc;
    }
    if ((rc = DB_trans_auto_commit_control(inst)) != 0) return rc;
    return log_descriptor > 0 && st->rowid_index < 0 ? QO_LOG_NO_ROWID_COLUMN : 0;
  }
  st->cur.rearm();
  if (ahead) {
    PgInsertState::AheadRow row;
    row.extent = row_shape_plane(stream, *st, indicators, values, row.plane);
    row.row_id = st->rowid_index >= 0 ? row_id_value(*st, values) : -1;
    try {
      st->ahead.push_back(row);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    if (st->cur.sendExecuteAhead()) {
      db_pending_list(inst, &st->listed);
      if (++st->gathered >= st->batch_rows) st->gathered = 0;
      return DB_trans_auto_commit_control(inst);
    }
    st->ahead.pop_back();
    // Not sent: the rows before it are answered first, as this one will be.
    if (int before = take_ahead(stream, *st)) return before;
  }
  int32_t rows = 0;
  rc = st->cur.executeEx(&rows);
  if (rc != 0) {
    if (rc == QO_DB_IO_ERROR) append_to_message(stream, u" (" + st->database + u"." + st->owner + u"." + st->table + u")");
    if (st->cur.getExecuteCount() >= kSavepointExecutions && !keep_savepoint) db_trans_rollback(inst);
    st->gathered = 0;
    return db_stream_archive_error_add(stream, st->rowid_index >= 0 ? row_id_value(*st, values) : -1, rc);
  }
  S_grow_stream_extent(stream, *st, indicators, values);
  if (buffered == 1) {
    if (st->gather && ++st->gathered >= st->batch_rows) st->gathered = 0;
    if ((rc = DB_trans_auto_commit_control(inst)) != 0) return rc;
  }
  if (log_descriptor <= 0) return 0;
  if (st->rowid_index < 0) return QO_LOG_NO_ROWID_COLUMN;
  int64_t id = row_id_value(*st, values);
  return log_ids(stream, log_descriptor, &id, 1);
}

}  // extern "C"
