// Ids on DB2's store over the scripted driver: a registration's generator table made (its
// DDL by DB2's version), ranges drawn and given back through the procedures, the base
// moved on the generator's full name; the catalogue sequences created, read and drawn.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "shared_state/db2_generators.h"
#include "shared_state/db2_sequences.h"
#include "shared_state/db2_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"
#include "vyr/sm_locks.h"
#include "vyr/sm_registration.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::db_shared_state_store;

// The two literals join into one statement, in which I12 comes from registration id 12. The key
// spans type, count and base, so one id type may have several rows; the base row is the one whose
// num_ids is -1.
constexpr const char* kGeneratorDdl =
    " CREATE TABLE EDITOR1.I12    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT NOT "
    "NULL,     last_id BIGINT,  CONSTRAINT I12_pk PRIMARY KEY (id_type, num_ids, base_id)) ";
// Markers 1 to 3 are the inputs: generator name, id type and count. Markers 4 to 7 are the
// outputs: base, ids obtained, answer code and message.
constexpr const char* kGetRowids = "call VYR.vyr_get_rowids (?,?,?,?,?,?,?)";

// Fixture for an instance opened as EDITOR1 over the scripted driver. Tests queue statements and
// replies first and then make the call, and many pin a statement to autonomous_ to show it runs
// apart from the user's transaction.
class Db2StoreIds : public db2test::Db2OpenTest {
 protected:
  // The session user matches the owner set in registration(), so by default a test acts as the
  // table's owner and may make its generator.
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // Reopens on a DB2 that reports this version.
  void reopen_on(const char* version) {
    // The old instance is closed before the driver is reset, and the version is set before the new
    // open so that the new instance finds it there.
    DB_instance_close(inst_);
    // Cleared so that inst_ does not keep pointing at a closed instance if the open below fails.
    inst_ = nullptr;
    scripted_db2().reset();
    db2test::script_open(scripted_db2(), "EDITOR1");
    scripted_db2().info(SQL_DBMS_VER, version);
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"editor1", u"pw", nullptr, 1, &inst_, nullptr), 0);
    // An open makes the primary connection first and the autonomous one right after it, so the
    // last number is the autonomous one and the primary is one less.
    autonomous_ = scripted_db2().last_connection();
    primary_ = autonomous_ - 1;
  }
  // Id 12 gives the names I12 and A12 in the expected SQL. The rest of the struct is zero, so a
  // test that needs a row id column, object flags or a minimum id must set them itself.
  DB_REGINFO registration() {
    DB_REGINFO r{};
    r.registration_id = 12;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    return r;
  }
  // Queues one range call for row ids (type 2) on the autonomous connection. The arguments are
  // text as the driver hands it over, and "<null>" stands for an output the procedure leaves NULL.
  void expect_get_rowids(const char* count, const char* base, const char* obtained, const char* code) {
    scripted_db2().expect(kGetRowids);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"GISDB.EDITOR1.I12", "2", count, "<out>", "<out>", "<out>", "<out>"});
    scripted_db2().output(4, base);
    scripted_db2().output(5, obtained);
    scripted_db2().output(6, code);
    scripted_db2().output(7, "");
  }
};

// The clause ORGANIZE BY ROW depends on the server version, so each case needs an instance opened
// on that version.
TEST_F(Db2StoreIds, TheGeneratorTableIsMadeByDb2sVersionWithItsBaseRow) {
  struct VersionCase {
    const char* version;
    bool by_row;
  };
  // 10.04 lies just below the limit and 10.05 on it. 11.01 shows that the major number is compared
  // first: its minor 01 is less than 05, yet it gets the clause.
  for (const VersionCase& v : {VersionCase{"10.05.0000", true}, VersionCase{"10.04.0000", false},
                               VersionCase{"11.01.0000", true}}) {
    SCOPED_TRACE(v.version);
    reopen_on(v.version);
    const std::string ddl = std::string(kGeneratorDdl) + (v.by_row ? " ORGANIZE BY ROW " : "");
    scripted_db2().expect(ddl.c_str());
    scripted_db2().on_connection(autonomous_);
    // The base row carries num_ids -1, and the starting id 301 goes into both base_id and last_id.
    // Type 1 in the call below is stored as type 2.
    scripted_db2().expect(
        "INSERT INTO GISDB.EDITOR1.I12 (id_type, base_id, num_ids, last_id) VALUES      (2, 301, -1, 301)");
    scripted_db2().on_connection(autonomous_);
    const DB_REGINFO reg = registration();
    // Id type 1 is the row ids' type.
    EXPECT_EQ(vyr::db2::db_generator_create(inst_, 1, &reg, 301), 0);
  }
  // Copy of the statement log, so that the comparison after the loop proves the refusal came
  // before any SQL.
  const std::string before = scripted_db2().statements();
  const DB_REGINFO reg = registration();
  for (int32_t bad : {5, 0, 1000, -2}) EXPECT_EQ(vyr::db2::db_generator_create(inst_, bad, &reg, 1), QO_FAILURE);
  EXPECT_EQ(scripted_db2().statements(), before) << "a bad id type sends nothing";
}

