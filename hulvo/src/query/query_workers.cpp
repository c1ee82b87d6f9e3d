// Query streams: definition, execution, buffer filling and sending, long values in
// pieces and the single-row fetch.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <vyr/backend/raster_storage.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/common/codepage.h>
#include <vyr/common/layer_cache.h>
#include <vyr/common/state.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/raster_records.h>
#include <vyr/shape/row_pointers.h>

#include "core/svr_request_io.h"
#include "query/svr_query.h"
#include "registry/svr_registry.h"

namespace {

constexpr int32_t kRegNoFetchById = 0x80000;      // registration: rows are not fetched by id
constexpr int32_t kLayerLoadOnly = 0x100000;      // layer: in load-only mode
constexpr int32_t kLayerMaskSecondaryRef = 0x8;   // layer mask: a second reference follows

std::u16string u16_number(int64_t v) {
  std::string n = std::to_string(v);
  return std::u16string(n.begin(), n.end());
}

// These three types travel in pieces of SVR_LONG_PIECE bytes. In their DB_BLOB_VALUE a length of
// -1 means no piece has been read yet, and a length of 0 or more means a piece is held that has
// not been delivered.
bool long_type(int32_t t) { return t == DB_CT_BLOB || t == DB_CT_CLOB || t == DB_CT_NCLOB; }

// Null when the stream has no buffer, so load_buffer and stream_send_buffer test the result before
// they use it.
SB_BUFFER* sb_of(SVR_STREAM* s) { return s->stream_buffer ? s->stream_buffer->sb : nullptr; }

void xerr_from_stream(SVR_STREAM* s) {
  if (s->db_stream) DB_stream_get_xerr(s->db_stream, &s->xerr);
}
void xerr_from_instance(SVR_STREAM* s) {
  DB_instance_get_xerr(&s->xerr, s->server->instance);
}

// Constant-initialised: the registration made during static start-up finds it ready.
SvrQueryRowSource g_row_source = {};

// makes_rows, restart and next_row are optional hooks, tested before each call. stream_execute
// calls execute without such a test once makes_rows has answered true, so a source that sets
// makes_rows has to set execute too.
bool row_source_makes_rows(const SVR_STREAM* s) { return g_row_source.makes_rows && g_row_source.makes_rows(s); }

void row_source_restart(SVR_STREAM* s) {
  if (g_row_source.restart) g_row_source.restart(s);
}

// Once a source supplies next_row, load_buffer asks it for the rows of back-end queries as well as
// its own, so the hook has to serve both and leave the row in the same query fields the default
// fetch fills.
int32_t row_source_next_row(SVR_STREAM* s) {
  if (g_row_source.next_row) return g_row_source.next_row(s);
  SVR_QUERY* q = s->query;
  return DB_stream_fetch_row(s->db_stream, 1, q->values, q->indicators, q->filter_results, &q->row_id);
}

// A descriptor of -1 means no auto log. Both conditions are needed: with a descriptor but without
// auto_log_only, the rows still go to the client.
bool auto_log_active(const SVR_STREAM* s, const SVR_QUERY* q) { return q->auto_log_only && s->auto_log_id != -1; }

void pinfo_rows(SVR_HANDLE* h, int64_t n) {
  if (!h->pinfo) return;
  h->pinfo->rcount += n;
  if (h->sm_handle) SM_pinfo_update(h->sm_handle, h->pinfo);
}

// The per-column scratch the stream buffer reads the current row through.
int32_t row_scratch_alloc(SVR_QUERY* q) {
  int16_t n = q->column_count;
  if (n <= 0) return 0;
  q->sb_values = static_cast<void**>(std::calloc(size_t(n), sizeof(void*)));
  q->sb_lengths = static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
  q->sb_dates = static_cast<struct tm*>(std::calloc(size_t(n), sizeof(struct tm)));
  q->indicators = static_cast<int16_t*>(std::calloc(size_t(n), sizeof(int16_t)));
  if (!q->sb_values || !q->sb_lengths || !q->sb_dates || !q->indicators) return QO_OUT_OF_MEMORY;
  return 0;
}

// Each spatial filter's result for a row goes with the row when the client asked for them.
bool filter_results_travel(const SVR_QUERY* q) { return q->filter_results && q->filter_results_wanted; }

// The fetched values in the stream buffer's form: shapes and XML as their bytes, dates
// as broken-down times; long values travel as pieces.
SB_ROW sb_row(SVR_QUERY* q) {
  for (int16_t i = 0; i < q->column_count; ++i) {
    void* v = q->values[i];
    int32_t t = q->columns[i].type;
    // Zero stands for types without an explicit length; only shape, XML and raster columns set one
    // below.
    q->sb_lengths[i] = 0;
    if (t == DB_CT_SHAPE) {
      auto* f = static_cast<COMPRESSED_FEATURE*>(v);
      q->sb_values[i] = f->data;
      q->sb_lengths[i] = f->data_size;
    } else if (t == DB_CT_XML) {
      auto* b = static_cast<DB_BLOB_VALUE*>(v);
      q->sb_values[i] = b->data;
      // A negative XML length is passed on as 0, so the buffer never sees a negative byte count.
      q->sb_lengths[i] = b->length > 0 ? b->length : 0;
    } else if (t == DB_CT_RASTER) {
      // The buffer carries the raster's id; its bands reach the client by the raster requests.
      q->sb_values[i] = &static_cast<QO_RASTERATTR*>(v)->raster_id;
      q->sb_lengths[i] = sizeof(int32_t);
    } else if (t == DB_CT_DATE) {
      const auto* d = static_cast<const DB_DATE_VALUE*>(v);
      struct tm& m = q->sb_dates[i];
      // Clears the fields of struct tm that some platforms add and that the member-by-member copy
      // below does not set.
      std::memset(&m, 0, sizeof m);
      m.tm_sec = d->tm_sec, m.tm_min = d->tm_min, m.tm_hour = d->tm_hour, m.tm_mday = d->tm_mday;
      m.tm_mon = d->tm_mon, m.tm_year = d->tm_year, m.tm_wday = d->tm_wday, m.tm_yday = d->tm_yday;
      m.tm_isdst = d->tm_isdst;
      q->sb_values[i] = &m;
    } else {
      q->sb_values[i] = v;
    }
  }
  SB_ROW row{q->column_count, q->columns, q->sb_values, q->sb_lengths, q->indicators};
  if (filter_results_travel(q)) {
    row.filter_count = q->filter_count;
    row.filter_results = q->filter_results;
  }
  return row;
}

// The same row in the form the channel functions take: it carries parameters as well, so it serves
// both for reading parameter values in stream_execute and for writing a row outside the buffer. It
// borrows the query's arrays and owns nothing.
MUB_ROW mub_row(SVR_QUERY* q) {
  MUB_ROW r{};
  r.column_count = q->column_count, r.columns = q->columns, r.values = q->values, r.indicators = q->indicators;
  r.param_count = q->param_count, r.params = q->params, r.param_values = q->param_values;
  return r;
}

// A piece of a text long value as the client takes it: storage form for national text
// and new clients, the client's code page for character text of clients before 89103.
int32_t convert_piece(SVR_HANDLE* h, int32_t type, DB_BLOB_VALUE* v, char** conv) {
  if (type == DB_CT_BLOB) return 0;
  if (type == DB_CT_NCLOB || h->client_release > 89102) {
    // Lengths count bytes while the character functions count two-byte units, hence the division:
    // a piece of 20 bytes holds 10 characters.
    MUB_wstr_to_storage(reinterpret_cast<VYRWCHAR*>(v->data), v->length / 2);
    return 0;
  }
  if (!*conv) {
    *conv = static_cast<char*>(std::calloc(1, SVR_LONG_PIECE));
    if (!*conv) return QO_NO_CONVERTER;
  }
  std::memset(*conv, 0, SVR_LONG_PIECE);
  int32_t needed = 0;
  int32_t n = MUB_svr_ucnvFromWChars(h->converter, *conv, SVR_LONG_PIECE, reinterpret_cast<const VYRWCHAR*>(v->data),
                                     v->length / 2, &needed);
  if (n < 0) n = 0;
  std::memset(v->data, 0, size_t(v->capacity));
  std::memcpy(v->data, *conv, size_t(n));
  // The length becomes the converted byte count. Ten characters held in 20 bytes become a length
  // of 10 in a one-byte code page.
  v->length = n;
  return 0;
}

// Reads the next piece into v->data and sets the length only on success, so after a failure the
// length still says that no piece is held.
int32_t read_piece(SVR_STREAM* s, int16_t column, DB_BLOB_VALUE* v) {
  int32_t got = 0;
  int32_t rc = DB_stream_get_blob_segment(s->db_stream, column, SVR_LONG_PIECE, &got, v->data);
  if (rc != 0) {
    xerr_from_stream(s);
    return rc;
  }
  v->length = got;
  return 0;
}

// Long values of the current row into the buffer, piece by piece. A piece that does not
// fit stays in the value (-3001): the client takes it with request 51 or the row's
// value moves on with the next buffer.
int32_t put_row_blobs(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  char* conv = nullptr;
  int32_t rc = 0;
  for (int16_t i = 0; rc == 0 && i < q->column_count; ++i) {
    if (!long_type(q->columns[i].type) || q->indicators[i] != DB_IND_VALUE) continue;
    auto* v = static_cast<DB_BLOB_VALUE*>(q->values[i]);
    for (;;) {
      // Reads only when no piece is held. A piece left over from a full buffer has a length of 0
      // or more and is offered again instead of being skipped.
      if (v->length < 0 && (rc = read_piece(s, i, v)) != 0) break;
      // A short piece ends the value. A value of exactly two full pieces therefore goes out as two
      // pieces marked SB_PIECE_MORE and needs a third read to find its end. For a piece just read,
      // the test has to come before convert_piece, which can shorten a full piece.
      bool last = v->length < SVR_LONG_PIECE;
      if ((rc = convert_piece(h, q->columns[i].type, v, &conv)) != 0) break;
      rc = SB_put_blob(v->length, v->data, i, last ? SB_PIECE_LAST : SB_PIECE_MORE, sb_of(s));
      if (rc != 0) break;
      // Marks the piece as delivered, and only after SB_put_blob took it; done earlier, a piece
      // that did not fit would be lost.
      v->length = -1;
      if (last) break;
    }
  }
  std::free(conv);
  // load_buffer takes QO_NO_MORE_ROWS for the end of the result, so that code must not leave here
  // on account of a single long value.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc;
}

void log_fill_error(SVR_STREAM* s, int32_t rc) {
  MUB_print_vyrerr(s->server->errlog, VYR_LOG_ERROR, "load_buffer error %d on %U, rowid %lld \n", rc,
                   s->registration.table_name, static_cast<long long>(s->query->row_id));
}

// Frees everything that depends on the column description and leaves parameters, filters and the
// stream buffer alone. The pointers are reset, so a second call finds nothing to free.
void column_block_clear(SVR_QUERY* q) {
  // Must come before the columns are freed, since releasing the values needs their descriptions
  // and count.
  MUB_free_row_pointers(q->column_count, q->columns, q->values);
  q->values = nullptr;
  std::free(q->columns);
  std::free(q->layers);  // the layer records are the back-end's
  std::free(q->indicators);
  std::free(q->sb_values);
  std::free(q->sb_lengths);
  std::free(q->sb_dates);
  q->columns = nullptr, q->layers = nullptr, q->indicators = nullptr;
  q->describe_extra = nullptr;  // the back-end's
  q->sb_values = nullptr, q->sb_lengths = nullptr, q->sb_dates = nullptr;
  q->column_count = 0;
}

// Described columns, buffers and row values of a statement just described.
int32_t column_block_setup(SVR_STREAM* s, int16_t count, DB_COLUMN_DEF* defs) {
  SVR_QUERY* q = s->query;
  q->column_count = count;
  // Stored before anything can fail: on an error the definitions already belong to the query
  // record, so callers must not free them, and the next column_block_clear does.
  q->columns = defs;
  int32_t rc = stream_buffers_setup(s, SB_TYPE_TO_CLIENT);
  // A statement without result columns still gets its stream buffer but no row values or scratch
  // arrays.
  if (rc == 0 && count > 0) {
    rc = MUB_allocate_row_pointers(count, defs, &q->values);
    if (rc == QO_CORE_OUT_OF_MEMORY) rc = QO_OUT_OF_MEMORY;
    if (rc == 0) rc = row_scratch_alloc(q);
  }
  if (rc == 0) stream_layer_note(s, count, defs, q->layers);
  // A new description voids the progress of the previous execution; a carry_row left set would put
  // a row that was never fetched into the next buffer.
  q->rows_ended = q->carry_row = q->blobs_pending = 0;
  q->executed = 0;
  return rc;
}

}  // namespace

