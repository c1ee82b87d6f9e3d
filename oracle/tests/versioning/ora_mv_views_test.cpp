// A multiversioned view made and dropped over the scripted client: the order (view,
// three triggers, registry row, stamp, grants), a trigger that fails dropping the view and
// clearing the registry's view name, a registry write that fails reported with no view
// left, the refusals that send nothing, a view already gone counting as dropped, and a
// rebuild (drop, then make from the same record) keeping the view's name, and a
// rebuild whose drop fails stopping or, at best effort, making the view anyway.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_accessors.h"
#include "versioning/ora_mv_view_texts.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/common/layer_cache.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_mv_views_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr int32_t kMv = 0x8, kToBase = 0x10000, kXml = 0x2000;

const char* kEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
const char* kUpdate =
    "DECLARE registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ "
    "registration.registration_id := :registration_id; registration.rowid_column := :rowid_column; "
    "registration.description := :description; registration.object_flags := :object_flags; "
    "registration.config_keyword := :config_keyword; registration.minimum_id := :minimum_id; "
    "registration.imv_view_name := :imv_view_name; VYR.registry_util.update_registration (registration);";

int g_grants = 0;
DB_REGINFO g_row{};
int copy_grants(void*, DB_REGINFO* r) {
  ++g_grants;
  return vyr::core::narrow(r->imv_view_name) == "ROADS_EVW" ? 0 : QO_INVALID_NAME;
}
int by_id(void*, int64_t id, DB_REGINFO* out) {
  *out = g_row;
  return id == g_row.registration_id ? 0 : QO_TABLE_NOREGISTERED;
}

class OraMvViewsTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.hooks.copy_grants_hook = copy_grants;
    inst.common.hooks.registration_by_id_hook = by_id;
    g_grants = 0;
    reg.registration_id = 12;
    reg.object_flags = kMv | kToBase;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"DEFAULTS");
    g_row = reg;
    vyr::core::wcopy(g_row.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  }
  void TearDown() override {
    inst.common.hooks = DB_INSTANCE_HOOKS{};
    OraInstanceTest::TearDown();
  }
  void describe_adds() {
    script.expect("SELECT * FROM \"GIS\".\"A12\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
  }
  // The texts the generators give for the view named `view`.
  std::vector<std::string> texts(const char16_t* view = u"ROADS_EVW") {
    DB_REGINFO named = reg;
    vyr::core::wcopy(named.imv_view_name, DB_REGINFO_TABLE_LEN, view);
    const VYRWCHAR* cols[] = {u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
    std::vector<std::string> out;
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(db_imv_view_generate_sql(&inst, &named, cols, 3, 0, &t), 0);
    out.push_back(vyr::core::narrow(t));
    std::free(t);
    for (int32_t kind = 0; kind < 3; ++kind) {
      t = nullptr;
      EXPECT_EQ(db_imv_trigger_generate_sql(&inst, &named, nullptr, cols, 3, kind, 0, &t), 0);
      out.push_back(vyr::core::narrow(t));
      std::free(t);
    }
    return out;
  }
  void registry_write(const char* view, int sql_code = 0) {
    script.expect((std::string(kUpdate) + kEnd).c_str());
    script.binds({std::string(":registration_id 3/4=12; :rowid_column 5/2=<null>; :description 5/2=<null>; "
                              ":object_flags 3/4=") + std::to_string(reg.object_flags) +
                  "; :config_keyword 5/18=DEFAULTS; :minimum_id 68/8=<null>; :imv_view_name " + view + "; :sql_code 3/4=0; :error_string 5/1024="});
    script.output(":sql_code", std::to_string(sql_code).c_str());
  }
  void drop_view(int ora = 0, const char* view = "ROADS_EVW") {
    script.expect((std::string("DROP VIEW GIS.") + view).c_str());
    if (ora) script.fail(ora, ora == 942 ? "ORA-00942: table or view does not exist" : "ORA-01031: failure");
  }
  DB_REGINFO reg{};
};

TEST_F(OraMvViewsTest, TheViewItsTriggersThenTheRegistryAndTheGrants) {
  const std::vector<std::string> t = texts();
  describe_adds();
  for (const std::string& s : t) script.expect(s.c_str());
  registry_write("5/20=ROADS_EVW");
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2026-12-30 08:00:00"});
  script.expect(
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":table_name 5/30=TABLE_REGISTRY; :time_last_modified 12/7=2026-12-30 08:00:00; :sql_code 3/4=0; "
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), 0);
  EXPECT_EQ(vyr::core::narrow(reg.imv_view_name), "ROADS_EVW");
  EXPECT_EQ(g_grants, 1);
  EXPECT_EQ(script.faults(), "");
}

