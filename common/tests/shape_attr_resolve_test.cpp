// One shape attribute of a layer as its SQL expression: the layer found first, the
// feature id taken from the registration where the back-end says so, the rest the
// back-end's expression; every refusal leaves the output empty.
#include "vyr/common/shape_attr_resolve.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_services.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace shape_attr_resolve_test {

using fake::FakeConnection;

constexpr int32_t kOwnIds = 0x1;  // a storage whose feature id is the registration's
int g_hook_rc = 0;
int g_hook_calls = 0;

const vyr::common::ShapeAttrResolvePolicy kPolicy{
    [](DB_INSTANCE*) { return std::u16string(u"GIS"); },
    [](const QO_LAYER& layer, int32_t attribute) { return attribute == 13 && (layer.eflags & kOwnIds) != 0; },
    [](const QO_LAYER&, const DB_REGINFO& reg) -> const VYRWCHAR* {
      return (reg.object_flags & DB_REG_VIEW) ? u"VIEW_ROWID" : reg.rowid_column;
    },
    [](const QO_LAYER&, std::u16string_view column, int32_t attribute, std::u16string* out) {
      if (attribute == 5) return int(QO_OPERATION_NOT_AVAILABLE);
      *out = std::u16string(column) + u".A" + vyr::core::widen(std::to_string(attribute));
      return 0;
    },
};

int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  ++g_hook_calls;
  if (g_hook_rc) return g_hook_rc;
  if (std::u16string(table) == u"GIS.PARCELS_V") out->object_flags = DB_REG_VIEW;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// The look-up by table name finds the layers the connection has read.
void cache_layers(FakeConnection& conn, int32_t count) {
  for (int32_t id = 1; id <= count; ++id) {
    QO_LAYER* rec = nullptr;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, id, &rec));
  }
}

TEST(ShapeAttrResolve, TheLayerFirstThenTheRegistrationOrTheExpression) {
  struct Case {
    const char16_t* table;
    int32_t eflags, attribute;
    bool hook;
    int hook_rc, rc;
    std::u16string out;
    int hook_calls;
  };
  const Case cases[] = {
      {u"GIS.PARCELS", 0, 0, true, 0, 0, u"SHAPE.A0", 0},
      {u"GIS.PARCELS", kOwnIds, 12, true, 0, 0, u"SHAPE.A12", 0},
      // The feature id of a storage without ids of its own is an expression too.
      {u"GIS.PARCELS", 0, 13, true, 0, 0, u"SHAPE.A13", 0},
      {u"GIS.PARCELS", kOwnIds, 13, true, 0, 0, u"OBJECTID", 1},
      {u"GIS.PARCELS_V", kOwnIds, 13, true, 0, 0, u"VIEW_ROWID", 1},
      {u"GIS.PARCELS", kOwnIds, 13, false, 0, QO_TABLE_NOREGISTERED, u"", 0},
      {u"GIS.PARCELS", kOwnIds, 13, true, QO_TABLE_NOREGISTERED, QO_TABLE_NOREGISTERED, u"", 1},
      {u"GIS.PARCELS", 0, 5, true, 0, QO_OPERATION_NOT_AVAILABLE, u"", 0},
      {u"GIS.PARCELS", 0, 14, true, 0, QO_INVALID_PARAM_VALUE, u"", 0},
      {u"GIS.PARCELS", 0, -1, true, 0, QO_INVALID_PARAM_VALUE, u"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.table) + " " + std::to_string(c.attribute));
    FakeConnection conn{11};
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE").eflags = c.eflags;
    conn.backend.add_row(2, "GIS", "PARCELS_V", "SHAPE").eflags = c.eflags;
    cache_layers(conn, 2);
    conn.instance.common.hooks.registration_by_name_hook = c.hook ? &registration : nullptr;
    g_hook_rc = c.hook_rc, g_hook_calls = 0;
    VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
    EXPECT_EQ(vyr::common::db_shape_attr_name_resolve(kPolicy, &conn.instance, c.table, u"SHAPE", c.attribute, out),
              c.rc);
    EXPECT_EQ(std::u16string(out), c.out);
    EXPECT_EQ(g_hook_calls, c.hook_calls);
  }
}

TEST(ShapeAttrResolve, NoLayerAndMissingArgumentsAnswerTheirCodes) {
  FakeConnection conn{11};
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  conn.backend.add_row(1, "GIS", "PARCELS", "SHAPE");
  cache_layers(conn, 1);
  VYRWCHAR out[DB_TEXT_OUT_LEN] = {u'x'};
  EXPECT_NE(vyr::common::db_shape_attr_name_resolve(kPolicy, &conn.instance, u"GIS.ROADS", u"SHAPE", 0, out), 0);
  EXPECT_EQ(out[0], 0);
  out[0] = u'x';
  EXPECT_EQ(vyr::common::db_shape_attr_name_resolve(kPolicy, nullptr, u"GIS.PARCELS", u"SHAPE", 0, out),
            QO_INVALID_POINTER);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(vyr::common::db_shape_attr_name_resolve(kPolicy, &conn.instance, nullptr, u"SHAPE", 0, out),
            QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_shape_attr_name_resolve(kPolicy, &conn.instance, u"GIS.PARCELS", nullptr, 0, out),
            QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_shape_attr_name_resolve(kPolicy, &conn.instance, u"GIS.PARCELS", u"SHAPE", 0, nullptr),
            QO_INVALID_POINTER);
}

}  // namespace shape_attr_resolve_test
