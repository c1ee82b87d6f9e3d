// GeoRaster pyramids after a stream's update over the scripted client: the block texts
// of a generated and of a deleted pyramid with the update's condition and parameters or
// its row's key bound, the level read from the raster's size in blocks, no COMMIT in
// the block (committed after it outside a user transaction only), and the refusals
// made before anything is sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../statement/ora_test_instance.h"
#include "stream/ora_stream.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace {

using vyr::ora::testing::OraInstanceTest;

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  return c;
}

VYRWCHAR* owned(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(out, text, n * sizeof(VYRWCHAR));
  return out;
}

const char* kDimension =
    "SELECT TO_NUMBER(EXTRACTVALUE(t.IMG.metadata, '/georasterMetadata/rasterInfo/dimensionSize[@type=\"COLUMN\"]/size', "
    "'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"')), TO_NUMBER(EXTRACTVALUE(t.IMG.metadata, "
    "'/georasterMetadata/rasterInfo/dimensionSize[@type=\"ROW\"]/size', "
    "'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"')), TO_NUMBER(EXTRACTVALUE(t.IMG.metadata, "
    "'/georasterMetadata/rasterInfo/blocking/columnBlockSize', 'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"')), "
    "TO_NUMBER(EXTRACTVALUE(t.IMG.metadata, '/georasterMetadata/rasterInfo/blocking/rowBlockSize', "
    "'xmlns=\"http://xmlns.oracle.com/spatial/georaster\"')) ";

class OraGeorPyramidTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    col.rastercolumn_id = 5;
    vyr::core::wcopy(col.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(col.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(col.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    col.rastercolumn_mask = 0x20000;
    attr.interpolation = 2;
  }
  void TearDown() override {
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraInstanceTest::TearDown();
  }
  // An update of NAME by the condition, its describe scripted.
  void update_where(const char16_t* where) {
    script.expect("SELECT NAME FROM  GIS.IMAGES ");
    script.column("NAME", SQLT_CHR, 10);
    const VYRWCHAR* names[1] = {u"NAME"};
    ASSERT_EQ(DB_stream_init_update_table(stream, nullptr, u"IMAGES", 1, names, owned(where)), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 1, defs), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  DB_STREAM* stream = nullptr;
  QO_RASTERCOLUMN col{};
  QO_RASTERATTRIBUTE attr{};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"OBJECTID", DB_CT_INTEGER)};
};

// A level and a resampling given: the generated pyramid of the condition's row, its
// parameter bound; no COMMIT in the block, one commit after it.
TEST_F(OraGeorPyramidTest, GeneratesTheLevelAskedFor) {
  int32_t id = 7;
  DB_INPUT_DESC pdefs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE pvalues[1] = {{&id, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, pdefs, pvalues);
  ASSERT_NO_FATAL_FAILURE(update_where(u"ID = ?"));
  script.expect(
      "DECLARE gr mdsys.sdo_georaster; BEGIN SELECT IMG INTO gr FROM GIS.IMAGES WHERE ID = :i1 FOR UPDATE; "
      "sdo_geor.generatePyramid (gr, 'rLevel=3, resampling=BILINEAR'); UPDATE GIS.IMAGES SET IMG = gr WHERE ID = :i1 "
      "; END;");
  script.binds({":i1 3/4=7"});
  attr.pyramid_level = 3;
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), 0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // Inside a user transaction nothing is committed; a condition on the alias keeps it.
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
  inst.own_trans.user_transaction = 1;
  ASSERT_NO_FATAL_FAILURE(update_where(u"t.ID = 7"));
  script.expect(
      "DECLARE gr mdsys.sdo_georaster; BEGIN SELECT IMG INTO gr FROM GIS.IMAGES t WHERE t.ID = 7 FOR UPDATE; "
      "sdo_geor.deletePyramid (gr); UPDATE GIS.IMAGES t SET IMG = gr WHERE t.ID = 7 ; END;");
  attr.pyramid_level = 0;
  attr.interpolation = 9;  // not read for a delete
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), 0);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
}

