// Moments of archives: a stream's archive time, the DBMS clock, the consistent moment
// of a difference query and the rows of an archiving table changed between two moments.
// Every moment is UTC, as every stamp of an archive is.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "registry/pg_registration.h"
#include "archive/pg_archive.h"
#include "stream/pg_archive_diff.h"
#include "stream/pg_feature.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "connection/pg_values.h"
#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/archive_differences.h"
#include "vyr/common/archive_exports.h"
#include "vyr/common/archive_moment.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr double kMillisecondsPerDay = 86400000.0;

// A table name of the client for LOCK TABLE: every part an identifier.
int checked_table(DB_INSTANCE* inst, const VYRWCHAR* table, U* out) {
  U name = table;
  size_t start = 0;
  while (true) {
    size_t dot = name.find(u'.', start);
    U part = name.substr(start, dot == U::npos ? U::npos : dot - start);
    if (int rc = DB_check_identifier(inst, part.c_str())) return rc;
    if (dot == U::npos) break;
    start = dot + 1;
  }
  *out = name;
  return 0;
}

// One statement on the primary without a savepoint of its own: releasing one would also
// release the savepoints this file sets.
int run_plain(DB_INSTANCE* inst, const U& sql) {
  DBCursor cur;
  cur.disableSavepoint();
  return cur.executeImmediate(inst, nullptr, sql.c_str());
}

// The DBMS clock in UTC, with milliseconds.
int dbms_utc_now(DB_INSTANCE* inst, PgTime* out) {
  DBCursor cur;
  int rc = cur.prepareAndExecute(
      inst, nullptr,
      u"SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')::varchar", 1);
  char text[64] = {};
  int ind = 0;
  if (rc == 0) rc = cur.getString(1, &ind, text, sizeof text);
  cur.close();
  if (rc == 0) rc = db_parse_timestamp_text(text, out);
  return rc;
}

void tm_of(const PgTime& t, struct tm* out) {
  std::memset(out, 0, sizeof *out);
  out->tm_sec = t.tm_sec, out->tm_min = t.tm_min, out->tm_hour = t.tm_hour;
  out->tm_mday = t.tm_mday, out->tm_mon = t.tm_mon, out->tm_year = t.tm_year;
}

PgTime pg_time_of(const struct tm& t, int32_t ms) {
  PgTime p;
  p.tm_sec = t.tm_sec, p.tm_min = t.tm_min, p.tm_hour = t.tm_hour;
  p.tm_mday = t.tm_mday, p.tm_mon = t.tm_mon, p.tm_year = t.tm_year, p.msec = ms;
  return p;
}

