// What the light builds' SQL streams do alike around their own statement calls: the
// server's own question answered with its name bound as a value, the description of a
// prepared statement handed to the caller with the stream's layer, the execute of a
// query with the caller's shape, the fetch of a row and the conversion of fetched dates.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"
#include "vyr/core/errlog.h"
#include "vyr/light/light_instance.h"
#include "vyr/light/light_stream_sql.h"

namespace vyr::light {

namespace {

// The server's own question, answered from the connection: one row, one column.
constexpr const char16_t* kShowServerSql = u"SELECT CAST(? AS VARCHAR(256)) AS DbServer";

}  // namespace

// A fetched date, time or timestamp as the caller's broken-down time.
void db_odbc_datetime_to_tm(const void* value, int16_t c_type, DB_DATE_VALUE* out) {
  std::memset(out, 0, sizeof *out);
  // Negative means that it is not known whether daylight saving time applies.
  out->tm_isdst = -1;
  // ODBC 2 and ODBC 3 codes alike: the structures are the same.
  if (c_type == SQL_C_TIME || c_type == SQL_C_TYPE_TIME) {
    const auto* t = static_cast<const SQL_TIME_STRUCT*>(value);
    out->tm_hour = t->hour, out->tm_min = t->minute, out->tm_sec = t->second;
    // A time carries no date, so year, month, day, week day and year day stay at the zeros of the
    // memset.
    return;
  }
  int year = 0, month = 0, day = 0;
  if (c_type == SQL_C_DATE || c_type == SQL_C_TYPE_DATE) {
    const auto* d = static_cast<const SQL_DATE_STRUCT*>(value);
    year = d->year, month = d->month, day = d->day;
  } else {
    const auto* t = static_cast<const SQL_TIMESTAMP_STRUCT*>(value);
    year = t->year, month = t->month, day = t->day;
    out->tm_hour = t->hour, out->tm_min = t->minute, out->tm_sec = t->second;
  }
  // Broken-down time counts years from 1900 and months from 0: 2024-03-05 is stored as 124, 2 and
  // 5. A timestamp's fraction of a second has no field here and is dropped.
  out->tm_year = year - 1900, out->tm_mon = month - 1, out->tm_mday = day;
  struct tm tmv {};
  // Noon of the date is enough, because only the week day and the year day are taken back. For
  // 2024-03-05 they are 2 (Tuesday, counted from Sunday as 0) and 64.
  tmv.tm_year = out->tm_year, tmv.tm_mon = out->tm_mon, tmv.tm_mday = day, tmv.tm_hour = 12;
  // Week day and year day of the calendar date (timegm never looks at the zone).
  time_t t = timegm(&tmv);
  struct tm back {};
  gmtime_r(&t, &back);
  out->tm_wday = back.tm_wday, out->tm_yday = back.tm_yday;
}

// The build passes its own wording of the question as show_server and its own prepare. Both error
// records are cleared first, so that what they hold afterwards belongs to this call.
int db_stream_prepare_with(DB_STREAM* stream, const VYRWCHAR* sql, const char16_t* show_server, PrepareFn prepare) {
  if (!stream || !stream->common.instance || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  // Must go before every prepare: db_stream_bind_parameters binds the server name whenever this
  // pointer is set, so a name left from an earlier statement would take the place of the caller's
  // parameters.
  std::free(stream->sql.server_name_param);
  stream->sql.server_name_param = nullptr;
  if (vyr::core::wcasecmp(sql, show_server) == 0) {
    // The server's name is a value: it is bound, never pasted into the text.
    stream->sql.server_name_param =
        static_cast<VYRWCHAR*>(std::calloc(LIGHT_SERVER_NAME_PARAM_MAX + 1, sizeof(VYRWCHAR)));
    if (!stream->sql.server_name_param) return QO_OUT_OF_MEMORY;
    // The zeroed buffer is an empty string to append to, and its one extra character leaves room
    // for the terminator when the name reaches the limit.
    MUB_wstrncat(stream->sql.server_name_param, inst->server_name, LIGHT_SERVER_NAME_PARAM_MAX);
    return prepare(stream, kShowServerSql);
  }
  return prepare(stream, sql);
}

// Runs the build's describe on the stream's cursor and shares out the result: the definitions and
// the layer array go to the caller, while the buffer lengths and C types stay with the stream for
// the execute and the fetch. The outputs are emptied before the cursor is tested, so a stream that
// is not prepared leaves none of them stale.
int db_stream_describe_with(DB_STREAM* stream, int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers,
                            int32_t** spatial_kinds, DescribeFn describe) {
  if (!stream || !stream->common.instance || !count || !defs) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  db_instance_xerr_clear(inst);
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  *defs = nullptr;
  *count = 0;
  if (layers) *layers = nullptr;
  if (spatial_kinds) *spatial_kinds = nullptr;
  // Zero until the describe succeeds, so that db_stream_execute_with makes no row buffers for a
  // statement whose description failed.
  q.column_count = 0;
  if (!q.cursor) return QO_STREAM_NOT_PREPARED;
  std::free(q.buffer_lengths);
  std::free(q.c_types);
  q.buffer_lengths = nullptr;
  q.c_types = nullptr;
  int16_t n = 0;
  // The cursor goes by address because the failure path, db_describe_failed, frees it through that
  // address.
  int rc = describe(inst, stream, &q.cursor, &n, defs, &q.buffer_lengths, &q.c_types);
  if (rc != 0) return rc;
  q.column_count = n;
  // Borrowed from the caller: the execute and the fetch read the column types through this
  // pointer, so the definitions have to live as long as the stream uses this statement.
  q.columns = *defs;
  *count = n;
  if (layers) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(n), sizeof(QO_LAYER*)));
    if (!*layers) return QO_OUT_OF_MEMORY;
  }
  // Still the stream's array: the next describe or db_stream_release_sql frees it, so the caller
  // may read it but not free it.
  if (spatial_kinds) *spatial_kinds = q.column_storage_kinds;
  for (int i = 0; i < n; ++i) {
    (*defs)[i].rowid_kind = 3;
    if ((*defs)[i].type != DB_CT_SHAPE) continue;
    // With several shape columns the last one stays noted. A stream with its own layer is refused
    // at execute in that case.
    stream->spatial_column_index = static_cast<int16_t>(i);
    // The array belongs to the caller, the layer in it to the stream. Entries of other columns
    // stay null from calloc.
    if (layers) (*layers)[i] = stream->common.layer;
  }
  return 0;
}