// Without the server's hook the view gets the table's grants exactly: an UPDATE grantee
// gains no INSERT or DELETE, for the triggers write with the owner's rights.
TEST_F(OraMvViewsTest, TheViewGetsTheTablesGrantsAndNoMore) {
  inst.common.hooks.copy_grants_hook = nullptr;
  const std::vector<std::string> t = texts();
  describe_adds();
  for (const std::string& s : t) script.expect(s.c_str());
  registry_write("5/20=ROADS_EVW");
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2026-12-30 08:00:00"});
  script.expect(
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":table_name 5/30=TABLE_REGISTRY; :time_last_modified 12/7=2026-12-30 08:00:00; :sql_code 3/4=0; "
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  script.expect("SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name "
                "ORDER BY grantee");
  script.binds({":table_name 1/10=ROADS"});
  script.row({"EDITOR", "SELECT", "NO"});
  script.row({"EDITOR", "UPDATE", "NO"});
  script.expect("GRANT SELECT,UPDATE ON GIS.ROADS_EVW TO EDITOR");
  EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), 0);
  EXPECT_EQ(script.faults(), "");
}

// A trigger that fails at each of the three: the view goes again and the registry row
// names no view; the failure is the trigger's.
TEST_F(OraMvViewsTest, ATriggerThatFailsDropsTheViewAndClearsTheRegistryName) {
  const std::vector<std::string> t = texts();
  for (size_t failing = 1; failing < t.size(); ++failing) {
    SCOPED_TRACE(failing);
    describe_adds();
    for (size_t i = 0; i <= failing; ++i) script.expect(t[i].c_str());
    script.fail(4080, "ORA-04080: trigger failure");
    drop_view();
    registry_write("5/2=<null>");
    EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), QO_DB_IO_ERROR);
    EXPECT_EQ(reg.imv_view_name[0], 0);
    EXPECT_EQ(g_grants, 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_NE(log_text().find("Unable to create IMV delete trigger for view ROADS_EVW for table GIS.ROADS"),
            std::string::npos);
}

