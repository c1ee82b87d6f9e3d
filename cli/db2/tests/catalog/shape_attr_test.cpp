// The SQL expression of each shape attribute: the Spatial Extender's function over the
// column, the registration's row-id column for the feature id, and the failures that
// leave the answer empty.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/db2_shape_attr.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

int32_t registration_of(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"ROADS") return QO_TABLE_NOREGISTERED;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

TEST(Db2ShapeAttr, EachAttributeIsItsFunctionOverTheColumn) {
  // The position in this list is the attribute's number, so the order must stay as it is.
  const char16_t* expected[] = {
      u"DB2GSE.VyrNumPoints(SHAPE)", u"DB2GSE.VyrGeomType(SHAPE)", u"DB2GSE.ST_MinX(SHAPE)", u"DB2GSE.ST_MaxX(SHAPE)",
      u"DB2GSE.ST_MinY(SHAPE)",      u"DB2GSE.ST_MaxY(SHAPE)",     u"DB2GSE.ST_MinZ(SHAPE)", u"DB2GSE.ST_MaxZ(SHAPE)",
      u"DB2GSE.ST_MinM(SHAPE)",      u"DB2GSE.ST_MaxM(SHAPE)",     u"DB2GSE.ST_Area(SHAPE)",
      u"DB2GSE.VyrLength(SHAPE)",    u"DB2GSE.VyrAnnotation(SHAPE)"};
  // The hooks stay empty on purpose: these attributes must work without a registration look-up.
  DB_INSTANCE_HOOKS hooks{};
  for (int32_t a = 0; a < 13; ++a) {
    SCOPED_TRACE(a);
    std::u16string out;
    ASSERT_EQ(vyr::db2::db_shape_attr_expression(hooks, u"ROADS", u"SHAPE", a, &out), 0);
    EXPECT_EQ(out, expected[a]);
  }
}

TEST(Db2ShapeAttr, TheFeatureIdIsTheRegistrationsRowIdColumnAndAFailedLookUpGivesNothing) {
  DB_INSTANCE_HOOKS hooks{};
  // The old text shows that a failure clears the answer. Left in place, it could be taken for a
  // column name.
  std::u16string out = u"left";
  EXPECT_EQ(vyr::db2::db_shape_attr_expression(hooks, u"ROADS", u"SHAPE", 13, &out), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(out, u"") << "no look-up";
  // The same call now succeeds, so the missing hook was the only reason for the failure above.
  hooks.registration_by_name_hook = registration_of;
  ASSERT_EQ(vyr::db2::db_shape_attr_expression(hooks, u"ROADS", u"SHAPE", 13, &out), 0);
  EXPECT_EQ(out, u"OBJECTID");
  out = u"left";
  EXPECT_EQ(vyr::db2::db_shape_attr_expression(hooks, u"RIVERS", u"SHAPE", 13, &out), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(out, u"") << "nothing from a record the look-up did not fill";
  // These two lie just outside the valid range of 0 to 13.
  for (int32_t a : {-1, 14}) EXPECT_EQ(vyr::db2::db_shape_attr_expression(hooks, u"ROADS", u"SHAPE", a, &out),
                                       QO_INVALID_PARAM_VALUE);
}

// The export takes an instance and not bare hooks, so these checks need an opened one.
class Db2ShapeAttrExport : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2ShapeAttrExport, ArgumentsAndTheLayerLookUpAreCheckedFirst) {
  std::vector<VYRWCHAR> out(DB_TEXT_OUT_LEN, u'x');
  // The output is emptied even though the instance is null, so it is cleared before the other
  // arguments are refused.
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(nullptr, u"ROADS", u"SHAPE", 0, out.data()), QO_INVALID_POINTER);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, nullptr, u"SHAPE", 0, out.data()), QO_INVALID_POINTER);
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, u"ROADS", u"SHAPE", 0, nullptr), QO_INVALID_POINTER);
  out[0] = u'x';
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, u"ROADS", u"SHAPE", 14, out.data()), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(out[0], 0);
  // Without a layer cache the look-up fails: its code, and nothing written.
  inst_->common.hooks.registration_by_name_hook = registration_of;
  // The mark is set again because the refusal before has already emptied the buffer, and the last
  // check would otherwise pass by itself.
  out[0] = u'x';
  EXPECT_NE(DB_dbms_shape_attr_name_resolve(inst_, u"ROADS", u"SHAPE", 13, out.data()), 0);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