// Copies the whole set of hooks over the previous one, so the last registration wins and a hook it
// leaves null falls back to the default.
SvrQueryRowSourceRegistration::SvrQueryRowSourceRegistration(const SvrQueryRowSource& source) {
  g_row_source = source;
}

// ---- the stream's query record ---------------------------------------------------------

SVR_QUERY* stream_query(SVR_STREAM* s) {
  if (!s->query) {
    s->query = static_cast<SVR_QUERY*>(std::calloc(1, sizeof(SVR_QUERY)));
    if (s->query) s->query->filter_envelope[0] = s->query->filter_envelope[1] = INT64_MAX;
  }
  return s->query;
}

// Returns the record to an undefined state but keeps the record itself and its filters. Null is
// accepted.
void query_columns_free(SVR_QUERY* q) {
  if (!q) return;
  column_block_clear(q);
  // As with the columns, the parameter values go before the definitions that describe them.
  MUB_free_parameter_pointers(q->param_count, q->params, q->param_values);
  std::free(q->params);
  q->params = nullptr, q->param_values = nullptr, q->param_count = 0;
  std::free(q->filter_results);
  q->filter_results = nullptr;
  std::free(q->logfile_record);
  q->logfile_record = nullptr;
  q->defined = q->executed = q->params_internal = 0;
  q->rows_ended = q->carry_row = q->blobs_pending = 0;
}

