// A view layer's storage views over the scripted client: the two views of the base
// layer's tables with the view's grants, a failure at each step leaving no view, and
// the drop that takes a missing view as dropped and the layer out of the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// BothViewsOrNone recognises a grants step by comparing pointers, not text, so a step that needs
// the bind and the three columns has to name this very constant; an equal literal written out in a
// case could miss them.
const char* kViewGrants =
    "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY "
    "grantee";

// Layer 7 stands for the base table GIS.ROADS and layer 9 for the view GIS.ROADS_V. Both are in
// the layer cache before a test scripts its first statement, and the F and S numbers in the
// expected SQL are these ids.
class OraLayerViewsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    cache(7, 0x1000000);
    cache(9, 0x1000000 | 0x20000000);
  }
  // The cache goes first, while the instance it was built on is still set up.
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The reference made for the row is freed as soon as the store is done, while the cached layer
  // stays in use for the rest of the test. A failed ASSERT leaves just this helper: called from
  // SetUp it keeps the test body from running, called from a test body it does not stop the test.
  void cache(int32_t id, int32_t eflags, const char16_t* table = nullptr) {
    QO_LAYER row{};
    row.layer_id = id;
    row.eflags = eflags;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    // A table name passed in wins; without one, id 7 gets the base table and other ids get the
    // view's name.
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, table ? table : id == 7 ? u"ROADS" : u"ROADS_V");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
};

