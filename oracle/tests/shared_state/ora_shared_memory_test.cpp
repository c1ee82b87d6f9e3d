// The shared state in the admin schema: sequences made from the highest id in use, and
// the check a server runs before it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// The order matters: the tests queue their replies by walking this list, and the checked code asks
// for the sequences in the same order. LAYER_ID_GENERATOR comes first and INSTANCE_ID_GENERATOR
// last, and both are treated specially in the tests below.
const std::vector<std::string> kSequences = {"LAYER_ID_GENERATOR",    "TABLE_ID_GENERATOR",
                                             "RASTERCOLUMN_ID_GENERATOR", "VERSION_ID_GENERATOR",
                                             "METADATA_ID_GENERATOR", "LOCATOR_ID_GENERATOR",
                                             "CONNECTION_ID_GENERATOR", "INSTANCE_ID_GENERATOR"};

// Each test queues the statements it expects, with their replies, before it calls the backend,
// then compares the return code, the log and the script's faults.
class OraSharedMemoryTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The expected SQL spells out the VYR prefix, so these names have to agree with it. They are
    // set after the base SetUp so that nothing done there replaces them.
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
  }
  // There (ORA-8002: not yet used by this session), or missing (ORA-2289).
  void expect_sequence(const std::string& name, bool there) {
    // CURRVAL probes a sequence without using up a number, as NEXTVAL would. In a session that has
    // not called NEXTVAL it fails even on an existing sequence, so the error code tells the two
    // cases apart.
    script.expect(("SELECT VYR." + name + ".currval FROM dual").c_str());
    script.fail(there ? 8002 : 2289, there ? "CURRVAL is not yet defined in this session" : "sequence does not exist");
  }
  // Answers a MAX query with one row; the new sequence is then expected to start at that value
  // plus one.
  void expect_max(const char* sql, const char* value) {
    script.expect(sql);
    script.column("MAX", SQLT_NUM, 22);
    script.row({value});
  }
};

