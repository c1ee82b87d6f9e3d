// Table support operations over the scripted client: check constraints copied without
// the columns' own NOT NULL checks, the deletes-table lock once per transaction and not
// at all without trim locking, the compress's bounded wait, a registration's exclusive
// locks and the storage alterations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_table_support.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using namespace vyr::ora;

// Registration 7 of GIS.PARCELS serves all the tests. Its id gives the names of the side tables
// that the expected statements use, such as GIS.A7 and GIS.D7.
class OraTableSupportTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  }
  // Faults are checked before the reset discards them. Only the script and the error record start
  // afresh: settings and remembered locks in inst carry over to the next step.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  DB_REGINFO reg{};
};

// Checks are copied without their names, so Oracle gives the copies new ones. A condition is left
// out only when the whole of it is one quoted column followed by IS NOT NULL, however long the
// column name.
TEST_F(OraTableSupportTest, CheckConstraintsWithoutTheColumnsOwnNotNullChecks) {
  script.expect(
      "SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name AND owner = USER "
      "AND constraint_type = 'C' AND status = 'ENABLED'");
  script.binds({":table_name 1/14=PARCELS"});
  script.row({"\"A\" IS NOT NULL", "SYS_C001"});
  script.row({"\"A_COLUMN_NAME_OF_THIRTY_CHARS\" IS NOT NULL", "SYS_C002"});
  // Starts like a NOT NULL check but goes on, so a test of the beginning alone would wrongly drop
  // it.
  script.row({"\"A\" IS NOT NULL OR \"B\" > 0", "PARCELS_CK1"});
  script.row({"CODE IN ('X', 'Y')", "PARCELS_CK2"});
  script.expect("ALTER TABLE GIS.A7 ADD CHECK (\"A\" IS NOT NULL OR \"B\" > 0)");
  script.expect("ALTER TABLE GIS.A7 ADD CHECK (CODE IN ('X', 'Y'))");
  script.fail(2293, "ORA-02293: cannot validate - check constraint violated");
  EXPECT_EQ(db_table_copy_check_constraints(&inst, u"PARCELS", u"GIS.A7"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 2293);
  next();
}

// NULL is no default, the string 'NULL' is one; a default past 255 characters is
// copied whole.
TEST_F(OraTableSupportTest, ColumnDefaultsCopiedWhole) {
  // 300 characters and two quotes make the 302 reported as the default's length.
  const std::string long_default = "'" + std::string(300, 'x') + "'";
  script.expect(
      "SELECT column_name,data_default,default_length FROM user_tab_columns WHERE table_name = :table_name AND "
      "default_length > 0");
  script.binds({":table_name 1/14=PARCELS"});
  script.row({"A", "NULL", "4"});
  script.row({"B", "'NULL'", "6"});
  script.row({"C", long_default.c_str(), "302"});
  // The column name is quoted, which keeps its exact case in the ALTER. Column A gets no statement
  // at all.
  script.expect("ALTER TABLE GIS.A7 MODIFY \"B\" DEFAULT 'NULL'");
  script.expect(("ALTER TABLE GIS.A7 MODIFY \"C\" DEFAULT " + long_default).c_str());
  EXPECT_EQ(db_table_copy_column_defaults(&inst, u"PARCELS", u"GIS.A7"), 0);
  next();
}

// The second call must answer 0 from memory: two calls, one execute.
TEST_F(OraTableSupportTest, DeletesTableLockedOncePerTransaction) {
  inst.trim_locking_type = kTrimLockingCompress;
  script.expect("LOCK TABLE GIS.D7 IN ROW EXCLUSIVE MODE");
  EXPECT_EQ(db_lock_deletes_table(&inst, &reg), 0);
  EXPECT_EQ(db_lock_deletes_table(&inst, &reg), 0);
  EXPECT_EQ(script.counts().executes, 1);
  next();
  // A transaction's end forgets the lock.
  db_trans_end_reset(&inst);
  script.expect("LOCK TABLE GIS.D7 IN ROW EXCLUSIVE MODE");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(db_lock_deletes_table(&inst, &reg), QO_TABLE_NOEXIST);
  // No transaction end lies between the two failures, yet the statement is sent again: a lock that
  // failed is not remembered as held.
  script.expect("LOCK TABLE GIS.D7 IN ROW EXCLUSIVE MODE");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(db_lock_deletes_table(&inst, &reg), QO_NO_PERMISSIONS);
  next();
  // Without trim locking both calls succeed and run nothing. The reset before them rules out a
  // remembered lock as the reason.
  inst.trim_locking_type = kTrimLockingNone;
  db_trans_end_reset(&inst);
  EXPECT_EQ(db_lock_deletes_table(&inst, &reg), 0);
  EXPECT_EQ(db_lock_deletes_table_for_compress(&inst, &reg), 0);
  inst.trim_locking_type = kTrimLockingCompress;
  EXPECT_EQ(db_lock_deletes_table_for_compress(&inst, &reg), 0);  // no compress running
  EXPECT_EQ(script.counts().executes, 0);
}

// The compress waits for the editors' locks a bounded number of times, then gives up
// with a lock conflict instead of hanging.
TEST_F(OraTableSupportTest, CompressLockWaitIsBounded) {
  inst.trim_locking_type = kTrimLockingAll;
  inst.compress_lock_tries = 3;
  inst.compress_lock_wait_seconds = 2;
  // With :max_tries 3, a busy table is tried at tries = 0, 1 and 2, sleeping after each, and a
  // fourth time at tries = 3, where the ELSE branch reports -54. With two seconds a sleep that is
  // about six seconds in all. SHARE MODE conflicts with the ROW EXCLUSIVE locks of editors, so it
  // is granted only once they are gone.
  const char* block =
      "DECLARE tries PLS_INTEGER := 0; BEGIN :sql_code := 0; <<lock_loop>> LOOP BEGIN LOCK TABLE GIS.D7 IN SHARE MODE "
      "NOWAIT; EXIT lock_loop; EXCEPTION WHEN OTHERS THEN IF SQLCODE = -54 AND tries < :max_tries THEN tries := tries "
      "+ 1; DBMS_LOCK.SLEEP (:wait_seconds); ELSE :sql_code := SQLCODE; :error_string := SQLERRM; EXIT lock_loop; END "
      "IF; END; END LOOP lock_loop; END;";
  struct Case {
    const char* code;
    const char* error;
    int rc;
  } cases[] = {{"0", nullptr, 0},
               {"-54", "ORA-00054: resource busy", QO_LOCK_CONFLICT},
               {"-942", "ORA-00942: table or view does not exist", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    script.expect(block);
    script.binds({":sql_code 3/4=0", ":max_tries 3/4=3", ":wait_seconds 3/4=2", ":error_string 5/1026="});
    // The block catches its own exceptions, so the statement itself succeeds and a failure shows
    // only in the output binds; hence output is scripted here and not fail.
    script.output(":sql_code", c.code);
    if (c.error) script.output(":error_string", c.error);
    EXPECT_EQ(db_lock_deletes_table_for_compress(&inst, &reg), c.rc);
    if (c.rc == QO_DB_IO_ERROR) {
      // SQLCODE is negative inside PL/SQL, while the error record keeps the positive number: -942
      // becomes 942.
      EXPECT_EQ(inst.common.xerr.dbms_code, 942);
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error in PL/SQL block to lock  deletes table for compress.");
    }
    next();
  }
}

TEST_F(OraTableSupportTest, RegistrationLocksAndStorageAlterations) {
  // The index is the kind passed to the lock call: 0 the table itself, 1 and 2 its A and D tables.
  const char* locks[] = {"LOCK TABLE GIS.PARCELS IN EXCLUSIVE MODE", "LOCK TABLE GIS.A7 IN EXCLUSIVE MODE",
                         "LOCK TABLE GIS.D7 IN EXCLUSIVE MODE"};
  for (int kind = 0; kind < 3; ++kind) {
    script.expect(locks[kind]);
    EXPECT_EQ(db_registration_lock_table(&inst, &reg, kind), 0);
  }
  // The history table by the archive the server's hook finds for the table; its
  // failure is the answer, nothing locked; no other kind.
  inst.common.hooks.archive_find_hook = [](void*, const VYRWCHAR* table, int64_t key, DB_ARCHIVE_INFO* out) -> int32_t {
    // Answers only for the qualified name and key 0, which pins down how the lock call asks for
    // the archive.
    if (std::u16string(table) != u"GIS.PARCELS" || key != 0) return QO_NOT_ARCHIVED;
    vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.PARCELS_H");
    return 0;
  };
  script.expect("LOCK TABLE GIS.PARCELS_H IN EXCLUSIVE MODE");
  EXPECT_EQ(db_registration_lock_table(&inst, &reg, 3), 0);
  // Renaming the table makes the hook refuse, and its code must come back unchanged.
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  EXPECT_EQ(db_registration_lock_table(&inst, &reg, 3), QO_NOT_ARCHIVED);
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  // Kind 4 is refused with no hook installed, so the answer comes from the kind alone.
  inst.common.hooks.archive_find_hook = nullptr;
  EXPECT_EQ(db_registration_lock_table(&inst, &reg, 4), QO_INVALID_PARAM_VALUE);
  next();
  script.expect("ALTER TABLE GIS.F7 LOGGING");
  EXPECT_EQ(db_table_set_logging(&inst, u"GIS.F7", 1), 0);
  script.expect("ALTER TABLE GIS.F7 NOLOGGING");
  EXPECT_EQ(db_table_set_logging(&inst, u"GIS.F7", 0), 0);
  script.expect("ALTER TABLE GIS.F7 MODIFY LOB (POINTS) (CACHE)");
  EXPECT_EQ(db_table_cache_lob(&inst, u"GIS.F7", u"POINTS"), 0);
  script.expect("ALTER TABLE GIS.F7 ADD POINTS2 BLOB NOCACHE");
  // An existing column has no code of its own: ORA-01430 comes back as the general database error.
  script.fail(1430, "ORA-01430: column being added already exists in table");
  EXPECT_EQ(db_table_add_blob_column(&inst, u"GIS.F7", u"POINTS2"), QO_DB_IO_ERROR);
  // The type is qualified with the admin schema set in SetUp, not with the table's owner.
  script.expect("ALTER TABLE GIS.PARCELS ADD (IMAGE VYR.ST_RASTER NULL)");
  EXPECT_EQ(db_table_add_st_raster_column(&inst, u"GIS.PARCELS", u"IMAGE"), 0);
  // A dotted column name is refused before any statement is built, so nothing is scripted for it.
  EXPECT_EQ(db_table_add_blob_column(&inst, u"GIS.F7", u"A.B"), QO_INVALID_NAME);
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(&inst, &reg, u"", 0, nullptr, u"PARCELS"), 0);
  next();
}

}  // namespace
