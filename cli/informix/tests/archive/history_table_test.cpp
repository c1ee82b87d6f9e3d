// A history table of its own made on Informix: a copy of the business table's columns
// (the row-id column NOT NULL) with the two date columns, the admin's rights and the
// table's grants, defaults and checks; a failure after it exists drops it again with the
// failure's DBMS error kept; a table archived already, a bad name or an open user
// transaction refused before any statement.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace history_table_cases {
namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// roads (12) and the history table a catalogue row names for it (13).
int32_t registration_by_id(void*, int64_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (id != 12 && id != 13) return QO_TABLE_NOREGISTERED;
  out->registration_id = int32_t(id);
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, id == 12 ? u"roads" : u"roads_h");
  return 0;
}

// The DBMS's catalogue as the copy reads it; every other read finds nothing, every change
// succeeds but the one chosen to fail (by its text's start).
class Catalogue final : public vyr::odbc::ScriptedModel {
 public:
  std::string fail_start;
  bool catalogued = false;  // the archives catalogue holds a row of the table
  std::vector<std::string> ran;
  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, false); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>&, const std::string&) override {
    ran.push_back(sql);
    return answer(sql, true);
  }
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (const std::string& s : ran)
      if (s.find("SELECT") > 1 && !starts(s, "SQLGetTypeInfo")) out.push_back(s);
    return out;
  }

 private:
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    ScriptedAnswer a;
    a.known = true;
    if (starts(sql, "SELECT DISTINCT auth.grantee, auth.tabauth") || starts(sql, "SELECT auth.grantee, auth.tabauth")) {
      a.columns = {{"grantee", SQL_VARCHAR, 32, 0, false, ""}, {"tabauth", SQL_VARCHAR, 10, 0, false, ""}};
      a.rows = {{"editor2", "su-------"}};
    } else if (starts(sql, "SELECT * FROM editor1.roads")) {
      a.columns = {{"objectid", SQL_INTEGER, 10, 0, true, ""}, {"name", SQL_VARCHAR, 20, 0, true, ""}};
    } else if (starts(sql, "SELECT archiving_regid")) {
      a.columns = {{"archiving_regid", SQL_INTEGER, 10, 0, false, ""},  {"history_regid", SQL_INTEGER, 10, 0, false, ""},
                   {"from_date", SQL_WVARCHAR, 32, 0, false, ""},       {"to_date", SQL_WVARCHAR, 32, 0, false, ""},
                   {"archive_date", SQL_TYPE_TIMESTAMP, 19, 0, false, ""}, {"archive_flags", SQL_BIGINT, 19, 0, false, ""}};
      if (catalogued) a.rows = {{"12", "13", "valid_from", "valid_to", "2026-03-29 01:30:00", "0"}};
    } else if (starts(sql, "SQLGetTypeInfo(")) {
      a.columns = {{"TYPE_NAME", SQL_VARCHAR, 128, 0, false, ""}, {"DATA_TYPE", SQL_SMALLINT, 5, 0, false, ""}};
      const std::string type = sql.substr(15, sql.size() - 16);
      for (const auto& [t, name] : std::vector<std::pair<std::string, std::string>>{
               {"4", "INTEGER"}, {"5", "SMALLINT"}, {"-114", "BIGINT"}, {"1", "CHAR"}, {"12", "VARCHAR"},
               {"8", "FLOAT"}, {"3", "DECIMAL"}, {"2", "DECIMAL"}, {"-103", "CLOB"}, {"-102", "BLOB"}})
        if (t == type) a.rows = {{name, type}};
    } else if (sql.find("SELECT") < 2) {
      for (int i = 1; i <= 8; ++i) a.columns.push_back({"c" + std::to_string(i), SQL_VARCHAR, 128, 0, true, ""});
    }
    if (executing && !fail_start.empty() && starts(sql, fail_start)) {
      fail_start.clear();
      a.fails = true;
      a.sqlstate = "HY000";
      a.native = -212;
      a.message = "refused";
    }
    return a;
  }
};

class InformixHistoryTable : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->common.hooks.registration_by_id_hook = registration_by_id;
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"roads");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | 8;
  }
  int run(const char16_t* history = u"roads_h", const char16_t* from = u"valid_from") {
    db_.ran.clear();
    odbc_.model(&db_);
    const int rc = DB_archive_create_history(inst_, &reg_, history, from, u"valid_to", 0);
    odbc_.model(nullptr);
    return rc;
  }
  Catalogue db_;
  DB_REGINFO reg_{};
};

TEST_F(InformixHistoryTable, TheHistoryTableIsTheTablesColumnsWithTheTwoDates) {
  ASSERT_EQ(run(), 0) << odbc_.faults();
  const std::vector<std::string> want = {
      "CREATE TABLE editor1.roads_h (objectid INTEGER NOT NULL, name VARCHAR(20), valid_from DATETIME YEAR TO SECOND "
      "NOT NULL, valid_to DATETIME YEAR TO SECOND NOT NULL) ",
      "REVOKE ALL ON editor1.roads_h FROM PUBLIC",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.roads_h TO vyr",
      "GRANT UPDATE, SELECT ON editor1.roads_h TO editor2"};
  EXPECT_EQ(db_.changes(), want);
  EXPECT_NE(odbc_.transactions().find("commit " + std::to_string(first_) + ";"), std::string::npos);
}

// A failure after the table exists drops it, the failure's DBMS error kept; a failure
// of the creation leaves nothing to drop.
TEST_F(InformixHistoryTable, AFailureAfterTheTableExistsDropsIt) {
  const struct {
    const char* step;
    bool dropped;
  } cases[] = {{"CREATE TABLE editor1.roads_h", false},
               {"GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.roads_h", true},
               {"GRANT UPDATE, SELECT ON editor1.roads_h", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    db_.fail_start = c.step;
    EXPECT_EQ(run(), QO_DB_IO_ERROR);
    const std::vector<std::string> changes = db_.changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back() == "DROP TABLE editor1.roads_h", c.dropped) << changes.back();
    EXPECT_EQ(inst_->common.xerr.dbms_code, -212);
  }
}

// Refused before any statement: a name that is not one, a missing date column, a table
// whose flag says it archives, an open user transaction; one the catalogue names as
// archived already is refused after that read alone.
TEST_F(InformixHistoryTable, RefusalsComeBeforeAnyStatement) {
  EXPECT_EQ(run(u"roads_h; DROP TABLE x"), QO_INVALID_NAME);
  EXPECT_TRUE(db_.ran.empty());
  EXPECT_EQ(run(u"roads_h", u"valid from"), QO_INVALID_NAME);
  EXPECT_TRUE(db_.ran.empty());
  EXPECT_EQ(run(u"roads_h", u""), QO_INVALID_POINTER);
  EXPECT_TRUE(db_.ran.empty());
  reg_.object_flags |= DB_REG_ARCHIVING;
  EXPECT_EQ(run(), QO_ALREADY_ARCHIVING);
  EXPECT_TRUE(db_.ran.empty());
  reg_.object_flags &= ~DB_REG_ARCHIVING;
  db_.catalogued = true;
  EXPECT_EQ(run(), QO_ALREADY_ARCHIVING);
  EXPECT_EQ(db_.changes(), std::vector<std::string>{}) << "the catalogue read alone";
  db_.catalogued = false;
  inst_->user_trans_active = 1;
  EXPECT_EQ(run(), QO_TRANS_IN_PROGRESS);
  EXPECT_TRUE(db_.ran.empty());
  inst_->user_trans_active = 0;
}

}  // namespace
}  // namespace history_table_cases
