// A client's edits in a version's state through the SQL Server build's server over the
// scripted driver: rows of a multiversioned table loaded through buffers go to the
// state's adds with the state's id, and the table is marked modified in the state; a row
// updated by its id is copied into the state with its old version deleted there, and rows
// deleted by their ids leave the state's adds or get deletes rows. The base table is
// never written.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/parcels_script.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(VersionEditRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(VersionEditRoad)() {
    need({"DB_stream_init_insert_table", "DB_stream_execute_insert_table", "DB_stream_flush_buffered_inserts"});
  }
};

MSS_BED_SCRIPT(VersionEditRoad, RowsLoadedInAStateGoToItsAdds, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.lineage_stamps(-1);
  bed.lineage_stamps(4);
  // The first stream reads DEFAULT's state.
  bed.default_version();
  mssbed::state_4(bed);
  // The load: the registration's cache checks its stamps, then the table. The
  // registration is read once; every later look-up finds it in the shared cache.
  bed.table_stamps();
  mssbed::parcels_registration(bed);
  bed.table_exists("PARCELS");
  bed.name_case_probe();
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  mssbed::parcels_columns(bed);
  // The rows go to the state's adds, each with the state's id.
  bed.odbc.expect("INSERT INTO [gisdb].[EDITOR1].[a7] ([NAME], [OBJECTID], VYR_STATE_ID) VALUES (?, ?, ?)");
  bed.odbc.binds({"north", "20", "4"});
  bed.odbc.binds({"south", "21", "4"});
  // The table (registration 7) is marked modified in the state (it was not yet).
  bed.odbc.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  bed.odbc.binds({"4"});
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
  bed.odbc.binds({"7", "4"});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(VersionEditRoad), RowsLoadedInAStateGoToItsAdds) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_insert_table(c, stream, u"PARCELS", {u"NAME"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size());
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  const std::vector<vc::EditRow> rows = {{vc::EditValue::of_text(u"north"), vc::EditValue::of(int64_t(20))},
                                         {vc::EditValue::of_text(u"south"), vc::EditValue::of(int64_t(21))}};
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, rows)) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  // Each row went to the state's adds with its own values and the state's id.
  const std::vector<std::string> sent = mssbed::bound_values();
  auto sent_line = [&](const std::string& line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(sent_line("1=north;2=20;3=4;")) << ::testing::PrintToString(sent);
  EXPECT_TRUE(sent_line("1=south;2=21;3=4;")) << ::testing::PrintToString(sent);
  EXPECT_TRUE(sent_line("1=7;2=4;")) << "the table marked modified in state 4";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The rows state 4 sees with their states, its lineage's name and id bound at each place
// the lineage stands; an edit adds its condition.
const std::string kStateFourRows =
    "SELECT [OBJECTID],[VYR_STATE_ID] FROM (SELECT /* Wendal NORMAL_FILTER */ b.OBJECTID,0 VYR_STATE_ID FROM  "
    "gisdb.EDITOR1.PARCELS b  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 WHERE "
    "VYR_STATE_ID = 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
    "l.lineage_name = ? AND  l.lineage_id <= ?) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS "
    "NULL UNION ALL SELECT a.OBJECTID,a.VYR_STATE_ID FROM  gisdb.EDITOR1.a7 a  LEFT JOIN ( SELECT "
    "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN (SELECT "
    "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?) ) d ON "
    "(a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN (SELECT "
    "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?) AND "
    "d.VYR_STATE_ID IS NULL ) V__7";

constexpr const char* kDeletesInsert =
    "INSERT INTO [gisdb].[EDITOR1].[d7] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";

MSS_BED_SCRIPT(VersionEditRoad, RowsUpdatedAndDeletedInAStateLeaveTheBaseAlone, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.lineage_stamps(-1);
  bed.lineage_stamps(4);
  // The first stream reads DEFAULT's state.
  bed.default_version();
  mssbed::state_4(bed);
  bed.table_stamps();
  mssbed::parcels_registration(bed);
  bed.table_exists("PARCELS");
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  mssbed::parcels_columns(bed);
  // State 4's lineage (name 4, up to state 4) at each of the three places it stands, then
  // the row's id.
  bed.odbc.expect((kStateFourRows + " WHERE [OBJECTID] IN (?) ORDER BY [OBJECTID]").c_str());
  bed.odbc.binds({"4", "4", "4", "4", "4", "4", "2"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"2", "0"});
  // The base row copied into the state with its new name, its old version deleted there.
  bed.odbc.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a7] ([OBJECTID],[NAME],VYR_STATE_ID) SELECT [OBJECTID],?,? FROM "
      "[gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
  bed.odbc.binds({"ring", "4", "2"});
  bed.odbc.row_count(1);
  bed.odbc.expect(kDeletesInsert);
  bed.odbc.binds({"2", "0", "4"});
  // The table is marked modified in the state (it was not yet).
  bed.odbc.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  bed.odbc.binds({"4"});
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
  bed.odbc.binds({"7", "4"});
  // The delete by ids: the registration from the cache, then state 4 and its lineage again.
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  // Rows 3 (the state's own) and 5 (of ancestor state 1) deleted by their ids.
  bed.odbc.expect((kStateFourRows + " WHERE [OBJECTID] IN (3,5)").c_str());
  bed.odbc.binds({"4", "4", "4", "4", "4", "4"});
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"3", "4"});
  bed.odbc.row({"5", "1"});
  // Row 5 of ancestor state 1 deleted at state 4.
  bed.odbc.expect(kDeletesInsert);
  bed.odbc.binds({"5", "1", "4"});
  // The row the state added itself leaves its adds.
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[a7] WHERE ([OBJECTID] = 3 AND VYR_STATE_ID = 4)");
  bed.odbc.expect("DELETE FROM [gisdb].[EDITOR1].[d7] WHERE VYR_STATE_ID = -1 AND ((VYR_DELETES_ROW_ID = 3 AND DELETED_AT = 4))");
  bed.odbc.row_count(1);
  bed.close_connection();
});