// SQL code -601 on the CREATE is not final: the code then selects the generator's four columns,
// and only when that succeeds does it insert the base row.
TEST_F(Db2StoreIds, AnExistingTableTakesTheBaseRowOnlyWithTheGeneratorsColumns) {
  const DB_REGINFO reg = registration();
  const std::string ddl = std::string(kGeneratorDdl) + " ORGANIZE BY ROW ";
  scripted_db2().expect(ddl.c_str());
  scripted_db2().fail("42710", -601, "SQL0601N  The name of the object to be created is identical to \"I12\".");
  // The select is a check of column names only. No row is scripted and none is needed for the
  // check to pass.
  scripted_db2().expect("SELECT id_type, base_id, num_ids, last_id from GISDB.EDITOR1.I12");
  // Type 1003 is stored as given, unlike type 1, which becomes 2.
  scripted_db2().expect(
      "INSERT INTO GISDB.EDITOR1.I12 (id_type, base_id, num_ids, last_id) VALUES      (1003, 1, -1, 1)");
  EXPECT_EQ(vyr::db2::db_generator_create(inst_, 1003, &reg, 1), 0);

  scripted_db2().expect(ddl.c_str());
  scripted_db2().fail("42710", -601, "SQL0601N  The name of the object to be created is identical to \"I12\".");
  scripted_db2().expect("SELECT id_type, base_id, num_ids, last_id from GISDB.EDITOR1.I12");
  // Code -206 means the existing I12 has other columns. The creation stops with QO_COLUMN_NOEXIST,
  // and no INSERT is queued for it.
  scripted_db2().fail("42S22", -206, "SQL0206N  \"NUM_IDS\" is not valid in the context where it is used.");
  EXPECT_EQ(vyr::db2::db_generator_create(inst_, 2, &reg, 1), QO_COLUMN_NOEXIST);
  DB_XERR x{};
  // The -601 and -206 seen on the way are both gone from the instance's error record, so a caller
  // has to go by the return value.
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, 0) << "the error from before the creation is back, not the column check's";
}

// Covers the four answers of the range procedure (success, NULL code, -20037, another code) and
// then the return of an unused tail.
TEST_F(Db2StoreIds, RangesComeFromTheProcedureAndStayTakenWhateverItsCode) {
  auto& store = db_shared_state_store();
  int64_t first = 0, got = 0;
  expect_get_rowids("400", "1001", "400", "0");
  // The transaction log only grows, so its length now marks where the entries of the next call
  // begin.
  size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(store.registration_ids_get(inst_, u"GISDB", u"EDITOR1", 12, 2, 400, &first, &got), 0);
  EXPECT_EQ(first, 1001);
  EXPECT_EQ(got, 400);
  // rfind with position 0 is a prefix test: the first thing after the call is a commit on the
  // autonomous connection. The range therefore stays taken even if the user's own transaction is
  // rolled back.
  EXPECT_EQ(scripted_db2().transactions().substr(mark).rfind("commit " + std::to_string(autonomous_), 0), 0u);

  // No base row for the type: missing, and no error recorded.
  expect_get_rowids("0", "<null>", "<null>", "<null>");
  // A count of 0 asks about the generator without taking ids. A NULL code with a NULL base is read
  // as a missing generator.
  EXPECT_EQ(store.registration_ids_get(inst_, u"GISDB", u"EDITOR1", 12, 2, 0, &first, &got), QO_TABLE_NOEXIST);
  // Code -20037 says the same as the NULL code above, so callers see one result, QO_TABLE_NOEXIST,
  // for both.
  expect_get_rowids("400", "<null>", "<null>", "-20037");
  EXPECT_EQ(store.registration_ids_get(inst_, u"GISDB", u"EDITOR1", 12, 2, 400, &first, &got), QO_TABLE_NOEXIST);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  // A missing generator is an expected answer that callers act on, for example by making one, so
  // it leaves no error on the instance.
  EXPECT_EQ(x.code, 0);

  // Another code is the procedure's error, and the range call is never undone.
  expect_get_rowids("400", "5", "0", "-20001");
  mark = scripted_db2().transactions().size();
  // The call fails although the procedure returned a base of 5: the code decides, not the outputs
  // beside it.
  EXPECT_EQ(store.registration_ids_get(inst_, u"GISDB", u"EDITOR1", 12, 2, 400, &first, &got), QO_FAILURE);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).find("rollback"), std::string::npos);

  // Ids 1001 to 1400 were drawn above. With ten of them used, the tail starts at 1011 and holds
  // 390 ids, and 1011 + 390 - 1 = 1400.
  scripted_db2().expect("call VYR.vyr_return_rowids (?,?,?,?,?,?)");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"GISDB.EDITOR1.I12", "2", "1011", "390", "<out>", "<out>"});
  scripted_db2().output(5, "0");
  scripted_db2().output(6, "");
  EXPECT_EQ(store.registration_ids_return(inst_, u"GISDB", u"EDITOR1", 12, 2, 1011, 390), 0);
}

