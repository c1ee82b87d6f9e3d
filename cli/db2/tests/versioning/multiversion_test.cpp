// The multiversion switch over the scripted driver with a small catalogue answering the
// reads: on, the adds table with its two unique state indexes and the business table's
// indexes copied, the deletes table with its three unique indexes, the delta-table
// rights of the table's writers (the business table's grants left alone), the admin
// user's rights and the statistics; a failure at each step drops only the delta tables
// this call made, its DBMS error kept. Off, the delta tables and the view dropped and
// the modified records cleared, a table already gone being no failure.
#include <sql.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "statement/db2_grantees.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"

namespace db2_multiversion_test {

using db2test::scripted_db2;
using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The DBMS's catalogue as the switch reads it: the business table's grantees, columns
// and indexes; every other read finds nothing, every change succeeds but the one chosen
// to fail (by its text's start and, when given, a bound value).
class Catalogue final : public vyr::odbc::ScriptedModel {
 public:
  // Grantee and the authorities ALTER, DELETE, INDEX, INSERT, SELECT, REF, UPDATE,
  // CONTROL ('Y' held, 'G' with grant option, 'N' not).
  std::vector<std::vector<std::string>> grants;
  // Index name, unique rule, index type, column.
  std::vector<std::vector<std::string>> indexes;
  std::string fail_start, fail_bound, fail_state = "57011";
  int fail_native = -904;
  std::vector<std::string> ran;

  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, {}, false); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& values,
                         const std::string&) override {
    ran.push_back(sql);
    return answer(sql, values, true);
  }
  // The statements that changed something (the catalogue reads and type look-ups left out).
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
  ScriptedAnswer answer(const std::string& sql, const std::vector<ScriptedValue>& values, bool executing) {
    ScriptedAnswer a;
    a.known = true;
    if (starts(sql, "SQLGetTypeInfo(")) {
      static const std::map<std::string, const char*> names = {
          {"4", "INTEGER"}, {"5", "SMALLINT"}, {"-5", "BIGINT"}, {"1", "CHAR"},   {"12", "VARCHAR"}, {"8", "DOUBLE"},
          {"3", "DECIMAL"}, {"2", "NUMERIC"},  {"-99", "CLOB"},  {"-98", "BLOB"}, {"-370", "XML"}};
      const std::string type = sql.substr(15, sql.size() - 16);
      a.columns = {{"TYPE_NAME", SQL_VARCHAR, 128, 0, false, ""}, {"DATA_TYPE", SQL_SMALLINT, 5, 0, false, ""}};
      if (auto n = names.find(type); n != names.end()) a.rows = {{n->second, type}};
      return a;
    }
    if (starts(sql, "SELECT RTRIM(auth.grantee)")) {
      a.columns = {{"GRANTEE", SQL_VARCHAR, 128, 0, false, ""}, {"AUTHS", SQL_VARCHAR, 8, 0, false, ""}};
      a.rows = grants;
    } else if (starts(sql, "SELECT * FROM EDITOR1.ROADS")) {
      a.columns = {{"OBJECTID", SQL_INTEGER, 10, 0, false, ""}, {"NAME", SQL_VARCHAR, 20, 0, true, ""}};
    } else if (starts(sql, " SELECT idx.indname , idx.uniquerule")) {
      for (const char* c : {"INDNAME", "UNIQUERULE", "INDEXTYPE", "COLNAME"})
        a.columns.push_back({c, SQL_VARCHAR, 128, 0, false, ""});
      a.rows = indexes;
    } else if (sql.find("SELECT") < 2) {
      for (int i = 1; i <= 8; ++i) a.columns.push_back({"C" + std::to_string(i), SQL_VARCHAR, 128, 0, true, ""});
    } else if (starts(sql, "call VYR.vyr_clear_modified")) {
      a.outputs = {{2, "0"}, {3, ""}};
    }
    if (executing && !fail_start.empty() && starts(sql, fail_start)) {
      bool bound = fail_bound.empty();
      for (const ScriptedValue& v : values) bound = bound || v.bytes.find(fail_bound) != std::string::npos;
      if (bound) {
        fail_start.clear();
        a.fails = true;
        a.sqlstate = fail_state;
        a.native = fail_native;
        a.message = "refused";
      }
    }
    return a;
  }
};

