// The engine's own tables as the listings and clients see them: the support-table test
// per group, the engine-table test with the other instances' check, and the first-layer
// question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "stream/ora_stream.h"
#include "tables/ora_engine_tables.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"

namespace {

using namespace vyr::ora;

const char* kEngineInstances = "SELECT COUNT(*) FROM VYR.instances";
const char* kEngineConflicts =
    "BEGIN /* Wendal plsql */ VYR.instances_util.check_instance_table_conflicts (:table_name,:owner_name,"
    ":schema_name); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
    ":error_string := SQLERRM; END;";
const char* kEngineStamps =
    "SELECT instance_name,time_last_modified FROM   VYR.instances WHERE instance_name <> :schema_name "
    "AND instance_name in (select username from all_users)";
const char* kFirstLayer = "SELECT layer_id FROM  VYR.layers where rownum=1";

class OraEngineTablesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
};

TEST_F(OraEngineTablesTest, SupportTablesByGroup) {
  constexpr int32_t all = kSupportModelTables | kSupportSystemTables | kSupportSpatialOwner;
  struct Case {
    const char16_t *owner, *table;
    int32_t groups;
    bool admin_tables;
    const char16_t* user;
    int hidden;
  } cases[] = {
      // Numbered tables of layers and registrations, with the admin schema's tables.
      {u"GIS", u"F12", 0, true, u"GIS", 1},
      {u"GIS", u"A7", 0, true, u"GIS", 1},
      {u"GIS", u"S3", all, true, u"GIS", 1},
      {u"GIS", u"D100", 0, true, u"GIS", 1},
      {u"GIS", u"L9", 0, true, u"GIS", 1},
      {u"GIS", u"F12X", all, true, u"GIS", 0},
      {u"GIS", u"f12", 0, true, u"GIS", 0},   // the letter is upper case
      {u"GIS", u"B12", 0, true, u"GIS", 0},   // not one of the five
      {u"GIS", u"F", all, true, u"GIS", 0},   // a lone letter is a user's table here
      {u"GIS", u"F12", 0, false, u"GIS", 0},  // without the admin schema's tables
      {u"GIS", u"\"F12\"", 0, true, u"GIS", 1},
      {u"GIS", u"VYR_XML_IDX12", 0, true, u"GIS", 1},
      {u"GIS", u"vyr_xml_doc", 0, true, u"GIS", 1},
      {u"GIS", u"VYR_XML_DOC1A", 0, true, u"GIS", 0},
      // The recycle bin, whatever the groups and the admin schema.
      {u"GIS", u"BIN$kd83Jd==$0", 0, false, u"GIS", 1},
      {u"GIS", u"XBIN$", 0, true, u"GIS", 1},
      // System tables only for their group.
      {u"VYR", u"LAYERS", kSupportSystemTables, true, u"GIS", 1},
      {u"VYR", u"layers", kSupportSystemTables, false, u"GIS", 1},
      {u"VYR", u"LAYERS", kSupportModelTables, true, u"GIS", 0},
      {u"VYR", u"ST_UNITS_OF_MEASURE", kSupportSystemTables, true, u"GIS", 1},
      {u"GIS", u"KWX_ITEMRELATIONSHIPS_VW", kSupportSystemTables, true, u"GIS", 1},
      // The compress log: hidden but for the administrator, and his only in his schema.
      {u"VYR", u"COMPRESS_LOG", kSupportSystemTables, true, u"GIS", 1},
      {u"VYR", u"COMPRESS_LOG", kSupportSystemTables, true, u"VYR", 0},
      {u"GIS", u"COMPRESS_LOG", kSupportSystemTables, true, u"VYR", 1},
      {u"VYR", u"COMPRESS_LOG", kSupportModelTables, true, u"GIS", 0},
      // The spatial type's owner and the item views.
      {u"MDSYS", u"ROADS", kSupportSpatialOwner, false, u"GIS", 1},
      {u"MDSYS", u"ROADS", kSupportSystemTables, false, u"GIS", 0},
      {u"GIS", u"KWX_ITEMS_VW", kSupportSpatialOwner, false, u"GIS", 1},
      // Data-model tables only with the admin schema's tables and their group.
      {u"GIS", u"KWX_FEATURECLASSES", kSupportModelTables, true, u"GIS", 1},
      {u"GIS", u"kwx_items", kSupportModelTables, true, u"GIS", 1},
      {u"GIS", u"KWX_FEATURECLASSES", kSupportModelTables, false, u"GIS", 0},
      {u"GIS", u"KWX_FEATURECLASSES", kSupportSystemTables, true, u"GIS", 0},
      {u"GIS", u"ROADS", all, true, u"GIS", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.owner) + "." + vyr::core::narrow(c.table) + " groups " +
                 std::to_string(c.groups) + " user " + vyr::core::narrow(c.user));
    inst.admin_tables = c.admin_tables;
    inst.current_user = c.user;
    EXPECT_EQ(db_is_support_table(&inst, c.owner, c.table, c.groups), c.hidden);
  }
  EXPECT_EQ(script.statements(), "") << "the test reads nothing";
}

