// Requests of query streams: definition, execution, buffers, long values, single rows,
// spatial filters, shape-column settings and stream settings.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/common/state.h>
#include <vyr/errors.h>

#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "query/svr_query.h"

namespace {

// The stream of a request whose arguments are all read; its errors are cleared.
int32_t find(SVR_HANDLE* h, int32_t id, SVR_STREAM** s, bool clear = true) {
  // A failed lookup returns at once, so the stream's errors are cleared only on a stream that
  // stream_find has accepted for this connection.
  int32_t rc = stream_find(id, h, s);
  if (rc != 0) return rc;
  if (clear) stream_errors_reset(*s);
  // Handlers go on to use s->query after a 0 from here, so a stream whose query part cannot be had
  // is answered as out of memory.
  return stream_query(*s) ? 0 : QO_OUT_OF_MEMORY;
}

// Texts that a request read and frees when it ends.
struct Texts {
  std::vector<VYRWCHAR*> list;
  ~Texts() {
    for (VYRWCHAR* t : list) std::free(t);
  }
};

// The parameter descriptions become the stream's: value holders made, handed to the
// back-end.
int32_t params_adopt(SVR_STREAM* s, int16_t count, DB_INPUT_DESC* descs) {
  SVR_QUERY* q = s->query;
  // The value holders go first, while q->params and the count still describe them.
  MUB_free_parameter_pointers(q->param_count, q->params, q->param_values);
  std::free(q->params);
  // The fields are emptied before anything new is made, so a failure further down leaves a stream
  // without parameters and not one with freed pointers.
  q->params = nullptr, q->param_values = nullptr, q->param_count = 0;
  q->params_internal = 0;
  // From here on descs belongs to this function: it is freed on an empty count and on a failure,
  // and kept by the query on success. Callers must not free it after the call.
  if (count <= 0) {
    std::free(descs);
    return 0;
  }
  DB_PARAM_VALUE* values = nullptr;
  int32_t rc = MUB_allocate_parameter_pointers(count, descs, &values);
  if (rc != 0) {
    std::free(descs);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  q->params = descs, q->param_values = values, q->param_count = count;
  DB_stream_set_parameter_info(s->db_stream, count, descs, values);
  return 0;
}

// Parameter descriptions of a query info: a copy the stream keeps.
int32_t params_from_query(SVR_STREAM* s, const DB_QUERYINFO& q) {
  if (q.param_count <= 0) return 0;
  auto* copy = static_cast<DB_INPUT_DESC*>(std::malloc(sizeof(DB_INPUT_DESC) * size_t(q.param_count)));
  if (!copy) return QO_OUT_OF_MEMORY;
  // The description's own array stays with the request, which frees it when it ends; the stream
  // needs an array that lives until the next params_adopt.
  std::memcpy(copy, q.params, sizeof(DB_INPUT_DESC) * size_t(q.param_count));
  return params_adopt(s, q.param_count, copy);
}

// Client texts that reach a statement: one statement, nothing hidden behind a comment.
int32_t query_text_check(const DB_QUERYINFO& q) {
  // The first refusal ends the walk and its code is returned, so later texts are not looked at.
  for (const VYRWCHAR* t : {q.where, q.prefix, q.postfix, q.order})
    if (int32_t rc = client_sql_check(t)) return rc;
  for (int32_t i = 0; i < q.column_count; ++i)
    if (int32_t rc = client_sql_check(q.columns[i])) return rc;
  for (int32_t i = 0; i < q.join_count; ++i)
    for (const VYRWCHAR* t : {q.joins[i].condition, q.joins[i].hint, q.joins[i].left, q.joins[i].right})
      if (int32_t rc = client_sql_check(t)) return rc;
  return 0;
}

// ---- 49 ----

int32_t req_stream_prepare_sql(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  VYRWCHAR* sql = nullptr;
  int32_t rrc = CH_read_dynamic_string(h->channel, &sql);
  Texts keep;
  // Handed over before the code is tested, so the text is freed on each way out of the handler.
  keep.list.push_back(sql);
  // Out of memory does not end the reading. The parameter descriptions may still be waiting in the
  // channel, and the answer may go out only once they are read too.
  if (rrc != 0 && rrc != QO_CORE_OUT_OF_MEMORY) READ_ARG(rrc);
  int16_t pc = 0;
  DB_INPUT_DESC* descs = nullptr;
  // Parameter descriptions are on the wire only from releases above 89300: a client of 89300 sends
  // none, and reading them there would wait for bytes that do not come.
  if (h->client_release > 89300) {
    int32_t drc = CH_read_input_desc(h->channel, &pc, &descs);
    if (drc == QO_CORE_OUT_OF_MEMORY) rrc = drc;
    else READ_ARG(drc);
  }
  if (rrc == QO_CORE_OUT_OF_MEMORY) {
    std::free(descs);
    return reply(h, QO_OUT_OF_MEMORY);
  }
  SVR_STREAM* s = nullptr;
  int32_t rc = find(h, id, &s);
  if (rc == 0 && !sql) rc = QO_INVALID_PARAM_VALUE;
  if (rc == 0) rc = client_sql_check(sql);
  // Up to here the stream's columns and parameters are untouched, so a refused text leaves the
  // earlier definition in place.
  if (rc != 0) {
    std::free(descs);
    return reply(h, rc);
  }
  query_columns_free(s->query);
  // No free of descs on this failure, since params_adopt has already dealt with it.
  if (h->client_release > 89300 && (rc = params_adopt(s, pc, descs)) != 0) return reply(h, rc);
  rc = stream_prepare_sql(s, sql);
  // The code goes out before the column information, which follows only a 0.
  send_return_code(h, rc);
  if (rc != 0) return rc;
  return write_column_info_sql(h, s->query);
}

// ---- 53, 56, 214 ----

// A query description as the request read it: the channel's query info, or from clients
// of release 88999 and below a column list and a construct.
struct QueryArgs {
  // q either owns its members (read_info) or borrows them from names, columns and c (read_old);
  // `owned` tells the destructor which case holds.
  DB_QUERYINFO q{};
  bool owned = false;  // q's members came from CH_read_query_info
  std::vector<VYRWCHAR*> names;
  // The same pointers as names, as the array of const pointers that q.columns needs. It frees
  // nothing and must live as long as q is used.
  std::vector<const VYRWCHAR*> columns;
  DB_SQL_CONSTRUCT c{};
  VYRWCHAR* logname = nullptr;
  int32_t late = 0;  // -12 to answer once everything is read
  ~QueryArgs() {
    // In the old form q.tables and q.where point into c, which is freed below; freeing q as well
    // would release them twice.
    if (owned) CH_free_query_info(&q);
    for (VYRWCHAR* t : names) std::free(t);
    CH_free_construct(&c);
    std::free(logname);
  }
  void defer(int32_t rc) {
    // Only out of memory is put off. Other codes are left to the callers, which return them at
    // once because the channel can no longer be followed.
    if (rc == QO_CORE_OUT_OF_MEMORY && late == 0) late = QO_OUT_OF_MEMORY;
  }
  int32_t read_info(VYR_CHANNEL* ch) {
    int32_t rc = CH_read_query_info(ch, &q);
    owned = rc == 0;
    defer(rc);
    // Out of memory becomes 0 here so that READ_ARG lets the request go on; the failure lives on
    // in `late`.
    return rc == QO_CORE_OUT_OF_MEMORY ? 0 : rc;
  }
  int32_t read_old(VYR_CHANNEL* ch) {
    int16_t n = 0;
    // A negative count gives no number of names to read, so it is treated like a broken
    // connection.
    if (CH_read_short(ch, &n) != 0 || n < 0) return QO_NET_FAILURE;
    for (int16_t i = 0; i < n; ++i) {
      VYRWCHAR* name = nullptr;
      int32_t rc = CH_read_dynamic_string(ch, &name);
      defer(rc);
      if (rc != 0 && rc != QO_CORE_OUT_OF_MEMORY) return rc;
      // After an out of memory the entry is pushed all the same, and the loop goes on to take the
      // remaining names off the channel.
      names.push_back(name);
    }
    int32_t rc = CH_read_construct(ch, &c);
    defer(rc);
    if (rc != 0 && rc != QO_CORE_OUT_OF_MEMORY) return rc;
    // Filled in one go after the last name is read, because q.columns takes the address of the
    // array and later growth would move it.
    columns.assign(names.begin(), names.end());
    q.column_count = n;
    q.columns = columns.data();
    q.table_count = c.table_count;
    q.tables = c.tables;
    q.where = c.where;
    return 0;
  }
  // The log-file name of request 56 goes into the description.
  void take_logname() {
    // The name that came with the description is freed first, as its pointer is overwritten on the
    // next line.
    if (owned) std::free(const_cast<VYRWCHAR*>(q.logfile));
    q.logfile = logname;
    if (owned) logname = nullptr;  // the record frees it now
  }
};

// Shared end of the three query requests: checks the texts, replaces the stream's columns, takes
// over parameters, defines the query, and sends the code followed by the column information.
int32_t define_and_answer(SVR_HANDLE* h, SVR_STREAM* s, DB_QUERYINFO& q, bool logfile, int32_t raster_ids) {
  int32_t rc = query_text_check(q);
  // Runs even when the text check has failed, so a refused description still costs the stream its
  // earlier columns, unlike in req_stream_prepare_sql.
  query_columns_free(s->query);
  if (rc == 0) rc = params_from_query(s, q);
  q.query_kind = 4;
  if (rc == 0) rc = logfile ? stream_query_logfile(s, &q) : stream_query_layer_own_columns(s, &q);
  s->query->defined = 1;  // also after a failure, as clients expect
  send_return_code(h, rc);
  if (rc != 0) return rc;
  return write_column_info_layer(h, s, raster_ids);
}

// One handler for three request codes, which differ in what is read, in whether a log file is used
// and in the raster_ids passed on for the column information.
int32_t req_stream_query(SVR_HANDLE* h, int32_t code) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  QueryArgs a;
  if (code == SVR_REQ_STREAM_QUERY_WITH_INFO) {
    // The log-file name stands before the description on the wire, so it is read into logname and
    // moved into q afterwards.
    int32_t rc = CH_read_dynamic_string(h->channel, &a.logname);
    a.defer(rc);
    if (rc != QO_CORE_OUT_OF_MEMORY) READ_ARG(rc);
  }
  // The newer request has the query info whatever the release. For the others the release decides:
  // 89000 sends a query info, 88999 a column list and a construct.
  bool info = code == SVR_REQ_STREAM_QUERY_WITH_INFO2 || h->client_release > 88999;
  READ_ARG(info ? a.read_info(h->channel) : a.read_old(h->channel));
  SVR_STREAM* s = nullptr;
  // With a deferred failure the lookup is skipped, and the stream keeps its recorded errors.
  int32_t rc = a.late ? a.late : find(h, id, &s);
  if (rc != 0) return reply(h, rc);
  bool logfile = false;
  if (code == SVR_REQ_STREAM_QUERY_WITH_INFO) {
    a.take_logname();
    logfile = true;
  } else if (code == SVR_REQ_STREAM_QUERY_WITH_INFO2) {
    // An absent or empty name makes this an ordinary layer query, whereas the request with its own
    // name argument takes the log-file way regardless.
    logfile = a.q.logfile && a.q.logfile[0];
  }
  return define_and_answer(h, s, a.q, logfile, code != SVR_REQ_STREAM_QUERY_WITH_INFO);
}

// ---- 50, 54, 52, 51 ----

int32_t req_stream_execute(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  if (int32_t rc = find(h, id, &s)) return reply(h, rc);
  // No reply here on success: stream_execute gets the connection and its result is returned as it
  // is.
  return stream_execute(h, s);
}

int32_t req_stream_fetch_buffer(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  SVR_STREAM* s = nullptr;
  // The stream's recorded errors are kept, since a fetch continues an earlier execute.
  int32_t rc = find(h, id, &s, false);
  // Rows come only from a query that ran with result columns (or wait in a last buffer):
  // a buffer that an execute without a query, or another request, left behind holds
  // nothing to fetch, and the back-end would be asked for rows it never selected.
  if (rc == 0 && (!s->stream_buffer || !s->query ||
                  ((!s->query->executed || s->query->column_count == 0) && !SB_is_last(s->stream_buffer->sb))))
    rc = QO_STREAM_NOT_PREPARED;
  if (rc != 0) {
    // Nothing to send: an empty last buffer that carries the code keeps the client in step.
    SB_BUFFER* b = nullptr;
    // If not even the empty buffer can be made, nothing is sent and the original code is returned.
    if (SB_init(SB_TYPE_TO_CLIENT, 0, 0, 0, h->channel_type, h->channel, &b) != 0) return rc;
    SB_set_last_buffer(b);
    SB_set_error(b, rc);
    int32_t wrc = SB_send_buffer(h->channel, b);
    SB_free(b);
    // A failed send outranks the refusal, because the client did not get the code.
    return wrc != 0 ? QO_NET_FAILURE : rc;
  }
  return stream_send_buffer(h, s);
}

int32_t req_stream_get_blob(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  int16_t column = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_short(h->channel, &column));
  SVR_STREAM* s = nullptr;
  if (find(h, id, &s, false) != 0) return QO_INVALID_STREAM;  // nothing is sent
  return stream_get_blob(h, s, column);
}

