// The archive catalogue (the admin schema's VYR_archives: one row per archiving table)
// and the stream's archive moments. Rows change through archive_util; moments are the
// 64-bit milliseconds of the moments module, turned into the forms callers take.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "archive/ora_archive.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_moments.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "stream/ora_archive_moment.h"
#include "stream/ora_codecs.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/archive_record.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/archive_exports.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::ora;

namespace {

// Reads, adds and deletes catalogue rows, and binds moments into stream statements as DATE or
// TIMESTAMP bytes. A lookup reads one row with a cursor, then resolves its two registration ids to
// table names; a delete or an insert runs a PL/SQL block with named binds. The binders write into
// buffers the stream owns, because OCI reads a bound address when the statement executes, after
// the binder has returned. A failed bind goes through one helper that puts the DBMS error on the
// stream. A lock and a clock function reach common code through a static registration object.
int archive_registration(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // An installed hook replaces the direct catalogue read completely; its result is returned even
  // when it fails.
  if (h.registration_by_id_hook) return h.registration_by_id_hook(h.server_context, id, out);
  return DBS_registration_get_by_id(inst, id, out);
}

// A part of a name that may stand in a statement: a plain identifier, or a quoted one
// without quotes inside.
bool archive_name_part(const std::u16string& s, size_t most) {
  // The search from index 1 must find its first quote at the last position, so "A"B" is refused,
  // and the size test refuses an empty pair of quotes. The limit counts the two quotes as well.
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
    return s.size() > 2 && s.find(u'"', 1) == s.size() - 1 && s.size() <= most;
  // A leading digit is refused, but a leading _, $ or # passes.
  if (s.empty() || s.size() > most || (s[0] >= u'0' && s[0] <= u'9')) return false;
  for (char16_t c : s)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || c == u'#'))
      return false;
  return true;
}

// Takes a ROW SHARE lock, which lets other sessions go on changing rows but keeps them from
// locking the table exclusively. Oracle holds it until the transaction ends, so the caller's
// commit or rollback lets it go.
int archive_lock(DB_STREAM* stream, const VYRWCHAR* table) {
  DB_INSTANCE* inst = stream->common.instance;
  OraTableName parts;
  // The name goes into the statement: it must split into identifiers.
  if (db_parse_table_name(table, db_connected_user(inst), &parts) != 0 ||
      !archive_name_part(parts.owner, kOwnerPartUnits) || !archive_name_part(parts.table, kTablePartUnits))
    return QO_INVALID_PARAM_VALUE;
  const std::u16string sql = u"LOCK TABLE " + parts.owner + u"." + parts.table + u" IN ROW SHARE MODE";
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecPlain);
  if (ora == 0) return 0;
  // ORA-00942 is a missing table or view and ORA-01031 a lack of privileges; other failures become
  // the general DBMS error.
  return ora == 942 ? QO_TABLE_NOEXIST : ora == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

}  // namespace

namespace vyr::ora {

void db_archive_max_date_init(uint8_t out[7]) { db_ora_open_end_date(out); }

// The placeholder in the argument text and the name in the bind list must stay the same, since the
// value is matched by name.
int S_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id) {
  int32_t id = archiving_id;
  const OraPackageBind binds[] = {{":archiving_regid", &id, sizeof id, SQLT_INT}};
  const std::u16string block =
      db_package_call_text(inst->admin_schema, u"archive_util", u"delete_archive", u":archiving_regid");
  // The message names the procedure as the installed package's callers have always read it.
  return db_package_run(inst, block, binds, "Error executing stored procedure vyr.archvie_util.delete_archive");
}

int S_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, int64_t archive_date,
                            const DB_ARCHIVE_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  // The column takes any INTEGER: the date goes whole, so one after 2106 survives.
  int32_t archiving = archiving_id, history = history_id, flags = 0;
  int64_t date = archive_date;
  // Local copies give the binds writable buffers that live until the block has run. The bound
  // lengths are bytes including the terminator: a 13-character name takes (13 + 1) * 2 = 28.
  std::u16string from = info->from_date, to = info->to_date;
  const OraPackageBind binds[] = {{":archiving_regid", &archiving, 4, SQLT_INT},
                                  {":history_regid", &history, 4, SQLT_INT},
                                  {":from_date", from.data(), int32_t((from.size() + 1) * 2), SQLT_STR},
                                  {":to_date", to.data(), int32_t((to.size() + 1) * 2), SQLT_STR},
                                  {":archive_date", &date, 8, SQLT_INT},
                                  {":archive_flags", &flags, 4, SQLT_INT}};
  const std::u16string& a = inst->admin_schema;
  // The block declares a record of the package's own type, fills it field by field from scalar
  // binds and passes it whole. The admin schema qualifies both the type and the procedure.
  const std::u16string block = db_package_block(
      a, u"DECLARE archive  " + a + u".archive_util.archive_record_t; ",
      u"archive.archiving_regid := :archiving_regid; archive.history_regid := :history_regid; archive.from_date := "
      u":from_date; archive.to_date := :to_date; archive.archive_date := :archive_date; archive.archive_flags := "
      u":archive_flags; " +
          a + u".archive_util.insert_archive (archive);");
  return db_package_run(inst, block, binds, "Error executing stored procedure vyr.archive_util.insert_archive");
}

