/*
 * Converts client values into markers that hold their own bytes, and translates a failed
 * statement's diagnostics into product codes. Parameter lists go through the single-value
 * conversion in order, and both date forms, the calendar record and the day count, end as an ODBC
 * timestamp. A failure is classified by phase, SQLSTATE and native code, and just the general I/O
 * code also fills the extended errors. The remaining functions hand out long values in pieces,
 * look up registrations and find the moment an archive edit is stamped with.
 */
#include "stream/ifx_stream_values.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "catalog/ifx_moments.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/archive_time.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Informix's driver code of a BLOB value.
constexpr SQLSMALLINT kSqlInfxBlob = -104;

// Copies sizeof(T) bytes, so `value` must point to at least that many, though it need not be
// aligned for T.
template <typename T>
MarkerValue fixed(SQLSMALLINT c_type, SQLSMALLINT sql_type, const void* value) {
  MarkerValue m;
  m.c_type = c_type;
  m.sql_type = sql_type;
  m.bytes.resize(sizeof(T));
  std::memcpy(m.bytes.data(), value, sizeof(T));
  return m;
}


// Calendar seconds as their date and time in UTC.
SQL_TIMESTAMP_STRUCT utc_timestamp(time_t t) {
  // gmtime_r applies no local time zone and fills the caller's own struct, so threads do not share
  // a result. The timestamp's fraction stays 0, the input being whole seconds.
  struct tm g {};
  gmtime_r(&t, &g);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = SQLSMALLINT(g.tm_year + 1900);
  ts.month = SQLUSMALLINT(g.tm_mon + 1);
  ts.day = SQLUSMALLINT(g.tm_mday);
  ts.hour = SQLUSMALLINT(g.tm_hour);
  ts.minute = SQLUSMALLINT(g.tm_min);
  ts.second = SQLUSMALLINT(g.tm_sec);
  return ts;
}

// Days since 30 December 1899 and the day's fraction, as a calendar time.
SQL_TIMESTAMP_STRUCT from_ole_date(double days) {
  // Rounding to the nearest second absorbs the error of a binary day fraction. 25569.5 days give
  // 2209204800 seconds; less the 2209161600 of the epoch difference that leaves 43200, which is
  // 1970-01-01 12:00:00.
  const double seconds_total = std::floor(days * 86400.0 + 0.5);
  // 25,569 days lie between the OLE epoch and 1970-01-01.
  const long long unix_seconds = static_cast<long long>(seconds_total) - 25569LL * 86400LL;
  return utc_timestamp(static_cast<time_t>(unix_seconds));
}

}  // namespace

MarkerValue db_marker_timestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  return fixed<SQL_TIMESTAMP_STRUCT>(SQL_C_TIMESTAMP, SQL_TIMESTAMP, &ts);
}

int db_parameter_marker_value(const DB_INPUT_DESC& desc, const DB_PARAM_VALUE& value, bool doubles_are_dates,
                              MarkerValue* out) {
  const bool null = value.indicator == DB_IND_NULL;
  // A NULL may come without a value pointer; any other value needs one, and the cases below read
  // it without a further test.
  if (!null && !value.value) return QO_INVALID_POINTER;
  MarkerValue m;
  // For a NULL the fixed-size types still copy zeros of their own width, so the marker has a
  // buffer that fits its type; the indicator set after the switch is what makes it NULL.
  switch (desc.type) {
    case DB_CT_SMALLINT: m = fixed<int16_t>(SQL_C_SSHORT, SQL_SMALLINT, null ? "\0\0" : value.value); break;
    case DB_CT_INTEGER: m = fixed<int32_t>(SQL_C_SLONG, SQL_INTEGER, null ? "\0\0\0\0" : value.value); break;
    case DB_CT_FLOAT: m = fixed<float>(SQL_C_FLOAT, SQL_REAL, null ? "\0\0\0\0" : value.value); break;
    case DB_CT_DOUBLE:
      if (doubles_are_dates) {
        m = db_marker_timestamp(null ? SQL_TIMESTAMP_STRUCT{} : from_ole_date(*static_cast<const double*>(value.value)));
      } else {
        const double zero = 0;
        m = fixed<double>(SQL_C_DOUBLE, SQL_DOUBLE, null ? &zero : value.value);
      }
      break;
    case DB_CT_STRING:
    case DB_CT_UUID:
    case DB_CT_NSTRING:
      if (null) {
        m = db_marker_text(u"");
      } else {
        m = db_marker_text(vyr::core::wstr(static_cast<const VYRWCHAR*>(value.value)));
      }
      break;
    case DB_CT_BLOB: {
      const auto* blob = static_cast<const DB_BLOB_VALUE*>(value.value);
      m.c_type = SQL_C_BINARY;
      m.sql_type = kSqlInfxBlob;
      if (!null) {
        // An empty blob may have a null data pointer, a non-empty one may not.
        if (blob->length < 0 || (blob->length > 0 && !blob->data)) return QO_INVALID_PARAM_VALUE;
        m.bytes.assign(blob->data, blob->data + blob->length);
      }
      m.column_size = m.bytes.size();
      m.indicator = SQLLEN(m.bytes.size());
      break;
    }
    case DB_CT_DATE: {
      SQL_TIMESTAMP_STRUCT ts{};
      if (!null) {
        const auto* d = static_cast<const DB_DATE_VALUE*>(value.value);
        // The fields count as in struct tm, years from 1900 and months from 0: 124 and 1 become
        // 2024 and 2.
        ts.year = SQLSMALLINT(d->tm_year + 1900);
        ts.month = SQLUSMALLINT(d->tm_mon + 1);
        ts.day = SQLUSMALLINT(d->tm_mday);
        ts.hour = SQLUSMALLINT(d->tm_hour);
        ts.minute = SQLUSMALLINT(d->tm_min);
        ts.second = SQLUSMALLINT(d->tm_sec);
      }
      m = db_marker_timestamp(ts);
      break;
    }
    case DB_CT_INT64: m = fixed<int64_t>(SQL_C_SBIGINT, SQL_BIGINT, null ? "\0\0\0\0\0\0\0\0" : value.value); break;
    default: return QO_INVALID_COLUMN_KIND;
  }
  if (null) {
    m.indicator = SQL_NULL_DATA;
    m.column_size = 0;
    // Text and binary values drop their bytes when NULL, while fixed-size ones keep their zeros.
    if (m.c_type == SQL_C_WCHAR || m.c_type == SQL_C_BINARY) m.bytes.clear();
  }
  *out = std::move(m);
  return 0;
}

