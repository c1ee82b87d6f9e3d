// Statistics over the rows a query description selects: the envelope of its layer, the
// layer statistics and column statistics; the stream's statement is closed afterwards.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend/logfile.h>
#include <vyr/chan/channel.h>
#include <vyr/common/layer_cache.h>
#include <vyr/common/state.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "query/svr_query.h"

namespace {

// The one layer among the query's tables: -133 for a second one, -20 for none.
int32_t query_layer(SVR_STREAM* s, const DB_QUERYINFO* query, QO_LAYER** out) {
  SVR_HANDLE* h = s->server;
  *out = nullptr;
  // *out starts as null because it also serves as the mark that a layer was found already.
  for (int32_t i = 0; i < query->table_count; ++i) {
    QO_LAYER* l = nullptr;
    int32_t rc = DB_layer_get_info_by_table_name(h->instance, s->db_stream, query->tables[i], nullptr, h->user_name, &l);
    // A table that is no layer is passed over, so a join of one layer with plain tables still
    // gives that layer.
    if (rc == QO_LAYER_NOEXIST) continue;
    if (rc != 0) {
      DB_stream_get_xerr(s->db_stream, &s->xerr);
      return rc;
    }
    if (*out) {
      // Written by hand, as each lookup went through and the back-end has no error to fetch. With
      // two layers in the list the search stops at the second.
      s->xerr.code = QO_MULTIPLE_SPATIAL_COLUMNS;
      return QO_MULTIPLE_SPATIAL_COLUMNS;
    }
    *out = l;
  }
  if (!*out) {
    s->xerr.code = QO_LAYER_NOEXIST;
    return QO_LAYER_NOEXIST;
  }
  return 0;
}

// The named log file of the query, when it names one.
int32_t named_log(SVR_STREAM* s, const DB_QUERYINFO* query, DB_LOGFILE_INFO* rec, bool* have) {
  *have = query->logfile && query->logfile[0];
  // Without a name rec is left unset, so callers must look at *have before they use it.
  if (!*have) return 0;
  *rec = DB_LOGFILE_INFO{};
  int32_t rc = DB_log_get_by_name(s->server->instance, query->logfile, rec);
  if (rc != 0) {
    s->xerr.code = rc;
    s->xerr.dbms_code = errno;
  }
  return rc;
}

// Default transaction around a statistic; instance errors go to the connection's record.
// A temporary log file the statistic made (its name in `temp`) is deleted once the
// transaction that read it has ended: it holds the file's rows until then.
template <class F>
int32_t in_default_transaction(SVR_STREAM* s, DB_LOGFILE_INFO* temp, F&& body) {
  SVR_HANDLE* h = s->server;
  // Emptied before the transaction starts, since the callers' record is uninitialised and the name
  // decides below whether a file is deleted.
  temp->name[0] = 0;
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  rc = body();
  // The commit also follows a failed body, so the transaction that was started is ended either
  // way.
  int32_t crc = DB_trans_def_commit(h->instance);
  if (crc != 0) last_xerr_from_instance(h);
  if (temp->name[0]) DB_log_delete(h->instance, temp->name);
  // The body's failure comes before a failed commit; the result of the deletion is not looked at.
  return rc != 0 ? rc : crc;
}

// Reports out of memory through *late and returns 0, so the caller reads the arguments that follow
// and refuses the request afterwards. Any other failure is returned directly.
int32_t read_query_info(SVR_HANDLE* h, DB_QUERYINFO* q, int32_t* late) {
  int32_t rc = CH_read_query_info(h->channel, q);
  if (rc == QO_CORE_OUT_OF_MEMORY) {
    *late = QO_OUT_OF_MEMORY;
    return 0;
  }
  return rc;
}

// Statistics over the rows that pass the stream's spatial filters run over a temporary
// log file of those rows.
bool filters_apply(const SVR_STREAM* s) {
  const SVR_QUERY* q = s->query;
  // Both are needed: with filters set but no results wanted, the statistic runs over the whole
  // query or its named log file.
  return q->filter_count > 0 && q->filter_results_wanted;
}

// The query's rows that pass the stream's filters (within the named log file when the
// query names one) into a new temporary log file, whose record *temp receives (its name
// as soon as it exists, also on a failure: the caller deletes it after its transaction).
// The query is run for its row ids alone; the stream's statement is the handler's to
// close.
int32_t query_to_temp_logfile(SVR_STREAM* s, const DB_QUERYINFO* query, const DB_LOGFILE_INFO* named,
                              const QO_LAYER* layer, DB_LOGFILE_INFO* temp) {
  SVR_HANDLE* h = s->server;
  SVR_QUERY* q = s->query;
  *temp = DB_LOGFILE_INFO{};
  // The first table name is used below for the file's table and in the error log, so an empty list
  // is refused before a name is made.
  if (query->table_count < 1) return QO_INVALID_PARAM_VALUE;
  int32_t rc = DB_log_make_name(h->instance, temp->name);
  if (rc != 0) {
    last_xerr_from_instance(h);
    // An empty name tells in_default_transaction that there is no file to delete.
    temp->name[0] = 0;
    return rc;
  }
  // When the query names a log file, the new file is bound to that file's table and not to the
  // first table of the query.
  svr_wcopy(temp->table_name, named ? named->table_name : query->tables[0], DB_LOG_TABLE_LEN);
  temp->flags = DB_LOG_ROWID;
  int32_t fd = -1;
  rc = DB_log_open(h->instance, temp, 1, &fd);
  if (rc == QO_LOG_NO_ROWID_COLUMN && layer) {
    // A layer without a row-id column of its registration: the layer's ids.
    temp->flags = DB_LOG_LAYER;
    temp->layer_id = layer->layer_id;
    svr_wcopy(temp->column_name, layer->spatial_column, DB_LOG_COLUMN_LEN);
    rc = DB_log_open(h->instance, temp, 1, &fd);
  }
  if (rc != 0) {
    last_xerr_from_instance(h);
    temp->name[0] = 0;  // nothing was made
    return rc;
  }
  static const VYRWCHAR* const kOneColumn[] = {u"1"};
  // A shallow copy, so the caller's description keeps its columns and log file. Only the constant
  // 1 is selected, because the statistic needs the rows' ids and no column values. The named file
  // goes to the setup as a separate argument.
  DB_QUERYINFO ids = *query;
  ids.column_count = 1, ids.columns = kOneColumn;
  ids.logfile = nullptr;
  rc = stream_query_setup(s, &ids, named, layer);
  if (rc == 0 && q->filter_count > 0 && !q->filter_results) {
    // One result per filter, which the fetch below is given; the array stays with the stream's
    // query.
    q->filter_results = static_cast<int32_t*>(std::calloc(size_t(q->filter_count), sizeof(int32_t)));
    if (!q->filter_results) rc = QO_OUT_OF_MEMORY;
  }
  // When the filters let nothing through, the query is not run, and the statistic is computed over
  // an empty file.
  if (rc == 0 && !q->filters_exclude_all) {
    rc = DB_stream_execute_query(s->db_stream, fd, 1, &q->state, q->values);
    int64_t row_id = 0, rows = 0;
    // The loop itself only counts. The open file went to the back-end with the execute call, and
    // nothing here writes ids to it.
    while (rc == 0 && (rc = DB_stream_fetch_row(s->db_stream, 1, q->values, q->indicators, q->filter_results,
                                               &row_id)) == 0)
      ++rows;
    // Running out of rows is the normal end of the loop, and a query outside the geographic range
    // simply has no more rows to give.
    if (rc == QO_NO_MORE_ROWS || rc == QO_OUTSIDE_GEOGRAPHIC_RANGE) rc = 0;
    if (rc != 0) {
      DB_stream_get_xerr(s->db_stream, &s->xerr);
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "load_buffer error %d on %U, rowid %lld \n", rc,
                       query->tables[0], static_cast<long long>(row_id));
    }
    if (h->pinfo) {
      // Rows fetched before a failure are counted too.
      h->pinfo->rcount += rows;
      if (h->sm_handle) SM_pinfo_update(h->sm_handle, h->pinfo);
    }
  }
  // Reached after a failed setup or fetch as well, so the opened file is closed in each case; its
  // code counts only if nothing failed earlier.
  const int32_t crc = DB_log_close(h->instance, fd);
  if (rc == 0) rc = crc;
  // The record is read again after the close, so `compute` works on what the back-end now holds
  // for the file.
  if (rc == 0) rc = DB_log_get_by_name(h->instance, temp->name, temp);
  return rc;
}