namespace {

// With free_statement the failure is logged as an error and the statement is freed and initialised
// again, so the caller gets an empty one; without it the statement is left as it was. The return
// value is the same in both cases.
int moment_bind_failure(DB_STREAM* stream, DB_VYA* vya, const char* what, bool free_statement) {
  DB_OCI_ERROR e;
  // The error is copied out first, because the statement it is read from may be freed below.
  db_vya_get_error(&e, vya);
  DB_INSTANCE* inst = stream->common.instance;
  MUB_print_vyrerr(free_statement && inst ? inst->common.log : nullptr, free_statement ? VYR_LOG_ERROR : VYR_LOG_DIAG,
                   "%s OCI Bind Error (%d).\n", what, e.code);
  db_stream_set_dbms_error(stream, &e);
  if (free_statement) {
    db_vya_free(vya);
    db_vya_init(inst, vya);
  }
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_archive_set_max_date(DB_STREAM* stream, DB_VYA* vya) {
  if (!stream || !vya) return QO_INVALID_POINTER;
  OraStreamArchive& a = stream->archive;
  db_archive_max_date_init(a.max_date);
  // Indicator 0 marks the value as not null, and 7 is the full length of an Oracle DATE.
  a.max_date_ind = 0;
  a.max_date_len = 7;
  if (db_vya_bind_by_name(vya, ":max_date", a.max_date, 7, SQLT_DAT, &a.max_date_ind, &a.max_date_len) != 0)
    return moment_bind_failure(stream, vya, "db_archive_set_max_date", false);
  return 0;
}

int db_archive_set_historical_utc_binds(DB_STREAM* stream, DB_VYA* vya) {
  if (!stream || !vya) return QO_INVALID_POINTER;
  OraStreamSqlText& t = stream->sql_text;
  OraStreamArchive& a = stream->archive;
  // A statement without parameters has nothing to bind and succeeds.
  if (t.param_count <= 0) return 0;
  if (!t.param_defs || !t.param_values) return QO_INVALID_POINTER;
  // Each parameter keeps its slot until the execution: no slot is shared or overrun.
  if (t.param_count > OraStreamArchive::kMomentSlots) return QO_INVALID_PARAM_VALUE;
  const auto* values = static_cast<const DB_PARAM_VALUE*>(t.param_values);
  for (int16_t i = 0; i < t.param_count; ++i) {
    const DB_PARAM_VALUE& v = values[i];
    // Only a non-null double counts as a moment here. A bad value at a later position returns
    // after earlier ones were bound, and unlike a failed bind it does not free the statement.
    if (t.param_defs[i].type != DB_CT_DOUBLE || v.indicator == DB_IND_NULL || !v.value) return QO_INVALID_PARAM_VALUE;
    int64_t moment = 0;
    if (int rc = db_moment_from_ole_date(*static_cast<const double*>(v.value), &moment)) return rc;
    // Goes through the 64-bit milliseconds, then to the 11-byte TIMESTAMP in this parameter's own
    // slot.
    if (int rc = db_moment_to_ora_timestamp(moment, OraTimeBase::kUtc, a.moments[i])) return rc;
    // Names count from 1 while the arrays count from 0: parameter 0 is ":i1".
    const std::string name = ":i" + std::to_string(i + 1);
    if (db_vya_bind_by_name(vya, name.c_str(), a.moments[i], 11, SQLT_TIMESTAMP, nullptr, nullptr) != 0)
      return moment_bind_failure(stream, vya, "db_archive_set_historical_utc_binds", true);
  }
  return 0;
}

// Works like the historical binder, but takes DATE values and keeps whole seconds only, as a
// 7-byte DATE has no fraction.
int db_archive_set_parameter_dates(DB_STREAM* stream, DB_VYA* vya) {
  if (!stream || !vya) return QO_INVALID_POINTER;
  OraStreamSqlText& t = stream->sql_text;
  if (t.param_count <= 0) return 0;
  if (!t.param_defs || !t.param_values) return QO_INVALID_POINTER;
  // Into the stream's own buffer: the caller's values stay as given for the next run.
  if (!t.param_dates) {
    t.param_dates = static_cast<uint8_t(*)[7]>(std::calloc(size_t(t.param_count), 7));
    if (!t.param_dates) return QO_OUT_OF_MEMORY;
  }
  const auto* values = static_cast<const DB_PARAM_VALUE*>(t.param_values);
  for (int16_t i = 0; i < t.param_count; ++i) {
    const DB_PARAM_VALUE& v = values[i];
    if (t.param_defs[i].type != DB_CT_DATE || v.indicator == DB_IND_NULL || !v.value) return QO_INVALID_PARAM_VALUE;
    const auto* d = static_cast<const DB_DATE_VALUE*>(v.value);
    struct tm tm = {};
    // Fields are copied unchanged, so the caller's value follows struct tm: months from 0, years
    // from 1900.
    tm.tm_sec = d->tm_sec, tm.tm_min = d->tm_min, tm.tm_hour = d->tm_hour;
    tm.tm_mday = d->tm_mday, tm.tm_mon = d->tm_mon, tm.tm_year = d->tm_year;
    if (!db_tm_to_ora_date(&tm, t.param_dates[i])) return QO_INVALID_PARAM_VALUE;
    const std::string name = ":i" + std::to_string(i + 1);
    if (db_vya_bind_by_name(vya, name.c_str(), t.param_dates[i], 7, SQLT_DAT, nullptr, nullptr) != 0)
      return moment_bind_failure(stream, vya, "db_stream_set_parameter_values", true);
  }
  return 0;
}

}  // namespace vyr::ora

namespace {

// Gives the DBMS's current time twice: as a number in moment and as a broken-down local time in
// date.
int archive_time(DB_INSTANCE* inst, double* moment, struct tm* date) {
  uint8_t local[7] = {};
  if (int rc = db_archive_current_time(inst, nullptr, moment, local)) return rc;
  std::memset(date, 0, sizeof *date);
  // A DATE stores century and year each plus 100: 2024 arrives as 120 and 124, so 20 * 100 + 24 -
  // 1900 gives tm_year 124.
  date->tm_year = (local[0] - 100) * 100 + (local[1] - 100) - 1900;
  date->tm_mon = local[2] - 1;
  date->tm_mday = local[3];
  // Hours, minutes and seconds are stored plus 1, so midnight arrives as 1, 1, 1.
  date->tm_hour = local[4] - 1;
  date->tm_min = local[5] - 1;
  date->tm_sec = local[6] - 1;
  // Leaves it to the C library to work out whether daylight saving time applies.
  date->tm_isdst = -1;
  return 0;
}

// For the export written once in common.
const vyr::common::ArchiveTimeRegistration kArchiveTime({archive_lock, archive_time});

}  // namespace

extern "C" {

// Finds the row by either of its two ids and completes it with the names of both tables. The
// output is zeroed first and filled only at the end, so a failure after that leaves it zeroed, not
// half filled.
int DB_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, DB_ARCHIVE_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  // A positive archiving id wins and the history id is then ignored; with 0 or less the search
  // goes by the history id.
  const bool by_archiving = archiving_id > 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM " +
                         db_make_admin_table_name(inst, u"VYR_archives") +
                         (by_archiving ? u" WHERE archiving_regid = :search_id" : u" WHERE history_regid = :search_id"));
  if (rc == 0) rc = c.setInt(1, 0, by_archiving ? archiving_id : history_id);
  if (rc == 0) rc = c.execute();
  // No row means the table does not archive, which gets its own code apart from real failures.
  if (rc == QO_NO_MORE_ROWS) return QO_NOT_ARCHIVED;
  if (rc != 0) return rc;
  int ind = 0;
  DB_ARCHIVE_INFO r = {};
  c.getInt(1, &ind, &r.archiving_regid);
  c.getInt(2, &ind, &r.history_regid);
  c.getWString(3, &ind, r.from_date, DB_ARCHIVE_COLUMN_LEN);
  c.getWString(4, &ind, r.to_date, DB_ARCHIVE_COLUMN_LEN);
  c.getInt64(5, &ind, &r.archive_date);
  int32_t flags = 0;
  c.getInt(6, &ind, &flags);
  r.archive_flags = flags;
  DB_REGINFO reg = {};
  // The catalogue row holds ids only, so a registration that cannot be read fails the whole call.
  if ((rc = archive_registration(inst, r.archiving_regid, &reg))) return rc;
  vyr::core::wcopy(r.table_name, DB_ARCHIVE_TABLE_LEN, (std::u16string(reg.owner) + u"." + reg.table_name).c_str());
  // Cleared so that nothing of the business table's registration remains for the history's.
  reg = DB_REGINFO{};
  if ((rc = archive_registration(inst, r.history_regid, &reg))) return rc;
  vyr::core::wcopy(r.history_table_name, DB_ARCHIVE_TABLE_LEN,
                   (std::u16string(reg.owner) + u"." + reg.table_name).c_str());
  // Must come after the second lookup: reg now describes the history table, whose row-id column is
  // wanted.
  vyr::core::wcopy(r.history_rowid_column, DB_ARCHIVE_COLUMN_LEN, reg.rowid_column);
  *out = r;
  return 0;
}

int DB_archive_delete_metadata(DB_INSTANCE* inst, int32_t archiving_id) {
  if (!inst) return QO_INVALID_POINTER;
  return S_sp_archive_def_delete(inst, archiving_id);
}

// Takes a Julian day and keeps it on the stream as milliseconds. When the conversion fails, the
// stream's earlier archive time stays in force.
int DB_stream_set_archive_time(DB_STREAM* stream, double moment) {
  if (!stream) return QO_INVALID_POINTER;
  int64_t ms = 0;
  if (int rc = db_moment_from_julian_day(moment, &ms)) return rc;
  stream->archive.archive_time = ms;
  return 0;
}

}  // extern "C"