// A registration written with engine row ids gets the generator it lacks from its
// table's owner, started above the largest row id of the table and its adds table (or at
// the minimum id when that is larger); one below the minimum id is moved up to it; a
// registration without engine row ids, or another owner's, is left alone.
TEST_F(Db2StoreIds, AWrittenRegistrationWithEngineRowIdsGetsTheGeneratorItLacks) {
  auto& store = db_shared_state_store();
  DB_REGINFO reg = registration();
  // This name goes into the MAX(OBJECTID) queries below, which look for the largest row id in use.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const std::string ddl = std::string(kGeneratorDdl) + " ORGANIZE BY ROW ";
  // Queues the two queries that find the largest id, first on the table and then on its adds table
  // A12. Only the second has an upper bound. A nullptr row is a NULL maximum, which is what MAX
  // gives on an empty table.
  auto expect_largest = [&](const char* in_base, const char* in_adds) {
    scripted_db2().expect("SELECT MAX(OBJECTID) FROM GISDB.EDITOR1.ROADS");
    scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({in_base});
    scripted_db2().expect("SELECT MAX(OBJECTID) FROM GISDB.EDITOR1.A12 WHERE OBJECTID < 2136997887");
    scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
    scripted_db2().row({in_adds});
  };
  struct MadeCase {
    const char* in_base;
    const char* in_adds;
    int64_t minimum;
    const char* insert;
  };
  // First case: the larger of 6 and 40 is 40, so the base is 41, above the minimum of 1. Second
  // case: the adds table is empty, 6 + 1 = 7 is below the minimum of 500, and the base becomes
  // 500.
  for (const MadeCase& c :
       {MadeCase{"6", "40", 1,
                 "INSERT INTO GISDB.EDITOR1.I12 (id_type, base_id, num_ids, last_id) VALUES      (2, 41, -1, 41)"},
        MadeCase{"6", nullptr, 500,
                 "INSERT INTO GISDB.EDITOR1.I12 (id_type, base_id, num_ids, last_id) VALUES      (2, 500, -1, "
                 "500)"}}) {
    SCOPED_TRACE(c.insert);
    // The 0x2 bit is what marks engine row ids here: the last case of this test clears just that
    // bit and no generator is asked about.
    reg.object_flags = 0x1 | 0x2 | 0x8;
    reg.minimum_id = c.minimum;
    // A probe with count 0 comes first. Its -20037 leads to the two MAX queries, the CREATE and
    // the INSERT, in that order.
    expect_get_rowids("0", "<null>", "<null>", "-20037");
    expect_largest(c.in_base, c.in_adds);
    scripted_db2().expect(ddl.c_str());
    scripted_db2().on_connection(autonomous_);
    scripted_db2().expect(c.insert);
    scripted_db2().on_connection(autonomous_);
    EXPECT_EQ(store.registration_written(inst_, &reg), 0);
  }

  // A generator below the minimum id moves up to it; one at or above it stays.
  reg.minimum_id = 100;
  // Base 5 is below the minimum of 100, so every row but the base row is deleted and then the base
  // is set to 100. Rows left behind could still hold ids under the new base.
  expect_get_rowids("0", "5", "0", "0");
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 2     AND num_ids != -1");
  // ODBC answers SQL_NO_DATA when a DELETE matches no row. That must count as success, or the
  // UPDATE after it would not run.
  scripted_db2().no_data();
  scripted_db2().expect("UPDATE GISDB.EDITOR1.I12 SET base_id = 100 WHERE id_type = 2");
  EXPECT_EQ(store.registration_written(inst_, &reg), 0);
  // Base 100 equals the minimum, so the probe is the only statement: the limit itself needs no
  // move.
  expect_get_rowids("0", "100", "0", "0");
  EXPECT_EQ(store.registration_written(inst_, &reg), 0);

  // The largest row id unread: nothing made, the failure returned.
  expect_get_rowids("0", "<null>", "<null>", "-20037");
  scripted_db2().expect("SELECT MAX(OBJECTID) FROM GISDB.EDITOR1.ROADS");
  // Without a known maximum, a new generator could give out ids already in the table. The error is
  // returned and no CREATE is queued.
  scripted_db2().fail("42S02", -204, "SQL0204N  \"EDITOR1.ROADS\" is an undefined name.");
  EXPECT_EQ(store.registration_written(inst_, &reg), QO_TABLE_NOEXIST);

  // Another user's registration, or one whose row ids are the user's, sends nothing more.
  const std::string before = scripted_db2().statements();
  DB_REGINFO theirs = reg;
  vyr::core::wcopy(theirs.owner, DB_REGINFO_NAME_LEN, u"EDITOR2");
  // The probe still goes out, under EDITOR2's name, but the -20037 is left at that and the call
  // returns 0: making the table is up to its owner. It is written out because the helper binds
  // EDITOR1's name.
  scripted_db2().expect(kGetRowids);
  scripted_db2().binds({"GISDB.EDITOR2.I12", "2", "0", "<out>", "<out>", "<out>", "<out>"});
  scripted_db2().output(4, "<null>");
  scripted_db2().output(5, "<null>");
  scripted_db2().output(6, "-20037");
  scripted_db2().output(7, "");
  EXPECT_EQ(store.registration_written(inst_, &theirs), 0);
  DB_REGINFO users = reg;
  // The same registration without 0x2. This time not even the probe is sent.
  users.object_flags = 0x1 | 0x8;
  const std::string after_theirs = scripted_db2().statements();
  EXPECT_EQ(store.registration_written(inst_, &users), 0);
  EXPECT_EQ(scripted_db2().statements(), after_theirs) << "row ids the user keeps need no generator";
  // Proves that the other owner's registration did send its probe, so the equality above compares
  // against a log that really moved.
  EXPECT_NE(after_theirs, before);
}

