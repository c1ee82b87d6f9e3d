// Moments of archives: the DBMS clock, a stream's archive time, the moment from which a
// difference query sees every committed change of its tables, and the classification of
// the rows changed between two moments. Non-versioned archives stamp UTC, so every moment
// handed out here is UTC; the versioned history keeps local time, and a difference query
// of a history table reads its moments as that time.
#include "archive/mss_archive_moments.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_time.h"
#include "catalog/mss_srid.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "editing/mss_edit.h"
#include "stream/mss_archive_diff.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_layer_sql.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/archive_time.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/archive_differences.h"
#include "vyr/common/archive_exports.h"
#include "vyr/common/archive_moment.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;

// A versioned history keeps the server's local time (its versions are written through
// the local-time conversion), while a difference query's moments are UTC: a moment as
// the history holds it, its milliseconds kept.
int history_moment(double utc, double* local) {
  struct tm u {};
  int32_t ms = 0;
  if (MUB_TmFromOleDate(utc, &u, &ms) != 0) return QO_INVALID_PARAM_VALUE;
  struct tm l {};
  if (MUB_localtime(int64_t(timegm(&u)), &l) != 0) return QO_INVALID_PARAM_VALUE;
  return MUB_OleDateFromTm(&l, ms, local) == 0 ? 0 : QO_INVALID_PARAM_VALUE;
}

void tm_of(const SQL_TIMESTAMP_STRUCT& t, struct tm* out) {
  std::memset(out, 0, sizeof *out);
  out->tm_year = t.year - 1900, out->tm_mon = t.month - 1, out->tm_mday = t.day;
  out->tm_hour = t.hour, out->tm_min = t.minute, out->tm_sec = t.second;
}

// A table a client names for a lock: only an archiving table or a history table, and
// then by the registry's own, quoted name.
int archive_lock_target(DB_INSTANCE* inst, const VYRWCHAR* table, U* out) {
  DB_REGINFO reg{};
  if (!db_edit_registration(inst, table, &reg)) return QO_TABLE_NOREGISTERED;
  if (!(reg.object_flags & (DB_REG_ARCHIVING | DB_REG_HISTORY))) return QO_NOT_ARCHIVED;
  *out = db_edit_registered_name(inst, reg);
  return 0;
}

// Timestamps compared field by field, never through floating-point rounding.
int compare(const SQL_TIMESTAMP_STRUCT& a, const SQL_TIMESTAMP_STRUCT& b) {
  const int64_t x[7] = {a.year, a.month, a.day, a.hour, a.minute, a.second, int64_t(a.fraction / 1000000u)};
  const int64_t y[7] = {b.year, b.month, b.day, b.hour, b.minute, b.second, int64_t(b.fraction / 1000000u)};
  for (int i = 0; i < 7; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

constexpr int32_t kFilterValueSize = 2147483647;  // a shape value has no bound

// The spatial filter of a difference query: a layer in geometry or geography storage
// whose stream has a filter envelope classifies only rows whose shape passes the
// DBMS's primary filter.
struct DiffFilter {
  U clause;  // "AND <table>.<column>.Filter (...) = 1 ", or empty
  bool wkb = false;
  int32_t srid = 0;
  std::vector<uint8_t> value;
};

int diff_layer_filter(DB_STREAM* stream, const DB_REGINFO& reg, DiffFilter* out) {
  DB_INSTANCE* inst = stream->common.instance;
  if (reg.object_flags & DB_REG_LAYER) {
    const U table = db_make_table_name(reg.database_name, vyr::core::wstr(reg.owner), vyr::core::wstr(reg.table_name));
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, stream, table.c_str(), nullptr, reg.owner, &layer)) return rc;
    if (!layer) return QO_LAYER_NOEXIST;
    db_stream_set_layer(stream, layer);
    vyr::core::wcopy(stream->spatial_column, MSS_NAME_LEN, layer->spatial_column);
  }
  const QO_LAYER* l = stream->common.layer;
  const int64_t* e = stream->filter_envelope;
  if (!l || !(l->eflags & kLayerNativeStorage) || !(e[0] <= e[2] && e[1] <= e[3])) return 0;
  for (const VYRWCHAR* part : {l->table_name, l->spatial_column})
    if (db_check_table_name(inst, part) != 0) return QO_INVALID_NAME;
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const U column = vyr::core::wstr(l->table_name) + u"." + vyr::core::wstr(l->spatial_column);
  out->wkb = !(l->eflags & QO_STORAGE_GEOMETRY_TYPE) && level <= 5;
  out->clause = out->wkb ? u"AND " + column + u".Filter (geography::STGeomFromWKB(?,?)) = 1 "
                         : u"AND " + column + u".Filter (?) = 1 ";
  // The layer's SRID in SQL Server, as its shapes are written.
  if (int rc = db_layer_get_native_srid(inst, l, &out->srid)) return rc;
  return db_filter_shape_value(l, e, out->wkb, out->srid, &out->value);
}

}  // namespace

