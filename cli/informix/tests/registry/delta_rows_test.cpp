// Whether a multiversioned table's delta tables hold rows on Informix: each counted under
// the registration's database and owner, a missing one counting as empty, a refused count
// answered; a table that is not multiversioned sends nothing.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kAddsCount = "SELECT COUNT(*) FROM VYRSCRIPT:'editor1'.a12";
constexpr const char* kDeletesCount = "SELECT COUNT(*) FROM VYRSCRIPT:'editor1'.d12";

DB_REGINFO versioned_parcels(int32_t flags) {
  DB_REGINFO r = {};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  r.object_flags = flags;
  return r;
}

class InformixDeltaRows : public ifxtest::ScriptedEngine {
 protected:
  // One count: its rows, or (null) a missing table, or (a native code) a refusal.
  void expect_count(const char* sql, const char* rows, int refused = 0) {
    expect(sql);
    if (refused) return odbc_.fail("HY000", refused, "refused");
    if (!rows) return odbc_.fail_prepare("42S02", -206, "The specified table is not in the database.");
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({rows});
  }
};

TEST_F(InformixDeltaRows, EitherDeltaTablesRowsAnswerAndAMissingTableIsEmpty) {
  struct Case {
    const char* what;
    const char* adds;       // null: missing
    const char* deletes;    // null: missing; "-": not asked
    int32_t has_rows;
  } cases[] = {
      {"adds rows answer at once", "3", "-", 1},
      {"deletes rows alone", "0", "2", 1},
      {"no adds table, deletes rows", nullptr, "1", 1},
      {"both empty", "0", "0", 0},
      {"neither table there", nullptr, nullptr, 0},
  };
  const DB_REGINFO reg = versioned_parcels(DB_REG_MULTIVERSION | 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_count(kAddsCount, c.adds);
    if (!c.deletes || std::string(c.deletes) != "-") expect_count(kDeletesCount, c.deletes);
    int32_t has_rows = -1;
    EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &reg, &has_rows), 0);
    EXPECT_EQ(has_rows, c.has_rows);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

TEST_F(InformixDeltaRows, ARefusedCountIsAnsweredAndASingleVersionTableSendsNothing) {
  const DB_REGINFO versioned = versioned_parcels(DB_REG_MULTIVERSION);
  expect_count(kAddsCount, "0");
  expect_count(kDeletesCount, nullptr, -244);
  int32_t has_rows = -1;
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &versioned, &has_rows), QO_DB_IO_ERROR);
  EXPECT_EQ(has_rows, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -244);
  odbc_.reset();

  const DB_REGINFO single = versioned_parcels(1);
  has_rows = -1;
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &single, &has_rows), 0);
  EXPECT_EQ(has_rows, 0);
  EXPECT_EQ(odbc_.statements(), "");
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &single, nullptr), QO_INVALID_POINTER);
}

}  // namespace