// Takes the generator's upkeep in turn: moving the base, resetting it, and deleting a type, each
// with the full three-part table name.
TEST_F(Db2StoreIds, TheBaseMovesOnTheFullNameAndFailuresAreReturned) {
  auto& store = db_shared_state_store();
  // The delete goes before the update. It spares the base row (num_ids -1), which the update then
  // changes.
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 2     AND num_ids != -1");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().no_data();
  scripted_db2().expect("UPDATE GISDB.EDITOR1.I12 SET base_id = 500 WHERE id_type = 2");
  scripted_db2().on_connection(autonomous_);
  EXPECT_EQ(store.registration_ids_set_base(inst_, u"GISDB", u"EDITOR1", 12, 2, 500), 0);

  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 2     AND num_ids != -1");
  // Code -551 becomes QO_NO_PERMISSIONS. The failed delete ends the call, and no UPDATE is queued.
  scripted_db2().fail("42501", -551, "SQL0551N  \"EDITOR2\" does not have the required authorization");
  EXPECT_EQ(store.registration_ids_set_base(inst_, u"GISDB", u"EDITOR1", 12, 2, 500), QO_NO_PERMISSIONS);

  // A reset also rewrites last_id, which a move of the base leaves alone. Its delete is spelled
  // with <> instead of !=, so the two expected texts cannot be shared.
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 2 AND num_ids <> -1");
  scripted_db2().expect("UPDATE GISDB.EDITOR1.I12 SET base_id = 1, last_id = 1 WHERE id_type = 2");
  EXPECT_EQ(store.registration_ids_reset(inst_, u"GISDB", u"EDITOR1", 12, 2, 1), 0);

  // The last type removed drops the table; a failed delete is returned, not passed over.
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 3");
  scripted_db2().expect("SELECT COUNT(*) FROM GISDB.EDITOR1.I12");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  // A count of 0 after the delete means no type is left in the table, and only then does the DROP
  // follow.
  scripted_db2().row({"0"});
  scripted_db2().expect("DROP TABLE GISDB.EDITOR1.I12");
  EXPECT_EQ(vyr::db2::db_generator_delete(inst_, 3, u"GISDB.EDITOR1.I12"), 0);
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 3");
  // Code -911 means DB2 has rolled the transaction back, so the delete did not happen. It is
  // returned as QO_DB_IO_ERROR, with no count or drop after it.
  scripted_db2().fail("40001", -911, "SQL0911N  The current transaction has been rolled back.");
  EXPECT_EQ(vyr::db2::db_generator_delete(inst_, 3, u"GISDB.EDITOR1.I12"), QO_DB_IO_ERROR);
  scripted_db2().expect("DELETE FROM GISDB.EDITOR1.I12 WHERE id_type = 3");
  scripted_db2().fail("42S02", -204, "SQL0204N  \"EDITOR1.I12\" is an undefined name.");
  EXPECT_EQ(vyr::db2::db_generator_delete(inst_, 3, u"GISDB.EDITOR1.I12"), 0) << "no table, nothing to delete";
}

