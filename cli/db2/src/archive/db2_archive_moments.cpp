// Moments of archives on DB2: a stream's archive time, the DBMS clock read under a share
// lock of a table's archive lock table, and the moment from which a difference query
// sees every committed change of its tables. The moments handed out are UTC with
// milliseconds; the broken-down time is the DBMS's local time.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive/db2_archive_clock.h"
#include "archive/db2_archive_edits.h"
#include "stream/db2_delete_docs.h"
#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_registration_lookup.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_steps.h"
#include "vyr/cli/stream/archive_time.h"
#include "vyr/common/archive_exports.h"
#include "vyr/common/archive_moment.h"
#include "vyr/common/cursor.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

int db_archive_current_timestamps(DB_INSTANCE* inst, vyr::common::CursorTime* utc, vyr::common::CursorTime* local) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr,
                      u"SELECT   CURRENT TIMESTAMP - CURRENT TIMEZONE ,   CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1");
  if (rc == 0) rc = st.execute();
  int null = 0;
  if (rc == 0) rc = st.getDate(1, &null, utc);
  if (rc == 0) rc = st.getDate(2, &null, local);
  st.close();
  return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
}

namespace {

// The lock tables are named from the registration, never from the client's text.
int registration_of(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg) {
  return db_registration_get_by_name(inst, table, reg);
}

// A share lock of the table's archive lock table held until the caller's transaction
// ends: a difference moment taken elsewhere waits for this stream's writes.
int lock_history(DB_STREAM* stream, const VYRWCHAR* table) {
  DB_INSTANCE* inst = stream->common.instance;
  DB_REGINFO reg{};
  if (int rc = registration_of(inst, table, &reg)) return rc;
  const std::u16string lock = db_make_archive_lock_table_name(reg.registration_id, reg.owner);
  return db_execute_ddlsql(inst, u"LOCK TABLE " + lock + u" IN SHARE MODE", true, kDb2KeepOpen);
}

// The UTC time as the core library's day number, the local time broken down.
int dbms_time(DB_INSTANCE* inst, double* moment, struct tm* date) {
  vyr::common::CursorTime utc, local;
  if (int rc = db_archive_current_timestamps(inst, &utc, &local)) return rc;
  return vyr::cli::db_archive_time_of(utc, local, moment, date);
}

// For the export written once in common.
const vyr::common::ArchiveTimeRegistration kArchiveTime({lock_history, dbms_time});
// A stream's deletes of a table archived in place close its rows' versions.
const Db2ArchivedDeleteRegistration kArchivedDelete(S_archive_delete_open);
// Its updates close and copy them, and its inserts open them at the archive time.
const Db2ArchivedEditHooks kArchivedEditHooks{S_archive_init_edit, S_archive_close_and_copy, S_archive_undo_edit,
                                              db_archive_edit_moment};
const Db2ArchivedEditRegistration kArchivedEdits(&kArchivedEditHooks);

}  // namespace

// The steps of a difference moment: each table and its archive lock table locked against
// their writers, the clock read under the locks, the locks ended with a rollback of the
// primary connection.
class Db2MomentSteps final : public vyr::common::ArchiveMomentSteps {
 public:
  explicit Db2MomentSteps(DB_INSTANCE* inst) : inst_(inst) {}

  // The rollback would take a user transaction's pending edits with it.
  int may_start() override { return db_trans_in_user_trans(inst_) ? int(QO_TRANS_IN_PROGRESS) : 0; }

  int target(const VYRWCHAR* table, std::vector<std::u16string>* names) override {
    DB_REGINFO reg{};
    if (int rc = registration_of(inst_, table, &reg)) return rc;
    VYRWCHAR own[DB_ARCHIVE_TABLE_LEN * 2] = {};
    if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, own)) return rc;
    names->push_back(db_make_archive_lock_table_name(reg.registration_id, reg.owner));
    names->push_back(own);
    return 0;
  }

  int lock(const std::u16string& name) override {
    return db_execute_ddlsql(inst_, u"LOCK TABLE " + name + u" IN EXCLUSIVE MODE", false, kDb2KeepOpen);
  }

  int clock(double* moment) override {
    vyr::common::CursorTime utc, local;
    if (int rc = db_archive_current_timestamps(inst_, &utc, &local)) return rc;
    return vyr::cli::db_archive_moment_of(utc, moment);
  }

  int release() override { return db_rollback_ddlsql(inst_); }

 private:
  DB_INSTANCE* inst_;
};

}  // namespace vyr::db2

extern "C" int DB_stream_set_archive_time(DB_STREAM* stream, double moment) {
  return vyr::cli::db_stream_set_archive_time(stream, moment);
}

extern "C" int DB_archive_differences_init(DB_INSTANCE* inst, int32_t count, const VYRWCHAR* const* tables,
                                           double* moment) {
  return vyr::common::db_archive_differences_moment(inst, count, tables, moment, vyr::db2::Db2MomentSteps(inst));
}