// Settles the shape side of the statement and then lets the build execute it. The index in
// spatial_column_index selects the caller's shape from values, so values must have an entry at
// that position.
int db_stream_execute_query_with(DB_STREAM* stream, void** values, ExecuteFn execute) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  db_instance_xerr_clear(stream->common.instance);
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  if (db_stream_owns_layer(stream)) {
    // The first shape of this execute looks its coordinate reference up again.
    if (stream->common.layer->coordref) stream->common.layer->coordref->srid = -1;
    int shapes = 0;
    // One layer describes one spatial column, so a stream with its own layer takes at most one.
    // Streams on another layer are not counted here.
    for (int i = 0; i < q.column_count; ++i)
      if (q.columns[i].type == DB_CT_SHAPE) ++shapes;
    if (shapes > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  // Set anew on every execute; null values clear it, so the shape of an earlier execute is not
  // used again.
  if (stream->spatial_column_index >= 0)
    stream->spatial_shape = values ? static_cast<COMPRESSED_FEATURE*>(values[stream->spatial_column_index]) : nullptr;
  return execute(stream);
}

// Wraps the build's row fetch and decides what becomes of the statement: kept at the end of the
// rows, given up on an error.
int db_stream_fetch_row_with(DB_STREAM* stream, void** values, int16_t* indicators, int64_t* row_id,
                             FetchRowFn fetch_row) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  db_instance_xerr_clear(stream->common.instance);
  DB_stream_clear_xerr(stream);
  if (row_id) *row_id = -1;  // SQL streams have no row ids
  // The column pointers are made by db_stream_execute_with for a statement with result columns.
  // Without them there is no row to read, even when the statement is prepared.
  if (!stream->sql.cursor || !stream->sql.column_data) return QO_STREAM_NOT_PREPARED;
  int rc = fetch_row(stream, values, indicators);
  if (rc == QO_NO_MORE_ROWS) {
    // The result ends; the prepared statement stays for the next execute.
    db_statement(stream->sql).endResult();
    return rc;
  }
  if (rc != 0) {
    // Any other failure gives up the cursor, so the caller has to prepare again before fetching
    // more.
    db_cli_free_cursor(&stream->sql.cursor);
    return rc;
  }
  return 0;
}