// Level -1: 10,000 rows and 3,000 columns in 512-blocks halve 4 and 2 times; the smaller
// wins. A raster of one block has no pyramid: it is deleted.
TEST_F(OraGeorPyramidTest, TheLevelFromTheRastersBlocks) {
  ASSERT_NO_FATAL_FAILURE(update_where(u"ID = 7"));
  script.expect((std::string(kDimension) + "FROM (SELECT IMG FROM GIS.IMAGES WHERE ID = 7) t").c_str());
  script.row({"3000", "10000", "512", "512"});
  script.expect(
      "DECLARE gr mdsys.sdo_georaster; BEGIN SELECT IMG INTO gr FROM GIS.IMAGES WHERE ID = 7 FOR UPDATE; "
      "sdo_geor.generatePyramid (gr, 'rLevel=2, resampling=BILINEAR'); UPDATE GIS.IMAGES SET IMG = gr WHERE ID = 7 ; "
      "END;");
  attr.pyramid_level = -1;
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect((std::string(kDimension) + "FROM (SELECT IMG FROM GIS.IMAGES WHERE ID = 7) t").c_str());
  script.row({"512", "300", "512", "512"});
  script.expect(
      "DECLARE gr mdsys.sdo_georaster; BEGIN SELECT IMG INTO gr FROM GIS.IMAGES WHERE ID = 7 FOR UPDATE; "
      "sdo_geor.deletePyramid (gr); UPDATE GIS.IMAGES SET IMG = gr WHERE ID = 7 ; END;");
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // No row: no such raster, nothing more sent.
  script.expect((std::string(kDimension) + "FROM (SELECT IMG FROM GIS.IMAGES WHERE ID = 7) t").c_str());
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), QO_RASTER_NOEXIST);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
}

// One row's update: its key names the last value, bound as the row's id; the block
// finding no row is no such raster.
TEST_F(OraGeorPyramidTest, TheRowOfAnUpdateById) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  reg.registration_id = 12;
  script.expect("SELECT NAME,OBJECTID FROM  GIS.IMAGES ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0);
  VYRWCHAR a[DB_COLUMN_NAME_LEN] = u"NAME", b[DB_COLUMN_NAME_LEN] = u"OBJECTID";
  VYRWCHAR* names[2] = {a, b};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0);
  script.reset();
  std::u16string name = u"North";
  int32_t id = 41;
  void* values[2] = {name.data(), &id};
  script.expect(
      (std::string(kDimension) + "FROM (SELECT IMG FROM GIS.IMAGES WHERE GIS.IMAGES.OBJECTID = :a2) t").c_str());
  script.binds({":a2 3/4=41"});
  script.row({"2048", "2048", "256", "256"});
  script.expect(
      "DECLARE gr mdsys.sdo_georaster; BEGIN SELECT IMG INTO gr FROM GIS.IMAGES WHERE GIS.IMAGES.OBJECTID = :a2 FOR "
      "UPDATE; sdo_geor.generatePyramid (gr, 'rLevel=3, resampling=CUBIC'); UPDATE GIS.IMAGES SET IMG = gr WHERE "
      "GIS.IMAGES.OBJECTID = :a2 ; END;");
  script.binds({":a2 3/4=41"});
  attr.pyramid_level = -1;
  attr.interpolation = 3;
  EXPECT_EQ(DB_geor_update_pyramid(stream, &reg, values, &col, &attr, 1), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  script.expect(
      "DECLARE gr mdsys.sdo_georaster; BEGIN SELECT IMG INTO gr FROM GIS.IMAGES WHERE GIS.IMAGES.OBJECTID = :a2 FOR "
      "UPDATE; sdo_geor.deletePyramid (gr); UPDATE GIS.IMAGES SET IMG = gr WHERE GIS.IMAGES.OBJECTID = :a2 ; END;");
  script.binds({":a2 3/4=41"});
  script.fail(1403, "ORA-01403: no data found");
  attr.pyramid_level = 0;
  EXPECT_EQ(DB_geor_update_pyramid(stream, &reg, values, &col, &attr, 1), QO_RASTER_NOEXIST);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.faults(), "");
}

// Refused before any statement: a multiversioned table, an unknown resampling or
// level, no update set up or one without a condition, a column name that is no
// identifier, missing arguments.
TEST_F(OraGeorPyramidTest, RefusalsBeforeAnythingIsSent) {
  DB_REGINFO versioned{};
  versioned.registration_id = 3;
  versioned.object_flags = DB_REG_MULTIVERSION;
  attr.pyramid_level = 2;
  EXPECT_EQ(DB_geor_update_pyramid(stream, &versioned, nullptr, &col, &attr, 0), QO_VERSIONED_ROWID_RENAME);
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), QO_NOT_SET_UP);
  ASSERT_NO_FATAL_FAILURE(update_where(u""));
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), QO_NOT_SET_UP);
  ASSERT_NO_FATAL_FAILURE(update_where(u"ID = 7"));
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 1), QO_NOT_SET_UP);
  attr.interpolation = 0;
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), QO_INVALID_PARAM_VALUE);
  attr.interpolation = 1;
  attr.pyramid_level = -2;
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &col, &attr, 0), QO_INVALID_PARAM_VALUE);
  attr.pyramid_level = 1;
  QO_RASTERCOLUMN bad = col;
  vyr::core::wcopy(bad.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG; DROP");
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, &bad, &attr, 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_geor_update_pyramid(stream, nullptr, nullptr, nullptr, &attr, 0), QO_INVALID_POINTER);
  EXPECT_EQ(DB_geor_update_pyramid(nullptr, nullptr, nullptr, &col, &attr, 0), QO_INVALID_POINTER);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
