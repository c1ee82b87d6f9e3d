// A table's spatial extent from its shapes: every aggregate the DBMS answers replaces its
// unset value, empty shapes keep them all, and names that are not plain are refused
// before anything is sent.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/errors.h"

namespace {

// The select list goes minimum z, maximum z, minimum m, maximum m, while the caller's zm array
// goes minimum z, minimum m, maximum z, maximum m. The results cannot be copied across in order.
constexpr const char* kExtentSql =
    " SELECT MIN(QO_Xmin(shape)),         MIN(QO_Ymin(shape)),         MAX(QO_Xmax(shape)),         "
    "MAX(QO_Ymax(shape)),         MIN(QO_Zmin(shape)),         MAX(QO_Zmax(shape)),         MIN(QO_Mmin(shape)),   "
    "      MAX(QO_Mmax(shape))  FROM ann.parcels  WHERE QO_VyrEntity(shape) != 0  AND ST_NumPoints(shape) != 0 ";

class InformixSpatialExtent : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  void expect_extent(const std::vector<const char*>& row) {
    odbc_.expect(kExtentSql);
    for (const char* c : {"xmin", "ymin", "xmax", "ymax", "zmin", "zmax", "mmin", "mmax"})
      odbc_.column(c, SQL_DOUBLE, 15, 0, true);
    odbc_.row(row);
  }
};

TEST_F(InformixSpatialExtent, EachAnsweredAggregateReplacesItsUnsetValue) {
  expect_extent({"1.5", "2.5", "10", "20", "-3", "3", nullptr, nullptr});
  double env[4] = {}, zm[4] = {};
  // The owner in the qualified name wins over the user: the statement expected reads ann.parcels,
  // although the call is made for editor1.
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, u"editor1", u"ann.parcels", u"shape", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], 1.5);
  EXPECT_EQ(env[1], 2.5);
  EXPECT_EQ(env[2], 10);
  EXPECT_EQ(env[3], 20);
  EXPECT_EQ(zm[0], -3) << "minimum z";
  EXPECT_EQ(zm[1], 9.999e+35) << "minimum m unset";
  EXPECT_EQ(zm[2], 3) << "maximum z";
  EXPECT_EQ(zm[3], -9.999e+35) << "maximum m unset";
}

TEST_F(InformixSpatialExtent, AllEmptyShapesKeepTheUnsetExtent) {
  // Aggregates without GROUP BY return one row even when no shape qualifies, so this case is a row
  // of nulls and not an empty result.
  expect_extent({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  double env[4] = {}, zm[4] = {};
  // The user is the default owner.
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, u"ann", u"parcels", u"shape", 0, 0, env, zm), 0);
  // Both arrays start as zeros, so these values are written by the call. The unset minimum is huge
  // and the unset maximum hugely negative, which leaves the extent inverted.
  EXPECT_EQ(env[0], 9.999e+35);
  EXPECT_EQ(env[3], -9.999e+35);
  EXPECT_EQ(zm[0], 9.999e+35);
}

TEST_F(InformixSpatialExtent, NamesThatAreNotPlainAreRefused) {
  double env[4] = {}, zm[4] = {};
  // Column names are pasted into the aggregates, so a planted clause, a second word and an empty
  // name are refused. No statement is scripted for them.
  for (const char16_t* column : {u"shape) FROM x; --", u"shape s", u""})
    EXPECT_EQ(DB_table_get_spatial_extent(inst_, u"ann", u"parcels", column, 0, 0, env, zm),
              QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, u"ann", u"a'b.parcels", u"shape", 0, 0, env, zm),
            QO_INVALID_PARAM_VALUE);
  // Here the names pass the check and the DBMS itself fails, which gives an I/O error in place of
  // the parameter error.
  odbc_.expect(kExtentSql);
  odbc_.fail("HY000", -206, "The specified table (ann.parcels) is not in the database.");
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, u"ann", u"parcels", u"shape", 0, 0, env, zm), QO_DB_IO_ERROR);
}

}  // namespace