// Gives the stream a layer record of its own for its spatial column.
int db_stream_make_layer(DB_INSTANCE* inst, DB_STREAM* stream, bool unknown_default) {
  constexpr int32_t kLayerDescriptionBytes = 1024;
  QO_LAYER* layer = nullptr;
  if (int rc = light_stream_layer_make(kLayerDescriptionBytes, &layer)) return rc;
  // Attached to the stream before the steps that can fail, so that an early return below leaves
  // the layer where db_stream_record_reset finds and frees it.
  stream->common.layer = layer;  // owned: freed at close
  KxCoordRef* ref = layer->coordref;
  // Three cases follow: a reference the caller named for an unregistered table is copied and its
  // SRID looked up; otherwise unknown_default gives the default reference with SRID -1; otherwise
  // only the precision is set, with SRID -1 too.
  if ((stream->noreg_insert_mode || stream->noreg_dml_mode) && stream->sql.coordref) {
    // The layer's description buffer is its own. Its pointer is set aside over the duplicate and
    // put back before the result is tested, so that even a failed copy cannot leave the layer
    // pointing at the other record's text.
    char* kept = ref->description;
    int32_t krc = KxCoordRefDuplicate(stream->sql.coordref, ref);
    ref->description = kept;
    if (krc != 0) return MUB_map_shape_error_to_vyr(krc);
    // Copies at most 1023 bytes into the layer's own buffer, whose size was asked for above as
    // 1024.
    if (const char* d = stream->sql.coordref->description) std::strncpy(kept, d, kLayerDescriptionBytes - 1);
    if (int rc = DB_connection_get_valid_srid(inst, 0, ref, &ref->srid)) return rc;
    // Leaves before the stream's SRID is set: only the layer's reference gets the one that was
    // looked up.
    if (unknown_default) return 0;
  } else if (unknown_default) {
    if (int rc = db_coordref_set_default(ref)) return rc;
    ref->srid = -1;
    return 0;
  } else {
    KxCoordRefSetPrecision(ref, 64);
    ref->srid = -1;
  }
  // Reached only without unknown_default, with either the SRID found for the named reference or
  // -1.
  stream->srid = ref->srid;
  return 0;
}

// The described column's ODBC failure: the extended error of the stream (or the
// instance) and the mapped code; the statement is freed.
int db_describe_failed(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, SQLRETURN rc) {
  // Read while the cursor still exists, as its diagnostics go with it. Without a stream, as when
  // only a text is described, the instance is the one place left for the details.
  DB_CLI_ERROR e = odbc_cursor_error(inst, *holder, rc);
  if (stream)
    db_xerr_set(&stream->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
  else
    db_cli_set_instance_xerr(inst, e);
  db_cli_free_cursor(holder);
  return db_cli_error_code(inst, e);
}

// The common first half of a build's describe. The results the caller sees are emptied, and zeroed
// working arrays of one entry per column are handed to the build through defs, lengths and types.
int db_describe_start(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor** holder, int16_t* count,
                      DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types, SQLSMALLINT* columns_out,
                      DB_COLUMN_DEF** defs, int32_t** lengths, int16_t** types) {
  *count = 0;
  *columns = nullptr;
  *buffer_lengths = nullptr;
  *c_types = nullptr;
  SQLSMALLINT n = 0;
  // A missing cursor is given the code of an invalid handle and so takes the same failure path as
  // a driver error.
  SQLRETURN rc = *holder ? (*holder)->resultColumnCount(&n) : SQL_INVALID_HANDLE;
  if (!db_cli_ok(rc)) return db_describe_failed(inst, stream, holder, rc);
  // A statement without result columns, such as an UPDATE, ends here with its cursor intact, so it
  // can still be executed.
  if (n <= 0) return QO_NOTHING_TO_DESCRIBE;
  *columns_out = n;
  *defs = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF)));
  *lengths = static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
  *types = static_cast<int16_t*>(std::calloc(size_t(n), sizeof(int16_t)));
  int32_t* kinds = stream ? static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t))) : nullptr;
  // One test covers all the arrays, since free accepts the null ones among them. The storage kinds
  // are needed only with a stream, so their absence counts as a failure only then.
  if (!*defs || !*lengths || !*types || (stream && !kinds)) {
    db_describe_arrays_free(*defs, *lengths, *types);
    *defs = nullptr, *lengths = nullptr, *types = nullptr;
    std::free(kinds);
    db_cli_free_cursor(holder);
    return QO_OUT_OF_MEMORY;
  }
  if (stream) {
    // Replaced only after every allocation has succeeded; a failure above leaves the stream its
    // earlier kinds.
    std::free(stream->sql.column_storage_kinds);
    stream->sql.column_storage_kinds = kinds;
    stream->sql.wide_lengths_doubled = 0;
  }
  return 0;
}

