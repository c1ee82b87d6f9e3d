// A registered column's new definition on Informix over the scripted driver: the
// column as the server registers it and as Informix describes it, the tables' row
// counts, then MODIFY on the table and its adds table and the registry row as one unit,
// committed once or rolled back; refusals before any statement; names and owner
// checked before anything is sent.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../tables/type_names.h"
#include "vyr/backend/registry.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace {

constexpr const char* kAlterRowUpdate = "{ call vyr.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?)}";

DB_COLUMN_REGINFO def(const char16_t* name, int32_t type, int32_t size, int32_t digits, int32_t flags) {
  DB_COLUMN_REGINFO c = {};
  vyr::core::wcopy(c.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, name);
  c.vyr_type = type;
  c.column_size = size;
  c.decimal_digits = digits;
  c.object_flags = flags;
  return c;
}

// The server's registered definitions of editor1.parcels; each list handed out comes back.
struct AlterServer {
  std::vector<DB_COLUMN_REGINFO> records = {def(u"area", DB_CT_INTEGER, 5, 0, DB_COLREG_NULLABLE),
                                            def(u"descr", DB_CT_STRING, 40, 0, DB_COLREG_NULLABLE),
                                            def(u"code", DB_CT_SMALLINT, 5, 0, 0)};
  int handed = 0, given_back = 0;
};
AlterServer* g_alter_server = nullptr;

int32_t alter_defs_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  ++g_alter_server->handed;
  *count = int16_t(g_alter_server->records.size());
  *out = static_cast<DB_COLUMN_REGINFO*>(std::malloc(g_alter_server->records.size() * sizeof(DB_COLUMN_REGINFO)));
  std::memcpy(*out, g_alter_server->records.data(), g_alter_server->records.size() * sizeof(DB_COLUMN_REGINFO));
  return 0;
}
void alter_defs_release(int16_t, DB_COLUMN_REGINFO* records) {
  ++g_alter_server->given_back;
  std::free(records);
}

class InformixColumnAlter : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ifxtest::script_type_names_once(odbc_, inst_);
    odbc_.reset();
    g_alter_server = &server_;
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.column_defs_hook = alter_defs_hook;
    h.column_defs_release = alter_defs_release;
  }
  void TearDown() override {
    inst_->common.hooks.column_defs_hook = nullptr;
    EXPECT_EQ(server_.handed, server_.given_back);
    g_alter_server = nullptr;
    ScriptedEngine::TearDown();
  }
  static DB_REGINFO parcels(int32_t flags) {
    DB_REGINFO r = {};
    r.registration_id = 12;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    r.object_flags = flags;
    return r;
  }
  // Informix's description: area and descr allow NULL, code does not.
  void expect_describe() {
    expect("SELECT * FROM editor1.parcels");
    odbc_.column("area", SQL_INTEGER, 10, 0, true);
    odbc_.column("descr", SQL_VARCHAR, 40, 0, true);
    odbc_.column("code", SQL_SMALLINT, 5, 0, false);
  }
  void expect_count(const char* table, const char* rows) {
    expect((std::string("select count(*) from ") + table).c_str());
    odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
    odbc_.row({rows});
  }
  void expect_registry_row(std::vector<std::string> binds, const char* code = "0") {
    expect(kAlterRowUpdate);
    odbc_.binds(binds);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({code});
  }
  std::string committed() const { return "commit " + std::to_string(first_) + ";"; }
  std::string rolled_back() const { return "rollback " + std::to_string(first_) + ";"; }
  AlterServer server_;
};

// A table with rows takes a wider INTEGER as NUMERIC(7,0) in the table and its adds
// table, then the registry row; the one commit ends all three.
TEST_F(InformixColumnAlter, AWiderIntegerModifiesBothTablesAndTheRegistryAsOneUnit) {
  expect_describe();
  expect_count("editor1.parcels", "3");
  expect_count("editor1.a12", "0");
  expect("ALTER TABLE editor1.parcels MODIFY (area  decimal(7,0))");
  expect("ALTER TABLE editor1.a12 MODIFY (area  decimal(7,0))");
  expect_registry_row({"VYRSCRIPT", "parcels", "editor1", "area", "2", "7", "<null>", "", "4", "<null>"});
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION);
  const DB_COLUMN_REGINFO wanted = def(u"area", DB_CT_INTEGER, 7, 0, DB_COLREG_NULLABLE);
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &wanted), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), committed() + registry_stamp_committed());
}