// The client's question: the name parsed with the current user as owner, no group, so
// only the recycle bin and the numbered tables count; a name that is no identifier is
// not the engine's.
TEST_F(OraEngineTablesTest, ClientQuestionTakesNoGroup) {
  DB_STREAM stream{};
  stream.common.instance = &inst;
  EXPECT_EQ(DB_table_is_support_table(&stream, u"F12", nullptr), 1);
  EXPECT_EQ(DB_table_is_support_table(&stream, u"MAPS.S3", nullptr), 1);
  EXPECT_EQ(DB_table_is_support_table(&stream, u"ROADS", nullptr), 0);
  EXPECT_EQ(DB_table_is_support_table(&stream, u"LAYERS", u"VYR"), 0);
  EXPECT_EQ(DB_table_is_support_table(&stream, u"BIN$x", u"GIS"), 1);
  EXPECT_EQ(DB_table_is_support_table(&stream, u"ED; DROP USER X", nullptr), 0);
  EXPECT_EQ(DB_table_is_support_table(nullptr, u"F12", nullptr), 0);
  inst.admin_tables = 0;
  EXPECT_EQ(DB_table_is_support_table(&stream, u"F12", nullptr), 0);
  EXPECT_EQ(script.statements(), "");
}

// Numbered tables (a lone letter too) are the engine's without a question; any other
// table is the engine's when another instance registered it. The other instances'
// registrations are kept and read again when their stamps move, not before TLMINTERVAL.
TEST_F(OraEngineTablesTest, EngineTablesAskTheOtherInstances) {
  for (const char16_t* t : {u"F12", u"S", u"VYR_XML_IDX3"}) EXPECT_EQ(db_table_is_system_table(&inst, u"GIS", t), 1);
  EXPECT_EQ(script.statements(), "");

  DB_SERVER_CONFIG config{};
  config.tlminterval = 60;
  inst.config = &config;
  script.expect(kEngineStamps);
  script.binds({":schema_name 1/6=VYR"});
  script.column("INSTANCE_NAME", SQLT_CHR, 64);
  script.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
  script.row({"P1", "2040-03-05 12:00:00"});
  script.expect("SELECT owner,table_name from P1.TABLE_REGISTRY order by 1,2");
  script.column("OWNER", SQLT_CHR, 64);
  script.column("TABLE_NAME", SQLT_CHR, 320);
  script.row({"GIS", "ROADS"});
  EXPECT_EQ(db_table_is_system_table(&inst, u"\"GIS\"", u"ROADS"), 1);
  EXPECT_EQ(db_table_is_system_table(&inst, u"GIS", u"PIPE"), 0);
  EXPECT_EQ(db_table_is_system_table(&inst, u"gis", u"roads"), 1);
  EXPECT_EQ(script.faults(), "") << "the second and third tables read nothing";
  script.reset();

  // With the stamps switched off, or unreadable, each table goes to the registry procedure.
  inst.config = nullptr;
  inst.registry_cache.reset();
  struct Case {
    bool no_flagging;
    const char16_t* table;
    const char* sql_code;
    int expected;
  } cases[] = {{true, u"ROADS", "-20420", 1}, {true, u"PIPE", "0", 0}, {false, u"ROADS", "-20420", 1}};
  for (const Case& c : cases) {
    if (c.no_flagging) {
      setenv("VYRNOFLAGGING", "1", 1);
    } else {
      unsetenv("VYRNOFLAGGING");
      script.expect(kEngineStamps);
      script.fail(942, "ORA-00942: table or view does not exist");
    }
    // The number of instances is read once per connection.
    if (&c == &cases[0]) {
      script.expect(kEngineInstances);
      script.row({"2"});
    }
    script.expect(kEngineConflicts);
    const std::string table = vyr::core::narrow(c.table);
    script.binds({(":table_name 5/" + std::to_string(table.size() * 2 + 2) + "=" + table).c_str(), ":owner_name 5/8=GIS",
                  ":schema_name 5/8=VYR", ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", c.sql_code);
    EXPECT_EQ(db_table_is_system_table(&inst, u"GIS", c.table), c.expected) << table;
    EXPECT_EQ(script.faults(), "") << table;
    script.reset();
  }
  unsetenv("VYRNOFLAGGING");

  inst.admin_tables = 0;
  EXPECT_EQ(db_table_is_system_table(&inst, u"GIS", u"F12"), 0);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraEngineTablesTest, FirstLayer) {
  struct Case {
    const char* what;
    bool row, fails;
    int rc;
  } cases[] = {
      {"no layer yet", false, false, 1},
      {"a layer exists", true, false, 0},
      {"the read fails", false, true, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(kFirstLayer);
    script.column("LAYER_ID", SQLT_NUM, 22, 38);
    if (c.row) script.row({"3"});
    if (c.fails) script.fail(942, "ORA-00942: table or view does not exist");
    EXPECT_EQ(DB_is_first_layer(&inst), c.rc);
    if (c.fails) EXPECT_EQ(inst.common.xerr.dbms_code, 942);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits + script.counts().rollbacks, 0);
    script.reset();
  }
  // Switched off by the server's configuration: never the first, nothing read.
  DB_SERVER_CONFIG config{};
  config.first_layer_check_off = 1;
  inst.config = &config;
  EXPECT_EQ(DB_is_first_layer(&inst), 0);
  EXPECT_EQ(script.statements(), "");
  inst.config = nullptr;
}

}  // namespace