// Any of the three may be null, as after an allocation that failed halfway.
void db_describe_arrays_free(DB_COLUMN_DEF* defs, int32_t* lengths, int16_t* types) {
  std::free(defs);
  std::free(lengths);
  std::free(types);
}

int db_prepare_and_describe(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, int16_t* count,
                            DB_COLUMN_DEF** columns, int32_t** buffer_lengths, int16_t** c_types, DescribeFn describe) {
  // The build's own describe reads the prepared statement as the driver describes it.
  auto* cursor = new (std::nothrow) vyr::odbc::CliCursor;
  if (!cursor) return QO_OUT_OF_MEMORY;
  int rc = cursor->prepare(inst, nullptr, sql);
  if (rc == 0) rc = describe(inst, stream, &cursor, count, columns, buffer_lengths, c_types);
  delete cursor;
  return rc;
}

// Describes a text without a stream. On success the caller owns the definitions and whichever of
// the two optional arrays it asked for; on failure nothing is left for it to free.
int db_describe_sql_stmt_with(DB_INSTANCE* inst, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                              int32_t** buffer_lengths, int32_t** c_types, DescribeFn describe) {
  *count = 0;
  *columns = nullptr;
  if (buffer_lengths) *buffer_lengths = nullptr;
  if (c_types) *c_types = nullptr;
  int32_t* lengths = nullptr;
  int16_t* types = nullptr;
  int rc = db_prepare_and_describe(inst, nullptr, sql, count, columns, &lengths, &types, describe);
  if (rc != 0) return rc;
  int32_t* wide = nullptr;
  if (c_types) {
    // Asks for at least one entry, because calloc of zero entries may return null, which would be
    // taken for a lack of memory.
    wide = static_cast<int32_t*>(std::calloc(*count > 0 ? size_t(*count) : 1, sizeof(int32_t)));
    if (!wide) rc = QO_OUT_OF_MEMORY;
    // The describe works with 16-bit C types while this interface hands out 32-bit ones, so they
    // are copied one by one and the narrow array is freed.
    for (int16_t i = 0; wide && i < *count; ++i) wide[i] = types[i];
  }
  std::free(types);
  if (rc != 0) {
    std::free(lengths);
    std::free(*columns);
    *columns = nullptr;
    *count = 0;
    return rc;
  }
  if (c_types) *c_types = wide;
  // An array the caller did not ask for has no other owner and is freed here.
  if (buffer_lengths)
    *buffer_lengths = lengths;
  else
    std::free(lengths);
  return 0;
}

int db_table_describe_with(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns,
                           DescribeFn describe) {
  *count = 0;
  *columns = nullptr;
  // Checked before it becomes part of the text, because a table name cannot be bound as a
  // parameter.
  if (int rc = light_check_sql_name(table)) return rc;
  const std::u16string sql = u"SELECT * FROM " + std::u16string(table);
  return db_describe_sql_stmt_with(inst, sql.c_str(), count, columns, nullptr, nullptr, describe);
}

