// Row ids by global id over the scripted Oracle client: the array insert into the
// temporary table, the joins of plain, archiving and multiversioned tables, the batches
// of 100, the table made on its first use in a transaction of its own, and the call's
// rows removed by registration while the caller's transaction stays open.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_uuid_rowids_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using vyr::ora::testing::w;

// The n-th global id of the cases, as the client writes it.
std::string uuid(int n) {
  // The text is 38 characters with its braces, the width of the table's CHAR(38) column, so 40
  // leaves room for the terminator. For n = 7 it ends in 000000000007; twelve digits keep every id
  // the same length.
  char text[40];
  std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", n);
  return text;
}

const char* const kInsert = "INSERT INTO VYR_UUID_TEMP$ (registration_id,globalid) VALUES (:regid,:uuid)";
const char* const kClear = "DELETE FROM VYR_UUID_TEMP$ WHERE registration_id = :regid";
// The temporary table is on the left of the outer join, so an id without a row still comes back,
// with a null OBJECTID. The 12 is the registration id given in SetUp, written into the text here
// but bound in the insert and the delete.
const char* const kPlain =
    "SELECT b.OBJECTID, t.globalid FROM VYR_UUID_TEMP$ t LEFT OUTER JOIN GIS.PARCELS b ON (t.globalid = b.GLOBALID ) "
    "WHERE t.registration_id = 12";

// Each test scripts the statements in the order the call must send them, makes the call, then
// checks the results and that the script met no faults. The registration starts zeroed, so a test
// that sets no object flags gets the plain join.
class OraUuidRowidsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg.registration_id = 12;
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(DB_trans_user_start(&inst), 0);
    // Starting the stream and the transaction comes before the reset, so a test's script begins
    // with the first statement of the call under test.
    script.reset();
  }
  void TearDown() override {
    DB_trans_user_rollback(&inst);
    // The test framework runs TearDown even when an assertion in SetUp fails, so the stream may
    // still be null. DB_stream_free releases what the stream holds; the structure itself then
    // needs its own free.
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraInstanceTest::TearDown();
  }
  // The caller's global ids 1 to n.
  void ids(int n) {
    texts.clear();
    pointers.clear();
    // All the strings are stored before any address is taken, because a growing vector can move
    // its strings and leave earlier pointers dangling.
    for (int i = 1; i <= n; ++i) texts.push_back(w(uuid(i).c_str()));
    for (const auto& t : texts) pointers.push_back(t.c_str());
  }
  void insert(int n) {
    script.expect(kInsert);
    // The statement is expected once and its binds once per id, in the caller's order. Binds read
    // as type/size=value: the 78 bytes are 38 characters and a terminator at two bytes each.
    for (int i = 1; i <= n; ++i) script.binds({":regid 3/4=12; :uuid 5/78=" + uuid(i)});
  }
  void clear() {
    // The table empties itself only at commit, and the caller's transaction stays open. Without
    // this delete, a later call for the same registration in that transaction would join the
    // earlier ids too.
    script.expect(kClear);
    script.binds({":regid 3/4=12"});
  }
  // The caller's work stays pending: neither committed nor rolled back.
  void still_pending() {
    EXPECT_EQ(script.transactions(), "");
    EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  }
  DB_STREAM* stream = nullptr;
  DB_REGINFO reg{};
  std::vector<std::u16string> texts;
  // Borrowed from texts, so they hold only until the next call of ids().
  std::vector<const VYRWCHAR*> pointers;
};

