// The row-id settings of a view registered over a layer, over the scripted client: the
// view of an SDO_GEOMETRY or ST_Geometry layer takes the base table's row-id column when
// it shows it as an integer, the fixed SDO row-id column or the base's column otherwise,
// and the base's XML flags whatever the layer's storage; an unknown layer changes nothing
// and a base table without a registration answers its code.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../layers/ora_layer_row_script.h"
#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_read.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_view_rowid_info_test {

using namespace oratest;

constexpr int32_t kSt = 0x4000000, kSdo = 0x8000000, kBinary = 0x1000000;
constexpr int32_t kSdoMetadata = 0x20000, kNativeXml = 0x400000;

// The base tables' registrations: row-id column and flags, by "OWNER.TABLE". A table
// absent here is not registered.
std::map<std::u16string, std::pair<std::u16string, int32_t>>& bases() {
  static std::map<std::u16string, std::pair<std::u16string, int32_t>> held;
  return held;
}

int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const auto found = bases().find(table);
  if (found == bases().end()) return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, found->second.first.c_str());
  out->object_flags = found->second.second;
  return 0;
}

class OraViewRowidInfoTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
    inst.global_privileges_read = 1;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.common.hooks.registration_by_name_hook = registration;
    bases() = {
        {u"GIS.ROADS", {u"OBJECTID", DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER}},
        {u"GIS.SIGNS", {u"OBJECTID", DB_REG_ROWID_COLUMN | DB_REG_LAYER | DB_REG_XML | kNativeXml}},
        {u"GIS.RIVERS", {u"OBJECTID", DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_XML}},
        {u"GIS.LAKES", {u"", DB_REG_LAYER | DB_REG_XML}},
    };
    ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
    script.expect((kColumns + kFrom + "ly.srid = sr.srid").c_str());
    const std::vector<std::vector<std::string>> rows = {
        layer_row(1, "GIS", "ROADS", "SHAPE", kSt),     layer_row(2, "GIS", "SIGNS", "SHAPE", kSdo),
        layer_row(3, "GIS", "RIVERS", "SHAPE", kBinary), layer_row(4, "GIS", "PARKS", "SHAPE", kSdo),
        layer_row(5, "GIS", "LAKES", "SHAPE", kSdo),
    };
    for (const auto& r : rows) script.row(values(r));
    ASSERT_EQ(DB_cache_all_layers(&inst), 0);
    ASSERT_EQ(script.faults(), "");
    script.reset();
  }
  void TearDown() override {
    vyr::ora::db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
};

// The view's row-id column and flags by the base layer's storage and what the view shows
// of the base's row-id column; every view starts with the view flag alone.
TEST_F(OraViewRowidInfoTest, TheViewTakesItsRowIdsFromTheLayersTable) {
  enum Shown { kNotAsked, kInteger, kDecimals, kMissing };
  struct Case {
    const char* why;
    int32_t layer;
    Shown shown;
    const char* rowid;  // the view's row-id column after the call
    int32_t flags;      // the view's flags after the call
  } cases[] = {
      {"st, shown as an integer", 1, kInteger, "OBJECTID",
       DB_REG_VIEW | kSdoMetadata | DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED},
      {"st, not in the view: the base's column all the same", 1, kMissing, "OBJECTID",
       DB_REG_VIEW | kSdoMetadata | DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED},
      {"sdo, shown as an integer, xml flags copied", 2, kInteger, "OBJECTID",
       DB_REG_VIEW | kSdoMetadata | DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_XML | kNativeXml},
      {"sdo, a number with decimals: the fixed column", 2, kDecimals, "QO_SDO_ROWID",
       DB_REG_VIEW | kSdoMetadata | DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_XML | kNativeXml},
      {"sdo, not in the view: the fixed column", 2, kMissing, "QO_SDO_ROWID",
       DB_REG_VIEW | kSdoMetadata | DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_XML | kNativeXml},
      {"binary layer: only the xml flag", 3, kNotAsked, "", DB_REG_VIEW | DB_REG_XML},
      {"sdo base without a row-id column: only the xml flag", 5, kNotAsked, "", DB_REG_VIEW | DB_REG_XML},
      {"no layer", 0, kNotAsked, "", DB_REG_VIEW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.shown != kNotAsked) {
      script.expect("SELECT OBJECTID FROM GIS.V");
      if (c.shown == kMissing) {
        script.fail(904, "ORA-00904: \"OBJECTID\": invalid identifier");
        vyr::ora::testing::not_oracle().insert("SELECT OBJECTID FROM GIS.V");
      } else {
        script.column("OBJECTID", SQLT_NUM, 22, 9, c.shown == kInteger ? 0 : 2, false);
      }
    }
    DB_REGINFO view{};
    vyr::core::wcopy(view.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(view.table_name, DB_REGINFO_TABLE_LEN, u"V");
    view.object_flags = DB_REG_VIEW;
    EXPECT_EQ(DB_registration_set_rowid_info(&inst, &view, c.layer), 0);
    EXPECT_EQ(vyr::core::narrow(view.rowid_column), c.rowid);
    EXPECT_EQ(view.object_flags, c.flags);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A layer that is gone is no failure and leaves the record; a base table the registry
// does not hold answers its code before any statement.
TEST_F(OraViewRowidInfoTest, AGoneLayerChangesNothingAnUnregisteredBaseAnswersItsCode) {
  script.expect((kById).c_str());
  for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
  script.binds({":layer_id 3/4=99"});
  const struct {
    int32_t layer;
    int rc;
  } cases[] = {{99, 0}, {4, QO_TABLE_NOREGISTERED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    DB_REGINFO view{};
    vyr::core::wcopy(view.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(view.table_name, DB_REGINFO_TABLE_LEN, u"V");
    view.object_flags = DB_REG_VIEW;
    EXPECT_EQ(DB_registration_set_rowid_info(&inst, &view, c.layer), c.rc);
    EXPECT_EQ(vyr::core::narrow(view.rowid_column), "");
    EXPECT_EQ(view.object_flags, DB_REG_VIEW);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_view_rowid_info_test