class Db2Multiversion : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    // The grantees are no users of this machine: they belong to no group.
    kept_lookup_ = vyr::db2::db_group_lookup_set([](const std::string&, std::vector<std::string>* groups) {
      groups->clear();
      return 0;
    });
    open_as("EDITOR1", u"editor1");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg_.object_flags = 0x1 | 0x2;
    // EDITOR2 selects and updates, EDITOR3 only selects, EDITOR4 holds all four with
    // the grant option.
    db_.grants = {{"EDITOR2", "NNNNYNYN"}, {"EDITOR3", "NNNNYNNN"}, {"EDITOR4", "NGNGGNGN"}};
    db_.indexes = {{"ROADS_NAME_IX", "D", "REG", "NAME"}, {"R12_RK1", "U", "REG", "OBJECTID"}};
  }
  int run(int32_t on, int32_t options = 0) {
    db_.ran.clear();
    scripted_db2().model(&db_);
    const int rc = DB_registered_table_multiversion(inst_, &reg_, on, options);
    scripted_db2().model(nullptr);
    return rc;
  }
  int dbms_code() {
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    return x.dbms_code;
  }
  void TearDown() override {
    db2test::Db2OpenTest::TearDown();
    vyr::db2::db_group_lookup_set(kept_lookup_);
  }
  Catalogue db_;
  DB_REGINFO reg_{};
  vyr::db2::Db2GroupLookup kept_lookup_ = nullptr;
};

TEST_F(Db2Multiversion, SwitchOnMakesBothDeltaTablesWithTheirIndexesAndTheWritersRights) {
  ASSERT_EQ(run(1), 0);
  const std::vector<std::string> want = {
      "CREATE TABLE EDITOR1.A12 (OBJECTID INTEGER NOT NULL, NAME VARCHAR(20), VYR_STATE_ID BIGINT NOT NULL)  "
      "ORGANIZE BY ROW ",
      "CREATE UNIQUE INDEX A12_rx3 on EDITOR1.A12 (OBJECTID,VYR_STATE_ID ASC) ",
      "CREATE UNIQUE INDEX A12_rx2 on EDITOR1.A12 (VYR_STATE_ID,OBJECTID ASC) ",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A12 TO USER VYR",
      "CREATE  INDEX ROADS_NAME_IX_a on EDITOR1.A12 (NAME ) ",
      "CREATE TABLE EDITOR1.D12 (VYR_STATE_ID BIGINT NOT NULL, VYR_DELETES_ROW_ID INTEGER NOT NULL, DELETED_AT "
      "BIGINT NOT NULL)  ORGANIZE BY ROW ",
      "CREATE UNIQUE INDEX D12_ix3 on EDITOR1.D12 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT ASC) ",
      "CREATE UNIQUE INDEX D12_ix4 on EDITOR1.D12 (DELETED_AT,VYR_STATE_ID,VYR_DELETES_ROW_ID ASC) ",
      "CREATE UNIQUE INDEX D12_ix5 on EDITOR1.D12 (VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID ASC) ",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D12 TO USER VYR",
      "CALL SYSPROC.ADMIN_CMD(?)",
      // EDITOR2 lacks INSERT and DELETE on the delta tables; EDITOR3 writes nothing and
      // EDITOR4 holds all four: neither gets more.
      "GRANT INSERT, DELETE  ON EDITOR1.A12 TO EDITOR2",
      "GRANT INSERT, DELETE  ON EDITOR1.D12 TO EDITOR2",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.ROADS TO USER VYR",
      "CALL SYSPROC.ADMIN_CMD(?)"};
  EXPECT_EQ(db_.changes(), want);
  EXPECT_TRUE(db_.drops().empty());
}

// The caller may ask for the business table's writers to be completed there too; the
// delta tables get their rights either way.
TEST_F(Db2Multiversion, WideningTheBusinessTablesGrantsIsTheCallersChoice) {
  ASSERT_EQ(run(1, DB_MULTIVERSION_WIDEN_WRITER_GRANTS), 0);
  int on_roads = 0;
  for (const std::string& s : db_.changes()) on_roads += s.find("ON EDITOR1.ROADS TO EDITOR2") != std::string::npos;
  EXPECT_EQ(on_roads, 1);
}

// A unique index of the business table refuses the switch unless the caller allows
// it; allowed, its copy is not unique (the adds table holds many versions of a row).
TEST_F(Db2Multiversion, AUniqueIndexIsCopiedOnlyWhenAllowedAndNeverUnique) {
  db_.indexes.push_back({"ROADS_CODE_UK", "U", "REG", "NAME"});
  EXPECT_EQ(run(1), QO_UNIQUE_INDEX_NOT_COPIED);
  EXPECT_EQ(db_.drops(), std::vector<std::string>{"EDITOR1.A12"});
  for (const std::string& s : db_.changes()) {
    EXPECT_EQ(s.find("ROADS_CODE_UK_a"), std::string::npos) << s;
    EXPECT_EQ(s.find("D12"), std::string::npos) << s;
  }
  ASSERT_EQ(run(1, DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES), 0);
  int copies = 0;
  for (const std::string& s : db_.changes()) copies += s == "CREATE  INDEX ROADS_CODE_UK_a on EDITOR1.A12 (NAME ) ";
  EXPECT_EQ(copies, 1);
}