int db_archive_current_time(DB_INSTANCE* inst, double* ole, double* julian, SQL_TIMESTAMP_STRUCT* local) {
  SQL_TIMESTAMP_STRUCT utc{}, here{};
  if (int rc = db_dbms_clock(inst, &utc, &here)) return rc;
  struct tm t {};
  tm_of(utc, &t);
  const int32_t ms = int32_t(utc.fraction / 1000000u);
  if (ole)
    if (int r = MUB_OleDateFromTm(&t, ms, ole)) return r;
  if (julian) {
    struct tm vyr_date = t;  // the Julian-day conversions take the full year
    vyr_date.tm_year += 1900;
    if (int r = MUB_vyr_date_to_julian_day(&vyr_date, ms, julian)) return r;
  }
  if (local) *local = here;
  return 0;
}

namespace {

// A shared range lock held until the caller's transaction ends: a difference moment
// waits for it.
int lock_history(DB_STREAM* stream, const VYRWCHAR* table) {
  DB_INSTANCE* inst = stream->common.instance;
  U name;
  if (int rc = archive_lock_target(inst, table, &name)) return rc;
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, stream, u"SELECT 1 FROM " + name + u" WITH (HOLDLOCK) WHERE 1 = 0",
                               kCursorPrimary);
  if (rc == 0) rc = c.fetch();
  c.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc == 0 ? QO_FAILURE : rc;
}

int dbms_time(DB_INSTANCE* inst, double* moment, struct tm* date) {
  SQL_TIMESTAMP_STRUCT local{};
  if (int rc = db_archive_current_time(inst, nullptr, moment, &local)) return rc;
  tm_of(local, date);
  return 0;
}

// For the export written once in common.
const vyr::common::ArchiveTimeRegistration kArchiveTime({lock_history, dbms_time});

// The moment's steps on SQL Server: table locks held by a statement of a transaction of
// the cursor's own, let go by that cursor's rollback.
class MssMomentSteps final : public vyr::common::OneNameMomentSteps {
 public:
  explicit MssMomentSteps(DB_INSTANCE* inst) : inst_(inst) {}

  // The probe's locks end with a rollback of a connection of their own; inside a user
  // transaction they would wait for the caller's own writes.
  int may_start() override { return db_trans_in_user_transaction(inst_) ? int(QO_TRANS_IN_PROGRESS) : 0; }
  int table_name(const VYRWCHAR* table, U* name) override { return archive_lock_target(inst_, table, name); }

  int lock(const U& name) override {
    int rc = c_.prepareAndExecute(inst_, nullptr, u"SELECT 1 FROM " + name + u" WITH (TABLOCKX, HOLDLOCK)",
                                  kCursorOwnTrans);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0) c_.closeStatement(false);
    return rc;
  }

  // Read while the locks are held: the moment lies after every writer that held one.
  int clock(double* moment) override { return db_archive_current_time(inst_, moment, nullptr, nullptr); }

  int release() override {
    const int undo = c_.rollback();
    c_.close();
    return undo;
  }

 private:
  DB_INSTANCE* inst_;
  vyr::odbc::CliCursor c_;
};

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

// The stream's archive time is set as every CLI build sets it; a day that is no date
// leaves it as it was and still answers 0 here.
extern "C" int DB_stream_set_archive_time(DB_STREAM* stream, double moment) {
  const int rc = vyr::cli::db_stream_set_archive_time(stream, moment);
  return rc == QO_INVALID_PARAM_VALUE ? 0 : rc;
}

extern "C" int DB_archive_differences_init(DB_INSTANCE* inst, int32_t count, const VYRWCHAR* const* tables,
                                           double* moment) {
  return vyr::common::db_archive_differences_moment(inst, count, tables, moment, MssMomentSteps(inst));
}