int db_parameter_marker_values(int16_t count, const DB_INPUT_DESC* descs, const DB_PARAM_VALUE* values,
                               bool doubles_are_dates, std::vector<MarkerValue>* out) {
  // Cleared first, so a count of 0 or less gives an empty list without looking at the pointers.
  // After a failure the list holds the values converted before the failing one.
  out->clear();
  if (count <= 0) return 0;
  if (!descs || !values) return QO_INVALID_POINTER;
  for (int16_t i = 0; i < count; ++i) {
    MarkerValue m;
    if (int rc = db_parameter_marker_value(descs[i], values[i], doubles_are_dates, &m)) return rc;
    out->push_back(std::move(m));
  }
  return 0;
}

int db_stream_failure_code(StreamPhase phase, const vyr::common::CursorError& e) {
  // State 42704 means a missing table once the statement is prepared; while preparing it falls
  // through to the rules below and ends as the I/O error, unless the native code is -741.
  if (db_sqlstate_is(e, "S0002") || (phase != StreamPhase::kPrepare && db_sqlstate_is(e, "42704")))
    return QO_TABLE_NOEXIST;
  if (phase == StreamPhase::kPrepare) {
    if (db_sqlstate_is(e, "42000")) return QO_NO_PERMISSIONS;
    if (db_sqlstate_is(e, "S0022")) return QO_COLUMN_NOEXIST;
    if (db_sqlstate_is(e, "37000") || db_sqlstate_is(e, "42601") || db_sqlstate_is(e, "42707")) return QO_SQL_SYNTAX_ERROR;
    if (e.native == -741) return QO_OBJECT_EXISTS;
    return QO_DB_IO_ERROR;
  }
  if (phase == StreamPhase::kExecute && db_sqlstate_is(e, "S0001")) return QO_OBJECT_EXISTS;
  // 37000 is a syntax error in the later phases too, whereas 42000, S0022, 42601 and 42707 have
  // codes of their own in the prepare phase only.
  if (db_sqlstate_is(e, "37000")) return QO_SQL_SYNTAX_ERROR;
  return QO_DB_IO_ERROR;
}

int64_t db_long_value_piece(const unsigned char* value, int64_t total, int64_t* offset, int64_t size,
                            unsigned char* out) {
  // A value of 10 bytes read with size 4 comes as 4, 4 and 2 bytes, then 0. Unusable arguments
  // also answer 0, so a caller cannot tell them from the end.
  if (!value || !offset || !out || size <= 0 || *offset < 0 || *offset >= total) return 0;
  const int64_t n = size < total - *offset ? size : total - *offset;
  std::memcpy(out, value + *offset, size_t(n));
  *offset += n;
  return n;
}

int db_stream_statement_failure(DB_STREAM* s, vyr::odbc::CliCursor& c, StreamPhase phase,
                                vyr::common::CursorError* out) {
  vyr::common::CursorError e;
  if (c.statement())
    vyr::odbc::cli_read_error(SQL_HANDLE_STMT, c.statement(), c.connection()->connection, &raw_statement_rules(), &e);
  if (out) *out = e;
  const int rc = db_stream_failure_code(phase, e);
  // The instance's extended error is filled first, because the stream's is set from it.
  if (rc == QO_DB_IO_ERROR) {
    DB_INSTANCE* inst = s->common.instance;
    db_cli_set_instance_xerr(inst, e);
    DB_stream_set_xerr(s, &inst->common.xerr);
  }
  return rc;
}

bool db_registration_by_name(DB_INSTANCE* inst, const std::u16string& table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // A hook that is not set, fails or answers an id of 0 or less counts as no registration; the
  // record is then zeroed again, so nothing half-filled reaches the caller.
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook || h.registration_by_name_hook(h.server_context, table.c_str(), out) != 0 ||
      out->registration_id <= 0) {
    *out = DB_REGINFO{};
    return false;
  }
  return true;
}

// Without the stream's archive time: the DBMS's clock in UTC, as the archive enable and the
// archive views stamp the same rows, to the fraction of a second the archive columns keep.
int db_stream_archive_moment(DB_STREAM* s, SQL_TIMESTAMP_STRUCT* at) {
  DB_INSTANCE* inst = s->common.instance;
  const int rc = vyr::cli::db_archive_edit_moment(
      s, inst->user_trans_active ? &inst->user_transaction_moment : nullptr,
      [inst](SQL_TIMESTAMP_STRUCT* now) { return db_dbms_utc_moment(inst, now); }, at);
  if (rc == QO_DB_IO_ERROR) DB_stream_set_xerr(s, &inst->common.xerr);
  return rc;
}

bool db_archives_in_place(const DB_REGINFO& r) {
  // With a positive id, flags 0x40000 answer true and 0x40008 false, the 0x8 of a versioned table
  // ruling it out.
  return r.registration_id > 0 && (r.object_flags & 0x40000) && !(r.object_flags & kRegVersioned);
}

}  // namespace vyr::informix