// The registry write that names the view fails: reported, and no view stays behind.
TEST_F(OraMvViewsTest, ARegistryWriteThatFailsIsReportedWithNoViewLeft) {
  const std::vector<std::string> t = texts();
  describe_adds();
  for (const std::string& s : t) script.expect(s.c_str());
  registry_write("5/20=ROADS_EVW", -20001);
  drop_view();
  registry_write("5/2=<null>");
  EXPECT_NE(DB_registered_table_create_imv_view(&inst, &reg), 0);
  EXPECT_EQ(g_grants, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraMvViewsTest, RefusalsSendNothingOrUndoTheView) {
  // Neither multiversioned nor archiving: -178 both ways, no statement.
  reg.object_flags = 0;
  EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), QO_TABLE_NOT_VERSIONED);
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  EXPECT_EQ(DB_registered_table_delete_imv_view(&inst, &reg), QO_TABLE_NOT_VERSIONED);
  EXPECT_EQ(script.faults(), "");
  // XML columns: refused before the view is made.
  reg.imv_view_name[0] = 0;
  reg.object_flags = kMv | kToBase | kXml;
  EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), QO_MVV_UNSUPPORTED_COLUMN);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraMvViewsTest, DroppingClearsTheRegistryNameAlsoWhenTheViewIsGone) {
  const struct {
    const char* what;
    int ora;
    int rc;
    bool cleared;
  } cases[] = {{"dropped", 0, 0, true}, {"already gone", 942, 0, true}, {"no right", 1031, QO_NO_PERMISSIONS, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
    drop_view(c.ora);
    if (c.cleared) registry_write("5/2=<null>");
    EXPECT_EQ(DB_registered_table_delete_imv_view(&inst, &reg), c.rc);
    // The registry row is cleared (its write above); the caller's record keeps the name.
    EXPECT_EQ(vyr::core::narrow(reg.imv_view_name), "ROADS_EVW");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // A registry write that fails after the drop: the drop's result.
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  drop_view();
  registry_write("5/2=<null>", -20001);
  EXPECT_EQ(DB_registered_table_delete_imv_view(&inst, &reg), 0);
  EXPECT_EQ(script.faults(), "");
}

// A rebuild of a view named apart from the default, as the server makes one after a
// column change: dropped and made again from the same record, it keeps its name, in the
// DBMS and in the registry row.
TEST_F(OraMvViewsTest, ARebuildFromTheSameRecordKeepsTheViewsName) {
  inst.common.hooks.copy_grants_hook = [](void*, DB_REGINFO* r) {
    return vyr::core::narrow(r->imv_view_name) == "ROADS_NOW" ? 0 : QO_INVALID_NAME;
  };
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_NOW");
  drop_view(0, "ROADS_NOW");
  registry_write("5/2=<null>");
  ASSERT_EQ(DB_registered_table_delete_imv_view(&inst, &reg), 0);
  const std::vector<std::string> t = texts(u"ROADS_NOW");
  describe_adds();
  for (const std::string& s : t) script.expect(s.c_str());
  registry_write("5/20=ROADS_NOW");
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2026-12-30 08:00:00"});
  script.expect(
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":table_name 5/30=TABLE_REGISTRY; :time_last_modified 12/7=2026-12-30 08:00:00; :sql_code 3/4=0; "
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), 0);
  EXPECT_EQ(vyr::core::narrow(reg.imv_view_name), "ROADS_NOW");
  EXPECT_EQ(script.faults(), "");
}

// A view made again: a drop that fails stops there, unless the caller makes the view
// at best effort, when it is made again and the drop's failure still answered.
TEST_F(OraMvViewsTest, ARemakeWhoseDropFailsStopsOrMakesTheViewAnyway) {
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  for (const bool anyway : {false, true}) {
    SCOPED_TRACE(anyway ? "at best effort" : "stopping");
    g_grants = 0;
    drop_view(1031);
    if (anyway) {
      const std::vector<std::string> t = texts();
      describe_adds();
      for (const std::string& s : t) script.expect(s.c_str());
      registry_write("5/20=ROADS_EVW");
      script.expect("SELECT SYSDATE FROM DUAL ");
      script.row({"2026-12-30 08:00:00"});
      script.expect(
          "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
          "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
          "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
      script.binds({":table_name 5/30=TABLE_REGISTRY; :time_last_modified 12/7=2026-12-30 08:00:00; :sql_code 3/4=0; "
                    ":error_string 5/1024="});
      script.output(":sql_code", "0");
    }
    EXPECT_EQ(db_registered_table_remake_imv_view(&inst, &reg, anyway), QO_NO_PERMISSIONS);
    EXPECT_EQ(g_grants, anyway ? 1 : 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A dropped column changes the view's columns: the column goes from the adds table first,
// then from the table, and the view is made again over what is left.
TEST_F(OraMvViewsTest, ADroppedColumnMakesTheViewAgain) {
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  for (const char* t : {"GIS.A12", "GIS.ROADS"}) {
    script.describe_object(t, OCI_PTYPE_TABLE, 5001);
    script.describe_column("NOTE", SQLT_CHR, 20);
    script.expect((std::string("ALTER TABLE ") + t + " DROP (NOTE) CASCADE CONSTRAINTS CHECKPOINT 5000").c_str());
  }
  drop_view();
  registry_write("5/2=<null>");
  const std::vector<std::string> t = texts();
  describe_adds();
  for (const std::string& s : t) script.expect(s.c_str());
  registry_write("5/20=ROADS_EVW");
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2026-12-30 08:00:00"});
  script.expect(
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":table_name 5/30=TABLE_REGISTRY; :time_last_modified 12/7=2026-12-30 08:00:00; :sql_code 3/4=0; "
                ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_registered_table_drop_column(&inst, &reg, u"NOTE"), 0);
  EXPECT_EQ(g_grants, 1);
  EXPECT_EQ(script.faults(), "");
}

// An SDO_GEOMETRY layer's view is a layer of its own to Oracle Spatial: after the
// triggers, the table's metadata row under the view's name (the first two dimensions
// marked as a view's), then the registry. A copy that fails drops the view with its row
// again, clears the registry's name and answers a product code, never Oracle's own.
TEST_F(OraMvViewsTest, AnSdoLayersViewTakesTheMetadataRowOrGoesAgain) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  QO_LAYER row{};
  row.layer_id = 7;
  row.eflags = 0x8000000;
  row.gsize1 = 100;
  vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
  QO_LAYER* layer = nullptr;
  ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &layer, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(row.coordref);
  reg.object_flags |= DB_REG_LAYER;
  g_row.object_flags |= DB_REG_LAYER;
  inst.dbms_release = 17;  // as the connection found it

  // The texts the generators give with the layer.
  DB_REGINFO named = reg;
  vyr::core::wcopy(named.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  const VYRWCHAR* cols[] = {u"OBJECTID", u"NAME", u"SHAPE", u"VYR_STATE_ID"};
  std::vector<std::string> t;
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(db_imv_view_generate_sql(&inst, &named, cols, 4, 0, &text), 0);
  t.push_back(vyr::core::narrow(text));
  std::free(text);
  for (int32_t kind = 0; kind < 3; ++kind) {
    text = nullptr;
    ASSERT_EQ(db_imv_trigger_generate_sql(&inst, &named, layer, cols, 4, kind, 0, &text), 0);
    t.push_back(vyr::core::narrow(text));
    std::free(text);
  }
  const struct {
    const char* what;
    int fail;  // the metadata insert's ORA- code
    int rc;
  } cases[] = {{"the copy succeeds", 0, 0}, {"the copy fails", 1013, QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reg.imv_view_name[0] = 0;
    g_grants = 0;
    script.expect("SELECT * FROM \"GIS\".\"A12\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("SDO_GEOMETRY", "MDSYS");
    script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
    for (const std::string& s : t) script.expect(s.c_str());
    script.expect("BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;");
    script.binds({":version 5/64=", ":compatibility 5/64="});
    script.output(":version", "19.0.0.0.0");
    script.output(":compatibility", "19.0.0");
    script.row_count(1);
    script.expect(
        "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
        "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.row({"ROADS", "SHAPE",
                "MDSYS.SDO_DIM_ELEMENT('X', -400, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -300, 900, 0.5)", "4326"});
    script.expect(
        "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
        "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
    script.binds({"#1 5/20=ROADS_EVW", "#2 5/12=SHAPE", "#3 3/4=4326", "#4 5/38=_Wendal_IMV_Table_", "#5 4/8=-400",
                  "#6 4/8=1000", "#7 4/8=0.5", "#8 5/38=_Wendal_IMV_Table_", "#9 4/8=-300", "#10 4/8=900",
                  "#11 4/8=0.5"});
    if (c.fail) {
      script.fail(c.fail, "ORA-01013: user requested cancel of current operation");
      script.expect("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name");
      script.binds({":table_name 1/18=ROADS_EVW", ":column_name 1/10=SHAPE"});
      drop_view();
      registry_write("5/2=<null>");
    } else {
      script.row_count(1);
      registry_write("5/20=ROADS_EVW");
      script.expect("SELECT SYSDATE FROM DUAL ");
      script.row({"2026-12-30 08:00:00"});
      script.expect(
          "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
          "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
          "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
      script.binds({":table_name 5/30=TABLE_REGISTRY; :time_last_modified 12/7=2026-12-30 08:00:00; :sql_code 3/4=0; "
                    ":error_string 5/1024="});
      script.output(":sql_code", "0");
    }
    EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &reg), c.rc);
    EXPECT_EQ(vyr::core::narrow(reg.imv_view_name), c.fail ? "" : "ROADS_EVW");
    EXPECT_EQ(g_grants, c.fail ? 0 : 1);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  db_layer_cache_free(&inst);
}

}  // namespace ora_mv_views_test
