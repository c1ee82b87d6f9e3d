// Archiving in place on Informix over the scripted driver: the switch on and off as one
// unit of work in the primary connection's open transaction (nothing committed there, a
// failure at any step returned at once), a table archived already refused before any
// statement, an earlier half-finished attempt's leftovers cleared with their errors
// passed over, the object id's serial continuing after the numbered rows.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "archive/ifx_archive_in_place.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace archive_in_place_cases {
namespace {

constexpr int32_t kArchiving = 0x40000;

DB_REGINFO parcels(int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

// The table's registered columns: none carries the UUID flag unless asked.
bool g_uuid = false;
int32_t column_defs(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO gid{};
  vyr::core::wcopy(gid.column_name, DB_COLREG_COLUMN_LEN, u"gid");
  gid.object_flags = 0x100;
  *out = g_uuid ? &gid : nullptr;
  *count = g_uuid ? 1 : 0;
  return 0;
}
int32_t archived_parcels(void*, int64_t, DB_REGINFO* out) {
  *out = parcels(1 | kArchiving);
  vyr::core::wcopy(out->imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_evw");
  return 0;
}

// One statement of a transcript and how the driver answers it.
struct Step {
  std::string sql;
  enum Answer { kDone, kMissing, kCode, kRows, kCount, kNoArchive, kUnprepared, kNoRoutine } answer = kDone;
  long rows = 0;
  bool secondary = false;
  std::vector<std::string> binds = {};
  // Further executions of the same prepared statement, each with its binds.
  std::vector<std::vector<std::string>> again = {};
};

class InformixArchiveInPlace : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    inst_->common.hooks.column_defs_hook = column_defs;
    inst_->common.hooks.registration_by_id_hook = archived_parcels;
    g_uuid = false;
    odbc_.reset();
  }
  // Scripts the steps, the one at `fail_at` (if any) failing with a DBMS error.
  void script(const std::vector<Step>& steps, size_t fail_at = size_t(-1)) {
    odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"2026-03-29 02:30:00.000"});
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      odbc_.expect(s.sql.c_str());
      odbc_.on_connection(s.secondary ? first_ + 1 : first_);
      if (!s.binds.empty()) odbc_.binds(s.binds);
      if (i == fail_at) {
        odbc_.fail("HY000", -1, "injected failure");
        return;
      }
      switch (s.answer) {
        case Step::kDone: break;
        case Step::kMissing: odbc_.fail("42000", -206, "object not found"); break;
        case Step::kCode: answer_code(s.rows); break;
        case Step::kNoArchive:
          odbc_.column("archiving_regid", SQL_INTEGER, 10, 0, false);
          odbc_.column("history_regid", SQL_INTEGER, 10, 0, false);
          odbc_.column("from_date", SQL_WVARCHAR, 32, 0, false);
          odbc_.column("to_date", SQL_WVARCHAR, 32, 0, false);
          odbc_.column("archive_date", SQL_TYPE_TIMESTAMP, 19, 0, false);
          odbc_.column("archive_flags", SQL_BIGINT, 19, 0, false);
          if (s.rows) odbc_.row({"12", "12", "kwx_from_date", "kwx_to_date", "2026-03-29 01:30:00", "0"});
          break;
        case Step::kRows: odbc_.row_count(s.rows); break;
        case Step::kCount:
          odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
          odbc_.row({s.rows ? "1" : "0"});
          break;
        case Step::kNoRoutine: odbc_.fail("HY000", -674, "Routine can not be resolved."); break;
        case Step::kUnprepared: odbc_.fail_prepare("42000", -206, "object not found"); break;
      }
      for (const std::vector<std::string>& b : s.again) {
        odbc_.next_execution();
        odbc_.binds(b);
        odbc_.row({"0"});
      }
    }
  }
  void answer_code(long refused) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({refused == 0 ? "0" : "-20414"});
  }
  std::string primary_commit() const { return "commit " + std::to_string(first_) + ";"; }
};

