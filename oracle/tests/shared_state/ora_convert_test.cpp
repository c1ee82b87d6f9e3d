// The shared state's part of an upgrade: which registrations a schema upgrade touches,
// the row-id sequences made after the highest id (increment 1 for the admin user's
// kwexstore tables), the privilege refusals, and a second run that only reports.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "registry/ora_registration_scan.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

struct Registration {
  const char* id;
  const char* table;
  const char* owner;
  const char* flags;
  const char* minimum;
};

class OraConvertTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.global_privileges = 2;  // SELECT ANY TABLE: the scan reads every registration
    inst.global_privileges_read = 1;
    old.major = 9;
    old.minor = 3;
    old.release = 93001;
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (sql.find("table_registry ORDER BY registration_id") != std::string::npos)
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
          else
            *columns = {"X"};
          return true;
        },
        [this](vyr::oci::ScriptedCall& c) { answer(c); });
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    db_layer_cache_free(&inst);
    db_registration_scan_free(&inst);
    OraInstanceTest::TearDown();
  }
  void answer(vyr::oci::ScriptedCall& c) {
    const std::string s = vyr::ora::testing::ddl_of_autonomous(c.sql);
    if (c.describe_only) return;
    if (s.find("table_registry ORDER BY registration_id") != std::string::npos) {
      for (const Registration& r : registrations)
        c.rows.push_back({r.id, r.table, r.owner, "OBJECTID", "<null>", r.flags, "1700000000", "<null>", r.minimum,
                          "<null>"});
    } else if (s.rfind("SELECT count(*) FROM  VYR.layers", 0) == 0) {
      c.rows.push_back({"12"});
    } else if (s.find(".currval FROM dual") != std::string::npos) {
      const std::string name = s.substr(7, s.find(".currval") - 7);
      if (!sequences.count(name)) {
        c.error = 2289;
        c.error_message = "sequence does not exist";
      }
    } else if (s.rfind("SELECT MAX(OBJECTID) FROM ", 0) == 0) {
      c.rows.push_back({highest[s.substr(26)].c_str()});
    } else if (s.rfind("CREATE SEQUENCE ", 0) == 0) {
      created.push_back(s);
      sequences.insert(s.substr(16, s.find(' ', 16) - 16));
    } else if (s.rfind("SELECT DISTINCT COUNT (*)FROM", 0) == 0) {
      // The upgrade's set asks for 20 privileges, the sequence set for 5.
      const bool sequence_set = s.find("CREATE ANY SEQUENCE") != std::string::npos;
      c.rows.push_back({std::to_string(sequence_set ? sequence_privileges : special_privileges)});
    } else if (s.rfind("GRANT SELECT ON ", 0) != 0) {
      others.push_back(s);
    }
  }
  int convert(int32_t whole) { return SM_convert(&inst, whole, &old, inst.common.log); }

  RELEASE_RECORD old{};
  std::vector<Registration> registrations;
  std::map<std::string, std::string> highest;
  std::set<std::string> sequences;
  std::vector<std::string> created, others;
  int special_privileges = 20, sequence_privileges = 5;
};

// A schema upgrade leaves other owners' tables alone; the owner's table gets its
// sequence after the highest row id or its minimum id; a second run only reports.
TEST_F(OraConvertTest, ASchemaUpgradeMakesTheOwnersMissingSequencesOnce) {
  inst.current_user = u"EDITOR1";
  registrations = {{"5", "PARCELS", "EDITOR1", "2", "1"},
                   {"6", "ROADS", "OTHER", "2", "1"},
                   {"7", "WELLS", "EDITOR1", "2", "500"}};
  highest = {{"EDITOR1.PARCELS", "41"}, {"EDITOR1.WELLS", "7"}};
  ASSERT_EQ(convert(0), 0) << log_text();
  EXPECT_EQ(created, (std::vector<std::string>{"CREATE SEQUENCE EDITOR1.R5 INCREMENT BY 16 START WITH 42 NOCYCLE ",
                                               "CREATE SEQUENCE EDITOR1.R7 INCREMENT BY 16 START WITH 500 NOCYCLE "}));
  EXPECT_EQ(others, std::vector<std::string>{});
  const std::string log = log_text();
  EXPECT_NE(log.find("Upgrade Type:   schema"), std::string::npos);
  EXPECT_NE(log.find("Successfully created layer cache for 20 layers (rounded up)."), std::string::npos);
  EXPECT_NE(log.find("Not upgrading OTHER.ROADS (6), not owner and not performing global upgrade."), std::string::npos);
  EXPECT_NE(log.find("Sequence EDITOR1.R5 successfully created for table EDITOR1.PARCELS (5) with a starting id of 42."),
            std::string::npos);
  EXPECT_NE(log.find("Upgrade Finish."), std::string::npos);

  created.clear();
  ASSERT_EQ(convert(0), 0);
  EXPECT_EQ(created, std::vector<std::string>{});
  EXPECT_NE(log_text().find("VYR-maintained row id sequence EDITOR1.R5 for table EDITOR1.PARCELS (5) already exist."),
            std::string::npos);
}

