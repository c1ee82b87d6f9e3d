// The DBMS's naming answers through the SQL Server build's server over the scripted
// driver.
#include <cstdlib>
#include <string>
#include <vector>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

class VYR_ON_BED(RightsRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RightsRoad)() { need({"DB_registration_get_permissions"}); }
};

// The naming answers ask the DBMS nothing but the layer of the one expression that names
// a column of it: ROADS of EDITOR1 keeps its shapes in SQL Server's geometry type.
MSS_BED_SCRIPT(RightsRoad, NamingAnswersOfTheDbms, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The layer cache keeps a layer for the current second only, and reads the catalogue's
  // stamps as the clock has it: both answered however often they come.
  bed.odbc.standing("SELECT table_name, time_last_modified FROM gisdb.vyr.VYR_tables_modified");
  bed.odbc.column("table_name", SQL_WVARCHAR, 128, 0, false);
  bed.odbc.column("time_last_modified", SQL_TYPE_TIMESTAMP, 23, 3, false);
  for (const char* t : {"VYR_layers", "VYR_table_registry", "VYR_xml_columns"}) bed.odbc.row({t, "2026-03-04 05:06:07"});
  bed.odbc.standing(("SELECT " + msstest::kLayerColumns +
                     " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON "
                     "ly.secondary_srid = sr2.srid, gisdb.vyr.VYR_spatial_references sr WHERE ly.srid = sr.srid AND "
                     "ly.database_name = ? AND ly.table_name = ? AND spatial_column = ?  AND ly.owner = ?")
                        .c_str());
  bed.odbc.binds({"gisdb", "ROADS", "SHAPE", "editor1"});
  msstest::describe_layer_columns(bed.odbc);
  bed.odbc.row(msstest::layer_row("9", "ROADS", "SHAPE", "EDITOR1", false, "134217732"));
  bed.close_connection();
});

TEST_F(VYR_ON_BED(RightsRoad), NamingAnswersOfTheDbms) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  VYR_CHANNEL* ch = c.channel();
  // 74: fourteen attribute slots, without names.
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_DBMS_SHAPE_ATTR_NAME));
  int32_t rc = -1, flag = -1, count = -1;
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, CH_read_long(ch, &flag));
  EXPECT_EQ(0, flag);
  ASSERT_EQ(0, CH_read_long(ch, &count));
  ASSERT_EQ(14, count);
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* name = nullptr;
    ASSERT_EQ(0, CH_read_dynamic_string(ch, &name));
    EXPECT_TRUE(!name || !name[0]) << i;
    std::free(name);
  }
  // 180: every part qualified with a dot.
  ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_DBMS_GET_QUALIFY_RULES));
  int32_t rules = 0;
  VYRWCHAR text[8] = {};
  ASSERT_EQ(0, CH_read_long(ch, &rc));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, CH_read_long(ch, &rules));
  EXPECT_EQ(0x3F, rules);
  ASSERT_EQ(0, CH_read_safe_string(ch, text, 8));
  EXPECT_EQ(std::u16string(u"..."), std::u16string(text));
  // 165: the area of a native geometry, and an attribute its type has no method for.
  const struct {
    int32_t attribute;
    int32_t rc;
    const char16_t* text;
  } cases[] = {{10, 0, u"SHAPE.STArea()"}, {2, QO_OPERATION_NOT_AVAILABLE, nullptr}};
  for (const auto& k : cases) {
    ASSERT_EQ(0, CH_write_command(ch, SVR_REQ_DBMS_SHAPE_ATTR_NAME_RESOLVE));
    ASSERT_EQ(0, CH_write_nstring(ch, u"ROADS"));
    ASSERT_EQ(0, CH_write_nstring(ch, u"SHAPE"));
    ASSERT_EQ(0, CH_write_long(ch, k.attribute));
    ASSERT_EQ(0, CH_read_long(ch, &rc));
    EXPECT_EQ(k.rc, rc) << k.attribute;
    if (rc != 0) continue;
    VYRWCHAR out[64] = {};
    ASSERT_EQ(0, CH_read_safe_string(ch, out, 64));
    EXPECT_EQ(std::u16string(k.text), std::u16string(out));
  }
  EXPECT_EQ(mssbed::bound_values().back(), "1=gisdb;2=ROADS;3=SHAPE;4=editor1;");
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
