// How described columns are bound and how the engine's own select items are described.
#include <gtest/gtest.h>

#include "layers/pg_describe_hooks.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

TEST(DescribeHooks, BindTypeOfEachColumnType) {
  struct Case {
    // The oid is PostgreSQL's type number: 21, 23 and 20 are the integers of 2, 4 and 8 bytes, 700
    // and 701 the floats, 17 bytea, 1043 varchar and 1114 timestamp. Strings bind one more than
    // their size, so 40 gives 41. For shapes and rasters the flags choose between a 4-byte integer
    // and a 60000-byte binary value.
    int32_t type, size, flags, bind_size, oid;
  } cases[] = {
      {DB_CT_SMALLINT, 0, 0, 2, 21},          {DB_CT_INTEGER, 0, 0, 4, 23},      {DB_CT_XML, 0, 0, 4, 23},
      {DB_CT_FLOAT, 0, 0, 4, 700},            {DB_CT_DOUBLE, 0, 0, 8, 701},      {DB_CT_STRING, 40, 0, 41, 1043},
      {DB_CT_NSTRING, 10, 0, 11, 1043},       {DB_CT_BLOB, 0, 0, 60000, 17},     {DB_CT_NCLOB, 0, 0, 60000, 17},
      {DB_CT_DATE, 0, 0, 8, 1114},            {DB_CT_SHAPE, 0, 0, 4, 23},        {DB_CT_SHAPE, 0, 0x200000, 60000, 17},
      {DB_CT_RASTER, 0, 0x10000, 4, 23},      {DB_CT_RASTER, 0, 0x10000000, 60000, 17},
      {DB_CT_INT64, 0, 0, 8, 20},             {DB_CT_UUID, 0, 0, 41, 1043},
  };
  for (const Case& c : cases) {
    // Neither output is ever -1 in the table, so a value the function fails to set is noticed.
    int32_t size = -1, oid = -1;
    ASSERT_EQ(db_desc_column_param_type(c.type, c.size, c.flags, &size, &oid), 0) << c.type;
    EXPECT_EQ(size, c.bind_size) << c.type << " flags " << c.flags;
    EXPECT_EQ(oid, c.oid) << c.type << " flags " << c.flags;
  }
  int32_t size = 0, oid = 0;
  EXPECT_EQ(db_desc_column_param_type(0, 0, 0, &size, &oid), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(db_desc_column_param_type(16, 0, 0, &size, &oid), QO_INVALID_COLUMN_TYPE);
}

TEST(DescribeHooks, FunctionAndPseudoColumns) {
  // One record serves all the calls, so nullable going from 1 to 0 shows that each call writes it
  // anew.
  vyr::common::DescColumn d;
  ASSERT_EQ(db_desc_function_column(u"ST_AREA(shape)", &d), 0);
  EXPECT_EQ(d.type, DB_CT_DOUBLE);
  EXPECT_EQ(d.nullable, 1);
  ASSERT_EQ(db_desc_function_column(u"st_minx(shape)", &d), 0);
  EXPECT_EQ(d.nullable, 0);
  EXPECT_EQ(d.bind_type, 701);
  ASSERT_EQ(db_desc_function_column(u"GeometryType(shape)", &d), 0);
  EXPECT_EQ(d.type, DB_CT_SMALLINT);
  EXPECT_EQ(db_desc_is_function_column(u"st_npoints(shape)"), 1);
  EXPECT_EQ(db_desc_is_function_column(u"shape"), 0);
  // The prefix alone, with no function name after it, is an error.
  EXPECT_EQ(db_desc_function_column(u"st_", &d), QO_FAILURE);

  vyr::common::DescColumn p;
  ASSERT_EQ(db_desc_pseudo_column(u"VYR_STATE_ID", &p), 0);
  EXPECT_EQ(p.type, DB_CT_INTEGER);
  EXPECT_EQ(p.bind_size, 4);
  EXPECT_EQ(p.bind_type, 23);
  EXPECT_EQ(p.nullable, 0);
  vyr::common::DescColumn untouched;
  // An unknown name returns 0 too, so only the unchanged marker shows that nothing was described.
  untouched.type = 77;
  ASSERT_EQ(db_desc_pseudo_column(u"other", &untouched), 0);
  EXPECT_EQ(untouched.type, 77);
}

}  // namespace
}  // namespace vyr::pg::testing