// An instance upgrade checks the privileges first; the admin user's kwexstore tables
// count their ids one by one, everyone else's in steps of 16.
TEST_F(OraConvertTest, AnInstanceUpgradeChecksPrivilegesAndStepsKwexstoreTablesByOne) {
  inst.current_user = u"VYR";
  registrations = {{"8", "KWX_ITEMS", "VYR", "2", "1"}, {"9", "KWX_ITEMS", "EDITOR1", "2", "1"}};
  highest = {{"VYR.KWX_ITEMS", "3"}, {"EDITOR1.KWX_ITEMS", "3"}};
  ASSERT_EQ(convert(1), 0) << log_text();
  EXPECT_EQ(created, (std::vector<std::string>{"CREATE SEQUENCE VYR.R8 INCREMENT BY 1 START WITH 4 NOCYCLE ",
                                               "CREATE SEQUENCE EDITOR1.R9 INCREMENT BY 16 START WITH 4 NOCYCLE "}));
  EXPECT_NE(log_text().find("Successfully tested for required special privileges."), std::string::npos);
}

// Without the upgrade's privileges nothing is touched (-25); without the sequence
// privileges each missing sequence is reported and the walk completes.
TEST_F(OraConvertTest, MissingPrivilegesRefuseOrReportWithoutCreating) {
  inst.current_user = u"VYR";
  registrations = {{"8", "PARCELS", "EDITOR1", "2", "1"}};
  special_privileges = 19;
  EXPECT_EQ(convert(1), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("Check for special privileges failed with error -25."), std::string::npos);
  EXPECT_EQ(log_text().find("About to start scan"), std::string::npos);

  special_privileges = 20;
  sequence_privileges = 4;
  EXPECT_EQ(convert(1), 0);
  EXPECT_EQ(created, std::vector<std::string>{});
  EXPECT_NE(log_text().find("Current user has no sequence and procedure create privilege. Unable to create sequence "
                            "EDITOR1.R8 for table EDITOR1.PARCELS (8), error = -25"),
            std::string::npos);
}

// The special privileges: the set by operation and admin schema, counted directly and
// through roles; a NULL count (ORA-24347) is none held.
TEST_F(OraConvertTest, TheSpecialPrivilegesAreCountedInUserAndRolePrivileges) {
  script.discard();
  inst.admin_schema = u"EDITOR1";
  const char* install =
      "SELECT DISTINCT COUNT (*)FROM   (SELECT privilege FROM   user_sys_privs WHERE  privilege IN ('CREATE "
      "SESSION','CREATE TABLE','CREATE VIEW','CREATE PROCEDURE','CREATE SEQUENCE','CREATE TRIGGER','CREATE TYPE')UNION "
      "SELECT privilege FROM   role_sys_privs WHERE  privilege IN ('CREATE SESSION','CREATE TABLE','CREATE VIEW','CREATE "
      "PROCEDURE','CREATE SEQUENCE','CREATE TRIGGER','CREATE TYPE'))";
  struct Case {
    const char* count;
    int warn;
    int expected;
  } cases[] = {{"7", 0, 0}, {"6", 0, QO_NO_PERMISSIONS}, {nullptr, 24347, QO_NO_PERMISSIONS}};
  for (const Case& c : cases) {
    script.expect(install);
    script.defines({"1 3/4"});
    script.row({c.count});
    if (c.warn) script.fail(c.warn, "null value eliminated in set function");
    EXPECT_EQ(DB_check_special_privileges(&inst, 0), c.expected) << (c.count ? c.count : "null");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The master schema's upgrade set has 20 names.
  inst.admin_schema = u"VYR";
  script.model([](const std::string& sql, std::vector<std::string>* columns) {
                 *columns = {"COUNT"};
                 return sql.find("'ADMINISTER DATABASE TRIGGER'") != std::string::npos &&
                        sql.find("'SELECT ANY TABLE'") != std::string::npos;
               },
               [](vyr::oci::ScriptedCall& c) {
                 if (!c.describe_only) c.rows.push_back({"20"});
               });
  EXPECT_EQ(DB_check_special_privileges(&inst, 1), 0);
}

}  // namespace
}  // namespace vyr::ora
