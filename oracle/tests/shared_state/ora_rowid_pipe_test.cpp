// Row-id ranges over the scripted client: the pipe the scripted instance keeps for its
// sessions, the 600-second rule against the caller's clock, ranges from the pipe checked
// and cut, and blocks of the sequence the owner makes when it is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "shared_state/ora_rowid_pipe.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// The store keeps no state of its own: one serves every case.
OraSharedStateStore& store() {
  static OraSharedStateStore s;
  return s;
}

const char* kReceive =
    "DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ pipe_result := "
    "DBMS_PIPE.RECEIVE_MESSAGE (:pipe_name,0); :pipe_result := pipe_result;IF pipe_result = 0 THEN "
    "DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_start := temporary; DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_count := "
    "temporary; END IF;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN DBMS_PIPE.RESET_BUFFER; "
    ":sql_code := SQLCODE; :error_string := SQLERRM; END;";
const char* kSend =
    "DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ DBMS_PIPE.RESET_BUFFER; temporary := "
    ":id_start; DBMS_PIPE.PACK_MESSAGE (temporary); temporary := :id_count; DBMS_PIPE.PACK_MESSAGE (temporary); "
    "pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4); :pipe_result := pipe_result;:sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

class OraRowidPipeTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"MAP";
    inst.admin_schema = u"VYR";
    script.pipes_clear();
    reg.registration_id = 7;
    reg.object_flags = 3;
    reg.minimum_id = 100;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"MAP");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  }
  // The pipe blocks run as DBMS_PIPE does, over the scripted instance's pipes.
  void receive() {
    script.expect(kReceive);
    script.binds({":pipe_name 5/30=Wendal_IdPipe7; :pipe_result 3/4=0; :id_start 3/8=0; :id_count 3/8=0; "
                  ":sql_code 3/4=0; :error_string 5/1024="});
    script.answer([this](vyr::oci::ScriptedCall& c) {
      std::vector<std::string> m;
      if (script.pipe_receive(c.value(":PIPE_NAME"), &m)) {
        c.output(":pipe_result", "0");
        c.output(":id_start", m[0]);
        c.output(":id_count", m[1]);
      } else {
        c.output(":pipe_result", "1");
      }
      c.output(":sql_code", "0");
    });
  }
  void send(int64_t first, int64_t count) {
    script.expect(kSend);
    script.binds({":id_start 3/8=" + std::to_string(first) + "; :id_count 3/8=" + std::to_string(count) +
                  "; :pipe_name 5/30=Wendal_IdPipe7; :pipe_result 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
    script.answer([this](vyr::oci::ScriptedCall& c) {
      script.pipe_send(c.value(":PIPE_NAME"), {c.value(":ID_START"), c.value(":ID_COUNT")});
      c.output(":pipe_result", "0");
      c.output(":sql_code", "0");
    });
  }
  void currval(const char* last) {
    script.expect("SELECT MAP.R7.CURRVAL FROM dual");
    script.column("CURRVAL", SQLT_NUM, 22, 0, -127);
    script.row({last});
  }
  void nextval(const char* v) {
    script.expect("SELECT MAP.R7.NEXTVAL FROM dual");
    script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
    script.row({v});
  }
  DB_REGINFO reg{};
};

TEST_F(OraRowidPipeTest, AParkedRangeIsTakenAgainAndAnEmptyPipeIsNotAskedFor600Seconds) {
  send(116, 16);
  ASSERT_EQ(store().rowid_pipe_send(&inst, 7, 116, 16), 0);
  EXPECT_EQ(script.pipe_messages("Wendal_IdPipe7"), 1u);
  receive();
  currval("131");
  int64_t last_empty = 0, first = 0, count = 0;
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1000, &last_empty, &first, &count), 0);
  EXPECT_EQ(first, 116);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(last_empty, 0) << "a range found leaves the caller's time";

  // Empty now: the time is noted, the sequence serves, and the pipe waits 600 s.
  receive();
  nextval("132");
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1000, &last_empty, &first, &count), 0);
  EXPECT_EQ(last_empty, 1000);
  EXPECT_EQ(first, 132);
  nextval("148");
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1600, &last_empty, &first, &count), 0);
  receive();
  nextval("164");
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1601, &last_empty, &first, &count), 0);
  EXPECT_EQ(last_empty, 1601);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraRowidPipeTest, RangesFromThePipeAreCheckedCutAndTheRestParkedAgain) {
  // Below the minimum id, a forged count, ids the sequence never gave, one straddling
  // the minimum, and one larger than asked.
  for (const std::vector<std::string>& m : std::vector<std::vector<std::string>>{
           {"10", "50"}, {"500", "0"}, {"900000", "16"}, {"90", "30"}, {"300", "64"}})
    script.pipe_send("Wendal_IdPipe7", m);
  receive();  // 10+50: below
  receive();  // a count of 0
  receive();  // past the sequence
  currval("400");
  receive();  // 90+30 straddles 100
  currval("400");
  int64_t last_empty = 0, first = 0, count = 0;
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 40, 16, 1000, &last_empty, &first, &count), 0);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(count, 20);
  receive();
  currval("400");
  send(316, 48);  // 300+64 is cut to the 16 asked, the rest goes back
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1000, &last_empty, &first, &count), 0);
  EXPECT_EQ(first, 300);
  EXPECT_EQ(count, 16);
  std::vector<std::string> back;
  ASSERT_TRUE(script.pipe_receive("Wendal_IdPipe7", &back));
  EXPECT_EQ(back, (std::vector<std::string>{"316", "48"}));
  EXPECT_EQ(script.faults(), "");
}

