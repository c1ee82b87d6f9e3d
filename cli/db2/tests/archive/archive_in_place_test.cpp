// Archiving made in place: the archive columns filled as versions from the moment (UTC)
// and numbered, the keys with the to-date, the archive objects, the column registry rows,
// the edit view, the catalogue row, all in one unit of work that a failure rolls back;
// refused for a table of another database, one that archives already, moment 0.
// Archiving removed. In place: the edit view, the archive keys, the past versions, the
// keys without the to-date, the UUID indexes, the archive columns and their registry rows
// and the registration's flag go in one unit of work, so a failure there rolls the table
// back with its history; the table is reorganised, then its row-id index is made unique
// again and its lock table dropped; the catalogue row goes last. A history table keeps
// its rows: only the catalogue row goes. An open client transaction is refused.
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "versioning/db2_archive_view.h"
#include "vyr/column_def.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_archive_removal_test {

using db2test::scripted_db2;

// Bit 0x40000 marks a registration that archives: removal has to write these flags back without it
// (0x40003 becomes 0x3), and making the archive has to add it.
constexpr int32_t kFlags = 0x1 | 0x2 | 0x40000;
// A history registration of id 0: archived in place.
const DB_REGINFO kInPlace{};

// Answers the instance's registration lookup without a statement, so no test scripts a read of the
// table registry. Only id 14 is known; another id leaves the output untouched. The reset comes
// first because the fields not set below have to be zero. The context argument is unused, which
// lets tests call it directly with nullptr.
int32_t by_id(void*, int64_t id, DB_REGINFO* out) {
  if (id != 14) return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 14;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(out->imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  out->object_flags = kFlags;
  out->minimum_id = 1;
  return 0;
}

// GID is the table's UUID column.
DB_COLUMN_REGINFO g_columns[2];
// Both entries are rebuilt at each call, so a change that one run makes to them cannot reach the
// next. The archive columns are not listed.
int32_t columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  g_columns[0] = DB_COLUMN_REGINFO{};
  g_columns[1] = DB_COLUMN_REGINFO{};
  vyr::core::wcopy(g_columns[0].column_name, DB_COLREG_COLUMN_LEN, u"OBJECTID");
  vyr::core::wcopy(g_columns[1].column_name, DB_COLREG_COLUMN_LEN, u"GID");
  // This flag is what singles out GID as the UUID column, and so why the tests expect index
  // UUID_14 to be dropped and made again on it.
  g_columns[1].object_flags = 0x100;
  *out = g_columns;
  *count = 2;
  return 0;
}
// Does nothing because the rows live in the static array above; freeing them would be an error.
void release(int16_t, DB_COLUMN_REGINFO*) {}

