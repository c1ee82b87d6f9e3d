// The multiversion switch on Informix over the scripted driver with a small catalogue
// answering the reads: on, the adds table made like the business table with the state
// column, its three indexes, the business table's grants, user indexes, defaults and
// checks, the deletes table, the writers' delta-table rights, the admin's rights and the
// statistics; a failure at each step drops only the delta tables this call made, its
// DBMS error kept. Off, the delta tables and the view dropped and the modified records
// cleared, a table already gone being no failure. A raster column's trigger goes while the
// table is versioned and comes back after.
#include <sql.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace ifx_multiversion_test {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The DBMS's catalogue as the switch reads it; every other read finds nothing, every
// change succeeds but the one chosen to fail (by its text's start).
class Catalogue final : public vyr::odbc::ScriptedModel {
 public:
  std::string fail_start, fail_state = "HY000";
  int fail_native = -212;
  std::vector<std::string> ran;
  // Grantee and tabauth text of the business table's grants.
  std::vector<std::vector<std::string>> grants;
  // The business table's B-tree indexes: name, type ('U' unique), column, part.
  std::vector<std::vector<std::string>> indexes;
  // The raster catalogue holds the table's raster column 5 "img".
  bool raster_column = false;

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
  std::vector<std::string> drops() const {
    std::vector<std::string> out;
    for (const std::string& s : ran)
      if (starts(s, "DROP TABLE ")) out.push_back(s.substr(11));
    return out;
  }

 private:
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    ScriptedAnswer a;
    a.known = true;
    if (starts(sql, "SELECT DISTINCT auth.grantee, auth.tabauth") || starts(sql, "SELECT auth.grantee, auth.tabauth")) {
      a.columns = {{"grantee", SQL_VARCHAR, 32, 0, false, ""}, {"tabauth", SQL_VARCHAR, 10, 0, false, ""}};
      a.rows = grants;
    } else if (starts(sql, "SELECT si.idxname, si.idxtype")) {
      a.columns = {{"idxname", SQL_VARCHAR, 128, 0, false, ""}, {"idxtype", SQL_VARCHAR, 1, 0, false, ""},
                   {"colname", SQL_VARCHAR, 128, 0, false, ""}, {"indexpart", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = indexes;
    } else if (starts(sql, "SELECT * FROM editor1.roads")) {
      a.columns = {{"objectid", SQL_INTEGER, 10, 0, false, ""}, {"name", SQL_VARCHAR, 20, 0, true, ""}};
    } else if (starts(sql, "SELECT rastercolumn_id, a.description")) {
      a.columns = {{"rastercolumn_id", SQL_INTEGER, 10, 0, false, ""}, {"description", SQL_VARCHAR, 65, 0, true, ""}};
      for (const char* c : {"database_name", "owner", "table_name", "raster_column"})
        a.columns.push_back({c, SQL_VARCHAR, 128, 0, false, ""});
      a.columns.push_back({"cdate", SQL_INTEGER, 10, 0, false, ""});
      a.columns.push_back({"config_keyword", SQL_VARCHAR, 32, 0, true, ""});
      for (const char* c : {"minimum_id", "base_rastercolumn_id", "rastercolumn_mask"})
        a.columns.push_back({c, SQL_INTEGER, 10, 0, true, ""});
      for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
        a.columns.push_back({c, SQL_DOUBLE, 15, 0, true, ""});
      a.columns.push_back({"(expression)", SQL_VARCHAR, 2048, 0, true, ""});
      a.columns.push_back({"srid", SQL_INTEGER, 10, 0, true, ""});
      for (const char* c : {"xycluster_tol", "zcluster_tol", "mcluster_tol"})
        a.columns.push_back({c, SQL_DOUBLE, 15, 0, true, ""});
      if (raster_column) a.rows = {{"5", "", "VYRSCRIPT", "editor1", "roads", "img", "1700000000", "", "1", "0", "0", "",
                                    "", "", "", "", "", "", "", "0", "", "", ""}};
    } else if (starts(sql, "SQLGetTypeInfo(")) {
      a.columns = {{"TYPE_NAME", SQL_VARCHAR, 128, 0, false, ""}, {"DATA_TYPE", SQL_SMALLINT, 5, 0, false, ""}};
      const std::string type = sql.substr(15, sql.size() - 16);
      for (const auto& [t, name] : std::vector<std::pair<std::string, std::string>>{
               {"4", "INTEGER"}, {"5", "SMALLINT"}, {"-114", "BIGINT"}, {"1", "CHAR"}, {"12", "VARCHAR"},
               {"8", "FLOAT"}, {"3", "DECIMAL"}, {"2", "DECIMAL"}, {"-103", "CLOB"}, {"-102", "BLOB"}})
        if (t == type) a.rows = {{name, type}};
    } else if (starts(sql, "{call ")) {
      a.columns = {{"ret_code", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{"0"}};
    } else if (starts(sql, "SELECT COUNT(*)")) {
      a.columns = {{"count", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{"0"}};
    } else if (sql.find("SELECT") < 2) {
      for (int i = 1; i <= 8; ++i) a.columns.push_back({"c" + std::to_string(i), SQL_VARCHAR, 128, 0, true, ""});
    }
    if (executing && !fail_start.empty() && starts(sql, fail_start)) {
      fail_start.clear();
      a.fails = true;
      a.sqlstate = fail_state;
      a.native = fail_native;
      a.message = "refused";
    }
    return a;
  }
};

class InformixMultiversion : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"roads");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    // editor2 selects and updates, editor3 only selects.
    db_.grants = {{"editor2", "su-------"}, {"editor3", "s--------"}};
  }
  int run(int32_t on, int32_t options = 0) {
    db_.ran.clear();
    odbc_.model(&db_);
    const int rc = DB_registered_table_multiversion(inst_, &reg_, on, options);
    odbc_.model(nullptr);
    return rc;
  }
  Catalogue db_;
  DB_REGINFO reg_{};
};