TEST_F(Db2StoreIds, SequencesAreMadeOnceAndReadOnTheirConnection) {
  // The arguments 5, 1, 99, true, 20 become START WITH 5, INCREMENT BY 1, MAXVALUE 99, CYCLE and
  // CACHE 20.
  scripted_db2().expect("CREATE SEQUENCE VYR.LAYER_ID_GENERATOR AS BIGINT INCREMENT BY 1 START WITH 5 MAXVALUE 99 "
                        "CYCLE CACHE 20 ");
  // A new sequence can be used only by its owner until this grant, so creation is two statements,
  // the grant following only a successful CREATE.
  scripted_db2().expect("GRANT USAGE ON SEQUENCE VYR.LAYER_ID_GENERATOR TO PUBLIC");
  EXPECT_EQ(vyr::db2::db_sequence_create(inst_, u"VYR.LAYER_ID_GENERATOR", 5, 1, 99, true, 20), 0);
  scripted_db2().expect("CREATE SEQUENCE VYR.LAYER_ID_GENERATOR AS BIGINT INCREMENT BY 1 START WITH 5 MAXVALUE 99 "
                        "CYCLE CACHE 20 ");
  // Unlike a generator table, a sequence that already exists is an error for the caller: -601
  // becomes QO_SEQUENCE_EXISTS.
  scripted_db2().fail("42710", -601, "SQL0601N  The name of the object to be created is identical to it.");
  EXPECT_EQ(vyr::db2::db_sequence_create(inst_, u"VYR.LAYER_ID_GENERATOR", 5, 1, 99, true, 20), QO_SEQUENCE_EXISTS)
      << "and nothing granted";

  // No value drawn yet on this connection: the next one is drawn.
  scripted_db2().expect("SELECT PREVVAL FOR VYR.STATE_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  // PREVVAL belongs to the session, so it fails with -845 until that session has drawn a value.
  // The fallback to NEXTVAL uses up a value: reading the current one can move the sequence on.
  scripted_db2().fail("51035", -845, "SQL0845N  A PREVIOUS VALUE expression cannot be used before NEXT VALUE.");
  scripted_db2().expect("SELECT NEXTVAL FOR VYR.STATE_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"77"});
  int64_t value = 0;
  EXPECT_EQ(vyr::db2::db_sequence_get_current(inst_, u"VYR.STATE_ID_GENERATOR", &value), 0);
  EXPECT_EQ(value, 77);

  // Object ids of the catalogue from their sequences; an unknown type sends nothing.
  auto& store = db_shared_state_store();
  // Object type 9 is served by the version sequence. The value drawn is also 9 here, but it comes
  // from the scripted row and not from the type.
  scripted_db2().expect("SELECT NEXTVAL FOR VYR.VERSION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"9"});
  EXPECT_EQ(store.object_id_get(inst_, 9, &value), 0);
  EXPECT_EQ(value, 9);
  const std::string before = scripted_db2().statements();
  // Type 12 has no sequence and is refused before any SQL; the log stays as it was.
  EXPECT_EQ(store.object_id_get(inst_, 12, &value), QO_FAILURE);
  EXPECT_EQ(scripted_db2().statements(), before);
}

// The table name is put together from the registration's database and owner and the XML column id
// 3, giving GISDB.EDITOR1.VYR_XML_DOC3.
TEST_F(Db2StoreIds, XmlIdsStartFromTheRegistrationsOwnDocumentTable) {
  const DB_REGINFO reg = registration();
  scripted_db2().expect("SELECT MAX(vyr_xml_id) FROM GISDB.EDITOR1.VYR_XML_DOC3");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, true);
  scripted_db2().row({"120"});
  int64_t id = 0;
  EXPECT_EQ(db_shared_state_store().xml_largest_doc_id(inst_, &reg, 3, &id), 0);
  EXPECT_EQ(id, 120);
}

}  // namespace

namespace {

// The fifth argument of SM_server_open is 1 here and 0 in the other tests; it is what makes the
// handle read-only.
TEST_F(Db2StoreIds, AReadOnlyHandleLocksNothingAndOneFeatureIdAtATime) {
  // Opening a handle draws its connection id. The 7 scripted here returns as the first bind of the
  // five clean-up calls at the close.
  scripted_db2().expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"7"});
  // The process id in the name keeps test processes that run side by side from sharing a log, and
  // the file is removed before and after.
  const std::string path = vyr::core::temp_path() + "/db2_fids_" + std::to_string(::getpid()) + ".log";
  ::unlink(path.c_str());
  VYR_ERRLOG* log = nullptr;
  ASSERT_EQ(MUB_errlog_open_path(path.c_str(), "a+", &log), 0);
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, "db2svc", nullptr, 1, 1, 60, nullptr, &sm, log), 0);
  const std::string before = scripted_db2().statements();
  // All three kinds of lock report success on a read-only handle though no procedure is called, so
  // callers need no special case.
  EXPECT_EQ(SM_lock_add(sm, 44, 1, nullptr), 0);
  EXPECT_EQ(SM_state_lock_add(sm, 9, 3), 0);
  EXPECT_EQ(SM_table_lock_add(sm, 12, 2), 0);
  // Feature ids come one at a time.
  EXPECT_EQ(SM_layer_get_fid_range(sm, 44, 2), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(scripted_db2().statements(), before) << "a read-only handle sends nothing";
  // A read-only handle still sends the whole clean-up at its close: four deletes of locks by
  // connection id, then the process row.
  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "}) {
    scripted_db2().expect(sql);
    scripted_db2().binds({"7", "<out>", "<out>"});
    scripted_db2().output(2, "0");
  }
  EXPECT_EQ(SM_server_close(sm, 1), 0);
  // The log is closed before it is read, so that buffered text has reached the file.
  MUB_errlog_close(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Attempting to obtain 2 ids from layer 44."), std::string::npos) << text.str();
  ::unlink(path.c_str());
}

