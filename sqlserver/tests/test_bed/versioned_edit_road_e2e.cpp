// A client's load in a version's state through the SQL Server build's server over the
// scripted driver: rows of a multiversioned table loaded through buffers go to the
// state's adds with the state's id, and the table is marked modified in the state; the
// base table is never written.
#include <algorithm>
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
  mssbed::state_4(bed);
  // The load: the registration's cache checks its stamps, then the table.
  bed.table_stamps();
  mssbed::parcels_registration(bed);
  bed.table_exists();
  mssbed::parcels_registration(bed);
  bed.name_case_probe();
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  mssbed::parcels_columns(bed);
  // The rows go to the state's adds, each with the state's id.
  bed.odbc.expect("INSERT INTO [gisdb].[EDITOR1].[a7] ([NAME], [OBJECTID], VYR_STATE_ID) VALUES (?, ?, ?)");
  // The table is marked modified in the state (it was not yet).
  bed.odbc.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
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

}  // namespace