constexpr const char* kRegistered =
    "SELECT count(*) FROM VYRSCRIPT:vyr.table_registry WHERE database_name = ? AND table_name = ? AND owner = ?";

// A table without keys: each kind only counted.
std::vector<Step> key_counts() {
  const std::string counts_from =
      " FROM   informix.systables st ,   informix.sysindices si ,   informix.sysconstraints so  WHERE st.owner = ?  "
      "AND st.tabname = ?  AND st.tabid = si.tabid  AND si.idxname = so.idxname  AND so.constrtype = '";
  return {
      {" SELECT COUNT(*) " + counts_from + "P' ", Step::kCount, 0, false, {"editor1", "parcels"}},
      {" SELECT COUNT(*) " + counts_from + "U' ", Step::kCount, 0, false, {"editor1", "parcels"}},
      {" SELECT COUNT(*)  FROM    informix.systables st ,    informix.sysindices si      LEFT OUTER JOIN "
       "informix.sysconstraints so        ON ( si.idxname = so.idxname )  WHERE st.owner = ?  AND st.tabname = ?  AND "
       "st.tabid = si.tabid  AND si.idxtype = 'U'  AND so.constrname IS NULL ",
       Step::kCount, 0, false, {"editor1", "parcels"}},
  };
}

// The steps of `head`, then `tail`'s.
std::vector<Step> joined(std::vector<Step> head, const std::vector<Step>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<Step> enable_steps() {
  return joined(joined({
      {"SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
       "VYRSCRIPT:vyr.vyr_archives WHERE archiving_regid = ?",
       Step::kNoArchive, 0, false, {"12"}},
      // The leftovers of an earlier attempt: what is not there is passed over.
      {"ALTER TABLE editor1.parcels DROP ( KWX_FROM_DATE, KWX_TO_DATE, KWX_ARCHIVE_OID ) ", Step::kMissing},
      {"DROP SEQUENCE kwx_archive_oid_12 ", Step::kMissing},
      {"DROP INDEX editor1.r12_vyr_rowid_uk"},
      {"DROP TABLE editor1.l12", Step::kMissing},
      {"{call vyr.vyr_delete_colreg (?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_from_date"}},
      {"{call vyr.vyr_delete_colreg (?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_to_date"}},
      {"{call vyr.vyr_delete_colreg (?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_archive_oid"}},
      {"{call VYRSCRIPT:vyr.vyr_archives_def_delete (?)}", Step::kCode, 1, true, {"12"}},
      {"ALTER TABLE editor1.parcels ADD ( KWX_FROM_DATE DATETIME YEAR TO FRACTION(5) DEFAULT CURRENT YEAR TO "
       "FRACTION(5) NOT NULL, KWX_TO_DATE DATETIME YEAR TO FRACTION(5) DEFAULT CURRENT YEAR TO FRACTION(5) NOT NULL, "
       "KWX_ARCHIVE_OID INTEGER DEFAULT 0 NOT NULL ) "},
      {"CREATE SEQUENCE kwx_archive_oid_12 START WITH 1 INCREMENT BY 1 NOCACHE NOCYCLE"},
      {"LOCK TABLE editor1.parcels IN EXCLUSIVE MODE"},
      {"UPDATE editor1.parcels SET KWX_FROM_DATE = DATETIME(2026-03-29 01:30:00.00000) YEAR TO FRACTION(5) , "
       "KWX_TO_DATE = DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5) , KWX_ARCHIVE_OID = "
       "kwx_archive_oid_12.NEXTVAL ",
       Step::kRows, 3},
      {"DROP SEQUENCE kwx_archive_oid_12 "},
      {"ALTER TABLE editor1.parcels MODIFY ( KWX_FROM_DATE DATETIME YEAR TO FRACTION(5) NOT NULL, KWX_TO_DATE "
       "DATETIME YEAR TO FRACTION(5) NOT NULL, KWX_ARCHIVE_OID SERIAL(4) ) "},
      {"CREATE INDEX editor1.r12_vyr_rowid_uk ON editor1.parcels (objectid)"},
  }, key_counts()), {
      {"CREATE INDEX kwx_ct1_12 ON editor1.parcels (KWX_FROM_DATE,KWX_TO_DATE)"},
      {"ALTER TABLE editor1.parcels ADD CONSTRAINT UNIQUE (KWX_TO_DATE,objectid) CONSTRAINT kwx_ct2_12"},
      {"ALTER TABLE editor1.parcels ADD CONSTRAINT UNIQUE (KWX_ARCHIVE_OID) CONSTRAINT kwx_ct3_12"},
      // The archiving flag joins the unit of work.
      {"{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}", Step::kCode, 0, false,
       {"12", "objectid", "<null>", "262145", "<null>", "<null>", "<null>"}},
      {"{call vyr.update_last_modified (?,?)}", Step::kDone, 0, true, {"table_registry", "2026-03-29 02:30:00.0"}},
      {"CREATE TABLE editor1.l12 ( dummy CHAR(1) )"},
      {"REVOKE ALL ON editor1.l12 FROM PUBLIC"},
      {"GRANT SELECT ON editor1.l12 TO PUBLIC"},
      // The view's describe fails: the view does not stop the switch.
      {" SELECT * FROM editor1.parcels ", Step::kUnprepared},
      {"{ call vyr.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_from_date", "7", "16", "<null>", "<null>", "0", "<null>"}},
      {kRegistered, Step::kCount, 1, false, {"VYRSCRIPT", "parcels", "editor1"}},
      {"{ call vyr.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_to_date", "7", "16", "<null>", "<null>", "0", "<null>"}},
      {kRegistered, Step::kCount, 1, false, {"VYRSCRIPT", "parcels", "editor1"}},
      {"{ call vyr.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_archive_oid", "2", "4", "<null>", "<null>", "0", "<null>"}},
      {kRegistered, Step::kCount, 1, false, {"VYRSCRIPT", "parcels", "editor1"}},
      {"{call VYRSCRIPT:vyr.vyr_archives_def_insert (?,?,?,?,?,?)}", Step::kCode, 0, true,
       {"12", "12", "kwx_from_date", "kwx_to_date", "2026-03-29 01:30:00.0", "0"}},
  });
}