// Runs `compute` over the rows of the query: through a temporary log file (`temp`) of
// the rows that pass the stream's filters when they ask for it, else over the named log
// file or the whole query. `compute` gets the record to compute over, or null.
template <class F>
int32_t over_query_rows(SVR_STREAM* s, const DB_QUERYINFO* query, const DB_LOGFILE_INFO* named, const QO_LAYER* layer,
                        DB_LOGFILE_INFO* temp, F&& compute) {
  if (!filters_apply(s)) {
    // Needed only on this way, as the filtered one prepares the stream through stream_query_setup.
    if (int32_t rc = stream_version_setup(s, query)) return rc;
    return compute(named);
  }
  int32_t rc = query_to_temp_logfile(s, query, named, layer, temp);
  return rc != 0 ? rc : compute(temp);
}

}  // namespace

// Fills extent in three parts: the start of the array receives the envelope, and elements 4 and 5
// go to the back-end as two separate results.
int32_t stream_calculate_envelope(SVR_STREAM* s, const DB_QUERYINFO* query, double extent[6]) {
  SVR_HANDLE* h = s->server;
  // Declared outside the lambda because the wrapper still needs its name after the body has
  // returned, to delete the file once the commit is done.
  DB_LOGFILE_INFO temp;
  return in_default_transaction(s, &temp, [&]() -> int32_t {
    QO_LAYER* layer = nullptr;
    DB_LOGFILE_INFO rec;
    bool have = false;
    int32_t rc = query_layer(s, query, &layer);
    if (rc == 0) rc = named_log(s, query, &rec, &have);
    if (rc != 0) return rc;
    // `log` is null when the query names no file and no filtering applies; the envelope is then
    // calculated from the layer itself.
    return over_query_rows(s, query, have ? &rec : nullptr, layer, &temp, [&](const DB_LOGFILE_INFO* log) {
      int32_t crc = log ? DB_envelope_get_by_logfile(h->instance, layer, log, query, &s->query->state, extent,
                                                     &extent[4], &extent[5])
                        : DB_layer_calculate_envelope(h->instance, layer, query, &s->query->state, 0, extent,
                                                      &extent[4], &extent[5]);
      if (crc != 0) last_xerr_from_instance(h);
      return crc;
    });
  });
}

