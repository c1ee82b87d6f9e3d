// A client's edits through the SQL Server build's server over the scripted driver: rows
// of a geometry layer loaded through buffers (the layer's extent grows by them), one
// renamed by its id through a buffer, then both deleted by their ids; each statement
// checked with the values it carried.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/edit.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/roads_script.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(EditRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(EditRoad)() {
    need({"DB_stream_init_insert_table", "DB_stream_execute_insert_table", "DB_stream_flush_buffered_inserts",
          "DB_stream_delete_by_ids"});
  }
};

MSS_BED_SCRIPT(EditRoad, RowsLoadedThroughBuffersAreUpdatedAndDeleted, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The first stream: DEFAULT's state under the tree's stamp, then the catalogue's stamps.
  bed.tree_stamp();
  bed.default_version();
  bed.table_stamps();
  // The registration is read once; every later look-up finds it in the shared cache
  // (the registry's stamp does not move).
  mssbed::roads_registration(bed);
  bed.table_exists("ROADS");
  bed.name_case_probe();
  bed.layer(mssbed::roads_row(), {"gisdb", "ROADS", "editor1"});
  mssbed::roads_columns(bed);
  // Each row with its own values, its shape in SQL Server's serialisation.
  mssbed::RoadsRef roads;
  bed.odbc.expect("INSERT INTO [GISDB].[EDITOR1].[ROADS] ([NAME], [SHAPE], [OBJECTID]) VALUES (?, ?, ?)");
  bed.odbc.binds({"north", mssbed::Shape(roads.ref, "LINESTRING (1 1, 4 4)").geometry_value_srid(4326), "1"});
  bed.odbc.binds({"south", mssbed::Shape(roads.ref, "LINESTRING (2 8, 16 8)").geometry_value_srid(4326), "2"});
  // The layer's SRID in SQL Server, read once for the shapes it writes.
  bed.odbc.expect(
      "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = L.srid "
      "where     L.layer_id = ?");
  bed.odbc.binds({"9"});
  bed.odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  bed.odbc.row({"4326"});
  // The stream's close: the layer's extent (0 0, 10 10) grown to hold the south road, its
  // change stamp at the DBMS's time (the clock's first read of the session).
  bed.odbc.expect("{ call gisdb.vyr.VYR_layer_def_envelope_update ( ?, ?, ?, ?, ?, ?, ?, ?, ? ) }");
  bed.odbc.binds({"0", "0", "16", "10", "<null>", "<null>", "<null>", "<null>", "9"});
  bed.clock();
  bed.table_modified("VYR_layers");
  // The update by id: the stamps read again after the connection's own change.
  bed.table_stamps();
  bed.layer(mssbed::roads_row(), {"gisdb", "ROADS", "editor1"});
  bed.odbc.expect("UPDATE [gisdb].[EDITOR1].[ROADS] SET [NAME] = ? WHERE [OBJECTID] = ?");
  bed.odbc.binds({"ring", "1"});
  bed.odbc.row_count(1);
  // The delete by ids.
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[ROADS] WHERE [OBJECTID] IN (1,2)");
  bed.odbc.row_count(2);
  // Its layer then looked up: read again by its names, as the stream's close rewrote its
  // row (the extent it grew to) since the record was read.
  bed.odbc.expect(("SELECT " + msstest::kLayerColumns + msstest::kLayerFrom +
                   "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? AND "
                   "ly.owner = ?")
                      .c_str());
  bed.odbc.binds({"gisdb", "ROADS", "SHAPE", "EDITOR1"});
  msstest::describe_layer_columns(bed.odbc);
  std::vector<const char*> grown = mssbed::roads_row();
  grown[7] = "16";  // maxx
  bed.odbc.row(grown);
  bed.close_connection();
});

TEST_F(VYR_ON_BED(EditRoad), RowsLoadedThroughBuffersAreUpdatedAndDeleted) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"ROADS", {u"NAME", u"SHAPE"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(3u, cols.defs.size());
  EXPECT_EQ(DB_CT_INTEGER, cols.defs[2].type) << "the appended row-id column";
  mssbed::RoadsRef roads;
  mssbed::Shape north(roads.ref, "LINESTRING (1 1, 4 4)"), south(roads.ref, "LINESTRING (2 8, 16 8)");
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  const std::vector<vc::EditRow> rows = {
      {vc::EditValue::of_text(u"north"), vc::EditValue::of_bytes(north.transfer_form()), vc::EditValue::of(int64_t(1))},
      {vc::EditValue::of_text(u"south"), vc::EditValue::of_bytes(south.transfer_form()), vc::EditValue::of(int64_t(2))}};
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  // Each row went with its own values, its shape in SQL Server's serialisation.
  const std::vector<std::string> sent = mssbed::bound_values();
  auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(sent_line("1=north;2=" + north.geometry_value_srid(4326) + ";3=1;")) << ::testing::PrintToString(sent);
  EXPECT_TRUE(sent_line("1=south;2=" + south.geometry_value_srid(4326) + ";3=2;")) << ::testing::PrintToString(sent);
  // The south road leaves the layer's extent (0 0, 10 10): the extent grows to hold it.
  EXPECT_TRUE(sent_line("1=0;2=0;3=16;4=10;5=<null>;6=<null>;7=<null>;8=<null>;9=9;"))
      << ::testing::PrintToString(sent);

  // Road 1 renamed by its id, through a buffer.
  ASSERT_EQ(0, vc::stream_set_row_by_id(c, stream, u"ROADS", {u"NAME"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size()) << "the row-id column travels last";
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vc::stream_update_buffer(c, stream, cols.defs, {{vc::EditValue::of_text(u"ring"), vc::EditValue::of(int64_t(1))}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, {})) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  EXPECT_EQ("1=ring;2=1;", mssbed::bound_values().back()) << "the new name, then the row's id";

  // Both roads deleted by their ids, in one statement.
  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"ROADS", {1, 2})) << stream_error(c, stream);
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
