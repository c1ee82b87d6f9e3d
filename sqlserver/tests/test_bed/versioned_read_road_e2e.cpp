// A client's read of a table in a version through the SQL Server build's server over the
// scripted driver: the stream set to a state of the shared state-tree model, the query
// text carrying that state's lineage, and the client getting exactly the rows the
// model's versioned read selects for it.
#include <sstream>
#include <string>
#include <vector>

#include <vyr/client/query.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/parcels_script.h"
#include "vyr/testing/version_tree_model.h"

namespace {

class VYR_ON_BED(VersionReadRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(VersionReadRoad)() { need({"DB_stream_execute_query", "DB_state_lineage_string"}); }
};

// The rows the shared model's versioned read gives state 4 ("rowid:state" each).
struct ModelRow {
  std::string id, state;
};
const vyr::testing::ReadTreeView& model_view() {
  for (const auto& v : vyr::testing::read_tree_views())
    if (v.state == 4) return v;
  static const vyr::testing::ReadTreeView none{};
  ADD_FAILURE() << "the model has no state 4";
  return none;
}
std::vector<ModelRow> model_rows() {
  std::vector<ModelRow> out;
  std::istringstream in(model_view().rows ? model_view().rows : "");
  for (std::string pair; in >> pair;) out.push_back({pair.substr(0, pair.find(':')), pair.substr(pair.find(':') + 1)});
  return out;
}

// The table read in state 4: the base rows its lineage did not delete and the adds of its
// lineage it did not delete again (the lineage read where the statement runs).
const char* const kStateFourRead =
    "select  OBJECTID,  NAME  from  (SELECT /* Wendal NORMAL_FILTER */ b.OBJECTID,b.NAME FROM  PARCELS b  LEFT"
    " JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 WHERE VYR_STATE_ID = 0 AND DELETED_A"
    "T IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 4 AND  l.lineage_id "
    "<= 4) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL UNION ALL SELECT a.OBJECTID,a"
    ".NAME FROM  gisdb.EDITOR1.a7 a  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 "
    "WHERE VYR_STATE_ID > 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l"
    ".lineage_name = 4 AND  l.lineage_id <= 4) ) d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID "
    "= d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
    "l.lineage_name = 4 AND  l.lineage_id <= 4) AND d.VYR_STATE_ID IS NULL ) V__7  ";

// The server's reads for a query of PARCELS in state 4, then `statement` and the rows
// the model selects for that state.
void state_four_script(mssbed::Bed& bed, const std::string& statement) {
  bed.thread_session("editor1");
  bed.lineage_stamps(-1);
  bed.lineage_stamps(4);
  // The first stream reads DEFAULT's state.
  bed.default_version();
  mssbed::state_4(bed);
  // The query: the registration's cache checks its stamps, then the table. The
  // registration is read once; every later look-up finds it in the shared cache.
  bed.table_stamps();
  mssbed::parcels_registration(bed);
  bed.table_exists("PARCELS");
  mssbed::state_4(bed);
  mssbed::parcels_columns(bed);
  bed.name_case_probe();
  // The statement is prepared by the execution, after the server's own reads.
  bed.odbc.expect(statement.c_str());
  bed.odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  bed.odbc.column("NAME", SQL_WVARCHAR, 20, 0, true);
  // What the statement selects in the model: each row named by the state that wrote it.
  for (const ModelRow& r : model_rows()) bed.odbc.row({r.id.c_str(), ("in state " + r.state).c_str()});
  bed.close_connection();
}

MSS_BED_SCRIPT(VersionReadRoad, AStateOfAVersionReadsTheRowsOfItsLineage,
               [](mssbed::Bed& bed) { state_four_script(bed, kStateFourRead); });

TEST_F(VYR_ON_BED(VersionReadRoad), AStateOfAVersionReadsTheRowsOfItsLineage) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vyr::client::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  static const VYRWCHAR* tables[] = {u"PARCELS"};
  static const VYRWCHAR* columns[] = {u"OBJECTID", u"NAME"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  std::string want;
  for (const ModelRow& r : model_rows()) want += (want.empty() ? "" : ",") + r.id + ":in state " + r.state;
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, query_id_texts(c, stream, qi));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

// The client's where and order-by texts name the table; the versioned read hides it
// behind its alias, so both name the alias instead, and the literal stays as written.
MSS_BED_SCRIPT(VersionReadRoad, TheClientsConditionAndOrderNameTheTableByItsAlias, [](mssbed::Bed& bed) {
  state_four_script(bed, std::string(kStateFourRead) + " where (V__7.NAME <> 'Parcels.Name') ORDER BY V__7.OBJECTID");
});

TEST_F(VYR_ON_BED(VersionReadRoad), TheClientsConditionAndOrderNameTheTableByItsAlias) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vyr::client::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  static const VYRWCHAR* tables[] = {u"PARCELS"};
  static const VYRWCHAR* columns[] = {u"OBJECTID", u"NAME"};
  DB_QUERYINFO qi{};
  qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
  qi.where = u"Parcels.NAME <> 'Parcels.Name'";
  qi.postfix = u"ORDER BY EDITOR1.PARCELS.OBJECTID";
  std::string want;
  for (const ModelRow& r : model_rows()) want += (want.empty() ? "" : ",") + r.id + ":in state " + r.state;
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, query_id_texts(c, stream, qi));
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