// Three rows numbered from 1: the serial goes on at 4; the primary connection is never
// committed (the catalogue row is the secondary's own).
TEST_F(InformixArchiveInPlace, EnablingNumbersTheRowsAndCommitsNothing) {
  script(enable_steps());
  const DB_REGINFO r = parcels(1);
  EXPECT_EQ(vyr::informix::S_archive_enable_in_place(inst_, &r, 1774747800), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions().find(primary_commit()), std::string::npos) << odbc_.transactions();
}

// A failure at any step of the switch is returned at once, nothing after it runs and the
// primary connection is not committed: the caller's rollback undoes every earlier step.
TEST_F(InformixArchiveInPlace, AFailureAtAnyStepReturnsAtOnceAndCommitsNothing) {
  const std::vector<Step> steps = enable_steps();
  for (const char* head : {"ALTER TABLE editor1.parcels ADD (", "CREATE SEQUENCE", "LOCK TABLE", "UPDATE ",
                           "DROP SEQUENCE kwx_archive_oid_12 ", "ALTER TABLE editor1.parcels MODIFY",
                           "CREATE INDEX editor1.r12", " SELECT COUNT(*)", "CREATE INDEX kwx_ct1_12",
                           "ALTER TABLE editor1.parcels ADD CONSTRAINT UNIQUE (KWX_TO", "CREATE TABLE editor1.l12",
                           "GRANT SELECT"}) {
    SCOPED_TRACE(head);
    size_t at = 0;
    // The switch's own steps come after the leftovers' clearing (its DROP SEQUENCE first).
    while (at < steps.size() && (steps[at].sql.rfind(head, 0) != 0 || at < 9)) ++at;
    ASSERT_LT(at, steps.size());
    odbc_.reset();
    script(steps, at);
    const DB_REGINFO r = parcels(1);
    EXPECT_EQ(vyr::informix::S_archive_enable_in_place(inst_, &r, 1774747800), QO_DB_IO_ERROR) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions().find(primary_commit()), std::string::npos) << odbc_.transactions();
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// A table archived already (by its flag, or by its catalogue row) is refused before
// anything is cleared, whatever the moment: clearing it would make its history current
// rows. A moment of 0 for a table not archived is refused after the catalogue's read,
// before anything changes.
TEST_F(InformixArchiveInPlace, ASecondEnableIsRefusedWithNothingChanged) {
  const DB_REGINFO flagged = parcels(1 | kArchiving);
  EXPECT_EQ(vyr::informix::S_archive_enable_in_place(inst_, &flagged, 1774747800), QO_ALREADY_ARCHIVING);
  EXPECT_EQ(vyr::informix::S_archive_enable_in_place(inst_, &flagged, 0), QO_ALREADY_ARCHIVING);
  EXPECT_EQ(odbc_.faults(), "");
  const DB_REGINFO r = parcels(1);
  const char* catalogue_read =
      "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
      "VYRSCRIPT:vyr.vyr_archives WHERE archiving_regid = ?";
  for (int64_t moment : {int64_t(1774747800), int64_t(0)}) {
    SCOPED_TRACE(moment);
    // The catalogue row is there: only its read runs.
    script({{catalogue_read, Step::kNoArchive, 1, false, {"12"}}});
    EXPECT_EQ(vyr::informix::S_archive_enable_in_place(inst_, &r, moment), QO_ALREADY_ARCHIVING) << odbc_.faults();
  }
  script({{catalogue_read, Step::kNoArchive, 0, false, {"12"}}});
  EXPECT_EQ(vyr::informix::S_archive_enable_in_place(inst_, &r, 0), QO_INVALID_PARAM_VALUE) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "");
}