// One lookup that finds a row and one that does not. Registration id and column name are both
// bound as markers, not written into the SQL.
TEST_F(Db2StoreIds, AnXmlColumnIsFoundByItsRegistrationAndName) {
  scripted_db2().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND column_name = ?");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"12", "DOCS"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"3"});
  int32_t id = 0;
  EXPECT_EQ(db_shared_state_store().xml_column_id(inst_, 12, u"DOCS", &id), 0);
  EXPECT_EQ(id, 3);
  scripted_db2().expect("SELECT column_id FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? AND column_name = ?");
  scripted_db2().binds({"12", "NOTES"});
  // A column is described but no row is given: an empty result becomes QO_NOT_XML_COLUMN.
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(db_shared_state_store().xml_column_id(inst_, 12, u"NOTES", &id), QO_NOT_XML_COLUMN);
}

// The purge of process rows runs only when the count has reached config.connections, which is 3
// here.
TEST_F(Db2StoreIds, TheProcessCountPurgesOnlyAtTheConnectionsSetting) {
  DB_SERVER_CONFIG config{};
  config.connections = 3;
  // The instance borrows a pointer to a local variable, so it must be taken out again before the
  // test ends and the fixture closes the instance.
  inst_->server_config = &config;
  auto expect_count = [](const char* n) {
    scripted_db2().expect("SELECT COUNT(*) FROM GISDB.VYR.PROCESS_INFORMATION");
    scripted_db2().column("1", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({n});
  };
  // 2 is below 3, so one count is enough and no purge is called.
  expect_count("2");
  int32_t count = 0;
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &count), 0);
  EXPECT_EQ(count, 2);
  // 3 reaches the setting: the purge runs, the rows are counted again, and the caller gets the
  // second count, 1, instead of the 3 first read.
  expect_count("3");
  scripted_db2().expect("call VYR.vyr_purge_pinfo (?,?,?)");
  scripted_db2().on_connection(autonomous_);
  scripted_db2().binds({"GISDB", "<out>", "<out>"});
  scripted_db2().output(2, "0");
  expect_count("1");
  EXPECT_EQ(DB_instance_get_process_count(inst_, 0, &count), 0);
  EXPECT_EQ(count, 1);
  inst_->server_config = nullptr;
}

}  // namespace

