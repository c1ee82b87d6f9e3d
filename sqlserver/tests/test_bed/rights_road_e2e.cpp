// Requests that check the registration's privileges before they act, through the SQL
// Server build's server over the scripted driver: rows copied and restored in a version's
// state; and the DBMS's naming answers.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"
#include "test_bed/parcels_script.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(RightsRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(RightsRoad)() { need({"DB_registration_get_permissions"}); }
};

// The connected user's own table, still there: all four privileges; `table` the name the
// look-up binds, where given.
void owner_table_exists(mssbed::Bed& bed, const char* table = nullptr) {
  bed.odbc.expect("SELECT COUNT(*) FROM [GISDB].INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?");
  if (table) bed.odbc.binds({"EDITOR1", table});
  bed.odbc.row({"1"});
}

// State 1 of the model's read tree, closed, DEFAULT's lineage below state 4.
void state_1(mssbed::Bed& bed) {
  bed.odbc.expect(
      "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM "
      "gisdb.vyr.VYR_states WHERE state_id = ?");
  bed.odbc.binds({"1"});
  bed.odbc.column("state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  bed.odbc.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
  bed.odbc.column("closing_time", SQL_TYPE_TIMESTAMP, 23, 3, true);
  bed.odbc.column("lineage_name", SQL_BIGINT, 19, 0, false);
  bed.odbc.column("parent_state_id", SQL_BIGINT, 19, 0, false);
  bed.odbc.row({"1", "VYR", "2026-03-04 05:00:00", "2026-03-04 05:01:00", "1", "0"});
}

// A temporary log file of EDITOR1 for a list of row ids, the `n`th of connection 41: no
// catalogue row of its name; a pool table handed out unless the connection keeps a free
// one (the connection's roles read the first time), an orphan's taken where none is free
// and emptied by DELETE.
void working_log(mssbed::Bed& bed, int n, const char* pool, bool roles = false) {
  bed.odbc.expect(
      "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, "
      "column_name FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?");
  bed.odbc.binds({"XX00000041_" + std::to_string(n)});
  for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                        "column_name"})
    bed.odbc.column(c, SQL_WVARCHAR, 255, 0, true);
  if (!pool) return;
  if (roles) bed.roles();
  bed.odbc.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
  bed.odbc.binds({"<out>", "41", "1", "0"});
  bed.odbc.output(1, pool);
}

// The rows of the listed ids that state 1 sees, into the copy's second working log.
constexpr const char* kCopiedIds =
    "INSERT INTO gisdb.vyr.VYR_logpool_5 (logfile_data_id, vyr_row_id) SELECT 2147483645, v.id FROM (SELECT "
    "DISTINCT PARCELS.[OBJECTID] AS id FROM (SELECT /* Wendal NORMAL_FILTER_INSERT */ 0 "
    "VYR_STATE_ID,b.OBJECTID FROM gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN  gisdb.EDITOR1.PARCELS b  ON "
    "LF_.vyr_row_id = b.OBJECTID  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 "
    "WHERE VYR_STATE_ID = 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
    "l.lineage_name = 1 AND l.lineage_id <= 1) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID "
    "IS NULL  AND LF_.logfile_data_id = 2147483646 UNION ALL SELECT a.VYR_STATE_ID,a.OBJECTID FROM "
    "gisdb.vyr.VYR_logpool_4 LF_ INNER JOIN  gisdb.EDITOR1.a7 a  ON LF_.vyr_row_id = a.OBJECTID  LEFT JOIN ( "
    "SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN "
    "(SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 1 AND l.lineage_id <= 1) "
    ") d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN "
    "(SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 1 AND l.lineage_id <= 1) "
    "AND d.VYR_STATE_ID IS NULL  AND LF_.logfile_data_id = 2147483646 ) PARCELS) v WHERE v.id > 0 AND NOT "
    "EXISTS (SELECT 1 FROM gisdb.vyr.VYR_logpool_5 WHERE logfile_data_id = 2147483645 AND vyr_row_id = v.id)";