extern "C" int DB_stream_query_archive_differences(DB_STREAM* stream, const DB_REGINFO* registration,
                                                   const DB_ARCHIVE_INFO* archive, double from, double to,
                                                   int64_t counts[3], int64_t* ids[3]) {
  auto query = [&](DB_INSTANCE* inst) -> int {
    MSS_ARCHIVE_DIFFERENCES* d = db_archive_differences_lists_init(inst);
    if (!d) return QO_OUT_OF_MEMORY;
    for (auto& l : d->lists) l.clear();
    if (registration->object_flags & DB_REG_HISTORY) {
      if (int rc = history_moment(from, &from)) return rc;
      if (int rc = history_moment(to, &to)) return rc;
    }
    d->from = from, d->to = to;
    SQL_TIMESTAMP_STRUCT t1{}, t2{};
    if (int rc = db_timestamp_from_ole(from, &t1)) return rc;
    if (int rc = db_timestamp_from_ole(to, &t2)) return rc;
    vyr::core::wcopy(stream->table_database, MSS_NAME_LEN, registration->database_name);
    vyr::core::wcopy(stream->table_owner, MSS_NAME_LEN, registration->owner);
    vyr::core::wcopy(stream->table_name, 161, registration->table_name);
    const U T = db_edit_registered_name(inst, *registration);
    U R = db_bracket_identifier(vyr::core::wstr(registration->rowid_column));
    const U F = db_bracket_identifier(archive->from_date[0] ? vyr::core::wstr(archive->from_date) : U(u"KWX_FROM_DATE"));
    const U E = db_bracket_identifier(archive->to_date[0] ? vyr::core::wstr(archive->to_date) : U(u"KWX_TO_DATE"));
    d->version_column = u"KWX_ARCHIVE_OID", d->from_column = u"KWX_FROM_DATE", d->to_column = u"KWX_TO_DATE";
    if (registration->object_flags & DB_REG_HISTORY) {
      // A history table's versions each have a row id of their own and share the
      // business table's: the rows are told apart by the latter.
      DB_REGINFO business{};
      if (!db_edit_registration(inst, archive->table_name, &business)) return QO_TABLE_NOREGISTERED;
      R = db_bracket_identifier(vyr::core::wstr(business.rowid_column));
      d->version_column = db_bracket_identifier(vyr::core::wstr(registration->rowid_column));
      d->from_column = F, d->to_column = E;
    }
    d->table = T, d->rowid_column = R;
    DiffFilter filter;
    if (int rc = diff_layer_filter(stream, *registration, &filter)) return rc;
    const U sql = u"SELECT " + R + u" VYR_ROW_ID, MIN (" + F + u") MIN_FROM_DATE,MAX (" + E + u") MAX_TO_DATE FROM " +
                  T + u" WHERE (" + F + u" > ? AND " + F + u" <= ? OR " + E + u" > ? AND " + E + u" <= ? ) " +
                  filter.clause + u"GROUP BY " + R + u" ORDER BY " + R + u" ";
    std::vector<int32_t> pairs = {DB_CT_DATE, 16, DB_CT_DATE, 16, DB_CT_DATE, 16, DB_CT_DATE, 16};
    if (!filter.clause.empty()) {
      pairs.push_back(filter.wkb ? DB_CT_BLOB : DB_CT_SHAPE), pairs.push_back(kFilterValueSize);
      if (filter.wkb) pairs.push_back(DB_CT_INTEGER), pairs.push_back(4);
    }
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, stream, sql, int16_t(pairs.size() / 2), pairs.data(), true, kCursorPrimary);
    if (rc == 0) rc = c.setDate(1, 0, &t1);
    if (rc == 0) rc = c.setDate(2, 0, &t2);
    if (rc == 0) rc = c.setDate(3, 0, &t1);
    if (rc == 0) rc = c.setDate(4, 0, &t2);
    if (rc == 0 && !filter.clause.empty()) {
      rc = c.setBlob(5, 0, int32_t(filter.value.size()), filter.value.data());
      if (rc == 0 && filter.wkb) rc = c.setInt(6, 0, filter.srid);
    }
    if (rc == 0) rc = c.executeRowset(1000);
    for (; rc == 0; rc = c.fetch()) {
      int64_t id = 0;
      SQL_TIMESTAMP_STRUCT least{}, greatest{};
      int null = 0;
      if ((rc = c.getInt64(1, &null, &id)) != 0) break;
      if ((rc = c.getDate(2, &null, &least)) != 0) break;
      if ((rc = c.getDate(3, &null, &greatest)) != 0) break;
      const int kind = vyr::common::archive_difference_kind(compare(greatest, t2), compare(least, t1));
      if ((rc = db_archive_differences_add(d, MssArchiveDiffKind(kind), id)) != 0) break;
    }
    c.close();
    if (rc != QO_NO_MORE_ROWS) {
      for (auto& l : d->lists) l.clear();
      return rc;
    }
    d->table_form = false;
    if (db_archive_differences_use_table(*d))
      if (int r = db_archive_differences_fill_table(inst, d)) return r;
    // The caller frees its copies; the connection's lists serve the fetch query.
    return vyr::common::db_archive_differences_answer(d->lists[0], d->lists[1], d->lists[2], counts, ids);
  };
  return vyr::common::db_archive_export_differences(stream, registration, archive, counts, ids, query);
}
