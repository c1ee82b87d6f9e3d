// The Oracle release as the back-end's release code: compared as numbers part by part,
// every current release (12.2 and later) taking the newest code known.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "catalog/ora_release.h"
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