// Defines result columns without a statement. q->defined is left as it is, and a stream where it
// is 0 can execute only if the row source makes its rows. defs is owned from the call on, also
// when it fails.
int32_t stream_query_columns_set(SVR_STREAM* s, int16_t count, DB_COLUMN_DEF* defs) {
  SVR_QUERY* q = stream_query(s);
  if (!q) {
    std::free(defs);
    return QO_OUT_OF_MEMORY;
  }
  column_block_clear(q);
  return column_block_setup(s, count, defs);
}

// With all at 0 the record and its filters survive for the next statement on the stream; otherwise
// both go and s->query becomes null, so pointers to the record held by callers are dead.
void stream_query_release(SVR_STREAM* s, int32_t all) {
  SVR_QUERY* q = s->query;
  if (!q) return;
  stream_version_free(s);
  query_columns_free(q);
  if (!all) return;
  filters_free(q);
  std::free(q);
  s->query = nullptr;
}

namespace {

void query_stream_release(SVR_STREAM* s, SvrStreamEnd end) { stream_query_release(s, end == SvrStreamEnd::kFree); }

const SvrStreamReleaseRegistration query_release_registration(SvrStreamFamily::kQuery, query_stream_release);

}  // namespace

// Scans the text once, skipping quoted parts, so 'a;b' passes while a;b is refused, as is a
// semicolon at the very end. Null text passes.
int32_t client_sql_check(const VYRWCHAR* text) {
  if (!text) return 0;
  for (const VYRWCHAR* p = text; *p; ++p) {
    if (*p == u'\'' || *p == u'"') {
      VYRWCHAR quote = *p;
      for (++p;; ++p) {
        // The text ended inside a literal or quoted name.
        if (!*p) return QO_SQL_SYNTAX_ERROR;
        if (*p == quote) {
          // A doubled quote stands for the character itself and does not close the text: in
          // 'it''s' the scan steps over the pair and ends at the last quote.
          if (p[1] == quote) {
            ++p;
            continue;
          }
          break;
        }
      }
    } else if (*p == u';') {
      return QO_SQL_SYNTAX_ERROR;  // a second statement
    } else if ((*p == u'-' && p[1] == u'-') || (*p == u'/' && p[1] == u'*')) {
      return QO_SQL_SYNTAX_ERROR;  // a comment would hide what follows
    }
  }
  return 0;
}

// ---- definition ------------------------------------------------------------------------