namespace {

// Follows one feature id from the layer to the range call, and then the unused rest of the range
// back at the close.
TEST_F(Db2StoreIds, AFeatureIdIsTheFirstOfARangeOfFourHundredRowIds) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"7"});
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, "db2svc", nullptr, 1, 0, -1, nullptr, &sm, nullptr), 0);
  // The layer's table, its registration, then the registration's row ids.
  odbc.expect("SELECT database_name, owner, table_name FROM GISDB.VYR.LAYERS WHERE layer_id = ?");
  odbc.binds({"44"});
  odbc.column("DATABASE_NAME", SQL_VARCHAR, 32, 0, false);
  odbc.column("OWNER", SQL_VARCHAR, 30, 0, false);
  odbc.column("TABLE_NAME", SQL_VARCHAR, 128, 0, false);
  odbc.row({"GISDB", "EDITOR1", "ROADS"});
  odbc.expect(
      "SELECT registration_id,table_name,owner,database_name,       rowid_column,description,object_flags,       "
      "registration_date,config_keyword,       minimum_id,imv_view_name FROM  VYR.table_registry WHERE "
      "database_name = ? AND owner = ? AND table_name = ?");
  odbc.binds({"GISDB", "EDITOR1", "ROADS"});
  db2test::script_registry_columns(odbc);
  // Flags 7 include the 0x2 bit of engine row ids, and OBJECTID is the row id column.
  odbc.row({"12", "ROADS", "EDITOR1", "GISDB", "OBJECTID", nullptr, "7", "1700000000", nullptr, "1", nullptr});
  // The caller wants one id but 400 are drawn. The handle keeps the others, which saves a
  // procedure call for the ids that follow.
  expect_get_rowids("400", "5001", "400", "0");
  EXPECT_EQ(SM_layer_get_fid_range(sm, 44, 1), 5001);
  // The rest of the range goes back at the close.
  odbc.expect("call VYR.vyr_return_rowids (?,?,?,?,?,?)");
  // Of 5001 to 5400 only 5001 was used, so 5002 goes back with a count of 399. This comes before
  // the lock clean-up of the close.
  odbc.binds({"GISDB.EDITOR1.I12", "2", "5002", "399", "<out>", "<out>"});
  odbc.output(5, "0");
  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "}) {
    odbc.expect(sql);
    odbc.binds({"7", "<out>", "<out>"});
    odbc.output(2, "0");
  }
  EXPECT_EQ(SM_server_close(sm, 1), 0);
}

}  // namespace