TEST_F(OraUuidRowidsTest, AnArrayOfRowIdsInBatchesOf100) {
  ids(250);
  insert(250);
  script.expect(kPlain);
  // Every id has its row but the 7th; the rows come back in three fetches.
  for (int i = 1; i <= 250; ++i) {
    const std::string id = std::to_string(1000 + i), u = uuid(i);
    // The 7th id comes back with a null row id, as the outer join gives it, and must turn into 0
    // in the result.
    if (i == 7) script.row({nullptr, u.c_str()});
    else script.row({id.c_str(), u.c_str()});
  }
  clear();
  // Filled with -5, a value no row supplies, so the 0 expected for the 7th id can only have been
  // written by the call.
  std::vector<int64_t> rows(250, -5);
  ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 250, rows.data()),
            0);
  EXPECT_EQ(rows[0], 1001);
  EXPECT_EQ(rows[6], 0);
  // The last id falls in the third, partial batch of 100, 100 and 50, and its row id is 1000 +
  // 250.
  EXPECT_EQ(rows[249], 1250);
  still_pending();
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUuidRowidsTest, ArchivingAndMultiversionedTables) {
  // An archiving table: only current rows.
  reg.object_flags = DB_REG_ARCHIVING;
  ids(2);
  insert(2);
  // The date test stands in the ON clause, not the WHERE: an id whose rows are all superseded then
  // keeps its line with a null row id instead of dropping out.
  script.expect(
      "SELECT b.OBJECTID, t.globalid FROM VYR_UUID_TEMP$ t LEFT OUTER JOIN GIS.PARCELS b ON (t.globalid = b.GLOBALID "
      "AND b.kwx_to_date = :max_date) WHERE t.registration_id = 12");
  script.binds({":max_date 12/7=9999-12-31 23:59:59"});
  script.row({"1001", uuid(1).c_str()});
  script.row({nullptr, uuid(2).c_str()});
  clear();
  int64_t rows[2] = {};
  ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 2, rows), 0);
  EXPECT_EQ(rows[0], 1001);
  EXPECT_EQ(rows[1], 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A multiversioned table: its rows and its adds rows, those with a row only.
  reg.object_flags = DB_REG_MULTIVERSION;
  insert(2);
  // Both halves drop null row ids, so here an id without a row returns no line at all. The adds
  // table A12 takes its number from the registration id, and UNION merges a pair found in both
  // halves.
  script.expect(
      "SELECT V.OBJECTID, V.globalid FROM (SELECT /*+ use_hash(t) */ distinct b.OBJECTID, t.globalid FROM "
      "VYR_UUID_TEMP$ t LEFT OUTER JOIN GIS.PARCELS b ON t.globalid = b.GLOBALID WHERE t.registration_id = 12 and "
      "b.OBJECTID IS NOT NULL UNION SELECT /*+ use_hash(t) */ distinct a.OBJECTID, t.globalid FROM VYR_UUID_TEMP$ t "
      "LEFT OUTER JOIN GIS.A12 a ON t.globalid = a.GLOBALID WHERE t.registration_id = 12 and a.OBJECTID IS NOT "
      "NULL) V ");
  script.row({"2002", uuid(2).c_str()});
  clear();
  ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 2, rows), 0);
  // The array still holds 1001 from the archiving call and no line comes back for the first id, so
  // the 0 shows that the call clears the results before it fetches.
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 2002);
  still_pending();
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUuidRowidsTest, TheTemporaryTableIsMadeOnItsFirstUse) {
  ids(1);
  script.expect(kInsert);
  script.binds({":regid 3/4=12; :uuid 5/78=" + uuid(1)});
  // Only the first execution fails. The same row is bound again under the one expected insert, so
  // once the table exists the insert is run again without being expected a second time.
  script.fail_execution(1, 942, "ORA-00942: table or view does not exist");
  script.binds({":regid 3/4=12; :uuid 5/78=" + uuid(1)});
  // In a transaction of its own: the DDL commits nothing of the caller's.
  script.expect(
      "DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN EXECUTE IMMEDIATE 'CREATE GLOBAL TEMPORARY TABLE VYR_UUID_TEMP$ "
      "(registration_id  INTEGER,globalid  CHAR(38)) ON COMMIT DELETE ROWS'; END;");
  script.expect(kPlain);
  script.row({"1001", uuid(1).c_str()});
  clear();
  int64_t rows[1] = {};
  ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 1, rows), 0);
  EXPECT_EQ(rows[0], 1001);
  still_pending();
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Made meanwhile by another session is made.
  script.expect(kInsert);
  script.binds({":regid 3/4=12; :uuid 5/78=" + uuid(1)});
  script.fail_execution(1, 942, "ORA-00942: table or view does not exist");
  script.binds({":regid 3/4=12; :uuid 5/78=" + uuid(1)});
  script.expect(
      "DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN EXECUTE IMMEDIATE 'CREATE GLOBAL TEMPORARY TABLE VYR_UUID_TEMP$ "
      "(registration_id  INTEGER,globalid  CHAR(38)) ON COMMIT DELETE ROWS'; END;");
  // Error 955 from the create counts as success: the table is there, whoever made it, so the call
  // goes on to the repeated insert and the join.
  script.fail(955, "ORA-00955: name is already used by an existing object");
  script.expect(kPlain);
  script.row({"1001", uuid(1).c_str()});
  clear();
  ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 1, rows), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraUuidRowidsTest, AFailedJoinStillRemovesTheCallsRows) {
  ids(1);
  insert(1);
  script.expect(kPlain);
  script.fail(904, "ORA-00904: \"B\".\"GLOBALID\": invalid identifier");
  // The delete is expected even after the join fails, since the ids were already inserted and the
  // transaction goes on.
  clear();
  int64_t rows[1] = {-5};
  EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 1, rows),
            QO_DB_IO_ERROR);
  // Failure also leaves 0 in the results, not the -5 they started with.
  EXPECT_EQ(rows[0], 0);
  // The join's error must survive the delete that runs after it, or the caller would see the wrong
  // cause.
  EXPECT_EQ(inst.common.xerr.dbms_code, 904);
  still_pending();
  // A global-id column that is no name goes nowhere.
  EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream, &reg, nullptr, u"GLOBALID) OR (1=1", pointers.data(), 1,
                                                rows) < 0,
            true);
  // The column name becomes part of the statement text and cannot be bound, so one that is no
  // plain name is refused up front. Nothing is scripted for that second call, not even the insert.
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_uuid_rowids_test