// ---- 57 ----

int32_t req_stream_fetch_row_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  // The array length and the limit given to the read below must stay equal.
  VYRWCHAR table[226];
  int64_t row_id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_safe_string(h->channel, table, 226));
  if (h->client_release < CH_RELEASE_64BIT_IDS) {
    int32_t small = 0;
    READ_ARG(CH_read_long(h->channel, &small));
    // Older clients send 32 bits; the assignment widens with the sign, so -1 stays -1.
    row_id = small;
  } else {
    READ_ARG(CH_read_int64(h->channel, &row_id));
  }
  int16_t n = 0;
  READ_ARG(CH_read_short(h->channel, &n));
  if (n < 0) READ_ARG(QO_NET_FAILURE);
  Texts keep;
  int32_t late = 0;
  for (int16_t i = 0; i < n; ++i) {
    VYRWCHAR* c = nullptr;
    int32_t rc = CH_read_dynamic_string(h->channel, &c);
    // The remaining column names are still read after this, so the channel stands at the end of
    // the request when the answer goes out.
    if (rc == QO_CORE_OUT_OF_MEMORY) late = QO_OUT_OF_MEMORY;
    else READ_ARG(rc);
    keep.list.push_back(c);
  }
  SVR_STREAM* s = nullptr;
  int32_t rc = late ? late : find(h, id, &s);
  if (rc == 0) {
    // All names are checked before query_columns_free, so a refused name leaves the stream's
    // columns as they were.
    for (VYRWCHAR* c : keep.list)
      if ((rc = client_sql_check(c)) != 0) break;
  }
  if (rc == 0) {
    std::vector<const VYRWCHAR*> cols(keep.list.begin(), keep.list.end());
    query_columns_free(s->query);
    rc = stream_fetch_row_by_id(s, table, row_id, n, cols.data());
  }
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The columns precede the row on the wire.
  if (write_column_info_layer(h, s, 0) != 0) return QO_NET_FAILURE;
  return write_out_of_band_row_gated(h, s);
}