// Switching off drops the view (procedures already gone passed over), keeps exactly the
// rows whose period is open, takes KWX_TO_DATE out of the keys, makes the row-id index
// unique again and drops the lock table and registry rows, all uncommitted.
std::vector<Step> disable_steps() {
  return joined(joined({
      {"DROP VIEW editor1.parcels_evw "},
      {"DROP PROCEDURE editor1.nvv12_insert"},
      {"DROP PROCEDURE editor1.nvv12_update", Step::kNoRoutine},
      {"DROP PROCEDURE editor1.nvv12_delete"},
      {"DELETE FROM editor1.parcels WHERE KWX_TO_DATE < DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)",
       Step::kRows, 5},
      {"DROP INDEX kwx_ct1_12"},
      {"ALTER TABLE editor1.parcels DROP CONSTRAINT kwx_ct2_12"},
      {"ALTER TABLE editor1.parcels DROP CONSTRAINT kwx_ct3_12"},
  }, key_counts()), {
      {"ALTER TABLE editor1.parcels DROP ( KWX_FROM_DATE, KWX_TO_DATE, KWX_ARCHIVE_OID ) "},
      {"DROP INDEX editor1.r12_vyr_rowid_uk"},
      {"CREATE UNIQUE INDEX editor1.r12_vyr_rowid_uk ON editor1.parcels (objectid)"},
      {"DROP TABLE editor1.l12"},
      {"{call vyr.vyr_delete_colreg (?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_from_date"}},
      {"{call vyr.vyr_delete_colreg (?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_to_date"}},
      {"{call vyr.vyr_delete_colreg (?,?,?,?)}", Step::kCode, 0, false,
       {"VYRSCRIPT", "parcels", "editor1", "kwx_archive_oid"}},
  });
}

TEST_F(InformixArchiveInPlace, DisablingKeepsTheOpenRowsAndCommitsNothing) {
  script(disable_steps());
  EXPECT_EQ(vyr::informix::S_archive_disable_in_place(inst_, 12), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "");
}