int db_table_get_column_defs_with(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                  const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                                  DB_COLUMN_DEF** definitions, QO_LAYER*** layers, DescribeFn describe) {
  *definitions = nullptr;
  if (layers) *layers = nullptr;
  if (!stream || !table || !columns || count <= 0) return QO_INVALID_POINTER;
  // The table and the column names are written into the text: each must be a name.
  std::u16string sql = u"SELECT ";
  // For the columns ID and SHAPE of the table ROADS the text becomes SELECT ID, SHAPE FROM ROADS.
  // The definitions come back in the order of the caller's names.
  for (int16_t i = 0; i < count; ++i) {
    if (int rc = light_check_sql_name(columns[i])) return rc;
    if (i) sql += u", ";
    sql += columns[i];
  }
  if (int rc = light_check_sql_name(table)) return rc;
  sql += u" FROM ";
  sql += table;
  int16_t n = 0;
  int32_t* lengths = nullptr;
  int16_t* types = nullptr;
  if (int rc = db_prepare_and_describe(inst, stream, sql.c_str(), &n, definitions, &lengths, &types, describe))
    return rc;
  // The stream's old arrays go only after the describe has succeeded; the new ones then belong to
  // the stream, while the definitions belong to the caller.
  std::free(stream->sql.buffer_lengths);
  std::free(stream->sql.c_types);
  stream->sql.buffer_lengths = lengths;
  stream->sql.c_types = types;
  if (!layers) return 0;
  *layers = static_cast<QO_LAYER**>(std::calloc(size_t(n), sizeof(QO_LAYER*)));
  if (!*layers) {
    std::free(*definitions);
    *definitions = nullptr;
    return QO_OUT_OF_MEMORY;
  }
  const bool unregistered = stream->noreg_insert_mode || stream->noreg_dml_mode;
  // The stream's own layer is handed out only for a table without a registration, in one of the
  // unregistered modes. Otherwise the caller gets an array of null entries.
  if (unregistered && !registration && stream->spatial_column_index >= 0 && stream->common.layer) {
    for (int16_t i = 0; i < n; ++i)
      if ((*definitions)[i].type == DB_CT_SHAPE) (*layers)[i] = stream->common.layer;
    stream->common.layer->eflags |= 0x81;
  }
  return 0;
}

// The reverse of db_odbc_datetime_to_tm: 124 and 2 become the year 2024 and month 3. The slot must
// be large enough for the structure that c_type names; any type that is neither a date nor a time
// is written as a timestamp.
void db_tm_to_sql_datetime(const DB_DATE_VALUE* tm, int16_t c_type, void* slot) {
  if (c_type == SQL_C_DATE || c_type == SQL_C_TYPE_DATE) {
    auto* d = static_cast<SQL_DATE_STRUCT*>(slot);
    d->year = SQLSMALLINT(tm->tm_year + 1900), d->month = SQLUSMALLINT(tm->tm_mon + 1), d->day = SQLUSMALLINT(tm->tm_mday);
  } else if (c_type == SQL_C_TIME || c_type == SQL_C_TYPE_TIME) {
    auto* t = static_cast<SQL_TIME_STRUCT*>(slot);
    t->hour = SQLUSMALLINT(tm->tm_hour), t->minute = SQLUSMALLINT(tm->tm_min), t->second = SQLUSMALLINT(tm->tm_sec);
  } else {
    auto* t = static_cast<SQL_TIMESTAMP_STRUCT*>(slot);
    t->year = SQLSMALLINT(tm->tm_year + 1900), t->month = SQLUSMALLINT(tm->tm_mon + 1);
    t->day = SQLUSMALLINT(tm->tm_mday), t->hour = SQLUSMALLINT(tm->tm_hour);
    // Set explicitly, since the slot may be reused from one execute to the next and the source
    // holds whole seconds only.
    t->minute = SQLUSMALLINT(tm->tm_min), t->second = SQLUSMALLINT(tm->tm_sec), t->fraction = 0;
  }
}