TEST_F(Db2Multiversion, AFailureAtEachStepDropsOnlyWhatThisCallMade) {
  using Drops = std::vector<std::string>;
  const Drops adds = {"EDITOR1.A12"}, both = {"EDITOR1.A12", "EDITOR1.D12"};
  // The deletes table drops itself, then the switch drops the adds table.
  const Drops deletes_first = {"EDITOR1.D12", "EDITOR1.A12"};
  const struct {
    const char* step;
    const char* bound;  // a value the failing execution binds, when the text is not enough
    const char* state;
    int native;
    int rc;
    Drops dropped;
  } cases[] = {
      {"SELECT RTRIM(auth.grantee)", "", "57011", -904, QO_DB_IO_ERROR, {}},
      // A table of that name was there before: it is not this call's to drop.
      {"CREATE TABLE EDITOR1.A12", "", "42710", -601, QO_OBJECT_EXISTS, {}},
      {"CREATE TABLE EDITOR1.A12", "", "57011", -904, QO_DB_IO_ERROR, {}},
      {"CREATE UNIQUE INDEX A12_rx3", "", "57011", -904, QO_DB_IO_ERROR, adds},
      {"CREATE UNIQUE INDEX A12_rx2", "", "57011", -904, QO_DB_IO_ERROR, adds},
      {"GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A12", "", "57011", -904, QO_DB_IO_ERROR, adds},
      {"CREATE  INDEX ROADS_NAME_IX_a", "", "57011", -904, QO_DB_IO_ERROR, adds},
      {"CREATE TABLE EDITOR1.D12", "", "57011", -904, QO_DB_IO_ERROR, adds},
      {"CREATE TABLE EDITOR1.D12", "", "42710", -601, QO_OBJECT_EXISTS, adds},
      {"CREATE UNIQUE INDEX D12_ix3", "", "57011", -904, QO_DB_IO_ERROR, deletes_first},
      {"CREATE UNIQUE INDEX D12_ix4", "", "57011", -904, QO_DB_IO_ERROR, deletes_first},
      {"CREATE UNIQUE INDEX D12_ix5", "", "57011", -904, QO_DB_IO_ERROR, deletes_first},
      {"CALL SYSPROC.ADMIN_CMD(?)", "D12", "57011", -904, QO_DB_IO_ERROR, deletes_first},
      {"GRANT INSERT, DELETE  ON EDITOR1.A12 TO EDITOR2", "", "57011", -904, QO_DB_IO_ERROR, both},
      {"GRANT INSERT, DELETE  ON EDITOR1.D12 TO EDITOR2", "", "57011", -904, QO_DB_IO_ERROR, both},
      {"GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.ROADS", "", "57011", -904, QO_DB_IO_ERROR, both},
      // The statistics of the table itself: the delta tables go too, or the table would
      // keep them without being versioned.
      {"CALL SYSPROC.ADMIN_CMD(?)", "ROADS", "57011", -904, QO_DB_IO_ERROR, both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + c.bound + " " + c.state);
    db_.fail_start = c.step;
    db_.fail_bound = c.bound;
    db_.fail_state = c.state;
    db_.fail_native = c.native;
    EXPECT_EQ(run(1), c.rc);
    EXPECT_TRUE(db_.fail_start.empty()) << "the step was reached";
    EXPECT_EQ(db_.drops(), c.dropped);
    if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(dbms_code(), c.native) << "the failure's error survives the drops";
  }
}