// The exports make each switch one unit of work: committed on the primary connection when
// every step went through, rolled back (nothing committed there) when one fails.
TEST_F(InformixArchiveInPlace, TheExportsCommitTheSwitchOrRollItBack) {
  const std::string rollback = "rollback " + std::to_string(first_) + ";";
  const DB_REGINFO r = parcels(1);
  script(enable_steps());
  EXPECT_EQ(DB_archive_create_history(inst_, &r, u"", u"", u"", 1774747800), 0) << odbc_.faults();
  EXPECT_NE(odbc_.transactions().find(primary_commit()), std::string::npos) << odbc_.transactions();
  EXPECT_EQ(odbc_.transactions().find(rollback), std::string::npos) << odbc_.transactions();

  const std::vector<Step> on = enable_steps();
  odbc_.reset();
  size_t lock_table = 0;
  while (lock_table < on.size() && on[lock_table].sql != "CREATE TABLE editor1.l12 ( dummy CHAR(1) )") ++lock_table;
  ASSERT_LT(lock_table, on.size());
  script(on, lock_table);
  EXPECT_EQ(DB_archive_create_history(inst_, &r, nullptr, nullptr, nullptr, 1774747800), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions().find(primary_commit()), std::string::npos) << odbc_.transactions();
  EXPECT_NE(odbc_.transactions().find(rollback), std::string::npos) << odbc_.transactions();

  // Switching off: the catalogue row goes (on the secondary connection) before the commit.
  const DB_REGINFO in_place{};
  const Step row_gone = {"{call VYRSCRIPT:vyr.vyr_archives_def_delete (?)}", Step::kCode, 0, true, {"12"}};
  odbc_.reset();
  script(joined(disable_steps(), {row_gone}));
  EXPECT_EQ(DB_archive_delete(inst_, 12, &in_place, 0), 0) << odbc_.faults();
  EXPECT_NE(odbc_.transactions().find(primary_commit()), std::string::npos) << odbc_.transactions();

  // A refused catalogue delete rolls the table's change back.
  Step refused = row_gone;
  refused.rows = 1;
  odbc_.reset();
  script(joined(disable_steps(), {refused}));
  EXPECT_EQ(DB_archive_delete(inst_, 12, &in_place, 0), QO_NOT_ARCHIVED) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions().find(primary_commit()), std::string::npos) << odbc_.transactions();
  EXPECT_NE(odbc_.transactions().find(rollback), std::string::npos) << odbc_.transactions();

  // With a history table only the catalogue row goes.
  DB_REGINFO history{};
  history.registration_id = 13;
  odbc_.reset();
  script({row_gone});
  EXPECT_EQ(DB_archive_delete(inst_, 12, &history, 0), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.faults(), "");
}

// Refusals before any statement: a client's open transaction would end with the unit's
// commit; a table of another database; a history table of its own, not made here.
TEST_F(InformixArchiveInPlace, TheExportsRefuseBeforeAnyStatement) {
  DB_REGINFO r = parcels(1);
  const DB_REGINFO in_place{};
  inst_->user_trans_active = 1;
  EXPECT_EQ(DB_archive_create_history(inst_, &r, u"", u"", u"", 1774747800), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(DB_archive_delete(inst_, 12, &in_place, 0), QO_TRANS_IN_PROGRESS);
  inst_->user_trans_active = 0;
  // A history table's name is the table part alone.
  EXPECT_EQ(DB_archive_create_history(inst_, &r, u"editor1.parcels_h", u"f", u"t", 1774747800), QO_INVALID_NAME);
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_archive_create_history(inst_, &r, u"", u"", u"", 1774747800), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_archive_create_history(nullptr, &r, u"", u"", u"", 1), QO_INVALID_POINTER);
  EXPECT_EQ(DB_archive_delete(inst_, 12, nullptr, 0), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(odbc_.transactions(), "");
}

}  // namespace
}  // namespace archive_in_place_cases