// Statements built per change on an unregistered-versions table: a shrink only while
// empty, a new type keeping the column's NOT NULL, NULL rules where Informix's differs.
TEST_F(InformixColumnAlter, EachChangeBuildsItsModifyClause) {
  struct Case {
    const char* what;
    DB_COLUMN_REGINFO wanted;
    const char* sql;
    std::vector<std::string> registry;
  };
  const Case cases[] = {
      {"a string shrunk in an empty table", def(u"descr", DB_CT_STRING, 20, 0, DB_COLREG_NULLABLE),
       "ALTER TABLE editor1.parcels MODIFY (descr  varchar(20))",
       {"VYRSCRIPT", "parcels", "editor1", "descr", "5", "20", "<null>", "", "4", "<null>"}},
      {"a long string becomes CHAR", def(u"descr", DB_CT_STRING, 300, 0, DB_COLREG_NULLABLE),
       "ALTER TABLE editor1.parcels MODIFY (descr  char(300))",
       {"VYRSCRIPT", "parcels", "editor1", "descr", "5", "300", "<null>", "", "4", "<null>"}},
      {"a new type keeps NOT NULL", def(u"code", DB_CT_SMALLINT, 4, 0, 0),
       "ALTER TABLE editor1.parcels MODIFY (code  smallint NOT NULL)",
       {"VYRSCRIPT", "parcels", "editor1", "code", "1", "4", "<null>", "", "0", "<null>"}},
      {"NOT NULL where Informix allows NULL", def(u"area", DB_CT_INTEGER, 5, 0, 0),
       "ALTER TABLE editor1.parcels MODIFY (area NOT NULL)",
       {"VYRSCRIPT", "parcels", "editor1", "area", "2", "5", "<null>", "", "0", "<null>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    expect_describe();
    expect_count("editor1.parcels", "0");
    expect(c.sql);
    expect_registry_row(c.registry);
    const DB_REGINFO r = parcels(0);
    expect_registry_stamp();
    EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &c.wanted), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), committed() + registry_stamp_committed());
  }
}

// The adds table refusing the change rolls the table's change back and nothing reaches
// the registry; Informix's failure stays the extended error.
TEST_F(InformixColumnAlter, AnAddsTableFailureRollsTheUnitBack) {
  expect_describe();
  expect_count("editor1.parcels", "3");
  expect_count("editor1.a12", "0");
  expect("ALTER TABLE editor1.parcels MODIFY (area  decimal(7,0))");
  expect("ALTER TABLE editor1.a12 MODIFY (area  decimal(7,0))");
  odbc_.fail("42000", -242, "could not open the table");
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION);
  const DB_COLUMN_REGINFO wanted = def(u"area", DB_CT_INTEGER, 7, 0, DB_COLREG_NULLABLE);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &wanted), QO_UNSUPPORTED) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -242);
  EXPECT_EQ(odbc_.transactions(), rolled_back());
}