MSS_BED_SCRIPT(RightsRoad, StateRowsCopiedAndRestored, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  bed.lineage_stamps(-1);
  bed.lineage_stamps(4);
  // The first stream reads DEFAULT's state.
  bed.default_version();
  // State 1, VYR's, is EDITOR1's to read through a public version of VYR on it: the
  // versions read whenever the server asks.
  bed.all_versions("0", {{"POSTED", "1"}});
  mssbed::state_4(bed);
  bed.table_stamps();
  mssbed::parcels_registration(bed);
  bed.table_exists("PARCELS");
  owner_table_exists(bed, "PARCELS");
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  owner_table_exists(bed, "PARCELS");
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  // Row 3's changes in state 4 taken back, the row found through a working log of ids.
  working_log(bed, 0, "4", true);
  bed.odbc.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)");
  bed.odbc.binds({"3", "3"});
  bed.odbc.expect(
      "DELETE FROM [gisdb].[EDITOR1].[a7]  WHERE  VYR_STATE_ID = 4 AND [OBJECTID] IN (SELECT vyr_row_id FROM   "
      "gisdb.vyr.VYR_logpool_4  WHERE logfile_data_id = 2147483646) ");
  bed.odbc.row_count(1);
  bed.odbc.expect(
      "DELETE FROM [gisdb].[EDITOR1].[d7]  WHERE  DELETED_AT = 4 AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id "
      "FROM   gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646)");
  bed.odbc.row_count(0);
  bed.odbc.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
  // The table is marked modified in the state (it was not yet).
  bed.odbc.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  bed.odbc.binds({"4"});
  bed.odbc.column("registration_id", SQL_INTEGER, 10, 0, false);
  bed.odbc.expect("{ call gisdb.vyr.VYR_mvmodified_table_insert (?, ?) }");
  bed.odbc.binds({"7", "4"});
  // State 1 made the stream's difference state, state 4 read again with it; state 1 is
  // VYR's, so EDITOR1 reads it through a version (its owner's name compared first).
  mssbed::state_4(bed);
  state_1(bed);
  bed.name_case_probe();
  // The copy: the rights, both states and their lineages.
  owner_table_exists(bed, "PARCELS");
  mssbed::state_4(bed);
  mssbed::state_4_lineage(bed);
  state_1(bed);
  bed.odbc.expect(
      "SELECT lineage_id FROM gisdb.vyr.VYR_state_lineages WHERE lineage_name = ? AND lineage_id <= ? ORDER BY "
      "lineage_id");
  bed.odbc.binds({"1", "1"});
  bed.odbc.column("lineage_id", SQL_BIGINT, 19, 0, false);
  for (const char* id : {"0", "1"}) bed.odbc.row({id});
  // The listed ids into the first working log, its pool table kept by the connection.
  working_log(bed, 1, nullptr);
  bed.odbc.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)");
  bed.odbc.binds({"5", "5"});
  bed.odbc.binds({"6", "6"});
  // The second working log, of the rows state 1 sees among them.
  working_log(bed, 2, "5");
  bed.odbc.expect(kCopiedIds);
  bed.odbc.row_count(2);
  bed.odbc.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
  bed.odbc.expect(
      "DELETE FROM [gisdb].[EDITOR1].[a7]  WHERE  VYR_STATE_ID = 4 AND [OBJECTID] IN (SELECT l.vyr_row_id FROM "
      "  gisdb.vyr.VYR_logpool_5 l  WHERE  l.logfile_data_id = 2147483645) ");
  bed.odbc.expect(
      "INSERT INTO [gisdb].[EDITOR1].[d7] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT)   SELECT "
      "[PARCELS].VYR_STATE_ID,[PARCELS].[OBJECTID],4 FROM   (SELECT /* Wendal NORMAL_FILTER_INSERT */ 0 "
      "VYR_STATE_ID,b.OBJECTID FROM gisdb.vyr.VYR_logpool_5 LF_ INNER JOIN  gisdb.EDITOR1.PARCELS b  ON "
      "LF_.vyr_row_id = b.OBJECTID  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 "
      "WHERE VYR_STATE_ID = 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
      "l.lineage_name = 4 AND l.lineage_id <= 4) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID "
      "IS NULL  AND LF_.logfile_data_id = 2147483645 UNION ALL SELECT a.VYR_STATE_ID,a.OBJECTID FROM "
      "gisdb.vyr.VYR_logpool_5 LF_ INNER JOIN  gisdb.EDITOR1.a7 a  ON LF_.vyr_row_id = a.OBJECTID  LEFT JOIN ( "
      "SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN "
      "(SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 4 AND l.lineage_id <= "
      "4) ) d ON (a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE "
      "a.VYR_STATE_ID IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 4 AND "
      "l.lineage_id <= 4) AND d.VYR_STATE_ID IS NULL  AND LF_.logfile_data_id = 2147483645 ) PARCELS");
  // The adds table's own columns, under no registration of its own, copied but the state.
  bed.odbc.expect(
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
      "table_name = N'A7' AND owner = N'EDITOR1' AND database_name = N'GISDB'");
  msstest::registry_columns(bed.odbc, false);
  bed.catalog_columns("A7", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr},
                             {"NAME", "nvarchar", "1", "40", "0", "0", nullptr},
                             {"VYR_STATE_ID", "bigint", "0", "8", "19", "0", nullptr}});
  bed.odbc.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a7] ([OBJECTID],[NAME],[VYR_STATE_ID]) SELECT "
      "[PARCELS].[OBJECTID],[PARCELS].[NAME],[PARCELS].[VYR_STATE_ID] FROM   (SELECT /* Wendal "
      "NORMAL_FILTER_INSERT */ b.OBJECTID,b.NAME,4 VYR_STATE_ID FROM gisdb.vyr.VYR_logpool_5 LF_ INNER JOIN  "
      "gisdb.EDITOR1.PARCELS b  ON LF_.vyr_row_id = b.OBJECTID  LEFT JOIN ( SELECT "
      "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM gisdb.EDITOR1.d7 WHERE VYR_STATE_ID = 0 AND DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 1 AND l.lineage_id <= 1) ) d ON "
      "b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS NULL  AND LF_.logfile_data_id = 2147483645 "
      "UNION ALL SELECT a.OBJECTID,a.NAME,4 VYR_STATE_ID FROM gisdb.vyr.VYR_logpool_5 LF_ INNER JOIN  "
      "gisdb.EDITOR1.a7 a  ON LF_.vyr_row_id = a.OBJECTID  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
      "FROM gisdb.EDITOR1.d7 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 1 AND l.lineage_id <= 1) ) d ON (a.OBJECTID = "
      "d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 1 AND l.lineage_id <= 1) AND "
      "d.VYR_STATE_ID IS NULL  AND LF_.logfile_data_id = 2147483645 ) PARCELS ");
  bed.odbc.expect("DELETE FROM gisdb.vyr.VYR_logpool_5");
  // The session's log files end with it: the working logs' pool tables go back.
  bed.odbc.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
  bed.odbc.binds({"5"});
  bed.odbc.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
  bed.odbc.binds({"4"});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(RightsRoad), StateRowsCopiedAndRestored) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  int32_t created[5] = {};
  ASSERT_EQ(0, c.stream_create(created));
  const int32_t stream = created[0];
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 4, 0, 0)) << stream_error(c, stream);
  EXPECT_EQ(QO_NO_DIFFERENCE_STATE, vc::stream_copy_state_rows(c, stream, u"PARCELS", {3}));
  EXPECT_EQ(0, vc::stream_restore_rows(c, stream, u"PARCELS", {3}));
  // The difference state set: rows 5 and 6 copied from state 1 into state 4.
  ASSERT_EQ(0, vc::stream_query_state(c, stream, 4, 1, 1)) << stream_error(c, stream);
  EXPECT_EQ(0, vc::stream_copy_state_rows(c, stream, u"PARCELS", {5, 6}));
  const std::vector<std::string> sent = mssbed::bound_values();
  auto was_bound = [&](const char* line) { return std::find(sent.begin(), sent.end(), line) != sent.end(); };
  EXPECT_TRUE(was_bound("1=3;2=3;")) << "row 3 into the restore's working log\n" << ::testing::PrintToString(sent);
  EXPECT_TRUE(was_bound("1=7;2=4;")) << "the table marked modified in state 4";
  EXPECT_TRUE(was_bound("1=5;2=5;")) << "row 5 into the copy's working log";
  EXPECT_TRUE(was_bound("1=6;2=6;")) << "row 6 into the copy's working log";
  EXPECT_EQ(4, std::count(sent.begin(), sent.end(), "1=EDITOR1;2=PARCELS;"))
      << "the registration's table found, then each request's rights";
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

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