// ---- 55 ----

int32_t req_stream_set_spatial_constraints(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, wanted = 0;
  int16_t method = 0, count = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_short(h->channel, &method));
  READ_ARG(CH_read_long(h->channel, &wanted));
  QO_FILTER* filters = nullptr;
  int32_t rc = CH_read_filter_array(h->channel, &count, &filters);
  if (rc == QO_CORE_OUT_OF_MEMORY) return reply(h, QO_OUT_OF_MEMORY);
  if (rc == QO_INVALID_PARAM_VALUE) return reply(h, rc);  // read whole, refused
  READ_ARG(rc);
  SVR_STREAM* s = nullptr;
  rc = find(h, id, &s);
  if (rc == 0) {
    // The flag is stored even if setting the filters then fails. Together with the filter count it
    // decides in filters_apply whether statistics run over the filtered rows only.
    s->query->filter_results_wanted = wanted;
    rc = QO_stream_set_spatial_constraints(s, method, count, filters);
  }
  // On success the stream keeps the array; only after a failure is it still this handler's to
  // free.
  if (rc != 0) CH_free_filter_array(count, filters);
  return reply(h, rc);
}

// ---- 301, 302, 309, 332, 333 ----

int32_t req_stream_set_srid_filter(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, srid = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &srid));
  SVR_STREAM* s = nullptr;
  int32_t rc = find(h, id, &s);
  if (rc == 0) {
    rc = DB_stream_set_srid_filter(s->db_stream, srid);
    // The back-end's details are fetched for this one code; other failures carry only the code
    // itself.
    if (rc == QO_DB_IO_ERROR) DB_stream_get_xerr(s->db_stream, &s->xerr);
  }
  return reply(h, rc);
}