TEST_F(OraLayerViewsTest, BothViewsOrNone) {
  struct Step {
    const char* sql;
    int ora;
  };
  // The undo runs backwards: S9 goes before F9. A view whose own create failed is not dropped, so
  // with ORA-00955 on S9 the one drop is that of F9.
  const char* f = "create view F9 as select * from F7";
  const char* s = "create view S9 as select * from S7";
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int rc;
  } cases[] = {
      {"both made", {{f, 0}, {kViewGrants, 0}, {s, 0}, {kViewGrants, 0}}, 0},
      {"the first view refused", {{f, 1031}}, QO_DB_IO_ERROR},
      {"its grants unread: the view goes", {{f, 0}, {kViewGrants, 1013}, {"drop view F9", 0}}, QO_DB_IO_ERROR},
      {"the second view refused: the first goes", {{f, 0}, {kViewGrants, 0}, {s, 955}, {"drop view F9", 0}},
       QO_DB_IO_ERROR},
      {"its grants unread: both go",
       {{f, 0}, {kViewGrants, 0}, {s, 0}, {kViewGrants, 1013}, {"drop view S9", 0}, {"drop view F9", 0}},
       QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Binds, columns and a failure belong to the statement expected last, so they are added before
    // the next step's expect. The bind text reads type/bytes=value: ROADS_V has 7 UTF-16 units,
    // hence 14 bytes of type 1, with no terminator counted.
    for (const Step& st : c.steps) {
      script.expect(st.sql);
      if (st.sql == kViewGrants) {
        // A failed execution is checked by its text alone.
        if (!st.ora) script.binds({":table_name 1/14=ROADS_V"});
        script.column("GRANTEE", SQLT_CHR, 128);
        script.column("PRIVILEGE", SQLT_CHR, 40);
        script.column("GRANTABLE", SQLT_CHR, 3);
      }
      if (st.ora) script.fail(st.ora, "ORA-failure");
    }
    // Oracle commits DDL on its own, so a rollback could not take back a view already made; that
    // is why the failing cases script drops. No explicit commit is wanted on either outcome.
    EXPECT_EQ(DB_layer_create_views(&inst, 9, u"ROADS_V", 0x1000000, 7), c.rc);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
  EXPECT_EQ(DB_layer_create_views(&inst, 9, u"ROADS_V", 0x8000000, 7), 0) << "SDO_GEOMETRY has nothing to make";
  EXPECT_EQ(script.statements(), "");
}

// An ST_Geometry view layer has no views to make: its extent is read from the view's
// values and written to its layers row (a NULL aggregate keeps the record's range); a
// failed read writes nothing.
TEST_F(OraLayerViewsTest, StGeometryViewLayerTakesTheExtentOfItsValues) {
  // The table name is passed because the helper's default for an id other than 7 is ROADS_V.
  cache(11, 0x4000000 | 0x20000000 | 0x2, u"RIVERS_V");
  // The select lists minz, maxz, minm, maxm, while the update block takes minz, minm, maxz, maxm.
  // The values have to be carried over by meaning, not by position.
  const char* extent =
      "SELECT MIN(a.SHAPE.minx), MIN(a.SHAPE.miny), MAX(a.SHAPE.maxx), MAX(a.SHAPE.maxy), MIN(a.SHAPE.minz), "
      "MAX(a.SHAPE.maxz), MIN(a.SHAPE.minm), MAX(a.SHAPE.maxm) FROM GIS.RIVERS_V a WHERE a.SHAPE.entity != 0 and "
      "a.SHAPE.numpts != 0";
  script.expect(extent);
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_NE(DB_layer_create_views(&inst, 11, u"RIVERS_V", 0x4000000, 7), 0);
  EXPECT_EQ(script.statements().find("update_layer_extent"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(extent);
  // Four bounds arrive as numbers and the z and m aggregates as NULL. The cached row was
  // zero-initialised, so the range it keeps for z and m is 0, which is what the four z and m binds
  // below show.
  script.row({"-10", "-20", "30", "40", nullptr, nullptr, nullptr, nullptr});
  std::string declare = "DECLARE layer_id  VYR.layers_util.layer_id_t; ";
  for (const char* b : {"minx", "miny", "maxx", "maxy", "minz", "minm", "maxz", "maxm"})
    declare += std::string(b) + "      VYR.layers." + b + "%TYPE; ";
  script.expect((declare +
                 "BEGIN /* Wendal plsql */ layer_id := :wanted_layer_id; minx := :new_minx; miny := :new_miny; maxx := "
                 ":new_maxx; maxy := :new_maxy; minz := :new_minz; minm := :new_minm; maxz := :new_maxz; maxm := "
                 ":new_maxm; VYR.layers_util.update_layer_extent (layer_id, minx, miny, maxx, maxy, minz, minm, maxz, "
                 "maxm); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
                 ":error_string := SQLERRM; END;")
                    .c_str());
  // Type 3/4 is a 4-byte integer, 4/8 an 8-byte double and 5/1024 a terminated string buffer,
  // still empty here. :sql_code goes in as 0 and is read back after the block, where 0 means
  // success.
  script.binds({":wanted_layer_id 3/4=11", ":new_minx 4/8=-10", ":new_miny 4/8=-20", ":new_maxx 4/8=30",
                ":new_maxy 4/8=40", ":new_minz 4/8=0", ":new_minm 4/8=0", ":new_maxz 4/8=0",
                ":new_maxm 4/8=0", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_layer_create_views(&inst, 11, u"RIVERS_V", 0x4000000, 7), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.counts().commits, 0);
}

// The ORA-00942 belongs to S9, the statement expected last, while F9 drops normally. The count
// then falls from the two layers of SetUp to one.
TEST_F(OraLayerViewsTest, DropTakesAMissingViewAsDropped) {
  script.expect("drop view F9");
  script.expect("drop view S9");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_layer_drop_views(&inst, 9), 0);
  EXPECT_EQ(db_layer_cache_in_use(&inst), 1) << "only the base layer stays cached";
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // With F7 refused, no drop of S7 is scripted: the call stops at the first real error. ORA-01031
  // comes back as QO_NO_PERMISSIONS here, where a refused create gave QO_DB_IO_ERROR.
  script.expect("drop view F7");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_layer_drop_views(&inst, 7), QO_NO_PERMISSIONS);
  EXPECT_EQ(db_layer_cache_in_use(&inst), 1) << "a failed drop keeps the layer";
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