// Moments compared field by field, so that a stamp equal to a bound is never taken for
// one just past it through rounding.
int compare(const PgTime& a, const PgTime& b) {
  const int32_t x[7] = {a.tm_year, a.tm_mon, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec, a.msec};
  const int32_t y[7] = {b.tm_year, b.tm_mon, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec, b.msec};
  for (int i = 0; i < 7; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

int moment_of_ole(double ole, PgTime* out) {
  struct tm t {};
  int32_t ms = 0;
  if (int rc = MUB_TmFromOleDate(ole, &t, &ms)) return rc;
  *out = pg_time_of(t, ms);
  return 0;
}

// Held until the caller's transaction ends: a difference moment waits for it.
int lock_history(DB_STREAM* stream, const VYRWCHAR* table) {
  DB_INSTANCE* inst = stream->common.instance;
  U name;
  if (int rc = checked_table(inst, table, &name)) return rc;
  return db_execute_direct_primary(inst, (u"LOCK TABLE " + name + u" IN ROW SHARE MODE").c_str(), 1, 0);
}

int dbms_time(DB_INSTANCE* inst, double* moment, struct tm* date) {
  PgTime now;
  if (int rc = dbms_utc_now(inst, &now)) return rc;
  tm_of(now, date);
  struct tm vyr_date = *date;  // the Julian-day conversions count years from 0
  vyr_date.tm_year += 1900;
  return MUB_vyr_date_to_julian_day(&vyr_date, now.msec, moment);
}

// The steps of a difference moment. The locks wait for every writer of the tables to
// end; rolling back to the savepoint lets them go again without touching the caller's
// transaction.
class PgMomentSteps final : public vyr::common::OneNameMomentSteps {
 public:
  explicit PgMomentSteps(DB_INSTANCE* inst) : inst_(inst) {}

  int may_start() override { return 0; }
  int table_name(const VYRWCHAR* table, U* name) override { return checked_table(inst_, table, name); }
  int begin() override { return run_plain(inst_, u"SAVEPOINT vyr_archive_moment"); }
  int lock(const U& name) override { return run_plain(inst_, u"LOCK TABLE " + name + u" IN EXCLUSIVE MODE"); }

  int clock(double* moment) override {
    PgTime now;
    if (int rc = dbms_utc_now(inst_, &now)) return rc;
    struct tm t {};
    tm_of(now, &t);
    return MUB_OleDateFromTm(&t, now.msec, moment);
  }

  int release() override {
    int undo = run_plain(inst_, u"ROLLBACK TO SAVEPOINT vyr_archive_moment");
    if (undo == 0) undo = run_plain(inst_, u"RELEASE SAVEPOINT vyr_archive_moment");
    return undo;
  }

 private:
  DB_INSTANCE* inst_;
};

// For the export written once in common.
const vyr::common::ArchiveTimeRegistration kArchiveTime({lock_history, dbms_time});

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_stream_query_archive_differences(DB_STREAM* stream, const DB_REGINFO* registration,
                                                   const DB_ARCHIVE_INFO* archive, double from, double to,
                                                   int64_t counts[3], int64_t* ids[3]) {
  auto query = [&](DB_INSTANCE* inst) -> int {
    PgTime t1, t2;
    if (int rc = moment_of_ole(from, &t1)) return rc;
    if (int rc = moment_of_ole(to, &t2)) return rc;
    PgArchiveDiffState* state = db_archive_diff_state(inst, true);
    if (!state) return QO_OUT_OF_MEMORY;
    // A versions query of an earlier window must not read this one half made.
    state->inserted.clear(), state->updated.clear(), state->deleted.clear();
    state->first = t1, state->second = t2;
    const bool history = (registration->object_flags & DB_REG_HISTORY) != 0;
    state->version_column = history ? U(registration->rowid_column) : U(u"kwx_archive_oid");
    state->from_column = archive->from_date[0] ? U(archive->from_date) : U(u"kwx_from_date");
    state->to_column = archive->to_date[0] ? U(archive->to_date) : U(u"kwx_to_date");
    state->row_column = registration->rowid_column;
    if (history) {
      // History versions carry the row id of the business table's registration.
      DB_REGINFO business{};
      const DB_INSTANCE_HOOKS& h = inst->common.hooks;
      int found = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, archive->table_name, &business)
                                              : db_registry_get_by_name(inst, archive->table_name, &business);
      if (found != 0) return found;
      state->row_column = business.rowid_column;
    }
    if (int rc = db_archive_diff_layer(stream, registration)) return rc;
    VYRWCHAR* text = nullptr;
    int rc = DB_registered_table_make_predefined_query(stream, registration, archive, DB_PREDEFINED_HISTORY, &text);
    if (rc != 0) return rc;
    // The window, then the filter's search shape when the stream has one.
    const bool filtered = db_archive_diff_filtered(stream);
    static const PgParamDef defs[5] = {
        {PG_CT_DATE, 40}, {PG_CT_DATE, 40}, {PG_CT_DATE, 40}, {PG_CT_DATE, 40}, {PG_CT_BLOB, 8}};
    DBCursor cur;
    rc = cur.prepareWithParams(inst, stream, text, filtered ? 5 : 4, defs);
    std::free(text);
    if (rc == 0) rc = cur.setTimestamp(1, 0, &t1);
    if (rc == 0) rc = cur.setTimestamp(2, 0, &t2);
    if (rc == 0) rc = cur.setTimestamp(3, 0, &t1);
    if (rc == 0) rc = cur.setTimestamp(4, 0, &t2);
    int shape_param = 5;
    if (rc == 0 && filtered) rc = S_query_set_spatial_select(stream, &cur, &shape_param, stream->rec.search_envelope);
    if (rc == 0) rc = cur.executeRowset(100);
    // Inserted, updated, deleted.
    std::vector<int64_t> lists[3];
    for (; rc == 0; rc = cur.fetch()) {
      int64_t row_id = 0;
      PgTime least, greatest;
      int ind = 0;
      if ((rc = cur.getInt64(1, &ind, &row_id)) != 0) break;
      if ((rc = cur.getTimestamp(2, &ind, &least)) != 0) break;
      if ((rc = cur.getTimestamp(3, &ind, &greatest)) != 0) break;
      const int kind = vyr::common::archive_difference_kind(compare(greatest, t2), compare(least, t1));
      lists[kind].push_back(row_id);
    }
    cur.close();
    if (rc != QO_NO_MORE_ROWS) return rc;
    state->inserted = lists[0], state->updated = lists[1], state->deleted = lists[2];
    return vyr::common::db_archive_differences_answer(lists[0], lists[1], lists[2], counts, ids);
  };
  return vyr::common::db_archive_export_differences(stream, registration, archive, counts, ids, query);
}

extern "C" int DB_stream_set_archive_time(DB_STREAM* stream, double moment) {
  if (!stream) return QO_INVALID_POINTER;
  // Kept as milliseconds since 1970 (UTC).
  stream->rec.archive_time = int64_t(std::llround((moment - MUB_JULIAN_DAY_1970) * kMillisecondsPerDay));
  return 0;
}

extern "C" int DB_archive_differences_init(DB_INSTANCE* inst, int32_t count, const VYRWCHAR* const* tables,
                                           double* moment) {
  return vyr::common::db_archive_differences_moment(inst, count, tables, moment, PgMomentSteps(inst));
}
