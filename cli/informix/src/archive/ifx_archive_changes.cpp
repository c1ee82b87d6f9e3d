// Archive moments and changes on Informix. The moments handed out are UTC (a table
// archived in place stamps its rows in UTC); a history table keeps local time, so its
// window is turned into local time before its rows are compared.
#include "archive/ifx_archive_changes.h"

#include <cstring>
#include <ctime>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "archive/ifx_archive_catalogue.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "spatial_ref/ifx_srids.h"
#include "stream/ifx_shape_transfer.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_steps.h"
#include "vyr/cli/stream/archive_time.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/common/archive_exports.h"
#include "vyr/common/archive_moment.h"
#include "vyr/common/cursor.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_session.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kHistoryTable = 0x100000;

// The failure of a statement as the stream's extended error (and the instance's).
void stream_error(DB_STREAM* s, const vyr::common::CursorError& e) {
  DB_INSTANCE* inst = s->common.instance;
  db_cli_set_instance_xerr(inst, e);
  DB_stream_set_xerr(s, &inst->common.xerr);
}

// The instance's error of a statement db_execute_ddlsql ran, on the stream too.
int stream_ddl(DB_STREAM* s, const Text& sql) {
  const int rc = db_execute_ddlsql(s->common.instance, sql, true, kKeepOpen);
  if (rc == 0 || rc == kNoRowTouched) return 0;
  DB_stream_set_xerr(s, &s->common.instance->common.xerr);
  return rc;
}

}  // namespace

int S_make_filter_envelope_shape(DB_STREAM* s, std::vector<unsigned char>* shape, int32_t* srid) {
  if (!s || !s->common.instance || !shape || !srid) return QO_INVALID_POINTER;
  QO_LAYER* layer = s->common.layer;
  if (!layer || !layer->coordref) return QO_INVALID_POINTER;
  if (int rc = db_envelope_shape_parameter(layer->coordref, s->filter_envelope, shape)) return rc;
  // The look-up settles the state of the reference it is given: a copy of the layer's,
  // which stays as the layer cache holds it.
  KxCoordRef* copy = nullptr;
  if (KxCoordRefCreate(&copy) != 0) return QO_OUT_OF_MEMORY;
  int rc = KxCoordRefDuplicate(layer->coordref, copy) == 0 ? 0 : int(QO_OUT_OF_MEMORY);
  if (rc == 0) rc = db_srid_find(s->common.instance, copy, srid);
  copy->description = nullptr;  // the layer's buffer
  KxCoordRefFree(copy);
  if (rc != 0) return rc;
  s->srid_filter = *srid;
  return 0;
}