TEST_F(VYR_ON_BED(VersionEditRoad), RowsUpdatedAndDeletedInAStateLeaveTheBaseAlone) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  // Row 2 (a base row) renamed by its id through a buffer.
  vc::EditColumns cols;
  ASSERT_EQ(0, vc::stream_set_row_by_ids(c, stream, u"PARCELS", {2}, {u"NAME"}, &cols)) << stream_error(c, stream);
  ASSERT_EQ(2u, cols.defs.size()) << "the row-id column travels last";
  ASSERT_EQ(0, vc::stream_set_buffering(c, stream, 1));
  ASSERT_EQ(0, vc::stream_update_buffer(c, stream, cols.defs, {{vc::EditValue::of_text(u"ring"), vc::EditValue::of(int64_t(2))}}))
      << stream_error(c, stream);
  ASSERT_EQ(0, vc::stream_flush(c, stream, true, cols.defs, {})) << stream_error(c, stream);
  ASSERT_EQ(0, c.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  const std::vector<std::string> updated = mssbed::bound_values();
  auto sent_line = [](const std::vector<std::string>& sent, const std::string& line) {
    return std::find(sent.begin(), sent.end(), line) != sent.end();
  };
  // The state's rows read with its lineage (name 4, up to state 4) bound at each of the
  // three places it stands, then the row's id.
  EXPECT_TRUE(sent_line(updated, "1=4;2=4;3=4;4=4;5=4;6=4;7=2;")) << ::testing::PrintToString(updated);
  EXPECT_TRUE(sent_line(updated, "1=ring;2=4;3=2;")) << "the copy in state 4 with the new name";
  EXPECT_TRUE(sent_line(updated, "1=2;2=0;3=4;")) << "the base version deleted at state 4";
  EXPECT_TRUE(sent_line(updated, "1=7;2=4;")) << "the table marked modified in state 4";

  ASSERT_EQ(0, vc::stream_delete_by_ids(c, stream, u"PARCELS", {3, 5})) << stream_error(c, stream);
  const std::vector<std::string> sent = mssbed::bound_values();
  EXPECT_TRUE(sent_line(sent, "1=4;2=4;3=4;4=4;5=4;6=4;")) << ::testing::PrintToString(sent);
  EXPECT_TRUE(sent_line(sent, "1=5;2=1;3=4;")) << "row 5 of state 1 deleted at state 4";
  // The base table is only ever read.
  std::istringstream statements(mssbed::running_driver()->statements());
  for (std::string line; std::getline(statements, line);) {
    if (line.find("PARCELS") == std::string::npos) continue;
    for (const char* write : {"INSERT INTO [gisdb].[EDITOR1].[PARCELS]", "UPDATE ", "DELETE FROM [gisdb].[EDITOR1].[PARCELS]"})
      EXPECT_EQ(std::string::npos, line.find(write)) << line;
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