class Db2ArchiveRemoval : public db2test::Db2OpenTest {
 protected:
  // Registration and column lookups go to the functions above, so the scripts hold only the
  // statements of the archive work itself. The clock is marked as read with offset 0, and no test
  // scripts a clock query.
  void SetUp() override {
    open_as("OWNER", u"owner");
    inst_->clock_read = 1;
    inst_->clock_offset = 0;
    inst_->common.hooks.registration_by_id_hook = by_id;
    inst_->common.hooks.column_defs_hook = columns;
    inst_->common.hooks.column_defs_release = release;
  }
  // Expects a statement on the primary connection, where the unit of work runs. Calls such as
  // fail, binds or output that follow it describe this same statement, which is why the registry
  // procedures go through it too.
  void ddl(const char* sql) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
  }
  // The count is 0 here, so the key rebuild finds nothing of that kind and no query for names or
  // columns follows. Rebuilding real keys is tested in Db2ArchiveKeys.
  void key_count(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().binds({"OWNER", "ROADS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"0"});
  }
  // The row goes through the autonomous connection, so its commit is separate from the table's
  // unit of work. Output 2 is the procedure's code and output 3 its message.
  void catalogue_delete() {
    scripted_db2().expect("call VYR.vyr_archives_del (?,?,?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"14", "<out>", "<out>"});
    scripted_db2().output(2, "0");
    scripted_db2().output(3, "");
  }
};

// Each pass scripts the statements in order up to the one that fails, runs the removal and goes on
// to the next pass. Nothing is scripted after the failing statement, so the run has to stop there.
// A new step in the removal needs its statement at the right place here.
TEST_F(Db2ArchiveRemoval, InPlaceTheHistoryGoesInOneUnitOrNotAtAll) {
  const std::string keyed =
      " SELECT COUNT(*)  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
      "AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";
  enum Fail { kPastVersions, kColumns, kReorg, kRowidIndex, kNone };
  for (int fail_at : {kPastVersions, kColumns, kReorg, kRowidIndex, kNone}) {
    SCOPED_TRACE(fail_at);
    // The transaction log grows over all passes; the part from this mark on belongs to the current
    // one.
    const size_t mark = scripted_db2().transactions().size();
    ddl("DROP VIEW OWNER.ROADS_EVW");
    for (const char* t : {"NVV14_INSERT", "NVV14_UPDATE", "NVV14_DELETE"}) {
      ddl(("DROP TRIGGER OWNER." + std::string(t)).c_str());
      // The triggers are reported as undefined in every pass, also in the one that succeeds, so a
      // trigger that is already gone must not end the removal.
      scripted_db2().fail("42704", -204, "an undefined name");
    }
    ddl("DROP INDEX OWNER.kwx_ct1_14");
    ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT kwx_ct2_14");
    ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT kwx_ct3_14");
    // Current versions carry exactly this to-date, so the comparison leaves them alone: of two
    // versions of a road, one ended in 2041 and one open until 9999, only the first is deleted.
    // This has to precede the keys without the to-date, which several versions of one row would
    // violate.
    ddl("DELETE FROM OWNER.ROADS WHERE KWX_TO_DATE < TIMESTAMP '9999-12-31 23:59:59.000000'");
    const std::string primary = std::to_string(primary_);
    if (fail_at == kPastVersions) {
      scripted_db2().fail("57011", -964, "log full");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
      // The log of this pass is one rollback and nothing else, so the dropped view, index and
      // constraints come back together with the rows.
      EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + primary + ";");
      continue;
    }
    key_count(keyed + "'P' ");
    key_count(keyed + "'U' ");
    key_count(" SELECT COUNT(*)  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( "
              "si.INDSCHEMA = so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
              "si.UNIQUERULE = 'U'  AND so.CONSTNAME IS NULL ");
    ddl("DROP INDEX OWNER.UUID_14");
    // An undefined UUID index is tolerated like the triggers. The index made next is a plain one
    // on GID alone, without the to-date that is about to be dropped.
    scripted_db2().fail("42704", -204, "an undefined name");
    ddl("CREATE INDEX OWNER.UUID_14 ON OWNER.ROADS(GID)");
    ddl("ALTER TABLE OWNER.ROADS DROP KWX_FROM_DATE DROP KWX_TO_DATE DROP KWX_ARCHIVE_OID");
    if (fail_at == kColumns) {
      scripted_db2().fail("42893", -478, "a dependent object");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
      // The failure comes at the last change to the table itself, and still no commit may have
      // happened before it.
      EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + primary + ";");
      continue;
    }
    for (const char* c : {"KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"}) {
      // The registry rows are deleted on the primary connection, so they belong to the same unit
      // as the dropped columns and cannot disagree with the table after a failure.
      ddl("call VYR.vyr_delete_colreg (?,?,?,?,?,?)");
      scripted_db2().binds({"GISDB", "ROADS", "OWNER", c, "<out>", "<out>"});
      scripted_db2().output(5, "0");
      scripted_db2().output(6, "");
    }
    // The registration neither archives nor names an edit view any more.
    ddl("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
    // The flags are bound as 3, which is 0x40003 without 0x40000. The seventh value is the edit
    // view's name, now null; making the archive binds ROADS_EVW in the same place.
    scripted_db2().binds({"14", "OBJECTID", "<null>", std::to_string(kFlags & ~0x40000), "<null>", "1", "<null>",
                          "<out>", "<out>"});
    scripted_db2().output(8, "0");
    scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
    scripted_db2().output(3, "2027-01-02-05.00.01.000000");
    scripted_db2().output(4, "0");
    // Db2 leaves a table waiting for a reorganisation after columns are dropped and refuses most
    // work on it until then, so this has to come before the index is made again. The first unit is
    // committed by now: a failure from here on returns an error but no longer brings the history
    // back.
    ddl("CALL SYSPROC.ADMIN_CMD('REORG TABLE OWNER.ROADS')");
    if (fail_at == kReorg) {
      scripted_db2().fail("57016", -668, "the table is not available");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0) << "and the catalogue row stays";
      continue;
    }
    ddl("DROP INDEX OWNER.R14_RK1");
    // The index can be unique again because only one version of each OBJECTID is left. While the
    // table archived, versions of one row shared that id.
    ddl("CREATE UNIQUE INDEX OWNER.R14_RK1 ON OWNER.ROADS (OBJECTID)");
    if (fail_at == kRowidIndex) {
      scripted_db2().fail("23505", -603, "duplicate values");
      // No catalogue delete is scripted for this pass, so the row has to outlive a failure of the
      // second unit as well.
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
      continue;
    }
    ddl("DROP TABLE OWNER.L14");
    catalogue_delete();
    ASSERT_EQ(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
    // The first unit ends with the registry row (its stamp on the autonomous connection),
    // then the reorganisation and the second unit commit; the catalogue row last.
    const std::string p = "commit " + primary + ";", a = "commit " + std::to_string(autonomous_) + ";";
    // The whole log is compared, so one commit more or less on either connection fails the test.
    // The leading primary commit shows that the registry stamp comes only after the first unit is
    // committed.
    EXPECT_EQ(scripted_db2().transactions().substr(mark), p + a + a + p + p + p + a + a);
  }
}

// A history registration with an id other than 0 (here 15) means the versions are in a table of
// their own, so the catalogue delete is the only statement scripted. With a client transaction
// open both kinds are refused, and nothing is scripted for those two calls.
TEST_F(Db2ArchiveRemoval, AHistoryTableKeepsItsRowsAndAnOpenTransactionIsRefused) {
  DB_REGINFO history{};
  history.registration_id = 15;
  catalogue_delete();
  EXPECT_EQ(DB_archive_delete(inst_, 14, &history, 0), 0);

  inst_->user_transaction = 1;
  EXPECT_EQ(DB_archive_delete(inst_, 14, &kInPlace, 0), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(DB_archive_delete(inst_, 14, &history, 0), QO_TRANS_IN_PROGRESS);
  inst_->user_transaction = 0;
}

constexpr const char* kArchives =
    "SELECT   archiving_regid,   history_regid,   from_date,   to_date,   archive_date,   archive_flags FROM "
    "GISDB.VYR.VYR_ARCHIVES WHERE archiving_regid = ?";

// The archive catalogue's read of registration 14, with the row given or none.
void expect_archives(const std::vector<const char*>& row) {
  scripted_db2().expect(kArchives);
  scripted_db2().binds({"14"});
  scripted_db2().column("ARCHIVING_REGID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("HISTORY_REGID", SQL_INTEGER, 10, 0, false);
  // FROM_DATE and TO_DATE are text because they hold the names of the date columns, such as
  // KWX_FROM_DATE; only ARCHIVE_DATE is a moment.
  scripted_db2().column("FROM_DATE", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("TO_DATE", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("ARCHIVE_DATE", SQL_TYPE_TIMESTAMP, 26, 6, false);
  scripted_db2().column("ARCHIVE_FLAGS", SQL_BIGINT, 19, 0, false);
  // An empty row still describes the columns but returns no record, which is how the catalogue
  // says that the table does not archive.
  if (!row.empty()) scripted_db2().row(row);
}

// The first pass fails when the row-id index is made again, the second runs to the end. The
// registration from by_id already archives, so the flag and the view name are taken off before
// use.
TEST_F(Db2ArchiveRemoval, MadeInPlaceInOneUnitOfWork) {
  DB_REGINFO reg{};
  ASSERT_EQ(by_id(nullptr, 14, &reg), 0);
  reg.object_flags = 0x1 | 0x2;
  reg.imv_view_name[0] = 0;
  // The value is above 2147483647, so it also shows that the moment is not cut to 32 bits on its
  // way into the SQL text.
  const int64_t moment = 2224757109;  // 2040-07-01 12:05:09 UTC
  const std::string keyed =
      " SELECT COUNT(*)  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
      "AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    const size_t mark = scripted_db2().transactions().size();
    expect_archives({});
    // The defaults give existing rows a value for the NOT NULL columns. They are only temporary:
    // the ALTER after the UPDATE drops them again.
    ddl("ALTER TABLE OWNER.ROADS ADD KWX_FROM_DATE TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP ADD KWX_TO_DATE "
        "TIMESTAMP NOT NULL DEFAULT CURRENT TIMESTAMP ADD KWX_ARCHIVE_OID INTEGER NOT NULL DEFAULT 0");
    // Turning an existing column into an identity does not number the rows already there, so a
    // sequence numbers them first and is dropped after the UPDATE.
    ddl("CREATE SEQUENCE OWNER.kwx_archive_oid_14 START WITH 1 INCREMENT BY 1 NOCACHE NOCYCLE");
    // The lock has to come before the UPDATE and lasts until the unit ends. The number of updated
    // rows decides where the identity starts, so a row inserted in between would upset the
    // numbering.
    ddl("LOCK TABLE OWNER.ROADS IN EXCLUSIVE MODE");
    // There is no WHERE: each existing row becomes a current version, valid from the given moment
    // and open until the end date.
    ddl("UPDATE OWNER.ROADS SET KWX_FROM_DATE = TIMESTAMP '2040-07-01 12:05:09.000000' , KWX_TO_DATE = TIMESTAMP "
        "'9999-12-31 23:59:59.000000' , KWX_ARCHIVE_OID = OWNER.kwx_archive_oid_14.NEXTVAL");
    scripted_db2().row_count(3);
    ddl("DROP SEQUENCE OWNER.kwx_archive_oid_14");
    // Three rows numbered: the identity goes on with 4.
    ddl("ALTER TABLE OWNER.ROADS ALTER KWX_FROM_DATE DROP DEFAULT ALTER KWX_TO_DATE DROP DEFAULT ALTER "
        "KWX_ARCHIVE_OID DROP DEFAULT SET GENERATED ALWAYS AS IDENTITY ( START WITH 4, INCREMENT BY 1, CACHE 25 )");
    ddl("DROP INDEX OWNER.R14_RK1");
    // The row-id index loses its uniqueness because an edited row will be present in several
    // versions with one OBJECTID.
    ddl("CREATE INDEX OWNER.R14_RK1 ON OWNER.ROADS (OBJECTID)");
    if (fails) {
      scripted_db2().fail("57011", -964, "log full");
      EXPECT_LT(DB_archive_create_history(inst_, &reg, nullptr, nullptr, nullptr, moment), 0);
      // Only the last entry is compared, so what the catalogue read before the unit leaves in the
      // log does not matter.
      const std::string ends = scripted_db2().transactions().substr(mark);
      EXPECT_EQ(ends.substr(ends.size() - ("rollback " + std::to_string(primary_) + ";").size()),
                "rollback " + std::to_string(primary_) + ";")
          << ends;
      continue;
    }
    key_count(keyed + "'P' ");
    key_count(keyed + "'U' ");
    key_count(" SELECT COUNT(*)  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( "
              "si.INDSCHEMA = so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
              "si.UNIQUERULE = 'U'  AND so.CONSTNAME IS NULL ");
    ddl("DROP INDEX OWNER.UUID_14");
    // Two versions of one row share a GID but differ in their to-date, so uniqueness holds only
    // for the pair.
    ddl("CREATE UNIQUE INDEX OWNER.UUID_14 ON OWNER.ROADS(GID, KWX_TO_DATE)");
    ddl("CREATE INDEX OWNER.kwx_ct1_14 ON OWNER.ROADS (KWX_FROM_DATE,KWX_TO_DATE)");
    // With the to-date in the key, an object can have many past versions but only one current:
    // object 7 may have rows ending in 2041 and in 9999, not two ending in 9999. The removal drops
    // these constraints by the same names.
    ddl("ALTER TABLE OWNER.ROADS ADD CONSTRAINT kwx_ct2_14 UNIQUE (KWX_TO_DATE,OBJECTID)");
    ddl("ALTER TABLE OWNER.ROADS ADD CONSTRAINT kwx_ct3_14 UNIQUE (KWX_ARCHIVE_OID)");
    ddl("CREATE TABLE OWNER.L14 ( dummy CHAR(1) )");
    ddl("GRANT SELECT ON OWNER.L14 TO PUBLIC");
    for (const auto& [c, type, size] : {std::tuple{"KWX_FROM_DATE", "7", "16"}, std::tuple{"KWX_TO_DATE", "7", "16"},
                                        std::tuple{"KWX_ARCHIVE_OID", "2", "4"}}) {
      // One row for each archive column, written on the primary connection so that a rollback
      // takes them away with the columns.
      ddl("call VYR.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?,?,?)");
      scripted_db2().binds({"GISDB", "ROADS", "OWNER", c, type, size, "<null>", "<null>", "0", "<null>", "<out>", "<out>"});
      scripted_db2().output(11, "0");
      scripted_db2().output(12, "");
    }
    // The view is built from the columns the table has after the ALTER, so the three archive
    // columns have to be among them. No rows are returned, and the types are all INTEGER because
    // the definitions compared below carry only names.
    ddl("SELECT * FROM OWNER.ROADS");
    for (const char* c : {"OBJECTID", "GID", "KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    // The view and its triggers as their generators write them.
    DB_REGINFO named = reg;
    // The view's name goes into a copy. The registration passed to the call has none, so the run
    // itself has to arrive at ROADS_EVW from the table's name.
    vyr::core::wcopy(named.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
    std::vector<DB_COLUMN_DEF> defs(5);
    const char16_t* names[] = {u"OBJECTID", u"GID", u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};
    for (size_t i = 0; i < defs.size(); ++i) vyr::core::wcopy(defs[i].name, DB_COLUMN_NAME_LEN, names[i]);
    // The view comes first because the triggers need it, then the trigger kinds in the order 0, 2,
    // 1. Taking the texts from the generators means this test checks that they are run, and in
    // what order, not their wording.
    for (int kind : {-1, 0, 2, 1}) {
      VYRWCHAR* text = nullptr;
      if (kind < 0) ASSERT_EQ(vyr::db2::db_archive_view_sql(inst_, named, defs.data(), 5, &text), 0);
      else ASSERT_EQ(vyr::db2::db_archive_trigger_sql(inst_, named, defs.data(), 5, kind, &text), 0);
      scripted_db2().expect(vyr::core::narrow(text).c_str());
      // The generator allocates the text and the caller has to free it.
      std::free(text);
    }
    scripted_db2().expect(
        "SELECT DISTINCT auth.grantee, auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || auth.INSERTAUTH || "
        "auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH, auth.granteetype FROM syscat.tabauth "
        "auth WHERE auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != ? ORDER BY auth.grantee, "
        "auth.granteetype");
    // The table's grants are read with its owner left out. No row comes back, so no GRANT on the
    // view is expected.
    scripted_db2().binds({"OWNER", "ROADS", "OWNER"});
    scripted_db2().column("GRANTEE", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("AUTHS", SQL_VARCHAR, 8, 0, false);
    scripted_db2().column("GRANTEETYPE", SQL_CHAR, 1, 0, false);
    ddl("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
    scripted_db2().binds({"14", "OBJECTID", "<null>", std::to_string(0x1 | 0x2 | 0x40000), "<null>", "1", "ROADS_EVW",
                          "<out>", "<out>"});
    scripted_db2().output(8, "0");
    scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
    scripted_db2().output(3, "2027-01-02-05.00.01.000000");
    scripted_db2().output(4, "0");
    scripted_db2().expect("call VYR.vyr_archives_ins (?,?,?,?,?,?,?,?)");
    scripted_db2().on_connection(autonomous_);
    // In place, the table is its own history, so both ids are 14. The date is the moment
    // 2224757109 written in UTC as Db2's timestamp text.
    scripted_db2().binds({"14", "14", "KWX_FROM_DATE", "KWX_TO_DATE", "2040-07-01-12.05.09.000000", "0", "<out>",
                          "<out>"});
    scripted_db2().output(7, "0");
    scripted_db2().output(8, "");
    ASSERT_EQ(DB_archive_create_history(inst_, &reg, nullptr, nullptr, nullptr, moment), 0);
    const std::string ends = scripted_db2().transactions().substr(mark);
    // The primary commit has to be the last entry, later than the catalogue row written on the
    // autonomous connection.
    EXPECT_EQ(ends.substr(ends.size() - ("commit " + std::to_string(primary_) + ";").size()),
              "commit " + std::to_string(primary_) + ";")
        << ends;
  }
}

// The order of the checks shows in what is scripted: another database, a flag already set and an
// open transaction are refused without reading the catalogue, while the moment is checked only
// after that read.
TEST_F(Db2ArchiveRemoval, MakingIsRefusedBeforeAnyChange) {
  DB_REGINFO reg{};
  ASSERT_EQ(by_id(nullptr, 14, &reg), 0);
  reg.object_flags = 0x1 | 0x2;
  // Each copy differs from a valid registration in one point, so each error code has a single
  // cause.
  DB_REGINFO other = reg, archiving = reg;
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"OTHERDB");
  archiving.object_flags |= 0x40000;
  EXPECT_EQ(DB_archive_create_history(inst_, &other, nullptr, nullptr, nullptr, 1), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_archive_create_history(inst_, &archiving, nullptr, nullptr, nullptr, 1), QO_OBJECT_EXISTS);
  // A catalogue row without the flag (a registry behind the catalogue) refuses too.
  expect_archives({"14", "14", "KWX_FROM_DATE", "KWX_TO_DATE", "2040-07-01 12:00:00", "0"});
  EXPECT_EQ(DB_archive_create_history(inst_, &reg, nullptr, nullptr, nullptr, 1), QO_OBJECT_EXISTS);
  // The catalogue has no row this time, so only the moment 0 can be the reason for the refusal.
  expect_archives({});
  EXPECT_EQ(DB_archive_create_history(inst_, &reg, nullptr, nullptr, nullptr, 0), QO_INVALID_PARAM_VALUE);
  inst_->user_transaction = 1;
  EXPECT_EQ(DB_archive_create_history(inst_, &reg, nullptr, nullptr, nullptr, 1), QO_TRANS_IN_PROGRESS);
  inst_->user_transaction = 0;
}

}  // namespace db2_archive_removal_test