TEST_F(InformixMultiversion, SwitchOnMakesBothDeltaTablesWithTheirIndexesAndTheWritersRights) {
  ASSERT_EQ(run(1), 0);
  const std::string a = "VYRSCRIPT:editor1.a12", d = "VYRSCRIPT:'editor1'.d12";
  const std::vector<std::string> want = {
      "CREATE TABLE a12 (objectid INTEGER NOT NULL, name VARCHAR(20), VYR_STATE_ID BIGINT NOT NULL) ",
      "REVOKE ALL ON a12 FROM PUBLIC",
      "CREATE INDEX a12_rowid_ix1 on " + a + " (objectid) ",
      "CREATE INDEX a12_state_ix2 on " + a + " (VYR_STATE_ID) ",
      "CREATE UNIQUE INDEX a12_pk_ix3 on " + a + " (objectid,VYR_STATE_ID) ",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON " + a + " TO vyr",
      // The business table's grants copied as they are.
      "GRANT UPDATE, SELECT ON " + a + " TO editor2",
      "GRANT SELECT ON " + a + " TO editor3",
      "CREATE TABLE d12 (VYR_STATE_ID BIGINT NOT NULL, VYR_DELETES_ROW_ID INTEGER NOT NULL, DELETED_AT BIGINT NOT "
      "NULL) ",
      "REVOKE ALL ON d12 FROM PUBLIC",
      "CREATE INDEX " + d + "_idx1 on " + d + " (VYR_STATE_ID,VYR_DELETES_ROW_ID) ",
      "CREATE INDEX " + d + "_idx2 on " + d + " (DELETED_AT) ",
      "CREATE UNIQUE INDEX " + d + "_idx3 on " + d + " (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) ",
      "CREATE INDEX " + d + "_idx4 on " + d + " (DELETED_AT,VYR_STATE_ID) ",
      "CREATE INDEX D12_idx5 on " + d + " (VYR_DELETES_ROW_ID) ",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON " + d + " TO vyr",
      "GRANT UPDATE, INSERT, DELETE, SELECT ON " + d + " TO editor2",
      "GRANT SELECT ON " + d + " TO editor3",
      "UPDATE STATISTICS  FOR TABLE " + d + " ",
      // editor2 writes the table: it lacks insert and delete on the delta tables; editor3
      // writes nothing and gets nothing more.
      "GRANT INSERT, DELETE   ON " + a + " TO editor2",
      "GRANT INSERT, DELETE   ON VYRSCRIPT:editor1.d12 TO editor2",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.roads TO vyr",
      "UPDATE STATISTICS LOW FOR TABLE editor1.roads "};
  EXPECT_EQ(db_.changes(), want);
  EXPECT_TRUE(db_.drops().empty());
}