// Works on a copy of the caller's shape made in the given coordinate reference. The text goes to
// buffer, whose capacity in bytes includes the terminator.
int db_feature_to_wkt(DB_STREAM* stream, COMPRESSED_FEATURE* shape, KxCoordRef* coordref, char* buffer,
                      int64_t capacity, bool keeps_z, bool keeps_m) {
  if (!buffer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(coordref, &work)) return MUB_map_shape_error_to_vyr(krc);
  // Every return after the create goes through this, so that the working shape is freed on each
  // path.
  auto done = [&](int rc) {
    KxShapeFree(work);
    return rc;
  };
  int32_t krc = KxsShapeSetActive(shape);
  if (krc == 0) krc = KxShapeDuplicate(shape, work);
  if (krc != 0) return done(MUB_map_shape_error_to_vyr(krc));
  // Values the DBMS cannot keep are refused with the row instead of being dropped.
  const bool lost_m = !keeps_m && KxShapeIsMeasured(work), lost_z = !keeps_z && KxShapeIs3D(work);
  // When both are lost, the message names the measures only; the code returned is the same.
  if (lost_m || lost_z) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_feature_to_wkt: the shape has %s, which this DBMS release does not store.\n",
                     lost_m ? "measures" : "Z values");
    return done(QO_INVALID_SHAPE_TYPE);
  }
  int32_t size = 0;
  if ((krc = KxShapeGetTextSize(work, &size)) != 0) return done(MUB_map_shape_error_to_vyr(krc));
  // Equal is already too long, as the terminator needs a byte: with a capacity of 100, a size of
  // 99 passes and 100 is refused.
  if (int64_t(size) >= capacity) return done(QO_SHAPE_TEXT_TOO_LONG);
  krc = KxShapeToTextEx(work, 0, int32_t(capacity - 1), 0, buffer);
  // The first try leaves the text type at 0. Only when the library asks for one is it derived from
  // the layer's entity flags, or from 0 if the stream has no layer.
  if (krc == KX_NEED_TEXT_TYPE) {
    int32_t text_type = 0;
    db_eflags_to_wkt_type(stream->common.layer ? stream->common.layer->eflags : 0, &text_type);
    krc = KxShapeToTextEx(work, text_type, int32_t(capacity - 1), 0, buffer);
  }
  if (krc != 0) return done(MUB_map_shape_error_to_vyr(krc));
  return done(0);
}

// The slot must hold one character more than the column's size. With size 10, ten characters fit
// and the terminator goes to index 10, while eleven fail.
int db_copy_text_value(DB_INSTANCE* inst, const DB_COLUMN_DEF& c, const VYRWCHAR* text, void* slot) {
  // A negative size counts as 0, so only an empty text would pass.
  const int32_t size = c.size > 0 ? c.size : 0;
  // A value longer than its column fails the row: it is never cut.
  if (MUB_wstrlen(text) > size) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_copy_row_data: a value of %d characters is longer than its column (%d).\n", MUB_wstrlen(text),
                     size);
    return QO_NAME_TOO_LONG;
  }
  auto* to = static_cast<VYRWCHAR*>(slot);
  MUB_wstrncpy(to, text, size);
  to[size] = 0;
  return 0;
}

// The buffer only grows, and realloc keeps its contents. It is shared by the stream's uses of it,
// so a pointer into it taken before this call may be stale afterwards.
int db_grow_text_buffer(DB_STREAM* s, int64_t bytes) {
  if (s->wkt_buffer && s->wkt_buffer_size >= bytes) return 0;
  char* grown = static_cast<char*>(std::realloc(s->wkt_buffer, size_t(bytes)));
  if (!grown) {
    // The old block is still there and still owned by wkt_buffer; size 0 only makes the next
    // request try to grow it again.
    s->wkt_buffer_size = 0;
    return QO_OUT_OF_MEMORY;
  }
  s->wkt_buffer = grown;
  s->wkt_buffer_size = bytes;
  return 0;
}

int db_prepare_for_stream(DB_STREAM* s, const VYRWCHAR* sql) {
  return db_cli_prepare_cursor(s->common.instance, &s->sql.cursor, sql);
}

// Checks every name before any is used and returns the code of the first bad one. A null array is
// refused even for a count of 0.
int db_check_column_names(int16_t count, const VYRWCHAR* const* names) {
  if (!names) return QO_INVALID_POINTER;
  for (int16_t i = 0; i < count; ++i)
    if (int rc = light_check_sql_name(names[i])) return rc;
  return 0;
}