// Refusals after the reads and before any DDL, each with its code.
TEST_F(InformixColumnAlter, ChangesTheRowsOrTypeForbidAreRefused) {
  struct Case {
    const char* what;
    int32_t reg_flags;
    DB_COLUMN_REGINFO wanted;
    const char* parcels_rows;
    const char* adds_rows;  // null: not versioned
    int rc;
  };
  const Case cases[] = {
      {"a string shrunk in a table with rows", 0, def(u"descr", DB_CT_STRING, 20, 0, DB_COLREG_NULLABLE), "3",
       nullptr, QO_UNSUPPORTED},
      {"SMALLINT of size 6", 0, def(u"code", DB_CT_SMALLINT, 6, 0, 0), "0", nullptr, QO_NAME_TOO_LONG},
      {"NOT NULL with adds rows", DB_REG_MULTIVERSION, def(u"area", DB_CT_INTEGER, 5, 0, 0), "0", "2",
       QO_UNSUPPORTED},
      {"a flag outside the changeable ones", 0, def(u"area", DB_CT_INTEGER, 5, 0, DB_COLREG_NULLABLE | 0x1000),
       "0", nullptr, QO_UNSUPPORTED},
      {"another type in a table with rows", 0, def(u"area", DB_CT_DOUBLE, 0, 0, DB_COLREG_NULLABLE), "1",
       nullptr, QO_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    expect_describe();
    expect_count("editor1.parcels", c.parcels_rows);
    if (c.adds_rows) expect_count("editor1.a12", c.adds_rows);
    const DB_REGINFO r = parcels(c.reg_flags);
    EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &c.wanted), c.rc) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions().find("commit"), std::string::npos) << odbc_.transactions();
  }
}

// Without 64-bit types the 64-bit type is -53 before any count; a column nobody
// registered is -38.
TEST_F(InformixColumnAlter, Int64WithoutTheSettingAndUnknownColumnsAreRefused) {
  expect_describe();
  const DB_REGINFO r = parcels(0);
  const DB_COLUMN_REGINFO wider = def(u"area", DB_CT_INT64, 0, 0, DB_COLREG_NULLABLE);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &wider), QO_INVALID_COLUMN_TYPE) << odbc_.faults();
  odbc_.reset();
  server_.records.pop_back();
  expect_describe();
  const DB_COLUMN_REGINFO code = def(u"code", DB_CT_SMALLINT, 4, 0, 0);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &code), QO_COLUMN_NOEXIST) << odbc_.faults();
}

// With 64-bit types on, an INTEGER column taking the 64-bit type changes its registry
// row alone; the row-id column's registration learns 64-bit ids too. No count, no DDL.
TEST_F(InformixColumnAlter, Int64WithTheSettingRewritesOnlyTheRegistry) {
  DB_SERVER_CONFIG config{};
  config.int64types = 1;
  inst_->server_config = &config;
  server_.records[0].object_flags |= DB_COLREG_ROWID;
  expect_describe();
  expect_registry_row({"VYRSCRIPT", "parcels", "editor1", "area", "11", "0", "<null>", "", "5", "<null>"});
  expect("{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}");
  odbc_.binds({"12", "<null>", "<null>", "16", "<null>", "<null>", "<null>"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  const DB_REGINFO r = parcels(0);
  const DB_COLUMN_REGINFO wider = def(u"area", DB_CT_INT64, 0, 0, DB_COLREG_NULLABLE | DB_COLREG_ROWID);
  expect_registry_stamp();
  const int rc = DB_registered_column_metadata_alter(inst_, &r, &wider);
  inst_->server_config = nullptr;
  EXPECT_EQ(rc, 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), committed() + committed() + registry_stamp_committed());
}

// Another owner's table (-25) and a name that is not plain (-66) send nothing.
TEST_F(InformixColumnAlter, OwnerAndNamesAreCheckedBeforeAnythingIsSent) {
  const std::string before = odbc_.seen_statements();
  DB_REGINFO other = parcels(0);
  vyr::core::wcopy(other.owner, DB_REGINFO_NAME_LEN, u"ann");
  const DB_COLUMN_REGINFO area = def(u"area", DB_CT_INTEGER, 7, 0, DB_COLREG_NULLABLE);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &other, &area), QO_NO_PERMISSIONS);
  const DB_REGINFO r = parcels(0);
  const DB_COLUMN_REGINFO odd = def(u"area) NULL, x", DB_CT_INTEGER, 7, 0, DB_COLREG_NULLABLE);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &r, &odd), QO_INVALID_PARAM_VALUE);
  DB_REGINFO odd_table = parcels(0);
  vyr::core::wcopy(odd_table.table_name, DB_REGINFO_TABLE_LEN, u"parcels;drop");
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &odd_table, &area), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.seen_statements(), before);
  EXPECT_EQ(server_.handed, 0);
}

}  // namespace
