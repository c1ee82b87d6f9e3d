// Lock rows read back: the select of each table, the finds' bound values, the kinds
// decoded from the letters, the end and failures of a scan; the state mark; shared
// locks on a list of tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Checks how lock rows are read back through scans, how a state's mark is looked up and how shared
// locks on several tables are placed in one call. In a scan, operation 1 opens the select and
// fetches the first row, 2 fetches the next and 3 closes. The caller's SmScanState pointer carries
// the open cursor between these calls and is null again after the end, a close or a failure. The
// numbers and letters helpers describe the result columns and are called right after
// script.expect, in select-list order.
class OraLockScansTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  // NUMBER(38,0) in 22 bytes is how Oracle describes an INTEGER column.
  void numbers(std::initializer_list<const char*> names) {
    for (const char* n : names) script.column(n, SQLT_NUM, 22, 38, 0);
  }
  // Describes one-character CHAR columns, the form in which the autolock flag and the lock type
  // are stored.
  void letters(std::initializer_list<const char*> names) {
    for (const char* n : names) script.column(n, SQLT_AFC, 1);
  }
  OraSharedStateStore store;
};

// Each kind as the letters store it, and the whole layer without an area.
TEST_F(OraLockScansTest, LayerRowsDecodeTheirKindAndArea) {
  script.expect(
      "SELECT vyr_id,layer_id,autolock,lock_type,minx,miny,maxx,maxy FROM   VYR.layer_locks WHERE layer_id = :layer_id");
  numbers({"VYR_ID", "LAYER_ID"});
  letters({"AUTOLOCK", "LOCK_TYPE"});
  numbers({"MINX", "MINY", "MAXX", "MAXY"});
  // A bind is written as name, OCI type code, buffer size and value: 3/8 is an SQLT_INT of eight
  // bytes.
  script.binds({":layer_id 3/8=5"});
  // Four NULL corners mean a lock on the whole layer. Such a row reads back with minx 2147483647
  // and maxy 0, an inverted box that cannot be mistaken for a real area.
  script.row({"31", "5", "N", "S", nullptr, nullptr, nullptr, nullptr});
  script.row({"31", "5", "N", "E", nullptr, nullptr, nullptr, nullptr});
  // Corners of plus and minus 5000000000 lie outside 32 bits, so they fail the check if the area
  // is fetched or kept in a narrower type.
  script.row({"32", "5", "N", "S", "-5000000000", "2", "3", "5000000000"});
  script.row({"32", "5", "N", "E", "1", "2", "3", "4"});
  script.row({"33", "5", "Y", "E", "1", "2", "3", "4"});
  SmScanState* scan = nullptr;
  SM_LAYER_LOCK row{};
  // The kind follows from both letters and the area: S and E without an area give 0 and 1, with an
  // area 2 and 3, and autolock Y with E gives 4.
  struct Want {
    int32_t vyr_id, kind;
    int64_t minx, maxy;
  } want[] = {{31, 0, 2147483647, 0}, {31, 1, 2147483647, 0}, {32, 2, -5000000000, 5000000000}, {32, 3, 1, 4},
              {33, 4, 1, 4}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // Only the first pass opens the scan; the later ones continue it through the same pointer, and
    // the filter and id are simply passed again.
    ASSERT_EQ(store.layer_locks_scan(&inst, i == 0 ? 1 : 2, vyr::sm::SM_FILTER_LAYER, 5, &row, &scan), 0);
    EXPECT_EQ(row.connection_id, want[i].vyr_id);
    EXPECT_EQ(row.layer_id, 5);
    EXPECT_EQ(row.kind, want[i].kind);
    EXPECT_EQ(row.minx, want[i].minx);
    EXPECT_EQ(row.maxy, want[i].maxy);
  }
  // Reaching the end closes the scan by itself, so the caller has no separate close to make. A
  // further fetch is then refused with QO_SCAN_NOT_OPEN and does not run the select again.
  EXPECT_EQ(store.layer_locks_scan(&inst, 2, vyr::sm::SM_FILTER_LAYER, 5, &row, &scan), QO_NO_MORE_ROWS);
  EXPECT_EQ(scan, nullptr);
  EXPECT_EQ(store.layer_locks_scan(&inst, 2, vyr::sm::SM_FILTER_LAYER, 5, &row, &scan), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(script.faults(), "");
}

// The three scans share one pointer, so each must leave it null before the next opens.
TEST_F(OraLockScansTest, StateTableAndObjectRowsDecodeTheirKinds) {
  SmScanState* scan = nullptr;
  // Every state letter; the mark is any other one.
  script.expect("SELECT vyr_id,state_id,autolock,lock_type FROM   VYR.state_locks   ");
  numbers({"VYR_ID", "STATE_ID"});
  letters({"AUTOLOCK", "LOCK_TYPE"});
  // The position in this list is the expected kind: N with -, X, S and E gives 0 to 3, Y with S
  // and E gives 4 and 5, and the mark M gives 6. Adding or reordering entries changes what the
  // loop below expects.
  const char* states[][2] = {{"N", "-"}, {"N", "X"}, {"N", "S"}, {"N", "E"}, {"Y", "S"}, {"Y", "E"}, {"Y", "M"}};
  // State id 6000000000 does not fit in 32 bits, so the id has to stay 64-bit all the way.
  for (auto& s : states) script.row({"31", "6000000000", s[0], s[1]});
  SM_STATE_LOCK state{};
  for (int16_t kind = 0; kind < 7; ++kind) {
    ASSERT_EQ(store.state_locks_scan(&inst, kind == 0 ? 1 : 2, vyr::sm::SM_FILTER_NONE, 0, &state, &scan), 0);
    EXPECT_EQ(state.kind, kind);
    EXPECT_EQ(state.state_id, 6000000000);
  }
  EXPECT_EQ(store.state_locks_scan(&inst, 2, vyr::sm::SM_FILTER_NONE, 0, &state, &scan), QO_NO_MORE_ROWS);
  script.reset();

  script.expect("SELECT vyr_id,registration_id,lock_type FROM   VYR.table_locks WHERE registration_id = :registration_id");
  numbers({"VYR_ID", "REGISTRATION_ID"});
  letters({"LOCK_TYPE"});
  script.binds({":registration_id 3/8=44"});
  script.row({"31", "44", "S"});
  script.row({"32", "44", "E"});
  SM_TABLE_LOCK table{};
  ASSERT_EQ(store.table_locks_scan(&inst, 1, vyr::sm::SM_FILTER_REGISTRATION, 44, &table, &scan), 0);
  // Table lock kinds start at 1, unlike those of the other lock tables: S is 1 and E is 2.
  EXPECT_EQ(table.kind, 1);
  ASSERT_EQ(store.table_locks_scan(&inst, 2, vyr::sm::SM_FILTER_REGISTRATION, 44, &table, &scan), 0);
  EXPECT_EQ(table.kind, 2);
  EXPECT_EQ(table.connection_id, 32);
  // Both rows have been read but the end has not been reported, so the scan is still open.
  // Operation 3 closes it early and needs neither filter nor id.
  EXPECT_EQ(store.table_locks_scan(&inst, 3, 0, 0, &table, &scan), 0);
  EXPECT_EQ(scan, nullptr);
  script.reset();

  // Kind 2 is stored exclusive, as lock_util settles its conflicts: it reads back as 2.
  script.expect(
      "SELECT vyr_id,object_id,object_type,application_id,autolock,lock_type FROM   VYR.object_locks   ");
  numbers({"VYR_ID", "OBJECT_ID", "OBJECT_TYPE", "APPLICATION_ID"});
  letters({"AUTOLOCK", "LOCK_TYPE"});
  script.row({"31", "900", "3", "1001", "N", "S"});
  script.row({"31", "900", "3", "1001", "N", "E"});
  script.row({"31", "900", "3", "1001", "Y", "E"});
  SM_OBJECT_LOCK object{};
  // An example with all ids zero puts no condition on the select, so every object lock is read.
  const SM_OBJECT_LOCK none{};
  // N with S reads as 0, N with E as 1 and Y with E as 2.
  for (int16_t kind = 0; kind < 3; ++kind) {
    ASSERT_EQ(store.object_locks_scan(&inst, kind == 0 ? 1 : 2, &none, &object, &scan), 0);
    EXPECT_EQ(object.kind, kind);
    EXPECT_EQ(object.application_id, 1001);
  }
  EXPECT_EQ(store.object_locks_scan(&inst, 2, &none, &object, &scan), QO_NO_MORE_ROWS);
}

// The example's non-zero ids, each bound, joined by AND.
TEST_F(OraLockScansTest, AnObjectExampleBindsItsNonZeroIds) {
  // A zero id in the example means that the column is not compared. With {0, 900, 3, 0, 0} only
  // object id 900 and type 3 enter the WHERE clause, and the binds follow in the same order.
  struct Case {
    SM_OBJECT_LOCK example;
    std::string condition;
    std::vector<std::string> binds;
  } cases[] = {
      {{0, 0, 0, 1001, 0}, "WHERE APPLICATION_ID = :application_id", {":application_id 3/8=1001"}},
      {{0, 900, 3, 0, 0}, "WHERE OBJECT_ID = :object_id AND OBJECT_TYPE = :object_type",
       {":object_id 3/8=900", ":object_type 3/8=3"}},
      {{0, 900, 3, 7, 0}, "WHERE OBJECT_ID = :object_id AND OBJECT_TYPE = :object_type AND APPLICATION_ID = :application_id",
       {":object_id 3/8=900", ":object_type 3/8=3", ":application_id 3/8=7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    script.expect(("SELECT vyr_id,object_id,object_type,application_id,autolock,lock_type FROM   VYR.object_locks " +
                   c.condition)
                      .c_str());
    numbers({"VYR_ID", "OBJECT_ID", "OBJECT_TYPE", "APPLICATION_ID"});
    letters({"AUTOLOCK", "LOCK_TYPE"});
    script.binds(c.binds);
    SmScanState* scan = nullptr;
    SM_OBJECT_LOCK row{};
    // No row is scripted, so the opening call itself meets the end; it must report that and leave
    // no scan behind.
    EXPECT_EQ(store.object_locks_scan(&inst, 1, &c.example, &row, &scan), QO_NO_MORE_ROWS);
    EXPECT_EQ(scan, nullptr);
    script.reset();
  }
}

TEST_F(OraLockScansTest, AMissingTableOrAFailedFetchClosesTheScan) {
  SmScanState* scan = nullptr;
  SM_TABLE_LOCK row{};
  script.expect("SELECT vyr_id,registration_id,lock_type FROM   VYR.table_locks   ");
  // A missing table and a lost connection must stay distinguishable: ORA-00942 becomes
  // QO_TABLE_NOEXIST, while ORA-03113 becomes QO_DB_IO_ERROR. Either way the failed open leaves
  // the pointer null, so the caller has nothing to close.
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(store.table_locks_scan(&inst, 1, 0, 0, &row, &scan), QO_TABLE_NOEXIST);
  EXPECT_EQ(scan, nullptr);
  script.expect("SELECT vyr_id,registration_id,lock_type FROM   VYR.table_locks   ");
  script.fail(3113, "ORA-03113: end-of-file on communication channel");
  EXPECT_EQ(store.table_locks_scan(&inst, 1, 0, 0, &row, &scan), QO_DB_IO_ERROR);
  EXPECT_EQ(scan, nullptr);
}

// A mark found is 1; none, or a failure, 0; -1 asks nothing.
TEST_F(OraLockScansTest, AStateIsMarkedWhenAMarkRowIsFound) {
  const char* sql = "SELECT state_id FROM   VYR.state_locks WHERE  lock_type = 'M' AND state_id = :state_id";
  struct Case {
    bool row;
    int fail;
    int32_t marked;
  } cases[] = {{true, 0, 1}, {false, 0, 0}, {false, 942, 0}};
  for (const Case& c : cases) {
    script.expect(sql);
    numbers({"STATE_ID"});
    // When prepare fails, execution is never reached, so no bind values are expected.
    if (!c.fail) script.binds({":state_id 3/8=6000000000"});
    if (c.row) script.row({"6000000000"});
    if (c.fail) script.fail_prepare(c.fail, "ORA-00942: table or view does not exist");
    int32_t marked = -1;
    // The call returns 0 even when the table is missing; callers learn the outcome only from
    // marked. Starting it at -1 proves that it is written on each path.
    EXPECT_EQ(store.state_is_marked(&inst, 6000000000, &marked), 0);
    EXPECT_EQ(marked, c.marked);
    script.reset();
  }
  int32_t marked = -1;
  EXPECT_EQ(store.state_is_marked(&inst, -1, &marked), 0);
  EXPECT_EQ(marked, 0);
  // An empty statement list shows that state id -1 is answered without going to the database.
  EXPECT_EQ(script.statements(), "");
}

// One call with every id as a PL/SQL table; an older lock_util without the procedure
// -1008 before any block; the package's refusal named with the admin schema.
TEST_F(OraLockScansTest, SharedLocksOnAListGoInOneCall) {
  const int32_t ids[] = {44, 45, 46};
  const std::string block =
      "BEGIN /* Wendal plsql */ VYR.lock_util.add_table_lock_list (:vyr_id,:lock_type,:table_id_list); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  // The package is described first, and the block runs only if ADD_TABLE_LOCK_LIST is among its
  // subprograms.
  script.describe_object("VYR.LOCK_UTIL", OCI_PTYPE_PKG, 500);
  script.describe_subprogram("ADD_TABLE_LOCK", OCI_PTYPE_PROC);
  script.describe_subprogram("ADD_TABLE_LOCK_LIST", OCI_PTYPE_PROC);
  script.expect(block.c_str());
  // The three ids travel as one array bind of 4-byte integers, so a single execution covers the
  // whole list.
  script.binds({":vyr_id 3/4=31", ":lock_type 5/4=S", ":table_id_list 3/4=[44,45,46]", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(store.table_shared_schema_lock_add(&inst, 31, 3, ids), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.describe_object("VYR.LOCK_UTIL", OCI_PTYPE_PKG, 500);
  script.describe_subprogram("ADD_TABLE_LOCK_LIST", OCI_PTYPE_PROC);
  script.expect(block.c_str());
  // The count argument decides how many ids are sent: with 1, only 44 is bound although the array
  // holds three.
  script.binds({":vyr_id 3/4=31", ":lock_type 5/4=S", ":table_id_list 3/4=[44]", ":sql_code 3/4=0",
                ":error_string 5/1024="});
  // The block catches the exception and hands its code back in :sql_code, so the execution itself
  // succeeds. The store has to turn -20049, Oracle's application error base -20000 plus -49, into
  // QO_LOCK_CONFLICT.
  script.output(":sql_code", "-20049");
  EXPECT_EQ(store.table_shared_schema_lock_add(&inst, 31, 1, ids), QO_LOCK_CONFLICT);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing stored procedure VYR.lock_util.add_table_lock_list");
  script.reset();

  script.discard();
  script.describe_object("VYR.LOCK_UTIL", OCI_PTYPE_PKG, 500);
  // This package offers only the single-table procedure, so a request for a list is refused before
  // any statement is sent.
  script.describe_subprogram("ADD_TABLE_LOCK", OCI_PTYPE_PROC);
  EXPECT_EQ(store.table_shared_schema_lock_add(&inst, 31, 3, ids), QO_OPERATION_NOT_AVAILABLE);
  // An empty list succeeds even though the procedure is absent, so the count has to be tested
  // before the package's abilities are.
  EXPECT_EQ(store.table_shared_schema_lock_add(&inst, 31, 0, ids), 0);
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
}  // namespace vyr::ora