namespace vyr::ora {
// Declared by hand here, so the name and namespace must match the definition or the test will not
// link.
vyr::common::BackendServices* services();
}

namespace ora_uuid_rowids_test {

// The ids into a new log file: a missing id's position gets its bit.
class OraUuidLogTest : public OraUuidRowidsTest {
 protected:
  void SetUp() override {
    OraUuidRowidsTest::SetUp();
    inst.common.backend = vyr::ora::services();
    // This id shows up again in the scripted log file name, XX00001234_0, and as the session tag
    // 1234.
    inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
    config = DB_SERVER_CONFIG{};
    // The instance keeps only a pointer, so the configuration is a member of the fixture and
    // outlives the test body.
    inst.config = &config;
    ASSERT_EQ(DB_log_init(&inst), 0);
    script.reset();
  }
  void TearDown() override {
    // The log state and the cache are freed while the instance still exists; the base TearDown
    // comes last.
    vyr::ora::db_log_state_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    OraUuidRowidsTest::TearDown();
  }
  // The new log file's name is free, the owner's catalogue is there.
  void log_opened() {
    // The lookup by name is expected twice, and neither time does it return a row.
    for (int i = 0; i < 2; ++i) {
      script.expect(
          "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
          "column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM GIS.vyr_logfiles WHERE "
          "logfile_name = :log_name");
      for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS",
                            "SESSION_TAG", "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER",
                            "LOGFILE_DATA_TABLE"})
        script.column(c, SQLT_CHR, 256);
      script.binds({":log_name 1/24=XX00001234_0"});
    }
    script.expect("SELECT logfile_data_id FROM GIS.vyr_logfiles ");
    script.expect("SELECT logfile_data_id FROM GIS.vyr_logfile_data ");
    script.expect("SELECT GIS.vyr_logfile_lid_gen.currval FROM DUAL");
    // Oracle has no CURRVAL until the session has drawn a NEXTVAL, so error 8002 is an expected
    // answer and leads on to NEXTVAL.
    script.fail(8002, "sequence VYR_LOGFILE_LID_GEN.CURRVAL is not yet defined in this session");
    script.expect("SELECT GIS.vyr_logfile_lid_gen.NEXTVAL FROM DUAL");
    script.row({"41"});
    script.expect(
        "INSERT INTO GIS.vyr_logfiles (logfile_name,logfile_id,logfile_data_id,registration_id,flags,session_tag,"
        "column_name,logfile_data_db,logfile_data_owner,logfile_data_table) VALUES (:name,:id,:data_id,:reg_id,:flags,"
        ":ses_tag, :col_name, :data_db, :data_owner, :data_table)");
    // The 41 drawn from the sequence serves as both the log file's id and its data id.
    script.binds({":name 1/24=XX00001234_0; :id 3/4=41; :data_id 3/4=41; :reg_id 3/4=12; :flags 3/4=10; "
                  ":ses_tag 3/4=1234; :col_name 1/1=<null>; :data_db 1/1=<null>; :data_owner 1/1=<null>; "
                  ":data_table 1/1=<null>"});
  }
  DB_SERVER_CONFIG config;
};

TEST_F(OraUuidLogTest, MissingIdsGetTheirBits) {
  log_opened();
  ids(3);
  insert(3);
  script.expect(kPlain);
  script.row({"1001", uuid(1).c_str()});
  script.row({nullptr, uuid(2).c_str()});
  script.row({"1003", uuid(3).c_str()});
  clear();
  // The close writes the ids found; the one without a row has its bit.
  script.expect(
      "DECLARE BEGIN /* Wendal plsql */ FORALL indx IN:start .. :end INSERT INTO GIS.vyr_logfile_data "
      "(logfile_data_id,vyr_row_id) VALUES (:data_id(indx), :row_id(indx)); EXCEPTION WHEN OTHERS THEN RAISE; END; ");
  // Two of the three ids were found, so the array insert runs from 1 to 2, and both rows carry
  // data id 41.
  script.binds({":start 3/4=1; :end 3/4=2; :data_id 3/4=[41,41]; :row_id 3/8=[1001,1003]"});
  // All bits start set, so the call must also clear those of the ids it finds and those beyond the
  // third.
  uint32_t missing[1] = {0xffffffffu};
  DB_LOGFILE_INFO log{};
  ASSERT_EQ(DB_stream_query_rowid_by_uuid(stream, &reg, nullptr, u"GLOBALID", pointers.data(), 3, missing, &log), 0);
  // The second id sits at position 1, counted from 0, so its bit is 1 << 1 = 2.
  EXPECT_EQ(missing[0], 2u);
  EXPECT_EQ(log.registration_id, 12);
  EXPECT_EQ(std::u16string(log.table_name), u"GIS.PARCELS");
  still_pending();
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_uuid_rowids_test