int32_t stream_prepare_sql(SVR_STREAM* s, const VYRWCHAR* sql) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  int32_t rc = h->read_only ? DB_trans_def_start(h->instance) : DB_trans_defwr_start(h->instance);
  if (rc != 0) {
    xerr_from_instance(s);
    return rc;
  }
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  int32_t* extra = nullptr;
  rc = DB_stream_prepare_sql(s->db_stream, sql, 0);
  if (rc == 0) {
    rc = DB_stream_describe_sql(s->db_stream, nullptr, &count, &defs, &layers, &extra);
    if (rc == QO_NOTHING_TO_DESCRIBE) rc = 0;  // a statement without result columns
  }
  if (rc != 0) {
    xerr_from_stream(s);
    std::free(defs);
    std::free(layers);
    DB_trans_def_rollback(h->instance);
    return rc;
  }
  // The old columns are dropped only after the new statement was prepared and described, so a
  // failure before this point leaves the old description in place. The clearing must precede the
  // next two assignments, as it frees q->layers and resets both pointers.
  column_block_clear(q);
  q->layers = layers;
  q->describe_extra = extra;
  rc = column_block_setup(s, count, defs);
  if (rc != 0) {
    DB_trans_def_rollback(h->instance);
    return rc;
  }
  s->op_kind = 0;
  q->defined = 1;
  return 0;
}

// Collects table names from both sides of each join and skips sides of any other kind. Joins (A,
// B) and (a nested join, C) give A, B, C. Names are borrowed from the query, and a table named
// twice is listed twice.
int32_t query_join_tables(const DB_QUERYINFO* query, std::vector<const VYRWCHAR*>* tables) {
  tables->clear();
  for (int32_t i = 0; i < query->join_count; ++i) {
    const DB_QUERY_JOIN& j = query->joins[i];
    for (auto [kind, name] : {std::pair{j.left_kind, j.left}, std::pair{j.right_kind, j.right}}) {
      if (kind != DB_JOIN_ITEM_TABLE || !name) continue;
      if (MUB_wstrlen(name) >= SVR_JOIN_TABLE_LEN) return QO_NAME_TOO_LONG;
      tables->push_back(name);
    }
  }
  return 0;
}

int32_t stream_query_setup(SVR_STREAM* s, const DB_QUERYINFO* given, const DB_LOGFILE_INFO* log,
                           const QO_LAYER* layer) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  // Starts each definition without the exclusion, which would otherwise make stream_execute return
  // no rows for the new query too.
  q->filters_exclude_all = 0;
  // A join's tables are the query's tables: each is read, versioned or not, as the
  // tables of a plain list are.
  DB_QUERYINFO joined;
  std::vector<const VYRWCHAR*> join_tables;
  const DB_QUERYINFO* query = given;
  if (given->join_count > 0) {
    if (int32_t rc = query_join_tables(given, &join_tables)) return rc;
    // A shallow copy: only the table list is replaced, and it points into join_tables. Both locals
    // therefore have to live as long as query is used in this function.
    joined = *given;
    joined.table_count = int32_t(join_tables.size());
    joined.tables = join_tables.empty() ? nullptr : join_tables.data();
    query = &joined;
  }
  // From here on each error return has to call stream_version_free, or the version state would
  // stay attached to a stream whose setup failed.
  int32_t rc = stream_version_setup(s, query);
  if (rc != 0) return rc;
  s->registration = DB_REGINFO{};
  // A registration is looked up only for a query on one table. For several tables, or an
  // unregistered one, it stays empty with id 0, which later code reads as no row locking.
  if (query->table_count == 1) {
    rc = registration_get_by_name(h->reg_cache, query->tables[0], &s->registration);
    if (rc == QO_TABLE_NOREGISTERED) {
      s->registration = DB_REGINFO{};
      rc = 0;
    }
    if (rc != 0) {
      stream_version_free(s);
      return rc;
    }
  }
  if (s->registration.registration_id != 0 && (rc = DB_row_lock_set_reginfo(s->db_stream, &s->registration)) != 0) {
    stream_version_free(s);
    return rc;
  }
  // The record is copied because the caller's may be a local, as in stream_query_logfile, while
  // the back-end is handed the query's own copy.
  std::free(q->logfile_record);
  q->logfile_record = nullptr;
  if (log) {
    q->logfile_record = static_cast<DB_LOGFILE_INFO*>(std::malloc(sizeof(DB_LOGFILE_INFO)));
    if (!q->logfile_record) {
      stream_version_free(s);
      return QO_OUT_OF_MEMORY;
    }
    *q->logfile_record = *log;
  }
  rc = DB_stream_init_query_layer(s->db_stream, query, &q->state, q->logfile_record, layer);
  if (rc != 0) {
    xerr_from_stream(s);
    DB_stream_close(s->db_stream, 0, 0);
    stream_version_free(s);
    return rc;
  }
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  bool one_registered = query->table_count == 1 && s->registration.registration_id != 0;
  rc = DB_stream_describe_sql(s->db_stream, one_registered ? &s->registration : nullptr, &count, &defs, &layers,
                              nullptr);
  if (rc == 0 && count > 0) {
    // The registry completes the descriptions, but the back-end fetches each value in the
    // form of its own description: a registered type of another form is not taken, or
    // the values would be written past their buffers.
    std::vector<DB_COLUMN_DEF> described(defs, defs + count);
    rc = stream_column_sizes_resolve(h->reg_cache, query, count, defs);
    for (int16_t i = 0; rc == 0 && i < count; ++i)
      if (defs[i].type != described[size_t(i)].type) defs[i] = described[size_t(i)];
  }
  if (rc != 0) {
    if (rc == QO_DB_IO_ERROR || rc != QO_OUT_OF_MEMORY) xerr_from_stream(s);
    std::free(defs);
    std::free(layers);
    stream_version_free(s);
    return rc;
  }
  // Clients before 89000 get INT64 as DOUBLE and UUID as STRING. The change comes before
  // column_block_setup, so the row values are allocated from the same types that the client is
  // later told.
  if (h->client_release < 89000) {
    for (int16_t i = 0; i < count; ++i) {
      if (defs[i].type == DB_CT_INT64) defs[i].type = DB_CT_DOUBLE;
      if (defs[i].type == DB_CT_UUID) defs[i].type = DB_CT_STRING;
    }
  }
  column_block_clear(q);
  q->layers = layers;
  rc = column_block_setup(s, count, defs);
  if (rc != 0) {
    stream_version_free(s);
    return rc;
  }
  s->op_kind = 3;
  return 0;
}