namespace {

// Stands in for the caller's search for the highest raster id in use. Its 40 makes a new generator
// start at 41.
int32_t highest_raster(void*, const QO_RASTERCOLUMN*) { return 40; }

// Raster ids use type 3 and band ids type 4 of the same I12 table, drawn with a count of 1, so
// nothing is left to give back at the close.
TEST_F(Db2StoreIds, ARasterIdComesOneAtATimeAndTheOwnerMakesAMissingGenerator) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT NEXTVAL FOR VYR.CONNECTION_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"7"});
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(SM_server_open(inst_, "db2svc", nullptr, 1, 0, -1, nullptr, &sm, nullptr), 0);
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 5;
  column.minimum_id = 1;
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMAGE");
  const char* registry =
      "SELECT registration_id,table_name,owner,database_name,       rowid_column,description,object_flags,       "
      "registration_date,config_keyword,       minimum_id,imv_view_name FROM  VYR.table_registry WHERE "
      "database_name = ? AND owner = ? AND table_name = ?";
  auto expect_registration = [&] {
    odbc.expect(registry);
    odbc.binds({"GISDB", "EDITOR1", "ROADS"});
    db2test::script_registry_columns(odbc);
    // Flags 64 do not include 0x2, and the raster id is still drawn: it does not depend on engine
    // row ids.
    odbc.row({"12", "ROADS", "EDITOR1", "GISDB", "OBJECTID", nullptr, "64", "1700000000", nullptr, "1", nullptr});
  };
  // Queues a call for a single id. The obtained count follows the base: NULL when the base is
  // NULL, otherwise 1.
  auto expect_one = [&](const char* type, const char* base, const char* code) {
    odbc.expect("call VYR.vyr_get_rowids (?,?,?,?,?,?,?)");
    odbc.binds({"GISDB.EDITOR1.I12", type, "1", "<out>", "<out>", "<out>", "<out>"});
    odbc.output(4, base);
    odbc.output(5, std::string(base) == "<null>" ? "<null>" : "1");
    odbc.output(6, code);
  };
  expect_registration();
  // Here the missing generator is reported by -20022, where the row id tests use -20037.
  expect_one("3", "<null>", "-20022");
  // The owner's missing generator: made above the highest raster id, then asked again.
  odbc.expect((std::string(kGeneratorDdl) + " ORGANIZE BY ROW ").c_str());
  // The table is already there, perhaps for another id type, so creation takes the path of the
  // column check and adds only the base row for type 3.
  odbc.fail("42710", -601, "SQL0601N  The name of the object to be created is identical to \"I12\".");
  odbc.expect("SELECT id_type, base_id, num_ids, last_id from GISDB.EDITOR1.I12");
  odbc.expect("INSERT INTO GISDB.EDITOR1.I12 (id_type, base_id, num_ids, last_id) VALUES      (3, 41, -1, 41)");
  // The same request is sent again after the creation, and its base 41 is the id returned.
  expect_one("3", "41", "0");
  int32_t id = 0;
  EXPECT_EQ(SM_raster_get_id(sm, &column, highest_raster, nullptr, &id), 0);
  EXPECT_EQ(id, 41);

  // Another user's column with no band generator: no id, nothing made.
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"EDITOR2");
  odbc.expect(registry);
  odbc.binds({"GISDB", "EDITOR2", "ROADS"});
  db2test::script_registry_columns(odbc);
  // The reply names EDITOR1 as the owner, so the generator asked below is still GISDB.EDITOR1.I12.
  odbc.row({"12", "ROADS", "EDITOR1", "GISDB", "OBJECTID", nullptr, "64", "1700000000", nullptr, "1", nullptr});
  // No CREATE is queued after this answer, so the call must end with QO_FAILURE without trying to
  // make the table.
  expect_one("4", "<null>", "-20022");
  EXPECT_EQ(SM_rasterband_get_id(sm, &column, highest_raster, nullptr, &id), QO_FAILURE);
  for (const char* sql : {" call VYR.vyr_del_lyrLkbyId (?,?,?) ", "call VYR.vyr_del_stLk_byId (?,?,?)",
                          "call VYR.vyr_del_tabLkbyId (?,?,?)", "call VYR.vyr_del_objLkbyId (?,?,?)",
                          "call VYR.vyr_delete_pinfo (?,?,?) "}) {
    odbc.expect(sql);
    odbc.binds({"7", "<out>", "<out>"});
    odbc.output(2, "0");
  }
  EXPECT_EQ(SM_server_close(sm, 1), 0);
}

}  // namespace

namespace {

TEST_F(Db2StoreIds, ASequencesIncrementIsReadByItsBoundNameAndChangedOnlyWhenItDiffers) {
  auto& odbc = scripted_db2();
  // The full name is split at the dot into schema and sequence name, both bound. With nullptr the
  // catalogue returns no row, meaning there is no such sequence.
  auto expect_increment = [&](const char* value) {
    odbc.expect("SELECT INCREMENT FROM   SYSCAT.SEQUENCES WHERE  SEQSCHEMA = ? AND SEQNAME = ?");
    odbc.binds({"VYR", "STATE_ID_GENERATOR"});
    odbc.column("INCREMENT", SQL_INTEGER, 10, 0, false);
    if (value) odbc.row({value});
  };
  expect_increment("1");
  EXPECT_EQ(vyr::db2::db_sequence_set_increment(inst_, u"VYR.STATE_ID_GENERATOR", 1), 0) << "already 1: nothing";
  expect_increment("1");
  odbc.expect("ALTER SEQUENCE VYR.STATE_ID_GENERATOR INCREMENT BY 5");
  EXPECT_EQ(vyr::db2::db_sequence_set_increment(inst_, u"VYR.STATE_ID_GENERATOR", 5), 0);
  expect_increment("5");
  // Going back to an increment of 1 adds NOCACHE, while the change to 5 above has no cache clause.
  odbc.expect("ALTER SEQUENCE VYR.STATE_ID_GENERATOR INCREMENT BY 1 NOCACHE");
  EXPECT_EQ(vyr::db2::db_sequence_set_increment(inst_, u"VYR.STATE_ID_GENERATOR", 1), 0);
  expect_increment(nullptr);
  // Starts at -1 so that the 0 checked below proves the call wrote the output even though it
  // failed.
  int32_t increment = -1;
  EXPECT_EQ(vyr::db2::db_sequence_get_increment(inst_, u"VYR.STATE_ID_GENERATOR", &increment), QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(increment, 0);
}

}  // namespace