// Same course as the envelope, but one back-end call serves both cases, so `log` is passed on even
// when it is null.
int32_t stream_calculate_layer_stats(SVR_STREAM* s, const DB_QUERYINFO* query, DB_LAYER_STATS* stats) {
  SVR_HANDLE* h = s->server;
  DB_LOGFILE_INFO temp;
  return in_default_transaction(s, &temp, [&]() -> int32_t {
    QO_LAYER* layer = nullptr;
    DB_LOGFILE_INFO rec;
    bool have = false;
    int32_t rc = query_layer(s, query, &layer);
    if (rc == 0) rc = named_log(s, query, &rec, &have);
    if (rc != 0) return rc;
    return over_query_rows(s, query, have ? &rec : nullptr, layer, &temp, [&](const DB_LOGFILE_INFO* log) {
      int32_t crc = DB_layer_get_stats_by_logfile(h->instance, layer->layer_id, query, &s->query->state, log, stats);
      if (crc != 0) last_xerr_from_instance(h);
      return crc;
    });
  });
}

// Unlike the envelope and the layer statistics, this works on tables that are no layers, so a
// layer is looked up only where a temporary log file may need one.
int32_t stream_calculate_table_stats(SVR_STREAM* s, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* query,
                                     int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* stats) {
  SVR_HANDLE* h = s->server;
  // With a connection limit of 1000, a request for 0 or 5000 becomes 1000 and one for 200 stays
  // 200. A limit of 0 or less leaves the request as it is.
  if (h->maxdistinct > 0 && (max_distinct == 0 || max_distinct > h->maxdistinct)) max_distinct = h->maxdistinct;
  DB_LOGFILE_INFO temp;
  return in_default_transaction(s, &temp, [&]() -> int32_t {
    DB_LOGFILE_INFO rec;
    bool have = false;
    int32_t rc = named_log(s, query, &rec, &have);
    if (rc != 0) return rc;
    // The layer only names the ids of a table without a row-id column; a query without
    // one is counted by its rows' ids.
    QO_LAYER* layer = nullptr;
    if (filters_apply(s)) {
      // query_layer writes to s->xerr when it finds no layer or several. That is no failure here,
      // so the stream's error is put back afterwards.
      DB_XERR kept = s->xerr;
      if (query_layer(s, query, &layer) != 0) layer = nullptr;
      s->xerr = kept;
    }
    return over_query_rows(s, query, have ? &rec : nullptr, layer, &temp, [&](const DB_LOGFILE_INFO* log) {
      int32_t crc = DB_table_calculate_stats_by_logfile(h->instance, column, mask, query, &s->query->state, log,
                                                        max_distinct, column_size, stats);
      // Too many distinct values is a result that the handler still answers with figures, so it
      // does not enter the connection's error record.
      if (crc != 0 && crc != QO_TOO_MANY_DISTINCT) last_xerr_from_instance(h);
      return crc;
    });
  });
}