int32_t stream_query_layer_own_columns(SVR_STREAM* s, const DB_QUERYINFO* query) {
  return stream_query_setup(s, query, nullptr, nullptr);
}

// Reads a log file's record, finds its layer if there is one, opens the file and defines the query
// over it. On success the descriptor stays in s->log_id and stream_execute closes it after the
// first buffer is filled.
int32_t stream_query_logfile(SVR_STREAM* s, const DB_QUERYINFO* query) {
  SVR_HANDLE* h = s->server;
  DB_LOGFILE_INFO rec{};
  auto failed = [&](int32_t rc) {
    s->xerr.code = rc;
    s->xerr.dbms_code = errno;
    return rc;
  };
  int32_t rc = DB_log_get_by_name(h->instance, query->logfile, &rec);
  if (rc != 0) return failed(rc);
  QO_LAYER* layer = nullptr;
  if (rec.flags & DB_LOG_LAYER) {
    // A log that names its layer needs that layer, so failure ends the call. For a table log the
    // layer is optional: if none is found the query goes on without one.
    if ((rc = DB_layer_get_info(h->instance, nullptr, rec.layer_id, &layer)) != 0) return rc;
  } else if (DB_layer_get_info_by_table_name(h->instance, s->db_stream, rec.table_name, nullptr, h->user_name,
                                             &layer) == 0 &&
             layer) {
    // The table turned out to be a layer, so the record gets its spatial column and id before it
    // is passed on.
    svr_wcopy(rec.column_name, layer->spatial_column, DB_LOG_COLUMN_LEN);
    rec.layer_id = layer->layer_id;
  } else {
    layer = nullptr;
  }
  int32_t fd = -1;
  if ((rc = DB_log_open(h->instance, &rec, 0, &fd)) != 0) return failed(rc);
  s->log_id = fd;
  rc = stream_query_setup(s, query, &rec, layer);
  if (rc != 0) {
    DB_log_close(h->instance, s->log_id);
    s->log_id = -1;
  }
  return rc;
}

// ---- execution and buffers -----------------------------------------------------------

int32_t stream_execute(SVR_HANDLE* h, SVR_STREAM* s) {
  const DB_SERVER_FACTS facts = server_facts();
  SVR_QUERY* q = s->query;
  int32_t rc = stream_buffers_setup(s, SB_TYPE_TO_CLIENT);
  if (rc != 0) return reply(h, rc);
  // A query plug-in stream without a query of its own: the plug-in makes the rows.
  const bool plugin_rows = q && !q->defined && row_source_makes_rows(s) &&
                           q->column_count > 0;
  // Without a record, or without a statement and plug-in rows, there is nothing to run. This must
  // precede the code below, which uses q without testing it.
  if (!q || (!q->defined && !plugin_rows)) return reply(h, QO_STREAM_NOT_PREPARED);
  row_source_restart(s);
  bool auto_log = auto_log_active(s, q);
  // A statement without result columns is committed before its code is sent: the client
  // must not hear of success before the work is durable.
  bool early = !facts.execute_reply_after_fill && !auto_log && q->column_count > 0;
  if (!q->executed && q->filter_count > 0 && q->filter_results_wanted && !q->filter_results) {
    q->filter_results = static_cast<int32_t*>(std::calloc(size_t(q->filter_count), sizeof(int32_t)));
    if (!q->filter_results) return reply(h, QO_OUT_OF_MEMORY);
  }
  if (plugin_rows) {
    rc = g_row_source.execute(s);
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return reply(h, rc);
    rc = 0;  // rows, or none, come from the plug-in's fetch
    q->executed = 1;
  } else if (q->filters_exclude_all) {
    // No row can match, so the back-end is not asked. The buffer is left empty but marked as last,
    // and the next send tells the client that the result has ended.
    SB_reset(sb_of(s));
    SB_set_last_buffer(sb_of(s));
    DB_reset_search_query(s->db_stream);
    rc = QO_NO_MORE_ROWS;
  } else {
    // The values arrive on the channel right after the request and have to be read before
    // execution. Older clients send none here, and internal parameters are already filled in.
    if (h->client_release > 88999 && q->param_count > 0 && !q->params_internal) {
      MUB_ROW r = mub_row(q);
      rc = MUB_read_parameter_data(h->channel, &r);
      if (rc != 0) {
        if (rc == QO_CORE_OUT_OF_MEMORY) return reply(h, QO_OUT_OF_MEMORY);
        return rc;  // the channel is lost
      }
    }
    if ((rc = stream_version_follow(s)) != 0) {
      // If the stream has no error of its own, the handle's last one is used, so the client gets
      // details with the code.
      if (s->xerr.code == 0) s->xerr = h->last_xerr;
      return reply(h, rc);
    }
    for (int16_t i = 0; i < q->column_count; ++i)
      if (q->columns[i].type == DB_CT_OTHER) return reply(h, QO_INVALID_DATA_TYPE);
    rc = DB_stream_execute_query(s->db_stream, s->auto_log_id, q->auto_log_only, &q->state, q->values);
    if (rc == QO_OUTSIDE_GEOGRAPHIC_RANGE) {
      SB_reset(sb_of(s));
      SB_set_last_buffer(sb_of(s));
      rc = QO_NO_MORE_ROWS;
    } else if (rc != 0) {
      xerr_from_stream(s);
      return reply(h, rc);
    }
    q->executed = 1;
  }
  q->rows_ended = rc == QO_NO_MORE_ROWS;
  q->carry_row = q->blobs_pending = 0;
  // From here the client already has a 0, so a later fill error can no longer go in the return
  // code; load_buffer puts it into the buffer with SB_set_error.
  if (early) send_return_code(h, 0);
  if (rc == 0 && q->column_count > 0) {
    rc = load_buffer(h, s, 1);
    if (!early && !auto_log) {
      if (rc == 0 || rc == QO_NO_MORE_ROWS) {
        rc = 0;
        send_return_code(h, 0);
      } else {
        xerr_from_stream(s);
        send_return_code(h, rc);
        return rc;
      }
    }
    if (s->log_id != -1) {
      DB_log_close(h->instance, s->log_id);
      s->log_id = -1;
    }
  } else if (rc == 0) {
    // No result columns: committed before the client hears of success.
    int32_t crc = DB_trans_def_commit(h->instance);
    if (crc != 0) xerr_from_instance(s);
    send_return_code(h, crc);
    return crc;
  } else if (!early && !auto_log) {
    send_return_code(h, 0);
  }
  if (auto_log) send_return_code(h, rc == QO_NO_MORE_ROWS ? 0 : rc);
  return rc;
}