// Off: both delta tables dropped, the modified records cleared and the view with its
// triggers dropped; tables already gone are no failure, and a drop DB2 refuses is the
// answer while the rest still runs.
TEST_F(Db2Multiversion, SwitchOffDropsTheDeltaTablesClearsTheRecordsAndDropsTheView) {
  reg_.object_flags |= 0x8;
  vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_MV");
  ASSERT_EQ(run(0), 0);
  const std::vector<std::string> want = {"DROP TABLE EDITOR1.A12",
                                         "DROP TABLE EDITOR1.D12",
                                         "call VYR.vyr_clear_modified (?,?,?)",
                                         "DROP VIEW EDITOR1.ROADS_MV",
                                         "DROP TRIGGER EDITOR1.V12_INSERT",
                                         "DROP TRIGGER EDITOR1.V12_UPDATE",
                                         "DROP TRIGGER EDITOR1.V12_DELETE"};
  EXPECT_EQ(db_.changes(), want);

  db_.fail_start = "DROP TABLE EDITOR1.A12";
  db_.fail_state = "42704";
  db_.fail_native = -204;
  EXPECT_EQ(run(0), 0) << "an adds table already gone";
  EXPECT_EQ(db_.changes().size(), want.size());

  db_.fail_start = "DROP TABLE EDITOR1.A12";
  db_.fail_state = "42501";
  db_.fail_native = -551;
  EXPECT_EQ(run(0), QO_NO_PERMISSIONS);
  EXPECT_EQ(db_.changes(), want) << "the rest of the switch still runs";

  db_.fail_start = "call VYR.vyr_clear_modified";
  db_.fail_native = -911;
  db_.fail_state = "40001";
  EXPECT_LT(run(0), 0);
  EXPECT_EQ(db_.changes().back(), "call VYR.vyr_clear_modified (?,?,?)") << "the view stays with its records";
}

// A raster table's switch needs its raster column: one that cannot be read makes nothing
// switched on (the adds table's columns are read with it); switched off, the trigger
// comes back only for a column that is read, and a failed read is the answer after the
// drops and the cleared records.
TEST_F(Db2Multiversion, ARasterTablesSwitchNeedsItsRasterColumn) {
  reg_.object_flags |= 0x40;
  EXPECT_EQ(run(1), QO_NO_RASTER_COLUMN);
  EXPECT_TRUE(db_.changes().empty());
  reg_.object_flags |= 0x8;
  EXPECT_EQ(run(0), QO_NO_RASTER_COLUMN);
  const std::vector<std::string> want = {"DROP TABLE EDITOR1.A12", "DROP TABLE EDITOR1.D12",
                                         "call VYR.vyr_clear_modified (?,?,?)"};
  EXPECT_EQ(db_.changes(), want) << "no trigger made without its column";
}

TEST_F(Db2Multiversion, NoTableConflictsWithAnotherInstancesRegistry) {
  db_.ran.clear();
  scripted_db2().model(&db_);
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(inst_, u"EDITOR1", u"ROADS"), 0);
  scripted_db2().model(nullptr);
  EXPECT_TRUE(db_.ran.empty());
  EXPECT_EQ(DB_sp_check_table_registry_conflicts(inst_, nullptr, u"ROADS"), QO_INVALID_POINTER);
}

// The history table of archiving is the business table's copy with the two dates the
// caller names: the admin user's rights and the business table's grants, no state
// indexes and no index copy (the fill makes those). A failure after the CREATE drops
// it; bad date names are refused before anything is made.
TEST_F(Db2Multiversion, AHistoryTableIsTheBusinessTablesCopyWithItsTwoDates) {
  const auto make = [&](const char16_t* from, const char16_t* to) {
    db_.ran.clear();
    scripted_db2().model(&db_);
    const int rc = DB_archive_create_history(inst_, &reg_, u"ROADS_H", from, to, 0);
    scripted_db2().model(nullptr);
    return rc;
  };
  ASSERT_EQ(make(u"VALID_FROM", u"VALID_TO"), 0);
  const std::vector<std::string> want = {
      "CREATE TABLE ROADS_H (OBJECTID INTEGER NOT NULL, NAME VARCHAR(20), VALID_FROM TIMESTAMP NOT NULL, VALID_TO "
      "TIMESTAMP NOT NULL)  ORGANIZE BY ROW ",
      "GRANT SELECT,DELETE,UPDATE,INSERT ON ROADS_H TO USER VYR"};
  EXPECT_EQ(db_.changes(), want);
  EXPECT_TRUE(db_.drops().empty());

  db_.fail_start = "GRANT SELECT,DELETE,UPDATE,INSERT ON ROADS_H";
  EXPECT_EQ(make(u"VALID_FROM", u"VALID_TO"), QO_DB_IO_ERROR);
  EXPECT_EQ(db_.drops(), std::vector<std::string>{"EDITOR1.ROADS_H"});
  EXPECT_EQ(dbms_code(), -904) << "the failure's error survives the drop";

  for (const auto& [from, to] : {std::pair{u"VALID\nFROM", u"VALID_TO"}, std::pair{u"VALID_FROM", u""}}) {
    EXPECT_NE(make(from, to), 0);
    for (const std::string& s : db_.ran) EXPECT_EQ(s.rfind("CREATE", 0), std::string::npos) << s;
  }
}

}  // namespace db2_multiversion_test
