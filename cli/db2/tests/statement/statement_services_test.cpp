// The DBADM check of the administrator and the lineage clean-up at the end of a compress,
// every text and commit asserted.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_grammar_check.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kDbAdm = " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND GRANTEE = 'VYR' ";
constexpr const char* kLineages =
    "DELETE FROM GISDB.VYR.STATE_LINEAGES WHERE LINEAGE_NAME NOT IN (SELECT LINEAGE_NAME FROM GISDB.VYR.STATES)";

class Db2StatementServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scripted_db2().ok()) << scripted_db2().why();
    scripted_db2().reset();
    db2test::script_open(scripted_db2(), "VYR");
    ASSERT_EQ(DB_instance_open(nullptr, nullptr, u"GISDB", u"vyr", u"pw", nullptr, 1, &inst_, nullptr), 0);
    primary_ = scripted_db2().last_connection() - 1;
  }
  void TearDown() override {
    DB_instance_close(inst_);
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
  }
  DB_INSTANCE* inst_ = nullptr;
  int primary_ = 0;
};

struct PrivilegeCase {
  const char* name;
  const char* count;     // the DBAUTH count answered, null: the query fails
  int expected;
};

TEST_F(Db2StatementServices, DbadmIsRequiredAndAFailedQueryRefusesToo) {
  const PrivilegeCase cases[] = {
      {"granted", "1", 0},
      {"two grants", "2", 0},
      {"not granted", "0", QO_NO_PERMISSIONS},
      {"query fails", nullptr, QO_NO_PERMISSIONS},
  };
  for (const PrivilegeCase& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(kDbAdm);
    if (c.count) {
      scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({c.count});
    } else {
      scripted_db2().fail("42501", -551, "not authorized on SYSCAT.DBAUTH");
    }
    EXPECT_EQ(DB_check_special_privileges(inst_, 0), c.expected);
  }
}

TEST_F(Db2StatementServices, CompressStartTouchesNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 1), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
}

TEST_F(Db2StatementServices, CompressEndRemovesOrphanLineagesAndCommitsThePrimary) {
  for (long rows : {3L, 0L}) {
    SCOPED_TRACE(rows);
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect(kLineages);
    scripted_db2().row_count(rows);
    EXPECT_EQ(DB_trans_set_compress_mode(inst_, 0), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), "commit " + std::to_string(primary_) + ";");
  }
}

TEST_F(Db2StatementServices, ACompressEndThatFailsAnswersItsCodeAndKeepsTheExtendedError) {
  inst_->common.xerr.code = -1234;
  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect(kLineages);
  scripted_db2().fail("42S02", -204, "VYR.STATE_LINEAGES is an undefined name");
  EXPECT_EQ(DB_trans_set_compress_mode(inst_, 0), QO_TABLE_NOEXIST);
  EXPECT_EQ(inst_->common.xerr.code, -1234);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "nothing committed after a failure";
}

}  // namespace