// Fills the buffer with rows until it is full, the rows end or an error occurs. Returns 0 when
// more may follow and QO_NO_MORE_ROWS when the buffer is the last one. Other codes are errors,
// which are also recorded in the buffer.
int32_t load_buffer(SVR_HANDLE* h, SVR_STREAM* s, int32_t first) {
  const DB_SERVER_FACTS facts = server_facts();
  SVR_QUERY* q = s->query;
  SB_BUFFER* sb = sb_of(s);
  if (!q || !sb) return QO_INVALID_STREAM;
  // Read before SB_reset clears the buffer's state. A carried row is still in q->values and is put
  // again without a fetch; a row sent out of band, or one whose long values are pending, must not
  // be repeated.
  bool reput = !first && q->carry_row && !q->blobs_pending && !SB_is_out_of_band(sb);
  SB_reset(sb);
  q->blobs_pending = 0;
  int32_t rc = 0;
  bool auto_log = auto_log_active(s, q);
  // Whether the client waits matters only once the buffer holds its minimum: the channel
  // is not polled for every row before that.
  int32_t min_size = 0;
  SB_info(sb, &min_size, nullptr, nullptr);
  while (rc == 0) {
    // With a minimum of 4096, a buffer holding 4000 bytes goes on without a poll, and one holding
    // 4100 polls the channel before the next row.
    const bool may_stop = SB_get_object_count(sb) > 0 && SB_get_bytes_used(sb) >= min_size;
    int32_t waiting = first ? 1 : may_stop ? CH_data_waiting(h->channel) : 0;
    if (reput) {
      reput = false;  // the row that did not fit starts this buffer
    } else if (q->rows_ended) {
      rc = QO_NO_MORE_ROWS;
    } else {
      // Marks the long values as unread. Without this, a piece left from the previous row would be
      // delivered as part of this one.
      for (int16_t i = 0; i < q->column_count; ++i)
        if (long_type(q->columns[i].type)) static_cast<DB_BLOB_VALUE*>(q->values[i])->length = -1;
      rc = row_source_next_row(s);
      if (rc == 0) {
        pinfo_rows(h, 1);
      } else if (rc == QO_NO_MORE_ROWS) {
        // Remembered across calls, so a later fill reports the end without asking the row source
        // again.
        q->rows_ended = 1;
        if (facts.commit_after_last_row) {
          int32_t crc = DB_trans_def_commit(h->instance);
          if (crc != 0) {
            xerr_from_instance(s);
            return crc;
          }
        }
      }
    }
    q->carry_row = 0;
    if (rc != 0) {
      SB_set_last_buffer(sb);
      break;
    }
    // The fetch itself did the work, logging or locking the row, so nothing is put into the
    // buffer. As rc is 0 the loop goes on, and one call runs through such rows to the end of the
    // result.
    if ((q->row_id > 0 && auto_log) || (q->lock_only && s->op_kind == 3)) continue;
    SB_ROW row = sb_row(q);
    rc = SB_put_row(&row, waiting, sb, 1);
    if (rc == SB_ROW_BLOBS_FOLLOW) {
      rc = put_row_blobs(s);
      if (rc == SB_PUT_BLOB_FULL) q->blobs_pending = 1;
    } else if (rc == SB_BUFFER_FULL) {
      // The row is already fetched and would be lost if the next fill fetched another, so it is
      // kept for that fill, unless it is too large and goes out by write_out_of_band_row.
      q->carry_row = !SB_is_out_of_band(sb);
      // A row too large for any buffer follows it on its own, its filters' results in it
      // (a buffer too small even for those sends the row without them).
      if (!q->carry_row && filter_results_travel(q))
        (void)SB_put_out_of_band_results(sb, q->filter_count, q->filter_results);
    }
    // The row is already in the buffer; a shape problem is only logged and does not stop the fill.
    if (rc == 0 && q->invalid_shape_mode) {
      xerr_from_stream(s);
      if (s->xerr.code != 0)
        MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "load_buffer error %d, current rowid=%lld \n", s->xerr.code,
                         static_cast<long long>(q->row_id));
    }
  }
  // A full buffer is the normal way for a fill to end, not an error.
  if (rc == SB_PUT_BLOB_FULL || rc == SB_BUFFER_FULL) rc = 0;
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    xerr_from_stream(s);
    SB_set_error(sb, rc);
    log_fill_error(s, rc);
  }
  // Row locks gathered during the fetches are flushed once per fill. A failure replaces even
  // QO_NO_MORE_ROWS, so the caller does not take the result for complete.
  if (s->registration.registration_id != 0 && (s->registration.object_flags & DB_REG_ROW_LOCKING)) {
    int32_t lrc = DB_row_lock_flush(s->db_stream);
    if (lrc != 0) {
      SB_set_error(sb, lrc);
      log_fill_error(s, lrc);
      rc = lrc;
    }
  }
  return rc;
}