// The business table's user indexes are copied onto the adds table, never unique, the
// row-id index left out; a unique one refuses the switch unless the caller allows it.
TEST_F(InformixMultiversion, AUniqueIndexIsCopiedOnlyWhenAllowedAndNeverUnique) {
  db_.indexes = {{"r12_vyr_rowid_uk", "U", "objectid", "0"}, {"roads_name_ix", "D", "name", "0"}};
  auto copies = [&]() {
    std::vector<std::string> out;
    for (const std::string& s : db_.changes())
      if (starts(s, "CREATE  INDEX ")) out.push_back(s);
    return out;
  };
  ASSERT_EQ(run(1), 0);
  EXPECT_EQ(copies(), std::vector<std::string>{"CREATE  INDEX roads_name_ix_a on VYRSCRIPT:editor1.a12 (name  ) "});

  db_.indexes.push_back({"roads_code_uk", "U", "name", "0"});
  EXPECT_EQ(run(1), QO_UNIQUE_INDEX_NOT_COPIED);
  EXPECT_EQ(db_.drops(), std::vector<std::string>{"VYRSCRIPT:editor1.a12"});
  for (const std::string& s : db_.changes()) EXPECT_EQ(s.find("d12"), std::string::npos) << s;

  ASSERT_EQ(run(1, DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"CREATE  INDEX roads_name_ix_a on VYRSCRIPT:editor1.a12 (name  ) ",
                                                "CREATE  INDEX roads_code_uk_a on VYRSCRIPT:editor1.a12 (name  ) "}));
}

TEST_F(InformixMultiversion, AFailureAtEachStepDropsOnlyWhatThisCallMade) {
  using Drops = std::vector<std::string>;
  const Drops adds = {"VYRSCRIPT:editor1.a12"}, both = {"VYRSCRIPT:editor1.a12", "VYRSCRIPT:editor1.d12"};
  // The deletes table drops itself, then the switch drops the adds table.
  const Drops deletes_first = {"VYRSCRIPT:'editor1'.d12", "VYRSCRIPT:editor1.a12"};
  const struct {
    const char* step;
    int rc;
    Drops dropped;
    bool keeps_dbms_error = true;  // the admin's grant and the statistics record none of their own
  } cases[] = {
      {"SELECT DISTINCT auth.grantee", QO_DB_IO_ERROR, {}},
      {"CREATE TABLE a12", QO_DB_IO_ERROR, {}},
      {"CREATE INDEX a12_rowid_ix1", QO_DB_IO_ERROR, adds},
      {"CREATE INDEX a12_state_ix2", QO_DB_IO_ERROR, adds},
      {"CREATE UNIQUE INDEX a12_pk_ix3", QO_DB_IO_ERROR, adds},
      {"GRANT SELECT,DELETE,UPDATE,INSERT ON VYRSCRIPT:editor1.a12", QO_DB_IO_ERROR, adds, false},
      {"GRANT UPDATE, SELECT ON VYRSCRIPT:editor1.a12", QO_DB_IO_ERROR, adds},
      {"SELECT si.idxname", QO_DB_IO_ERROR, adds},
      {"SELECT DISTINCT sc.colname", QO_DB_IO_ERROR, adds},
      {"SELECT co.constrname", QO_DB_IO_ERROR, adds},
      {"CREATE TABLE d12", QO_DB_IO_ERROR, adds},
      {"CREATE UNIQUE INDEX VYRSCRIPT:'editor1'.d12_idx3", QO_DB_IO_ERROR, deletes_first},
      {"GRANT INSERT, DELETE   ON VYRSCRIPT:editor1.a12", QO_DB_IO_ERROR, both},
      {"GRANT INSERT, DELETE   ON VYRSCRIPT:editor1.d12", QO_DB_IO_ERROR, both},
      {"GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.roads", QO_DB_IO_ERROR, both, false},
      // The statistics of the table itself: the delta tables go too, or the table would
      // keep them without being versioned.
      {"UPDATE STATISTICS LOW FOR TABLE editor1.roads", QO_DB_IO_ERROR, both, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    db_.fail_start = c.step;
    EXPECT_EQ(run(1), c.rc);
    EXPECT_TRUE(db_.fail_start.empty()) << "the step was reached";
    EXPECT_EQ(db_.drops(), c.dropped);
    if (c.keeps_dbms_error) EXPECT_EQ(inst_->common.xerr.dbms_code, -212) << "the failure's error survives the drops";
  }
}

// Off: both delta tables dropped, the modified marks cleared and the view with its
// procedures dropped; tables already gone are no failure, and a drop the DBMS refuses is
// the answer while the rest still runs.
TEST_F(InformixMultiversion, SwitchOffDropsTheDeltaTablesClearsTheMarksAndDropsTheView) {
  reg_.object_flags |= DB_REG_MULTIVERSION;
  vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"roads_mv");
  ASSERT_EQ(run(0), 0);
  const std::vector<std::string> want = {"DROP TABLE VYRSCRIPT:editor1.a12",
                                         "DROP TABLE VYRSCRIPT:editor1.d12",
                                         "{call VYRSCRIPT:vyr.clear_registration_modified (?) }",
                                         "DROP VIEW editor1.roads_mv",
                                         "DROP PROCEDURE editor1.v12_insert",
                                         "DROP PROCEDURE editor1.v12_update",
                                         "DROP PROCEDURE editor1.v12_delete"};
  EXPECT_EQ(db_.changes(), want);

  db_.fail_start = "DROP TABLE VYRSCRIPT:editor1.a12";
  db_.fail_state = "42S02";
  db_.fail_native = -206;
  EXPECT_EQ(run(0), 0) << "an adds table already gone";
  EXPECT_EQ(db_.changes(), want);

  db_.fail_start = "DROP TABLE VYRSCRIPT:editor1.a12";
  db_.fail_state = "HY000";
  db_.fail_native = -212;
  EXPECT_LT(run(0), 0);
  EXPECT_EQ(db_.changes(), want) << "the rest of the switch still runs";
  EXPECT_EQ(inst_->common.xerr.dbms_code, -212) << "the first failure's error is kept";

  db_.fail_start = "{call VYRSCRIPT:vyr.clear_registration_modified";
  EXPECT_LT(run(0), 0);
  EXPECT_EQ(db_.changes().back(), "{call VYRSCRIPT:vyr.clear_registration_modified (?) }")
      << "the view stays with its marks";
}