// The first ids of a registration made inside the user's transaction: the sequence is
// made by an autonomous block, so the user's rollback still takes back the row written
// before it (a DDL statement would have committed that row).
TEST_F(OraRowidPipeTest, ASequenceMadeInsideTheUsersTransactionLeavesItToTheUser) {
  std::vector<std::string> pending, kept;
  script.model([](const std::string& sql, std::vector<std::string>*) { return sql.rfind("INSERT INTO MAP.ROADS", 0) == 0; },
               [&](vyr::oci::ScriptedCall& c) { pending.push_back(c.sql); });
  script.transaction_ends([&](int, bool commit) {
    if (commit) kept.insert(kept.end(), pending.begin(), pending.end());
    pending.clear();
  });
  ASSERT_EQ(db_execute_immediate(&inst, u"INSERT INTO MAP.ROADS (OBJECTID) VALUES (1)", 0, kExecDefault), 0);
  receive();
  script.expect("SELECT MAP.R7.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("SELECT MAX(OBJECTID) FROM MAP.ROADS");
  script.column("MAX", SQLT_NUM, 22, 0, -127);
  script.row({"1"});
  // The block's text in full once: the DDL a literal inside it.
  script.expect("DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ EXECUTE IMMEDIATE 'CREATE SEQUENCE "
                "MAP.R7 INCREMENT BY 16 START WITH 100 NOCYCLE '; END;");
  script.expect("DECLARE PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ EXECUTE IMMEDIATE 'GRANT SELECT ON "
                "MAP.R7 TO PUBLIC'; END;");
  nextval("100");
  int64_t last_empty = 0, first = 0, count = 0;
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1000, &last_empty, &first, &count), 0);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(pending.size(), 1u) << "the user's row is still the user's to keep or take back";
  EXPECT_EQ(script.transactions(), "");
  ASSERT_EQ(db_rollback(&inst), 0);
  EXPECT_EQ(pending, std::vector<std::string>{});
  EXPECT_EQ(kept, std::vector<std::string>{}) << script.transactions();
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraRowidPipeTest, TheOwnerMakesAMissingSequenceAndGetsContiguousBlocks) {
  receive();
  script.expect("SELECT MAP.R7.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  script.expect("SELECT MAX(OBJECTID) FROM MAP.ROADS");
  script.column("MAX", SQLT_NUM, 22, 0, -127);
  script.row({"2000"});
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE MAP.R7 INCREMENT BY 16 START WITH 2001 NOCYCLE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON MAP.R7 TO PUBLIC").c_str());
  nextval("2001");
  nextval("2017");
  nextval("2033");
  int64_t last_empty = 0, first = 0, count = 0;
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 40, 16, 1000, &last_empty, &first, &count), 0);
  EXPECT_EQ(first, 2001);
  EXPECT_EQ(count, 48);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A block another connection split off goes to the pipe; the rest is returned.
  nextval("2049");
  nextval("2100");
  send(2100, 16);
  ASSERT_EQ(store().rowid_range_get(&inst, reg, 32, 16, 1001, &last_empty, &first, &count), 0);
  EXPECT_EQ(first, 2049);
  EXPECT_EQ(count, 16);
  EXPECT_EQ(script.pipe_messages("Wendal_IdPipe7"), 1u);
  // Another user may not make the sequence.
  inst.current_user = u"ED";
  script.expect("SELECT MAP.R7.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  EXPECT_EQ(store().rowid_range_get(&inst, reg, 16, 16, 1002, &last_empty, &first, &count), QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

TEST_F(OraRowidPipeTest, TheSequenceIsAdvancedToTheMinimumIdAndItsIncrementFollowsTheFlag) {
  auto increment = [this](const char* i) {
    script.expect("SELECT  /* TULO PLK_9 */ increment_by FROM   all_sequences WHERE  sequence_owner = :owner AND "
                  "sequence_name = :sequence");
    script.column("INCREMENT_BY", SQLT_NUM, 22, 0, -127);
    script.binds({":owner 1/6=MAP; :sequence 1/4=R7"});
    script.row({i});
  };
  // Near: blocks are drawn until one reaches the minimum id, whose ids from there wait.
  increment("16");
  currval("70");
  nextval("86");
  send(100, 2);  // the block 86..101 reaches it
  ASSERT_EQ(store().rowid_sequence_advance(&inst, reg), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Far: made again at the minimum id.
  reg.minimum_id = 50000;
  increment("16");
  currval("70");
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE MAP.R7").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE MAP.R7 INCREMENT BY 16 START WITH 50000 NOCYCLE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON MAP.R7 TO PUBLIC").c_str());
  ASSERT_EQ(store().rowid_sequence_advance(&inst, reg), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // One at a time: the block drawn is parked, the increment 1 without cache.
  reg.object_flags |= 0x1000;
  increment("16");
  nextval("200");
  send(200, 16);
  script.expect("ALTER SEQUENCE MAP.R7 INCREMENT BY 1 NOCACHE");
  nextval("216");
  send(216, 1);
  ASSERT_EQ(store().rowid_sequence_set_increment(&inst, reg), 0);
  increment("1");
  ASSERT_EQ(store().rowid_sequence_set_increment(&inst, reg), 0) << "already so";
  EXPECT_EQ(script.faults(), "");

  // A null increment is no sequence: nothing is drawn, altered or parked.
  script.reset();
  increment(nullptr);
  EXPECT_EQ(store().rowid_sequence_advance(&inst, reg), QO_SEQUENCE_NOEXIST);
  increment(nullptr);
  EXPECT_EQ(store().rowid_sequence_set_increment(&inst, reg), QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// A table emptied wholesale starts its row ids again at the minimum id: the ranges parked
// on the pipe go (their ids are past the new start) and R<n> is made again with the
// increment its flag asks for; a cluster database's R<n> stays as it is.
TEST_F(OraRowidPipeTest, AResetDrainsThePipeAndMakesTheSequenceAgainAtTheMinimumId) {
  const char* kCluster =
      "BEGIN /* Wendal plsql */ IF DBMS_UTILITY.is_cluster_database THEN :is_cluster := 1; ELSE :is_cluster := 0; END "
      "IF; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
      "SQLERRM; END;";
  const struct {
    const char* what;
    int32_t flags;
    const char* cluster;
    const char* create;  // nullptr: R<n> left alone
  } cases[] = {
      {"blocks of 16", 3, "0", "CREATE SEQUENCE MAP.R7 INCREMENT BY 16 START WITH 100 NOCYCLE "},
      {"one at a time", 3 | 0x1000, "0", "CREATE SEQUENCE MAP.R7 INCREMENT BY 1 START WITH 100 NOCYCLE NOCACHE "},
      {"a cluster database", 3, "1", nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    script.reset();
    script.pipes_clear();
    reg.object_flags = k.flags;
    send(300, 16);
    ASSERT_EQ(store().rowid_pipe_send(&inst, 7, 300, 16), 0);
    script.expect(kCluster);
    script.binds({":is_cluster 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
    script.answer([&k](vyr::oci::ScriptedCall& c) {
      c.output(":is_cluster", k.cluster);
      c.output(":sql_code", "0");
    });
    if (k.create) {
      receive();
      receive();
      script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE MAP.R7").c_str());
      script.expect(vyr::ora::testing::autonomous_ddl(k.create).c_str());
      script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON MAP.R7 TO PUBLIC").c_str());
    }
    ASSERT_EQ(store().rowid_sequence_reset(&inst, reg), 0);
    EXPECT_EQ(script.pipe_messages("Wendal_IdPipe7"), k.create ? 0u : 1u);
    EXPECT_EQ(script.faults(), "");
  }

  // The check's failure is answered and nothing is made again.
  script.reset();
  script.expect(kCluster);
  script.binds({":is_cluster 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(store().rowid_sequence_reset(&inst, reg), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