// Binds the single parameter of the server question. Both the name and its indicator live in the
// stream because the driver reads them at execute, after this method has returned.
int db_bind_server_name(DB_STREAM* stream, vyr::odbc::CliCursor* cursor) {
  LIGHT_STREAM_SQL& q = stream->sql;
  // The name ends at its terminator, so no length has to be counted.
  q.server_name_indicator = SQL_NTS;
  if (!cursor) cursor = &db_statement(q);
  SQLRETURN rc =
      cursor->bindParameterTo(1, SQL_C_WCHAR, SQL_VARCHAR, LIGHT_SERVER_NAME_PARAM_MAX, 0, q.server_name_param,
                              (LIGHT_SERVER_NAME_PARAM_MAX + 1) * 2, &q.server_name_indicator);
  return db_cli_ok(rc) ? 0 : db_stream_fail(stream, rc);
}

// Shared by the binds of the number types. For any other type it returns false and leaves both
// outputs untouched, so the caller has to handle that type itself.
bool db_fixed_param_types(int32_t type, SQLSMALLINT* c_type, SQLSMALLINT* sql_type) {
  switch (type) {
    case DB_CT_SMALLINT: *c_type = SQL_C_SHORT, *sql_type = SQL_SMALLINT; return true;
    case DB_CT_INTEGER: *c_type = SQL_C_LONG, *sql_type = SQL_INTEGER; return true;
    case DB_CT_FLOAT: *c_type = SQL_C_FLOAT, *sql_type = SQL_REAL; return true;
    case DB_CT_DOUBLE: *c_type = SQL_C_DOUBLE, *sql_type = SQL_DOUBLE; return true;
    case DB_CT_INT64: *c_type = SQL_C_SBIGINT, *sql_type = SQL_BIGINT; return true;
    default: return false;
  }
}

// The order is fixed: row buffers, parameters, end of the old result, execute. Statements without
// result columns skip the first step.
int db_stream_execute_with(DB_STREAM* stream, ExecuteFn init_buffers, BindFn bind, bool widen_value_types) {
  LIGHT_STREAM_SQL& q = stream->sql;
  if (!q.cursor) return QO_STREAM_NOT_PREPARED;
  if (q.column_count > 0) {
    // Makes doubles and 64-bit integers arrive as 8-byte values whatever the describe chose. It
    // has to precede init_buffers so that the row buffers are set up with these types and lengths.
    for (int i = 0; widen_value_types && i < q.column_count; ++i) {
      if (q.columns[i].type == DB_CT_DOUBLE) q.c_types[i] = SQL_C_DOUBLE, q.buffer_lengths[i] = 8;
      if (q.columns[i].type == DB_CT_INT64) q.c_types[i] = SQL_C_SBIGINT, q.buffer_lengths[i] = 8;
    }
    const size_t n = size_t(q.column_count);
    std::free(q.row_lengths);
    std::free(q.long_lengths);
    std::free(q.long_offsets);
    std::free(q.column_data);
    q.row_lengths = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
    q.long_lengths = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
    q.long_offsets = static_cast<int64_t*>(std::calloc(n, sizeof(int64_t)));
    q.column_data = static_cast<void**>(std::calloc(n, sizeof(void*)));
    // Those that were made stay in the stream, where the next execute or db_stream_release_sql
    // frees them.
    if (!q.row_lengths || !q.long_lengths || !q.long_offsets || !q.column_data) return QO_OUT_OF_MEMORY;
    if (int rc = init_buffers(stream)) return rc;
  }
  // Bound before every execute, statements without result columns included: the values,
  // NULL flags and lengths of this execute, not of the first.
  if (int rc = bind(stream, q.cursor, q.first_param_number)) return rc;
  // A result left open by an earlier execute ends first.
  db_statement(q).endResult();
  SQLRETURN rc = db_statement(q).executeBound();
  // A searched UPDATE or DELETE that matched no row has done what it was asked.
  if (rc == SQL_NO_DATA && q.column_count == 0) return 0;
  if (!db_cli_ok(rc)) return db_stream_fail(stream, rc);
  return 0;
}

}  // namespace vyr::light

extern "C" {

// Only stores the value; -1 is what a new or released stream holds, and releasing the statement
// sets it back to that.
int DB_stream_set_srid_filter(DB_STREAM* stream, int32_t srid) {
  if (!stream) return QO_INVALID_POINTER;
  stream->sql.srid_filter = srid;
  return 0;
}

}  // extern "C"