// A table with a raster column: switched on, the column's user trigger goes (the
// versioned edits keep its rows) and its four tables are opened to the admin user and
// get statistics; switched off, the trigger comes back. A raster column the catalogue does
// not hold is refused before anything is made.
TEST_F(InformixMultiversion, ARasterColumnsTriggerGoesWhileTheTableIsVersionedAndComesBackAfter) {
  reg_.object_flags |= DB_REG_RASTER;
  db_.raster_column = true;
  ASSERT_EQ(run(1), 0) << inst_->common.xerr.code;
  std::vector<std::string> changes = db_.changes();
  const auto at = std::find(changes.begin(), changes.end(), "DROP TRIGGER RASTER_LAYER_ins_5");
  ASSERT_NE(at, changes.end());
  const std::vector<std::string> raster(at, changes.end());
  std::vector<std::string> want = {"DROP TRIGGER RASTER_LAYER_ins_5", "DROP TRIGGER RASTER_LAYER_del_5",
                                   "DROP TRIGGER RASTER_LAYER_upd_5", "DROP PROCEDURE RASTER_LAYER_sp_5"};
  for (const char* stem : {"ras", "bnd", "blk", "aux"}) {
    const std::string table = std::string("VYRSCRIPT:editor1.vyr_") + stem + "_5";
    want.push_back("GRANT SELECT,DELETE,UPDATE,INSERT ON " + table + " TO vyr");
    want.push_back("UPDATE STATISTICS LOW FOR TABLE " + table + " ");
  }
  EXPECT_EQ(raster, want);
  ASSERT_EQ(run(0), 0) << inst_->common.xerr.code;
  changes = db_.changes();
  EXPECT_NE(std::find_if(changes.begin(), changes.end(),
                         [](const std::string& c) { return starts(c, "CREATE PROCEDURE RASTER_LAYER_sp_5"); }),
            changes.end())
      << "the trigger comes back";
  // No raster column in the catalogue: refused before anything is made.
  db_.raster_column = false;
  reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_RASTER;
  EXPECT_EQ(run(1), QO_NO_RASTER_COLUMN);
  EXPECT_TRUE(db_.changes().empty());
}

TEST_F(InformixMultiversion, ANameThatIsNoIdentifierIsRefusedBeforeAnythingIsSent) {
  for (const char16_t* bad : {u"roads; drop table x", u"roads x", u""}) {
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, bad);
    EXPECT_EQ(run(1), QO_INVALID_NAME);
    EXPECT_TRUE(db_.ran.empty());
  }
  EXPECT_EQ(DB_registered_table_multiversion(inst_, nullptr, 1, 0), QO_INVALID_POINTER);
}

TEST_F(InformixMultiversion, NoTableConflictsWithAnotherInstancesRegistry) {
  db_.ran.clear();
  odbc_.model(&db_);
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(inst_, u"editor1", u"roads"), 0);
  odbc_.model(nullptr);
  EXPECT_TRUE(db_.ran.empty());
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(inst_, nullptr, u"roads"), QO_INVALID_POINTER);
}

}  // namespace ifx_multiversion_test