int32_t write_out_of_band_row(SVR_HANDLE* h, SVR_QUERY* q) {
  MUB_ROW r = mub_row(q);
  return MUB_write_out_of_band_row(h->channel, &r, 0);
}

// Sends the buffer filled earlier, then fills the next one ahead of the client's next request. A
// row too large for the buffer follows it directly on the channel.
int32_t stream_send_buffer(SVR_HANDLE* h, SVR_STREAM* s) {
  SVR_QUERY* q = s->query;
  SB_BUFFER* sb = sb_of(s);
  if (!q || !sb) return QO_INVALID_STREAM;
  int32_t rc = 0;
  if (SB_is_empty(sb) && !SB_is_last(sb) && !SB_is_out_of_band(sb)) load_buffer(h, s, 0);
  stream_buffer_account(s);
  rc = SB_send_buffer(h->channel, sb);
  if (rc == 0 && SB_is_out_of_band(sb)) {
    rc = write_out_of_band_row(h, q);
    if (rc == SB_ROW_BLOBS_FOLLOW) {
      // Long values of this row are still to be fetched through stream_get_blob. The flag stops
      // the refill below, whose next fetch would overwrite the row they belong to.
      q->blobs_pending = 1;
      rc = 0;
    }
  }
  if (rc == 0 && !SB_is_last(sb) && !q->blobs_pending) {
    rc = load_buffer(h, s, 0);
    // The end of rows is no failure of this send: the buffer just filled is marked last and goes
    // out on the next call, which then releases the buffers.
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  } else if (SB_is_last(sb)) {
    stream_buffers_release(s);
  } else {
    SB_reset(sb);
  }
  return rc;
}

// Sends the rest of one long value of the current row, starting with a piece put_row_blobs could
// not place. For a column that is out of range, not a long type or without a value it returns 0
// and writes nothing.
int32_t stream_get_blob(SVR_HANDLE* h, SVR_STREAM* s, int16_t column) {
  SVR_QUERY* q = s->query;
  if (!q || column < 0 || column >= q->column_count || !long_type(q->columns[column].type) ||
      q->indicators[column] != DB_IND_VALUE)
    return 0;
  auto* v = static_cast<DB_BLOB_VALUE*>(q->values[column]);
  char* conv = nullptr;
  int64_t total = 0;
  int32_t rc = 0;
  for (;;) {
    if (v->length < 0 && (rc = read_piece(s, column, v)) != 0) break;
    bool last = v->length < SVR_LONG_PIECE;
    if ((rc = convert_piece(h, q->columns[column].type, v, &conv)) != 0) break;
    if (CH_write_blob_seg(h->channel, v->data, v->length, last ? 1 : 0) != 0) {
      rc = QO_NET_FAILURE;
      break;
    }
    // Counts bytes after conversion, so the total sent at the end matches what the client
    // received.
    total += v->length;
    v->length = -1;
    if (last) break;
  }
  std::free(conv);
  if (rc != 0) return rc;
  q->indicators[column] = DB_IND_NULL;  // delivered: nothing of it is pending any more
  bool pending = false;
  for (int16_t i = 0; i < q->column_count; ++i)
    if (long_type(q->columns[i].type) && q->indicators[i] == DB_IND_VALUE) pending = true;
  // Once no other long value of the row is waiting, stream_send_buffer may load rows again.
  if (!pending) q->blobs_pending = 0;
  return CH_write_blob_end(h->channel, total, 1) == 0 ? 0 : QO_NET_FAILURE;
}

// Defines, executes and fetches in one call, leaving the row in q->values for the caller to send.
// Unlike a general query it needs a registered table, because the row id column comes from the
// registration. s->query must already exist.
int32_t stream_fetch_row_by_id(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id, int16_t count,
                               const VYRWCHAR* const* columns) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  DB_REGINFO reg{};
  int32_t rc = registration_get_by_name(h->reg_cache, table, &reg);
  if (rc != 0) return rc;
  if (reg.object_flags & kRegNoFetchById) return QO_FETCH_BY_ID_REFUSED;
  if (reg.object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    rc = DB_layer_get_info_by_table_name(h->instance, s->db_stream, table, nullptr, h->user_name, &layer);
    if (rc != 0) {
      xerr_from_stream(s);
      return rc;
    }
    if (layer && (layer->eflags & kLayerLoadOnly)) return QO_LAYER_LOAD_ONLY;
  }
  VYRWCHAR rowid_column[DB_REGINFO_NAME_LEN]{};
  if ((rc = DB_registered_table_get_row_query_column(h->instance, &reg, rowid_column)) != 0) return rc;
  // The registration's names as quoted identifiers: the client's text never reaches the
  // statement, and the row id is a number.
  std::u16string where = u"\"" + std::u16string(reg.owner) + u"\".\"" + std::u16string(reg.table_name) + u"\".\"" +
                         std::u16string(rowid_column) + u"\" = ";
  where += u16_number(row_id);
  std::u16string qualified = u"\"" + std::u16string(reg.owner) + u"\".\"" + std::u16string(reg.table_name) + u"\"";
  const VYRWCHAR* tables[1] = {qualified.c_str()};
  DB_QUERYINFO query{};
  query.table_count = 1, query.tables = tables, query.where = where.c_str();
  query.column_count = count, query.columns = columns, query.query_kind = 4;
  rc = stream_query_setup(s, &query, nullptr, nullptr);
  if (rc == 0) q->defined = 1;
  if (rc == 0 && q->filter_count > 0 && !q->filter_results) {
    q->filter_results = static_cast<int32_t*>(std::calloc(size_t(q->filter_count), sizeof(int32_t)));
    if (!q->filter_results) rc = QO_OUT_OF_MEMORY;
  }
  if (rc == 0) {
    rc = DB_stream_execute_query(s->db_stream, s->auto_log_id, q->auto_log_only, nullptr, q->values);
    if (rc == 0) {
      for (int16_t i = 0; i < q->column_count; ++i)
        if (long_type(q->columns[i].type)) static_cast<DB_BLOB_VALUE*>(q->values[i])->length = -1;
      rc = DB_stream_fetch_row(s->db_stream, 1, q->values, q->indicators, q->filter_results, &q->row_id);
      // An empty result means that the id does not exist, which the caller gets as its own code.
      if (rc == QO_NO_MORE_ROWS) rc = QO_ROW_NOEXIST;
      else if (rc != 0) xerr_from_stream(s);
    } else {
      xerr_from_stream(s);
    }
  }
  if (rc != 0) {
    // The error is copied and put back because closing the stream may change it. After
    // stream_close q must not be used again.
    DB_XERR keep = s->xerr;
    stream_close(s, 0);
    s->xerr = keep;
    return rc;
  }
  q->executed = 1;
  pinfo_rows(h, 1);
  return 0;
}

