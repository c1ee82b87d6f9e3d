// Whether a multiversioned table's delta tables hold rows on DB2: each counted under the
// registration's database and owner, a missing one counting as empty, a refused count
// answered; a table that is not multiversioned sends nothing.
#include <string>

#include <gtest/gtest.h>

#include "db2_delta_registration.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kAddsCount = "SELECT COUNT(*) FROM GISDB.EDITOR1.A12";
constexpr const char* kDeletesCount = "SELECT COUNT(*) FROM GISDB.EDITOR1.D12";

class Db2DeltaRowsPresent : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // One count: its rows, or (null) a missing table, or (a native code) a refusal.
  void expect_count(const char* sql, const char* rows, int refused = 0) {
    scripted_db2().expect(sql);
    if (refused) return scripted_db2().fail("57011", refused, "resource unavailable");
    if (!rows) return scripted_db2().fail_prepare("42S02", -204, "EDITOR1.X is an undefined name");
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({rows});
  }
};

TEST_F(Db2DeltaRowsPresent, EitherDeltaTablesRowsAnswerAndAMissingTableIsEmpty) {
  struct Case {
    const char* what;
    const char* adds;     // null: missing
    const char* deletes;  // null: missing; "-": not asked
    int32_t has_rows;
  } cases[] = {
      {"adds rows answer at once", "3", "-", 1},
      {"deletes rows alone", "0", "2", 1},
      {"no adds table, deletes rows", nullptr, "1", 1},
      {"both empty", "0", "0", 0},
      {"neither table there", nullptr, nullptr, 0},
  };
  const DB_REGINFO reg = db2test::roads_registration();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_count(kAddsCount, c.adds);
    if (!c.deletes || std::string(c.deletes) != "-") expect_count(kDeletesCount, c.deletes);
    int32_t has_rows = -1;
    EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &reg, &has_rows), 0);
    EXPECT_EQ(has_rows, c.has_rows);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

TEST_F(Db2DeltaRowsPresent, ARefusedCountIsAnsweredAndASingleVersionTableSendsNothing) {
  const DB_REGINFO versioned = db2test::roads_registration();
  expect_count(kAddsCount, "0");
  expect_count(kDeletesCount, nullptr, -904);
  int32_t has_rows = -1;
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &versioned, &has_rows), QO_DB_IO_ERROR);
  EXPECT_EQ(has_rows, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  EXPECT_EQ(scripted_db2().faults(), "");

  DB_REGINFO single = versioned;
  single.object_flags &= ~DB_REG_MULTIVERSION;
  has_rows = -1;
  const size_t sent = scripted_db2().statements().size();
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &single, &has_rows), 0);
  EXPECT_EQ(has_rows, 0);
  EXPECT_EQ(scripted_db2().statements().size(), sent);
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &single, nullptr), QO_INVALID_POINTER);
}

}  // namespace