int32_t req_stream_get_coordref(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  int16_t column = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_short(h->channel, &column));
  SVR_STREAM* s = nullptr;
  int32_t rc = find(h, id, &s);
  const QO_LAYER* l = nullptr;
  if (rc == 0) {
    const SVR_QUERY* q = s->query;
    // Columns count from 0: with column_count 3, 0 to 2 are accepted and 3 is refused. A column
    // without a layer, or a layer without a coordinate reference, gets the same code. The
    // condition also sets l for the write below.
    if (!q->layers || column < 0 || column >= q->column_count || !(l = q->layers[column]) || !l->coordref)
      rc = QO_INVALID_PARAM_VALUE;
  }
  send_return_code(h, rc);
  if (rc != 0) return rc;
  return CH_write_coordref(h->channel, l->coordref) == 0 ? 0 : QO_NET_FAILURE;
}

// ---- 58, 164, 245, 317, 358 ----

int32_t req_stream_set_auto_log(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, fd = 0, only = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &fd));
  READ_ARG(CH_read_long(h->channel, &only));
  SVR_STREAM* s = nullptr;
  int32_t rc = find(h, id, &s);
  if (rc == 0) rc = stream_set_auto_log(s, fd, only);
  return reply(h, rc);
}

int32_t req_stream_set_rowlocking(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, flags = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  READ_ARG(CH_read_long(h->channel, &flags));
  // Tested after both arguments are read, so nothing of the request stays in the channel, and
  // before the lookup, so a refusal leaves the stream untouched.
  if (h->read_only) return reply(h, h->read_only_code);
  SVR_STREAM* s = nullptr;
  int32_t rc = find(h, id, &s);
  if (rc == 0) rc = stream_set_row_locking(s, flags);
  return reply(h, rc);
}

}  // namespace

