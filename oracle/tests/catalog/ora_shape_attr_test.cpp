// A shape attribute's expression by the layer's storage, the feature id of a native
// layer from its registration, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

int32_t g_registration_flags = 0;

int32_t shape_attr_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"GIS.ROADS") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  out->object_flags = g_registration_flags;
  return 0;
}

class OraShapeAttrTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.common.hooks.registration_by_name_hook = shape_attr_registration;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The layer GIS.ROADS.SHAPE of the given storage, cached as read.
  void cache_layer(int32_t eflags) {
    db_layer_cache_clear(&inst);
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = eflags;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    QO_LAYER* stored = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &stored, LAYER_STORE_ADD), 0);
  }
  std::u16string resolve(int32_t attribute, int* rc, const VYRWCHAR* table = u"GIS.ROADS") {
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
    *rc = DB_dbms_shape_attr_name_resolve(&inst, table, u"SHAPE", attribute, out);
    return out;
  }
};

TEST_F(OraShapeAttrTest, EachStorageNamesItsOwnMembers) {
  struct Case {
    const char* name;
    int32_t eflags, attribute, registration_flags;
    const char16_t* expected;
  } cases[] = {
      {"binary points", kStorageLongRaw, 0, 0, u"SHAPE.NUMOFPTS"},
      {"binary envelope", kStorageBlob, 2, 0, u"SHAPE.EMINX"},
      {"binary measure", kStorageBlob, 9, 0, u"SHAPE.MAX_MEASURE"},
      {"binary feature id", kStorageLongRaw, 13, 0, u"SHAPE.FID"},
      {"ST_Geometry points", kStorageStGeometry, 0, 0, u"SHAPE.NUMPTS"},
      {"ST_Geometry measure", kStorageStGeometry, 8, 0, u"SHAPE.MINM"},
      {"ST_Geometry text", kStorageStGeometry, 12, 0, u"SHAPE.ANNO_TEXT"},
      {"ST_Geometry feature id", kStorageStGeometry, 13, DB_REG_VIEW, u"OBJECTID"},
      {"SDO_GEOMETRY area", kStorageSdoGeometry, 10, 0, u"SHAPE.AREA"},
      {"SDO_GEOMETRY feature id", kStorageSdoGeometry, 13, DB_REG_ROWID_COLUMN, u"OBJECTID"},
      {"SDO_GEOMETRY view's feature id", kStorageSdoGeometry, 13, DB_REG_VIEW, u"QO_SDO_ROWID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache_layer(c.eflags);
    g_registration_flags = c.registration_flags;
    int rc = -1;
    EXPECT_EQ(resolve(c.attribute, &rc), c.expected);
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(script.faults(), "");
}

// An attribute out of range, an unregistered native table and missing arguments give
// their codes and an empty answer.
TEST_F(OraShapeAttrTest, RefusalsLeaveTheAnswerEmpty) {
  cache_layer(kStorageStGeometry);
  int rc = 0;
  EXPECT_EQ(resolve(14, &rc), u"");
  EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(resolve(-1, &rc), u"");
  EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE);
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO*) -> int32_t {
    return QO_TABLE_NOREGISTERED;
  };
  EXPECT_EQ(resolve(13, &rc), u"");
  EXPECT_EQ(rc, QO_TABLE_NOREGISTERED);
  VYRWCHAR out[8] = {u'x'};
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(&inst, nullptr, u"SHAPE", 0, out), QO_INVALID_POINTER);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