namespace {

// Reads, calculates, answers and then closes the stream's statement.
int32_t req_stream_calculate_envelope(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, late = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_QUERYINFO q{};
  int32_t rc = read_query_info(h, &q, &late);
  if (rc != 0) {
    // q was zeroed before the read, so the free meets no random pointers if the read stopped
    // early.
    CH_free_query_info(&q);
    READ_ARG(rc);
  }
  SVR_STREAM* s = nullptr;
  // After a deferred failure s stays null, and the closing step below is skipped.
  rc = late ? late : stream_find(id, h, &s);
  if (rc == 0 && !stream_query(s)) rc = QO_OUT_OF_MEMORY;
  double extent[6] = {};
  if (rc == 0) {
    stream_errors_reset(s);
    rc = stream_calculate_envelope(s, &q, extent);
  }
  CH_free_query_info(&q);
  send_return_code(h, rc);
  if (rc == 0)
    for (double v : extent) WRITE_RESULT(CH_write_lfloat(h->channel, v));
  if (s) {
    // The client has its answer by now, so a failed close shows only in the handler's own return
    // value, and only if nothing failed before.
    int32_t crc = stream_close(s, 0);
    if (rc == 0) rc = crc;
  }
  return rc;
}

int32_t req_stream_calculate_layer_stats(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, late = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_QUERYINFO q{};
  int32_t rc = read_query_info(h, &q, &late);
  if (rc != 0) {
    CH_free_query_info(&q);
    READ_ARG(rc);
  }
  SVR_STREAM* s = nullptr;
  rc = late ? late : stream_find(id, h, &s);
  if (rc == 0 && !stream_query(s)) rc = QO_OUT_OF_MEMORY;
  DB_LAYER_STATS st{};
  if (rc == 0) {
    stream_errors_reset(s);
    rc = stream_calculate_layer_stats(s, &q, &st);
  }
  CH_free_query_info(&q);
  // Done before the code is sent: once a 0 is out, figures that do not suit the client could no
  // longer be refused.
  if (rc == 0) rc = layer_stats_client_fit(h, st);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_qo_layer_stats(h->channel, &st));
  if (s) {
    int32_t crc = stream_close(s, 0);
    if (rc == 0) rc = crc;
  }
  return rc;
}

// Two integers, 5 seen three times and 9 seen once, go out as 2, the kind, 3, 5, 1, 9. For the two
// text kinds the column size stands between the kind and the first entry.
int32_t write_distinct(SVR_HANDLE* h, const DB_COLUMN_STATS& st, int32_t column_size) {
  const DB_DISTINCT_VALUES* d = st.distinct;
  // An empty set is a single 0, with neither kind nor size after it.
  if (!d || d->count <= 0) return CH_write_long(h->channel, 0);
  if (CH_write_long(h->channel, d->count) || CH_write_long(h->channel, d->kind)) return QO_NET_FAILURE;
  if ((d->kind == DB_DISTINCT_STRING || d->kind == DB_CT_NSTRING) && CH_write_long(h->channel, column_size))
    return QO_NET_FAILURE;
  for (int32_t i = 0; i < d->count; ++i) {
    const DB_DISTINCT_ENTRY& e = d->entries[i];
    if (CH_write_long(h->channel, e.count)) return QO_NET_FAILURE;
    int32_t rc = 0;
    switch (d->kind) {
      case DB_DISTINCT_INTEGER: rc = CH_write_long(h->channel, e.value.integer); break;
      case DB_DISTINCT_DOUBLE: rc = CH_write_lfloat(h->channel, e.value.number); break;
      case DB_DISTINCT_STRING: {
        // Narrow text on the wire, as the table-statistics request sends it.
        std::string text(4 * static_cast<size_t>(e.value.text ? MUB_wstrlen(e.value.text) : 0) + 1, '\0');
        // Three units of text give a buffer of 13 bytes. UTF-8 takes at most 3 bytes for one
        // UTF-16 unit, so the text and its closing zero fit, and a null text becomes an empty
        // string.
        MUB_wstrtoUTF8(text.data(), static_cast<int32_t>(text.size()), e.value.text ? e.value.text : u"", -1);
        rc = CH_write_string(h->channel, text.c_str());
        break;
      }
      case DB_CT_NSTRING: rc = CH_write_nstring(h->channel, e.value.text); break;
      case DB_DISTINCT_DATE: {
        // Zeroed first, because some platforms give struct tm further members that are not copied
        // below.
        struct tm t {};
        const DB_DISTINCT_DATE_VALUE& v = e.value.date;
        t.tm_sec = v.tm_sec, t.tm_min = v.tm_min, t.tm_hour = v.tm_hour, t.tm_mday = v.tm_mday, t.tm_mon = v.tm_mon;
        t.tm_year = v.tm_year, t.tm_wday = v.tm_wday, t.tm_yday = v.tm_yday, t.tm_isdst = v.tm_isdst;
        rc = CH_write_date(h->channel, &t);
        break;
      }
      default: break;
    }
    if (rc != 0) return QO_NET_FAILURE;
  }
  return 0;
}