// Several codes share a handler: both execute codes run req_stream_execute, and the three query
// codes run req_stream_query, which tells them apart by the code it is given.
const SvrRequestEntry svr_query_requests[] = {
    {SVR_REQ_STREAM_PREPARE_SQL, req_stream_prepare_sql},
    {SVR_REQ_STREAM_EXECUTE, req_stream_execute},
    {SVR_REQ_STREAM_GET_BLOB, req_stream_get_blob},
    {SVR_REQ_STREAM_FETCH_BUFFER, req_stream_fetch_buffer},
    {SVR_REQ_STREAM_QUERY, req_stream_query},
    {SVR_REQ_STREAM_EXECUTE_QUERY, req_stream_execute},
    {SVR_REQ_STREAM_SET_SPATIAL_CONSTRAINTS, req_stream_set_spatial_constraints},
    {SVR_REQ_STREAM_QUERY_WITH_INFO, req_stream_query},
    {SVR_REQ_STREAM_FETCH_ROW_BY_ID, req_stream_fetch_row_by_id},
    {SVR_REQ_STREAM_SET_AUTO_LOG, req_stream_set_auto_log},
    {SVR_REQ_STREAM_SET_ROWLOCKING, req_stream_set_rowlocking},
    {SVR_REQ_STREAM_QUERY_WITH_INFO2, req_stream_query},
    {SVR_REQ_STREAM_SET_SRID_FILTER, req_stream_set_srid_filter},
    {SVR_REQ_STREAM_GET_COORDREF, req_stream_get_coordref},
};
const int32_t svr_query_request_count = sizeof svr_query_requests / sizeof svr_query_requests[0];