int S_collect_archive_changes(DB_STREAM* s, const DB_REGINFO& reg, const DB_ARCHIVE_INFO* archive) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  const Text owner = vyr::core::wstr(s->table_owner), table = vyr::core::wstr(s->table_name);
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  const Text from = archive && archive->from_date[0] ? vyr::core::wstr(archive->from_date) : Text(u"KWX_FROM_DATE");
  const Text to = archive && archive->to_date[0] ? vyr::core::wstr(archive->to_date) : Text(u"KWX_TO_DATE");
  // Every name reaches the text: each a plain name first.
  for (const Text* name : {&owner, &table, &rowid, &from, &to})
    if (!db_plain_name(*name)) return QO_INVALID_PARAM_VALUE;
  const int64_t* e = s->filter_envelope;
  // The envelope the spatial constraints left: valid when its maxima are not below its
  // minima (a stream without constraints has none).
  const bool filtered =
      s->common.layer && s->spatial_column[0] && s->filter_count > 0 && e[0] <= e[2] && e[1] <= e[3];
  const Text spatial = vyr::core::wstr(s->spatial_column);
  if (filtered && !db_plain_name(spatial)) return QO_INVALID_PARAM_VALUE;

  const Text changes = u"VYR_ARCHIVING_CHANGES_" + vyr::core::widen(std::to_string(reg.registration_id));
  if (int rc = stream_ddl(s, u" CREATE TEMP TABLE IF NOT EXISTS " + changes +
                                 u"  (    VYR_ROW_ID BIGINT NOT NULL,   DML_TYPE INTEGER NOT NULL )  WITH NO LOG "))
    return rc;
  if (int rc = stream_ddl(s, u" DELETE FROM " + changes + u" ")) return rc;
  inst->archive_changes_table = changes;

  std::vector<unsigned char> shape;
  int32_t srid = 0;
  if (filtered)
    if (int rc = S_make_filter_envelope_shape(s, &shape, &srid)) return rc;
  const Text filter = filtered ? u"AND QO_EnvelopesIntersect(" + owner + u"." + table + u"." + spatial +
                                     u", QO_GeomFromVyr(?, NULL, ?))"
                               : Text();
  const Text lo = u" ? /* low moment */ ", hi = u" ? /* high moment */ ";
  const Text sql = u" INSERT INTO " + changes + u"  SELECT " + rowid + u" ,  CASE    WHEN ( MIN ( " + from + u" ) >" +
                   lo + u"     AND MAX ( " + to + u" ) >" + hi + u")   THEN 1 /* INSERT */    WHEN ( MIN ( " + from +
                   u" ) <=" + lo + u"     AND MAX ( " + to + u" ) >" + hi +
                   u")   THEN 2 /* UPDATE */    WHEN ( MIN ( " + from + u" ) <=" + lo + u"     AND MAX ( " + to +
                   u" ) <=" + hi + u")   THEN 3 /* DELETE */    ELSE 4 /* INSERT followed by DELETE */  END  FROM " +
                   owner + u"." + table + u"  WHERE ( ( " + from + u" >" + lo + u"     AND " + from + u" <=" + hi +
                   u")    OR ( " + to + u" >" + lo + u"     AND " + to + u" <=" + hi + u") )  " + filter +
                   u"  GROUP BY " + rowid + u" ";
  std::vector<vyr::common::CursorParam> params(10, {DB_CT_DATE, 16});
  if (filtered) {
    params.push_back({DB_CT_BLOB, int32_t(shape.size())});
    params.push_back({DB_CT_INTEGER, 4});
  }
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, s, sql, params);
  for (int i = 0; i < 10 && rc == 0; ++i)
    rc = st.setDate(i + 1, 0, i % 2 ? &inst->archive_high_moment : &inst->archive_low_moment);
  if (filtered && rc == 0) rc = st.setBlob(11, 0, std::span<const unsigned char>(shape));
  if (filtered && rc == 0) rc = st.setInt(12, 0, srid);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS || rc == kNoRowTouched) rc = 0;
  if (rc != 0) stream_error(s, st.lastError());
  st.close();
  return rc;
}

namespace {

// The lock a reader or a difference takes: a table archived in place has its archive
// lock table; a history table has none and is locked itself.
int lock_target(DB_INSTANCE* inst, const VYRWCHAR* table, Text* out) {
  DB_REGINFO reg{};
  if (!db_registration_by_name(inst, vyr::core::wstr(table), &reg)) return QO_TABLE_NOREGISTERED;
  const Text owner = vyr::core::wstr(reg.owner), name = vyr::core::wstr(reg.table_name);
  if (!db_plain_name(owner) || !db_plain_name(name)) return QO_INVALID_PARAM_VALUE;
  *out = db_archives_in_place(reg) ? owner + u".l" + vyr::core::widen(std::to_string(reg.registration_id))
                                   : owner + u"." + name;
  return 0;
}

// A share lock held until the caller's transaction ends: a difference moment taken
// elsewhere waits for this stream's writes.
int lock_history(DB_STREAM* stream, const VYRWCHAR* table) {
  DB_INSTANCE* inst = stream->common.instance;
  Text lock;
  if (int rc = lock_target(inst, table, &lock)) return rc;
  return db_execute_ddlsql(inst, u"LOCK TABLE " + lock + u" IN SHARE MODE", true, kKeepOpen);
}

// The UTC time as the core library's day number, the local time broken down.
int dbms_time(DB_INSTANCE* inst, double* moment, struct tm* date) {
  vyr::common::CursorTime utc, local;
  if (int rc = S_get_archive_moments(inst, &utc, &local)) return rc;
  return vyr::cli::db_archive_time_of(utc, local, moment, date);
}

// For the export written once in common.
const vyr::common::ArchiveTimeRegistration kArchiveTime({lock_history, dbms_time});

}  // namespace

// The steps of a difference moment: each table's lock target, and the table itself where
// that is another, locked against their writers, the clock read under the locks, the
// locks ended with a rollback of the primary connection.
class InformixMomentSteps final : public vyr::common::ArchiveMomentSteps {
 public:
  explicit InformixMomentSteps(DB_INSTANCE* inst) : inst_(inst) {}