// The direct write for a row that did not go through a buffer. Streams that only log or lock rows
// send nothing, in line with load_buffer.
int32_t write_out_of_band_row_gated(SVR_HANDLE* h, SVR_STREAM* s) {
  SVR_QUERY* q = s->query;
  if (auto_log_active(s, q) || (q->lock_only && s->op_kind == 3)) return 0;
  int32_t rc = write_out_of_band_row(h, q);
  if (rc == SB_ROW_BLOBS_FOLLOW) {
    q->blobs_pending = 1;
    rc = 0;
  }
  return rc;
}

// ---- column information --------------------------------------------------------------

int32_t write_column_info_sql(SVR_HANDLE* h, const SVR_QUERY* q) {
  if (CH_write_column_def(h->channel, q->column_count, q->columns) != 0) return QO_NET_FAILURE;
  for (int16_t i = 0; i < q->column_count; ++i) {
    if (q->columns[i].type != DB_CT_SHAPE) continue;
    const QO_LAYER* l = q->layers ? q->layers[i] : nullptr;
    if (CH_write_long(h->channel, l ? l->eflags : 0) || CH_write_long(h->channel, l ? l->layer_mask : 0) ||
        CH_write_long(h->channel, q->describe_extra ? q->describe_extra[i] : 0) ||
        write_column_coordref(h, l ? l->coordref : nullptr))
      return QO_NET_FAILURE;
  }
  return 0;
}

int32_t write_column_info_layer(SVR_HANDLE* h, SVR_STREAM* s, int32_t raster_ids) {
  const SVR_QUERY* q = s->query;
  // Clients after 89102 also read the layer mask and, if its 0x8 bit is set, a second reference: a
  // mask of 0x9 sends one, 0x1 does not. Older clients would take the extra fields for the next
  // column's.
  bool newer = h->client_release > 89102;
  if (CH_write_column_def(h->channel, q->column_count, q->columns) != 0) return QO_NET_FAILURE;
  for (int16_t i = 0; i < q->column_count; ++i) {
    const QO_LAYER* l = q->layers ? q->layers[i] : nullptr;
    if (q->columns[i].type == DB_CT_SHAPE) {
      int32_t mask = l ? l->layer_mask : 0;
      if (CH_write_long(h->channel, l ? l->eflags : 0)) return QO_NET_FAILURE;
      if (newer && CH_write_long(h->channel, mask)) return QO_NET_FAILURE;
      if (write_column_coordref(h, l ? l->coordref : nullptr)) return QO_NET_FAILURE;
      if (newer && (mask & kLayerMaskSecondaryRef) && write_column_coordref(h, l ? l->secondary_coordref : nullptr))
        return QO_NET_FAILURE;
    } else if (q->columns[i].type == DB_CT_RASTER && raster_ids) {
      // The raster column's id addresses its rasters in later requests; 0 where the
      // back-end keeps none.
      int32_t id = 0;
      if (DB_stream_get_rastercolumn_id(s->db_stream, &id) != 0) id = 0;
      if (CH_write_long(h->channel, id)) return QO_NET_FAILURE;
    }
  }
  return 0;
}

// Needs an existing query record. A descriptor of -1 switches the logging off whatever the value
// of only.
int32_t stream_set_auto_log(SVR_STREAM* s, int32_t descriptor, int32_t only) {
  SVR_QUERY* q = s->query;
  s->auto_log_id = descriptor;
  q->auto_log_only = only;
  return 0;
}

// The stream keeps the back-end's indicator (rows are only locked). A registration that
// takes row locks sets its lock mode on the stream too; that result is the answer.
int32_t stream_set_row_locking(SVR_STREAM* s, int32_t mode) {
  int32_t report = 0;
  int32_t rc = DB_stream_set_rowlocking(s->db_stream, mode, &report);
  if (rc != 0) return rc;
  s->row_locking = report;
  // load_buffer reads lock_only to keep rows out of the buffer, so the indicator is stored in the
  // query record too, which is created here if the stream has none.
  if (SVR_QUERY* q = stream_query(s)) q->lock_only = report;
  int32_t refused = 0;
  // An unregistered table, or one that does not take row locks, is no error: the stream's own mode
  // is set and the answer is 0.
  if (s->registration.registration_id == 0 || DB_row_lock_is_enable(&s->registration, &refused) != 0 || refused != 0)
    return 0;
  rc = DB_row_lock_init(s->db_stream, &s->registration, 1, -1, 0, mode);
  if (rc != 0) DB_stream_get_xerr(s->db_stream, &s->xerr);
  return rc;
}
