// The helpers of the bulk operations on multiversioned tables, over the scripted client:
// one statement's Oracle failures as product codes, the LONG RAW test of a column, and
// a log file filled with the shape ids of the rows some states wrote, by a bound
// lineage subquery or by a list of states bound as the admin schema's number
// collection (never pasted into the text).
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "logfile/ora_log.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_table_op_helpers_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

class OraTableOpHelpersTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    config = DB_SERVER_CONFIG{};
    inst.config = &config;
    ASSERT_EQ(DB_log_init(&inst), 0);
  }
  void TearDown() override {
    db_log_state_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A shape-id log of SCOTT.A7 open for writing in the shared data table (data id 41).
  int32_t writer(const char16_t* column = u"SHAPE") {
    DB_LOGFILE_INFO r{};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, u"SCOTT.VYRTMP_1");
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, u"SCOTT.A7");
    vyr::core::wcopy(r.column_name, DB_LOG_COLUMN_LEN, column);
    r.flags = DB_LOG_DELETE_BY_ID | DB_LOG_LAYER;
    r.registration_id = r.reginfo.registration_id = 7;
    r.logfile_id = r.data_id = 41;
    info = r;
    LogFileEntry* e = vyr::common::db_log_entry_add(db_log_state(&inst), r, 1, 1);
    EXPECT_NE(e, nullptr);
    return e ? e->descriptor : 0;
  }
  DB_SERVER_CONFIG config;
  DB_LOGFILE_INFO info{};
};

TEST_F(OraTableOpHelpersTest, AStatementsFailuresAreTheProductsCodes) {
  const struct {
    int32_t ora;
    int rc;
    bool logged;
  } cases[] = {{0, 0, false},
               {942, QO_TABLE_NOEXIST, false},
               {1031, QO_NO_PERMISSIONS, false},
               {1, QO_DB_IO_ERROR, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ora);
    const std::string before = log_text();
    script.expect("DELETE FROM SCOTT.A7 WHERE VYR_STATE_ID = 5");
    if (c.ora) script.fail(c.ora, "ORA-0000: failure");
    EXPECT_EQ(S_execute_dmlsql(&inst, u"DELETE FROM SCOTT.A7 WHERE VYR_STATE_ID = 5", 2, u"removing state 5"), c.rc);
    const std::string added = log_text().substr(before.size());
    EXPECT_EQ(added.find("S_execute_dmlsql (\"DELETE FROM SCOTT.A7 WHERE VYR_STATE_ID = 5\") Execute Immediate error "
                         "(1).") != std::string::npos,
              c.logged)
        << added;
    EXPECT_EQ(added.find("removing state 5") != std::string::npos, c.logged) << added;
  }
  // Kind 1 commits, kind 2 leaves the transaction to the caller.
  script.expect("DELETE FROM SCOTT.D7 WHERE DELETED_AT = 5");
  EXPECT_EQ(S_execute_dmlsql(&inst, u"DELETE FROM SCOTT.D7 WHERE DELETED_AT = 5", 1, u""), 0);
  EXPECT_NE(script.transactions().find("commit"), std::string::npos) << script.transactions();
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraTableOpHelpersTest, OnlyADescribedLongRawColumnIsLongRaw) {
  const struct {
    uint16_t type;
    int32_t ora;
    bool long_raw;
  } cases[] = {{SQLT_LBI, 0, true}, {SQLT_BLOB, 0, false}, {SQLT_LBI, 904, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    script.expect("SELECT POINTS FROM SCOTT.F7");
    if (c.ora) script.fail(c.ora, "ORA-00904: invalid identifier");
    else script.column("POINTS", c.type, 0);
    EXPECT_EQ(S_column_is_long_raw(&inst, u"SCOTT.F7", u"POINTS"), c.long_raw);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraTableOpHelpersTest, ShapeIdsOfStatesByABoundSubqueryOrACollection) {
  const int32_t d = writer();
  const char* insert =
      "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id, vyr_row_id) SELECT /*+ USE_CONCAT */ :logfile_data_id, "
      "SHAPE FROM SCOTT.A7 t  WHERE vyr_state_id IN (";
  DB_LINEAGE_SUBQUERY q{};
  q.bind = 1;
  q.low_id = 4;
  q.high_id = 9;
  q.lineage_name = 3;
  std::u16string text = u"SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
                        u":lineage_name3 AND l.lineage_id <= :high_id3 AND l.lineage_id >= :low_id3";
  q.text = text.data();
  // The range of the subquery, then its state: the values go by their markers.
  script.expect((std::string(insert) + vyr::core::narrow(text.c_str()) + ")  AND SHAPE IS NOT NULL").c_str());
  script.binds({":logfile_data_id 3/4=41; :lineage_name3 3/8=3; :high_id3 3/8=9; :low_id3 3/8=4"});
  EXPECT_EQ(db_log_states_shape_ids(&inst, info, d, u"SCOTT.A7", nullptr, &q, 1), 0);
  text = u"SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = "
         u":lineage_name3 AND l.lineage_id <= :state_id3";
  q.text = text.data();
  script.expect((std::string(insert) + vyr::core::narrow(text.c_str()) + ")  AND SHAPE IS NOT NULL").c_str());
  script.binds({":logfile_data_id 3/4=41; :lineage_name3 3/8=3; :state_id3 3/8=9"});
  EXPECT_EQ(db_log_states_shape_ids(&inst, info, d, u"SCOTT.A7", nullptr, &q, 0), 0);
  // An unbound record, or none: the list's ids in the collection.
  q.bind = 0;
  script.expect((std::string(insert) +
                 "select /*+ CARDINALITY (t 10) */ t.column_value from table (CAST (:numtab as VYR.vyrnumtab)) t) "
                 "AND SHAPE IS NOT NULL")
                    .c_str());
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(2, 7, 11); :logfile_data_id 3/4=41"});
  EXPECT_EQ(db_log_states_shape_ids(&inst, info, d, u"SCOTT.A7", u"2, 7,11", &q, 0), 0);
  EXPECT_EQ(script.faults(), "");
  // A list that is no list of ids, a descriptor of no open log file, no log files: no
  // statement.
  for (const VYRWCHAR* bad : {u"", u"2,,7", u"2; DROP TABLE X", u"7)"})
    EXPECT_EQ(db_log_states_shape_ids(&inst, info, d, u"SCOTT.A7", bad, nullptr, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_log_states_shape_ids(&inst, info, d + 1, u"SCOTT.A7", u"2", nullptr, 0), QO_INVALID_LOG_DESCRIPTOR);
  db_log_state(&inst)->enabled = 0;
  EXPECT_EQ(db_log_states_shape_ids(&inst, info, d, u"SCOTT.A7", u"2", nullptr, 0), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(script.faults(), "");
}

// Without log files a shape-id log is refused before any statement, and the record
// says nothing of a log.
TEST_F(OraTableOpHelpersTest, AShapeIdLogNeedsLogFiles) {
  db_log_state(&inst)->enabled = 0;
  DB_REGINFO reg{};
  reg.registration_id = 7;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  DB_LOGFILE_INFO out{};
  out.flags = 99;
  int32_t descriptor = -1;
  EXPECT_EQ(db_open_shape_id_log(&inst, &reg, u"SCOTT.A7", &out, &descriptor), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(out.flags, 0);
  EXPECT_EQ(out.name[0], 0);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_table_op_helpers_test
