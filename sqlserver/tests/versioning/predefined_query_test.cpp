// The fixed summary queries: their texts with and without 64-bit results, the
// registration of the archived table read through the server's hook, and a kind outside
// the three.
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "vyr/backend/version_sql.h"

namespace {

using msstest::N;
using msstest::Scripted;

// Checks the SQL that DB_registered_table_make_predefined_query writes for kinds 1 to 3, and its
// result codes for an unregistered table and for kind 4. Kinds 1 and 2 summarize the adds and
// deletes tables over a lineage range and follow the server configuration's int64types; kind 3
// summarizes a history table over a time window and needs the registration hook installed first.
// The test lends the instance a local configuration and puts the old one back at the end.
class MssPredefinedQuery : public Scripted {};

// The copy counts include the closing zero: "gisdb" has 5 characters and 6 are copied.
DB_REGINFO parcels() {
  DB_REGINFO r{};
  r.registration_id = 7;
  std::copy_n(u"gisdb", 6, r.database_name);
  std::copy_n(u"editor1", 8, r.owner);
  std::copy_n(u"parcels", 8, r.table_name);
  std::copy_n(u"OBJECTID", 9, r.rowid_column);
  return r;
}

// Knows one table by its full three-part name; for another it reports an error and leaves out
// untouched.
int32_t archived_parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (N(table) != "gisdb.editor1.parcels") return QO_TABLE_NOREGISTERED;
  *out = parcels();
  return 0;
}

TEST_F(MssPredefinedQuery, SummariesOfALineageRangeAndOfAHistoryWindow) {
  open_ready();
  DB_STREAM* stream = msstest::make_stream(inst_, 100);
  DB_SERVER_CONFIG config{};
  DB_SERVER_CONFIG* kept = inst_->server_config;
  inst_->server_config = &config;
  const DB_REGINFO reg = parcels();
  struct Case {
    int32_t kind, int64types;
    const char* text;
  } cases[] = {
      {1, 0,
       "SELECT OBJECTID VYR_ADDS_ROW_ID, count (OBJECTID) COUNT_ROW_ID,cast(min(vyr_state_id) as INTEGER) "
       "MIN_VYR_STATE_ID,cast(max(vyr_state_id) as INTEGER) MAX_VYR_STATE_ID FROM gisdb.editor1.a7 WHERE "
       "VYR_STATE_ID IN (SELECT  l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND "
       "l.lineage_id > ? AND l.lineage_id <= ?) GROUP BY OBJECTID ORDER BY OBJECTID "},
      {1, 1,
       "SELECT OBJECTID VYR_ADDS_ROW_ID, count (OBJECTID) COUNT_ROW_ID, min(vyr_state_id)  MIN_VYR_STATE_ID, "
       "max(vyr_state_id) MAX_VYR_STATE_ID FROM gisdb.editor1.a7 WHERE VYR_STATE_ID IN (SELECT  l.lineage_id FROM "
       "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND l.lineage_id <= ?) GROUP "
       "BY OBJECTID ORDER BY OBJECTID "},
      {2, 0,
       "SELECT VYR_DELETES_ROW_ID, count (VYR_DELETES_ROW_ID) COUNT_ROW_ID,cast(min (DELETED_AT) as INTEGER) "
       "MIN_DELETED_AT,cast(max (DELETED_AT) as INTEGER) MAX_DELETED_AT FROM gisdb.editor1.d7 WHERE DELETED_AT IN "
       "(SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND "
       "l.lineage_id <= ?) GROUP BY VYR_DELETES_ROW_ID ORDER BY VYR_DELETES_ROW_ID "},
      {2, 1,
       "SELECT VYR_DELETES_ROW_ID, count (VYR_DELETES_ROW_ID) COUNT_ROW_ID, min (DELETED_AT) MIN_DELETED_AT, max "
       "(DELETED_AT) MAX_DELETED_AT FROM gisdb.editor1.d7 WHERE DELETED_AT IN (SELECT l.lineage_id FROM "
       "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id > ? AND l.lineage_id <= ?) GROUP "
       "BY VYR_DELETES_ROW_ID ORDER BY VYR_DELETES_ROW_ID "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " int64 " + std::to_string(c.int64types));
    // The instance points at config, so the change takes effect on the next call. With 0 the
    // minimum and maximum state ids are cast to INTEGER, with 1 they are left as they are.
    config.int64types = c.int64types;
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_registered_table_make_predefined_query(stream, &reg, nullptr, c.kind, &t), 0);
    EXPECT_EQ(N(t), c.text);
    std::free(t);
  }
  inst_->common.hooks.registration_by_name_hook = archived_parcels;
  DB_ARCHIVE_INFO archive{};
  std::copy_n(u"gisdb.editor1.parcels", 22, archive.table_name);
  std::copy_n(u"KWX_FROM_DATE", 14, archive.from_date);
  std::copy_n(u"KWX_TO_DATE", 12, archive.to_date);
  // The history table is the one queried, while archive.table_name is the name the hook looks up.
  DB_REGINFO history = reg;
  std::copy_n(u"parcels_h", 10, history.table_name);
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_registered_table_make_predefined_query(stream, &history, &archive, 3, &t), 0);
  // AND binds tighter than OR, so a row counts when either its from date or its to date lies in
  // the window, lower bound excluded and upper bound included.
  EXPECT_EQ(N(t),
            "SELECT OBJECTID VYR_ROW_ID, MIN (KWX_FROM_DATE) MIN_FROM_DATE,MAX (KWX_TO_DATE) MAX_TO_DATE FROM "
            "gisdb.editor1.parcels_h WHERE OBJECTID IN (SELECT OBJECTID FROM gisdb.editor1.parcels_h   WHERE "
            "KWX_FROM_DATE > ? AND KWX_FROM_DATE <= ? OR KWX_TO_DATE > ? AND KWX_TO_DATE <= ? ) GROUP BY OBJECTID "
            "ORDER BY OBJECTID ");
  std::free(t);
  std::copy_n(u"gisdb.editor1.roads", 20, archive.table_name);
  // The pointer starts as a non-null marker that is never read through, so the null check proves
  // that a failing call clears it.
  t = reinterpret_cast<VYRWCHAR*>(1);
  EXPECT_EQ(DB_registered_table_make_predefined_query(stream, &history, &archive, 3, &t), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(DB_registered_table_make_predefined_query(stream, &reg, nullptr, 4, &t), QO_REDUCED_BUILD);
  EXPECT_EQ(t, nullptr);
  // The old configuration must be back before the local one goes out of scope.
  inst_->server_config = kept;
  msstest::free_stream(stream);
}

}  // namespace