TEST_F(OraSharedMemoryTest, TheCheckFindsEveryObjectAndRepairsOnlyTheProcessRows) {
  for (const std::string& s : kSequences) expect_sequence(s, true);
  for (const char* t : {"layer_locks", "state_locks", "table_locks", "object_locks"})
    script.expect((std::string("SELECT lock_time FROM VYR.") + t).c_str());
  script.expect("SELECT * FROM VYR.process_information");
  script.expect("SELECT column_name, char_length FROM all_tab_columns WHERE owner = :owner AND table_name = "
                "UPPER(:table_name)");
  script.column("COLUMN_NAME", SQLT_CHR, 128);
  script.column("CHAR_LENGTH", SQLT_NUM, 22, 38, 0);
  // The name is bound as UTF-16, two bytes a character: VYR takes 6 bytes and the 19 characters of
  // process_information take 38.
  script.binds({":owner 1/6=VYR", ":table_name 1/38=process_information"});
  script.row({"AUDSID", "0"});
  script.row({"NODENAME", "256"});
  // The reply above has AUDSID and a NODENAME of 256 but no PROXY_YN, so this one ALTER is enough.
  // The check then goes on to the two remaining tables and still returns 0.
  script.expect("ALTER TABLE VYR.process_information ADD (proxy_yn VARCHAR2(1),parent_vyr_id INTEGER)");
  script.expect("SELECT * FROM VYR.vyr_tables_modified");
  script.expect("SELECT * FROM VYR.lineages_modified");
  EXPECT_EQ(DB_instance_shared_memory_exists(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSharedMemoryTest, AMissingObjectStopsTheCheck) {
  expect_sequence("LAYER_ID_GENERATOR", false);
  // A missing layer sequence gives the general failure code, while a missing table sequence below
  // gives QO_TABLE_NOEXIST. The probing ends at the first one missing, so nothing more is queued.
  EXPECT_EQ(DB_instance_shared_memory_exists(&inst), QO_FAILURE);
  EXPECT_NE(log_text().find("Error locating Wendal system tables and stored procedures (VYR.LAYER_ID_GENERATOR)"),
            std::string::npos);
  script.reset();
  expect_sequence("LAYER_ID_GENERATOR", true);
  expect_sequence("TABLE_ID_GENERATOR", false);
  EXPECT_EQ(DB_instance_shared_memory_exists(&inst), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("REGISTRY sequence not found."), std::string::npos);
  script.reset();
  // Another admin schema has no instances sequence; a lock table of an older layout is
  // reported, not repaired.
  inst.admin_schema = u"GIS";
  for (const std::string& s : kSequences) {
    if (s == "INSTANCE_ID_GENERATOR") continue;
    // No failure is queued here, so a CURRVAL that simply succeeds counts as present too, just
    // like error 8002.
    script.expect(("SELECT GIS." + s + ".currval FROM dual").c_str());
  }
  script.expect("SELECT lock_time FROM GIS.layer_locks");
  // Error 904 means that the table is there but lock_time is not, hence QO_COLUMN_NOEXIST rather
  // than a missing table. The other lock tables are not asked for after it.
  script.fail(904, "invalid identifier");
  EXPECT_EQ(DB_instance_shared_memory_exists(&inst), QO_COLUMN_NOEXIST);
  EXPECT_NE(log_text().find("ERROR in testing GIS.layer_locks's existence."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

// Missing sequences start after the highest id in use; the connection ids cycle below
// 2^31. The tables are the shared-state store's (read-only here: none are made).
TEST_F(OraSharedMemoryTest, MissingSequencesStartAfterTheHighestIdInUse) {
  inst.read_only = 1;
  expect_sequence("LAYER_ID_GENERATOR", false);
  // The highest layer id is 41, so the sequence has to start with 42; starting lower would hand
  // out ids that are already in use.
  expect_max("SELECT MAX(layer_id) FROM VYR.LAYERS", "41");
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.LAYER_ID_GENERATOR INCREMENT BY 1 START WITH 42 NOCYCLE NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.LAYER_ID_GENERATOR TO PUBLIC").c_str());
  for (const char* s : {"TABLE_ID_GENERATOR", "RASTERCOLUMN_ID_GENERATOR"}) expect_sequence(s, true);
  expect_sequence("VERSION_ID_GENERATOR", false);
  expect_max("SELECT MAX(version_id) FROM  VYR.versions", "7");
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.VERSION_ID_GENERATOR INCREMENT BY 1 START WITH 8 NOCYCLE NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.VERSION_ID_GENERATOR TO PUBLIC").c_str());
  for (const char* s : {"METADATA_ID_GENERATOR", "LOCATOR_ID_GENERATOR"}) expect_sequence(s, true);
  // No MAX query comes before this creation: the connection ids start at 1 whatever is stored, and
  // return to the start after 2147483647, which is 2^31 - 1.
  expect_sequence("CONNECTION_ID_GENERATOR", false);
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.CONNECTION_ID_GENERATOR INCREMENT BY 1 START WITH 1 MAXVALUE 2147483647 CYCLE "
                "NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.CONNECTION_ID_GENERATOR TO PUBLIC").c_str());
  // This sequence gets a second grant, without the schema prefix and sent as plain text instead of
  // through autonomous_ddl.
  script.expect("GRANT SELECT ON CONNECTION_ID_GENERATOR TO PUBLIC");
  expect_sequence("INSTANCE_ID_GENERATOR", false);
  expect_max("SELECT MAX(instance_id) FROM VYR.instances", "3");
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.INSTANCE_ID_GENERATOR INCREMENT BY 1 START WITH 4 NOCYCLE NOCACHE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.INSTANCE_ID_GENERATOR TO PUBLIC").c_str());
  EXPECT_EQ(DB_instance_shared_memory_create(&inst, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // A failure on the layer ids is -1; on another sequence its own code.
  expect_sequence("LAYER_ID_GENERATOR", false);
  expect_max("SELECT MAX(layer_id) FROM VYR.LAYERS", "41");
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.LAYER_ID_GENERATOR INCREMENT BY 1 START WITH 42 NOCYCLE NOCACHE ").c_str());
  // The refused CREATE ends the run: neither its grant nor a probe of the next sequence is queued.
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(DB_instance_shared_memory_create(&inst, nullptr), QO_FAILURE);
  EXPECT_NE(log_text().find("ERROR in creating LAYERS sequence."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
