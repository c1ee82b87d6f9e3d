// Cascade-delete triggers of an older release made again over the scripted client: the
// helper function made in the admin schema, each found binary layer's trigger replaced,
// the helper dropped from that schema on success and on failure.
#include <gtest/gtest.h>

#include <string>

#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"
#include "ora_trigger_text.h"

namespace vyr::ora {
// Runs the upgrade of old cascade triggers twice against scripted statements, once to success and
// once with the search for old triggers failing. The fixture puts one layer, GIS.ROADS with id 7,
// in the layer cache, and the row scripted for the search names that same table, which leads to
// the trigger text for F7 and S7. The order of statements is fixed: helper created, old triggers
// searched, triggers replaced, helper dropped.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

int upgrade_not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

// INSTR gives 0 when the marker is not in the trigger body, which is how a trigger counts as old.
// The body is a LONG, which SQL functions cannot search directly, so it is first read into a
// PL/SQL variable.
const char* kHelper =
    "CREATE OR REPLACE FUNCTION VYR.GET_TRIGGER_VERSION(tname IN VARCHAR2) RETURN NUMBER  AS   l_tmp  LONG;  BEGIN    "
    "SELECT TRIGGER_BODY INTO l_tmp FROM ALL_TRIGGERS      WHERE TRIGGER_NAME = tname;    RETURN INSTR(l_tmp, '-- "
    "Wendal 9.2 --'); END GET_TRIGGER_VERSION;";
// The prefix SPCOL_DEL_CASCADE_ is 18 characters long, so SUBSTR from 19 yields the layer id: "7"
// for SPCOL_DEL_CASCADE_7.
const char* kOld =
    "SELECT B.OWNER, B.TABLE_NAME  FROM ALL_TRIGGERS A, VYR.LAYERS B WHERE A.OWNER = B.OWNER AND  B.LAYER_ID = "
    "SUBSTR(A.TRIGGER_NAME, 19) AND       A.TRIGGER_NAME LIKE 'SPCOL_DEL_CASCADE_%' AND       "
    "VYR.GET_TRIGGER_VERSION(A.TRIGGER_NAME) = 0";

class OraTriggerUpgradeTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = upgrade_not_registered;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = 0x1000000 | 0x10;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    // The fixture made this reference for the row, so it releases it once the store is done.
    db_coordref_free_with_text(row.coordref);
    vyr::ora::testing::not_oracle().insert(kHelper);
    vyr::ora::testing::not_oracle_lines(vyr::ora::testing::trigger("GIS", "F7", "S7"));
  }
  void TearDown() override {
    // Must come before the base teardown, since the cache hangs on the base fixture's instance.
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
};

TEST_F(OraTriggerUpgradeTest, OldTriggersReplacedAndTheHelperDropped) {
  script.expect(kHelper);
  script.expect(kOld);
  script.column("OWNER", SQLT_CHR, 32);
  script.column("TABLE_NAME", SQLT_CHR, 160);
  script.row({"GIS", "ROADS"});
  script.expect(vyr::ora::testing::trigger("GIS", "F7", "S7").c_str());
  script.expect("DROP FUNCTION VYR.GET_TRIGGER_VERSION");
  EXPECT_EQ(DB_layer_upgrade_user_triggers(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(kHelper);
  script.expect(kOld);
  // The search fails, so no trigger is replaced, yet the DROP is still expected and the search's
  // error, not the DROP's success, is what the call returns.
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect("DROP FUNCTION VYR.GET_TRIGGER_VERSION");
  EXPECT_EQ(DB_layer_upgrade_user_triggers(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