int32_t req_stream_calculate_table_stats(SVR_HANDLE* h, int32_t) {
  int32_t id = 0, mask = 0, max_distinct = 0, late = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  VYRWCHAR* column = nullptr;
  int32_t rc = CH_read_dynamic_string(h->channel, &column);
  if (rc == QO_CORE_OUT_OF_MEMORY) late = QO_OUT_OF_MEMORY;
  else READ_ARG(rc);
  DB_QUERYINFO q{};
  // The reads follow the order on the wire, and each runs only if the one before it did not fail.
  // Out of memory counts as success here, so max_distinct is still taken off the channel.
  rc = CH_read_long(h->channel, &mask);
  if (rc == 0) rc = read_query_info(h, &q, &late);
  if (rc == 0) rc = CH_read_long(h->channel, &max_distinct);
  if (rc != 0) {
    std::free(column);
    CH_free_query_info(&q);
    READ_ARG(rc);
  }
  SVR_STREAM* s = nullptr;
  rc = late ? late : stream_find(id, h, &s);
  if (rc == 0 && !stream_query(s)) rc = QO_OUT_OF_MEMORY;
  // Checked only now because the whole request had to be read before an answer.
  if (rc == 0 && !column) rc = QO_INVALID_PARAM_VALUE;
  DB_COLUMN_STATS st{};
  int32_t column_size = 0;
  if (rc == 0) {
    stream_errors_reset(s);
    rc = stream_calculate_table_stats(s, column, mask, &q, max_distinct, &column_size, &st);
  }
  std::free(column);
  CH_free_query_info(&q);
  // For an older client, 3,000,000,000 rows exceed 2,147,483,647 and turn the answer into an error
  // before any figure is sent. Without the count bit the row count is not sent and so not tested.
  if ((rc == 0 || rc == QO_TOO_MANY_DISTINCT) && (mask & DB_STATS_COUNT) &&
      h->client_release < CH_RELEASE_64BIT_IDS && st.row_count > INT32_MAX)
    rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  int32_t wrc = 0;
  // Too many distinct values still brings the figures: the client gets that code and then the same
  // fields as after a 0.
  if (rc == 0 || rc == QO_TOO_MANY_DISTINCT) {
    // The table fixes the order on the wire: minimum, average, maximum, deviation. Fields whose
    // bit is missing are left out, so a mask of minimum and maximum sends two numbers, and the
    // client must read by the mask it sent.
    const struct {
      int32_t bit;
      double value;
    } floats[] = {{DB_STATS_MIN, st.minimum}, {DB_STATS_AVG, st.average}, {DB_STATS_MAX, st.maximum},
                  {DB_STATS_STDDEV, st.stddev}};
    for (const auto& f : floats)
      if (wrc == 0 && (mask & f.bit)) wrc = CH_write_lfloat(h->channel, f.value);
    // The cast loses nothing, as a larger count was refused above for these clients.
    if (wrc == 0 && (mask & DB_STATS_COUNT))
      wrc = h->client_release < CH_RELEASE_64BIT_IDS ? CH_write_long(h->channel, int32_t(st.row_count))
                                                     : CH_write_int64(h->channel, st.row_count);
    if (wrc == 0 && (mask & DB_STATS_DISTINCT)) wrc = write_distinct(h, st, column_size);
  }
  // Only after write_distinct, which reads the entries from st.
  DB_column_stats_free(&st);
  if (s) {
    int32_t crc = stream_close(s, 0);
    if (rc == 0) rc = crc;
  }
  // A failed write outranks both the statistic's and the close's code, but the statement has been
  // closed by then.
  return wrc != 0 ? QO_NET_FAILURE : rc;
}

}  // namespace

const SvrRequestEntry svr_query_stats_requests[] = {
    {SVR_REQ_STREAM_CALCULATE_TABLE_STATS, req_stream_calculate_table_stats},
    {SVR_REQ_STREAM_CALCULATE_ENVELOPE, req_stream_calculate_envelope},
    {SVR_REQ_STREAM_CALCULATE_LAYER_STATS, req_stream_calculate_layer_stats},
};
const int32_t svr_query_stats_request_count = sizeof svr_query_stats_requests / sizeof svr_query_stats_requests[0];