  // The rollback would take a user transaction's pending edits with it.
  int may_start() override { return inst_->user_trans_active ? int(QO_TRANS_IN_PROGRESS) : 0; }

  int target(const VYRWCHAR* table, std::vector<std::u16string>* names) override {
    std::u16string lock;
    if (int rc = lock_target(inst_, table, &lock)) return rc;
    DB_REGINFO reg{};
    (void)db_registration_by_name(inst_, vyr::core::wstr(table), &reg);
    const std::u16string own = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
    names->push_back(lock);
    if (lock != own) names->push_back(own);
    return 0;
  }

  int lock(const std::u16string& name) override {
    return db_execute_ddlsql(inst_, u"LOCK TABLE " + name + u" IN EXCLUSIVE MODE", true, kKeepOpen);
  }

  int clock(double* moment) override {
    vyr::common::CursorTime utc, local;
    if (int rc = S_get_archive_moments(inst_, &utc, &local)) return rc;
    return vyr::cli::db_archive_moment_of(utc, moment);
  }

  int release() override {
    return SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst_->primary, false)) ? 0 : int(QO_DB_IO_ERROR);
  }

 private:
  DB_INSTANCE* inst_;
};

}  // namespace vyr::informix

// The moment the stream's archive reads and edits take, as DB2 keeps it.
extern "C" int DB_stream_set_archive_time(DB_STREAM* stream, double moment) {
  return vyr::cli::db_stream_set_archive_time(stream, moment);
}

extern "C" int DB_archive_differences_init(DB_INSTANCE* inst, int32_t count, const VYRWCHAR* const* tables,
                                           double* moment) {
  return vyr::common::db_archive_differences_moment(inst, count, tables, moment,
                                                    vyr::informix::InformixMomentSteps(inst));
}

extern "C" int DB_stream_query_archive_differences(DB_STREAM* stream, const DB_REGINFO* registration,
                                                   const DB_ARCHIVE_INFO* archive, double from, double to,
                                                   int64_t counts[3], int64_t* ids[3]) {
  using namespace vyr::informix;
  return vyr::common::db_archive_export_differences(
      stream, registration, archive, counts, ids, [&](DB_INSTANCE* inst) -> int {
        const DB_REGINFO& reg = *registration;
        const bool history = (reg.object_flags & kHistoryTable) != 0;
        SQL_TIMESTAMP_STRUCT low{}, high{};
        if (int rc = vyr::cli::db_archive_moment_timestamp(from, history, &low)) return rc;
        if (int rc = vyr::cli::db_archive_moment_timestamp(to, history, &high)) return rc;
        vyr::core::wcopy(stream->table_owner, vyr::cli::kStreamNameChars, reg.owner);
        vyr::core::wcopy(stream->table_name, vyr::cli::kStreamTableChars, reg.table_name);
        stream->spatial_column[0] = 0;
        DB_REGINFO rows = reg;
        if (history) {
          // A history table's versions each have a row id of their own; the rows are
          // told apart by the business table's.
          DB_REGINFO business{};
          if (!db_registration_by_name(inst, vyr::core::wstr(archive->table_name), &business))
            return QO_TABLE_NOREGISTERED;
          vyr::core::wcopy(rows.rowid_column, DB_REGINFO_NAME_LEN, business.rowid_column);
        }
        if (reg.object_flags & 0x4) {
          QO_LAYER* layer = nullptr;
          if (int rc = DB_layer_get_info_by_table_name(inst, stream, reg.table_name, nullptr, reg.owner, &layer))
            return rc;
          if (!layer) return QO_LAYER_NOEXIST;
          stream->common.layer = layer;
          vyr::core::wcopy(stream->spatial_column, vyr::cli::kStreamNameChars, layer->spatial_column);
        }
        inst->archive_low_moment = low, inst->archive_high_moment = high;
        std::vector<int64_t> lists[3];
        if (int rc = S_collect_archive_changes(stream, rows, archive)) return rc;
        vyr::common::CursorError failure;
        if (int rc = vyr::cli::db_archive_changes_read(inst, inst->archive_changes_table, lists, &failure)) {
          stream_error(stream, failure);
          return rc;
        }
        return vyr::common::db_archive_differences_answer(lists[0], lists[1], lists[2], counts, ids);
      });
}
