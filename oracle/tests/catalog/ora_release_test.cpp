// The Oracle release as the back-end's release code: compared as numbers part by part,
// every current release (12.2 and later) taking the newest code known.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_release.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::ora;

TEST(OraReleaseTest, VersionTextsAsReleaseCodes) {
  struct Case {
    std::u16string version;
    int rc, code;
  } cases[] = {
      {u"8.0.4.0.0", 0, 1},   {u"8.0.6.0.0", 0, 3},  {u"8.1.7.4.1", 0, 8},  {u"8.2.0.0.0", 0, 9},
      {u"9.0.1.0.0", 0, 10},  {u"9.2.0.8.0", 0, 12}, {u"10.1.0.5.0", 0, 13}, {u"10.2.0.5.0", 0, 14},
      {u"11.1.0.7.0", 0, 15}, {u"11.2.0.4.0", 0, 16}, {u"12.1.0.2.0", 0, 17}, {u"12.2.0.1.0", 0, 17},
      {u"18.0.0.0.0", 0, 17}, {u"19.0.0.0.0", 0, 17}, {u"21.0.0.0.0", 0, 17}, {u"23.0.0.0.0", 0, 17},
      {u"7.3.4.0.0", QO_DB_IO_ERROR, 0}, {u"8.0.3.0.0", QO_DB_IO_ERROR, 0}, {u"10.3.0.0.0", QO_DB_IO_ERROR, 0},
      {u"12", QO_DB_IO_ERROR, 0},        {u"", QO_DB_IO_ERROR, 0},          {u"abc", QO_DB_IO_ERROR, 0},
      {u"999999999999.1", QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version.begin(), c.version.end()));
    int32_t code = -7;
    EXPECT_EQ(db_release_code(c.version, &code), c.rc);
    EXPECT_EQ(code, c.code);
  }
}

using OraReleaseReadTest = vyr::ora::testing::OraInstanceTest;

constexpr const char* kVersionBlock =
    "BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;";

TEST_F(OraReleaseReadTest, TheDbmsAnswersItsVersion) {
  script.expect(kVersionBlock);
  script.binds({":version 5/64=", ":compatibility 5/64="});
  script.output(":version", "19.0.0.0.0");
  script.output(":compatibility", "19.0.0");
  script.row_count(1);
  int32_t code = 0;
  EXPECT_EQ(db_get_dbms_release(&inst, &code), 0);
  EXPECT_EQ(code, 17);
}

TEST_F(OraReleaseReadTest, AnUnknownReleaseOrAFailedBlockIsMinus51) {
  script.expect(kVersionBlock);
  script.binds({":version 5/64=", ":compatibility 5/64="});
  script.output(":version", "7.3.4.0.0");
  script.row_count(1);
  int32_t code = 0;
  EXPECT_EQ(db_get_dbms_release(&inst, &code), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Invalid Release (7.3.4.0.0)"), std::string::npos);

  script.expect(kVersionBlock);
  script.binds({":version 5/64=", ":compatibility 5/64="});
  script.fail(6550, "line 1, column 26: PLS-00201: identifier 'DBMS_UTILITY' must be declared");
  EXPECT_EQ(db_get_dbms_release(&inst, &code), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 6550);
}

}  // namespace

namespace {

using OraEngineReleaseTest = vyr::ora::testing::OraInstanceTest;

constexpr const char* kReleaseSelect =
    "SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM VYR.version";

void expect_release_select(vyr::oci::ScriptedOci& s) {
  s.expect(kReleaseSelect);
  s.defines({"1 3/4", "2 3/4", "3 3/4", "4 5/192", "5 3/4", "6 3/4"});
}

TEST_F(OraEngineReleaseTest, TheReleaseRowIsReadIntoTheRecordAndTheInstance) {
  inst.admin_schema = u"VYR";
  expect_release_select(script);
  script.row({"10", "3", "0", "10.3.0 kwexstore", "103006", "93001"});
  RELEASE_RECORD rel;
  std::memset(&rel, 0x5A, sizeof rel);
  ASSERT_EQ(DB_instance_get_release(&inst, &rel), 0);
  EXPECT_EQ(rel.major, 10);
  EXPECT_EQ(rel.minor, 3);
  EXPECT_EQ(rel.bugfix, 0);
  EXPECT_EQ(std::u16string(rel.desc), u"10.3.0 kwexstore");
  EXPECT_EQ(rel.release, 103006);
  EXPECT_EQ(rel.release_low, 93001);
  EXPECT_EQ(inst.release.release, 103006);
  EXPECT_EQ(inst.release.major, 10);
  EXPECT_EQ(inst.release.minor, 3);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraEngineReleaseTest, WithoutTheEnginesTablesTheReleaseIsMinusOneAndNothingIsAsked) {
  inst.admin_schema = u"VYR";
  inst.system_tables = 0;
  RELEASE_RECORD rel;
  std::memset(&rel, 0x5A, sizeof rel);
  ASSERT_EQ(DB_instance_get_release(&inst, &rel), 0);
  EXPECT_EQ(rel.release, -1);
  EXPECT_EQ(rel.major, 0);
  EXPECT_EQ(rel.desc[0], 0);
  EXPECT_EQ(inst.release.release, -1);
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(DB_instance_get_release(&inst, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_instance_get_release(nullptr, &rel), QO_INVALID_POINTER);
}

TEST_F(OraEngineReleaseTest, FailuresOfTheRead) {
  inst.admin_schema = u"VYR";
  struct Case {
    const char* name;
    int code;  // the ORA- code, 0 for an empty table
    bool at_prepare;
    int rc;
    const char* logged;
  } cases[] = {
      {"no row", 0, false, 1403, "DB_instance_get_release() Error fetching Release record. (1403)"},
      {"missing table", 942, false, QO_RELEASE_TABLE_INVALID, nullptr},
      {"missing table at prepare", 942, true, QO_RELEASE_TABLE_INVALID, nullptr},
      {"prepare failure", 911, true, QO_DB_IO_ERROR, "DB_instance_get_release() OCI Parse Error(911)."},
      {"other failure", 1031, false, QO_DB_IO_ERROR, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.discard();
    inst.release = RELEASE_RECORD{};
    if (c.at_prepare) {
      script.expect(kReleaseSelect);
      script.fail_prepare(c.code, "ORA: scripted failure");
    } else {
      expect_release_select(script);
      if (c.code) script.fail(c.code, "ORA: scripted failure");
    }
    RELEASE_RECORD rel;
    EXPECT_EQ(DB_instance_get_release(&inst, &rel), c.rc);
    EXPECT_EQ(rel.release, 0);
    // A failed read keeps no release in the instance.
    EXPECT_EQ(inst.release.release, 0);
    if (c.code) EXPECT_EQ(inst.common.xerr.dbms_code, c.code);
    if (c.logged) EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
    EXPECT_EQ(script.faults(), "");
  }
}

}  // namespace
