// Deletes in a version's state through the scripted driver: the versioned read of the
// rows with the caller's condition (its table names rewritten to the read's alias,
// literals left alone), rows of the edited state removed from the adds table in lists of
// 100 pairs, inherited rows recorded in the deletes table, ids in a list, and a binary
// feature or an XML document kept while another row uses it.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "state_fixture.h"
#include "state_edits/mss_state_edit.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::registration;

// The parcels' columns as the server's column cache gives them.
int32_t parcel_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[4] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"AREA", u"zone"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_DOUBLE, DB_CT_INTEGER};
  for (int i = 0; i < 4; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = types[i] == DB_CT_NSTRING ? 40 : 8;
  }
  *out = cols;
  *count = 4;
  return 0;
}

class MssDeleteState : public msstest::StateEditTest {
 protected:
  void open_stream() {
    StateEditTest::open_stream();
    inst_->common.hooks.column_defs_hook = &parcel_columns;
    inst_->common.hooks.column_defs_release = nullptr;
  }
  // A client's condition may name any column: its read carries the table's other columns
  // after the ones the delete fetches.
  std::string whole(std::vector<std::u16string> columns) {
    for (const char16_t* c : {u"NAME", u"AREA", u"zone"}) columns.push_back(c);
    return from(columns);
  }
  void answer_rows(const std::vector<std::vector<const char*>>& rows, bool feature = false) {
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    if (feature) odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
};

constexpr const char* kDeletesInsert =
    "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";

// Each row goes by the state it comes from; the business table is never written. The
// condition's table-qualified names become the read's alias, its literal stays as typed.
TEST_F(MssDeleteState, RowsGoByTheirState) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const std::string select = "SELECT [OBJECTID],[VYR_STATE_ID] FROM " + whole({u"OBJECTID", u"VYR_STATE_ID"}) +
                             " WHERE (v.NAME = 'parcels.Main St' OR [v].AREA > 2)";
  odbc_.expect(select.c_str());
  answer_rows({{"1", "5"}, {"2", "0"}, {"3", "3"}});
  odbc_.expect(kDeletesInsert);
  odbc_.binds({"2", "0", "5"});
  odbc_.binds({"3", "3", "5"});
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 1 AND VYR_STATE_ID = 5)");
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 "
      "AND ((VYR_DELETES_ROW_ID = 1 AND DELETED_AT = 5))");
  const size_t at = mark();
  ASSERT_EQ(DB_stream_delete_state_where(stream_, &reg, u"where PARCELS.NAME = 'parcels.Main St' OR [v].AREA > 2", &ss_),
            0);
  EXPECT_EQ(params_since(at), "\n1=2;2=0;3=5;\n1=3;2=3;3=5;\n\n\n") << "the inherited rows, from their states";

  // Nothing matches: -1002. The ids go as a list.
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID"}) +
                " WHERE [OBJECTID] IN (7,8)")
                   .c_str());
  answer_rows({});
  const int64_t ids[] = {7, 8};
  EXPECT_EQ(DB_stream_delete_state_by_ids(stream_, &reg, ids, 2, &ss_), QO_NO_ROWS_DELETED);
}

// A removed adds row takes its document along only when no other row refers to it; an
// inherited row's document stays with the older version; the documents go after the
// rows, whose key refers to them, in one delete of 100 markers.
TEST_F(MssDeleteState, DocumentsOfRemovedRowsGoUnlessShared) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_XML);
  const char* use_test =
      "SELECT [OBJECTID],0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [deed] = ? UNION ALL        SELECT "
      "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [deed] = ?";
  std::string doc_delete = "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (";
  for (int i = 0; i < 100; ++i) doc_delete += i ? ",?" : "?";
  doc_delete += ")";
  struct Case {
    const char* why;
    std::vector<std::vector<const char*>> users;
    bool document_deleted;
  } cases[] = {
      {"only the removed row uses document 41", {{"1", "5"}}, true},
      {"the removed row is the state's copy of a base row", {{"1", "0"}, {"1", "5"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.row({"3", "deed"});
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID],[deed] FROM " + whole({u"OBJECTID", u"VYR_STATE_ID", u"deed"}) +
                  " WHERE (zone = 9)")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("deed", SQL_INTEGER, 10, 0, true);
    odbc_.row({"1", "5", "41"});     // the edited state's own row
    odbc_.row({"3", "0", "43"});     // inherited: a deletes row, the document stays
    odbc_.row({"4", "5", nullptr});  // no document: no test
    odbc_.expect(use_test);
    odbc_.binds({"41", "41"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& u : c.users) odbc_.row(u);
    odbc_.expect(kDeletesInsert);
    odbc_.binds({"3", "0", "5"});
    odbc_.expect(
        "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 1 AND VYR_STATE_ID = 5) OR ([OBJECTID] = 4 AND "
        "VYR_STATE_ID = 5)");
    odbc_.expect(
        "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND ((VYR_DELETES_ROW_ID = 1 AND DELETED_AT = 5) OR "
        "(VYR_DELETES_ROW_ID = 4 AND DELETED_AT = 5))");
    if (c.document_deleted) {
      odbc_.expect(doc_delete.c_str());
      std::vector<std::string> ids(100, "<null>");  // document 41, the other markers NULL
      ids[0] = "41";
      odbc_.binds(ids);
    }
    const size_t at = mark();
    ASSERT_EQ(DB_stream_delete_state_where(stream_, &reg, u"zone = 9", &ss_), 0);
    const std::string bound = params_since(at);
    EXPECT_NE(bound.find("\n1=41;2=41;\n"), std::string::npos) << bound;
    EXPECT_NE(bound.find("1=3;2=0;3=5;"), std::string::npos) << "the inherited row: " << bound;
    EXPECT_EQ(bound.find("\n1=41;2=<null>;3=<null>;") != std::string::npos, c.document_deleted) << bound;
  }
}

// 250 rows of the edited state leave the adds table in deletes of 100, 100 and 50 pairs.
TEST_F(MssDeleteState, AddsRowsGoInListsOfOneHundred) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID"})).c_str());
  std::vector<std::string> ids;
  for (int i = 1; i <= 250; ++i) ids.push_back(std::to_string(i));
  std::vector<std::vector<const char*>> rows;
  for (const std::string& id : ids) rows.push_back({id.c_str(), "5"});
  answer_rows(rows);
  auto pairs = [](int first, int last) {
    std::string s = "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ";
    for (int i = first; i <= last; ++i)
      s += (i > first ? " OR " : "") + std::string("([OBJECTID] = ") + std::to_string(i) + " AND VYR_STATE_ID = 5)";
    return s;
  };
  // Each list's marks of kept copies go with it.
  auto marks = [](int first, int last) {
    std::string s = "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND (";
    for (int i = first; i <= last; ++i)
      s += (i > first ? " OR " : "") + std::string("(VYR_DELETES_ROW_ID = ") + std::to_string(i) + " AND DELETED_AT = 5)";
    return s + ")";
  };
  for (const auto& [first, last] : std::vector<std::pair<int, int>>{{1, 100}, {101, 200}, {201, 250}}) {
    odbc_.expect(pairs(first, last).c_str());
    odbc_.expect(marks(first, last).c_str());
  }
  EXPECT_EQ(DB_stream_delete_state_where(stream_, &reg, nullptr, &ss_), 0);
}

// A binary layer's row of the edited state takes its feature along only when no other
// row (of the business or the adds table) uses it.
TEST_F(MssDeleteState, SharedFeatureSurvives) {
  open_stream();
  QO_LAYER layer = msstest::shape_layer();
  stream_->common.layer = &layer;
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  const std::string select = "SELECT [OBJECTID],[SHAPE],[VYR_STATE_ID] FROM " +
                             whole({u"OBJECTID", u"SHAPE", u"VYR_STATE_ID"}) + " WHERE (zone = 9)";
  const char* use_test =
      "SELECT [OBJECTID],0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [SHAPE] = ? UNION ALL SELECT "
      "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [SHAPE] = ?";
  struct Case {
    const char* why;
    std::vector<std::vector<const char*>> users;
    bool feature_deleted;
  } cases[] = {
      {"only this row uses feature 18", {{"2", "5"}}, true},
      {"its base row uses feature 18 too", {{"2", "5"}, {"2", "0"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    odbc_.expect(select.c_str());
    answer_rows({{"2", "18", "5"}}, true);
    odbc_.expect(use_test);
    odbc_.binds({"18", "18"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& u : c.users) odbc_.row(u);
    if (c.feature_deleted) {
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[f5] WHERE fid = ?");
      odbc_.binds({"18"});
      odbc_.row_count(1);
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[s5] WHERE sp_fid = ?");
      odbc_.binds({"18"});
    }
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 2 AND VYR_STATE_ID = 5)");
    odbc_.expect(
        "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 "
        "AND ((VYR_DELETES_ROW_ID = 2 AND DELETED_AT = 5))");
    const size_t at = mark();
    ASSERT_EQ(DB_stream_delete_state_where(stream_, &reg, u"zone = 9", &ss_), 0);
    EXPECT_EQ(params_since(at), c.feature_deleted ? "\n1=18;2=18;\n1=18;\n1=18;\n\n\n" : "\n1=18;2=18;\n\n\n");
  }
  stream_->common.layer = nullptr;
}

// Up to 150 ids go in the condition's list; the 151st sends them through a temporary log
// file (here log files were never started: refused before any statement).
TEST_F(MssDeleteState, IdsInAListOrThroughALogFile) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  std::vector<int64_t> ids;
  std::string list;
  for (int64_t i = 1; i <= 151; ++i) {
    ids.push_back(i * 1000);
    if (i <= 150) list += (i > 1 ? "," : "") + std::to_string(i * 1000);
  }
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID"}) +
                " WHERE [OBJECTID] IN (" + list + ")")
                   .c_str());
  answer_rows({{"1000", "0"}});
  odbc_.expect(kDeletesInsert);
  odbc_.binds({"1000", "0", "5"});
  ASSERT_EQ(DB_stream_delete_state_by_ids(stream_, &reg, ids.data(), 150, &ss_), 0);
  const size_t at = mark();
  EXPECT_EQ(DB_stream_delete_state_by_ids(stream_, &reg, ids.data(), 151, &ss_), QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(params_since(at), "");
}

// The table's qualified names become the read's alias wherever they stand; literals,
// quoted names and names that only end in the table's name stay as written.
TEST(MssWhereReplaceTableName, QualifiersBecomeTheAlias) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  struct Case {
    const char16_t* where;
    const char* out;
  } cases[] = {
      {u"gisdb.editor1.parcels.NAME = 1", "v.NAME = 1"},
      {u"EDITOR1.PARCELS.NAME = 1 AND Parcels.AREA > parcels.ZONE", "v.NAME = 1 AND v.AREA > v.ZONE"},
      {u"NAME = 'parcels.x' AND [parcels.y] = 2 AND \"parcels.z\" = 3",
       "NAME = 'parcels.x' AND [parcels.y] = 2 AND \"parcels.z\" = 3"},
      {u"oldparcels.NAME = 1 OR x.parcels.NAME = 2 OR parcels_2.A = 3",
       "oldparcels.NAME = 1 OR x.parcels.NAME = 2 OR parcels_2.A = 3"},
      {u"NAME = 'it''s parcels.' OR parcels.NAME = 'a'", "NAME = 'it''s parcels.' OR v.NAME = 'a'"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    ASSERT_EQ(vyr::sqlserver::db_where_replace_table_name(nullptr, reg, c.where, u"v", &out), 0);
    EXPECT_EQ(N(out.c_str()), c.out) << N(c.where);
  }
}

// The delete set up by DB_stream_init_delete_table runs in the state on statements it
// prepares once: a second execution sends no new prepare; no row is -1002.
TEST_F(MssDeleteState, PreparedDeleteRunsAgain) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"parcels", u"zone = 4"), 0);
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + whole({u"OBJECTID", u"VYR_STATE_ID"}) + " WHERE (zone = 4)")
                   .c_str());
  answer_rows({{"2", "0"}});
  odbc_.expect(kDeletesInsert);
  odbc_.binds({"2", "0", "5"});
  odbc_.binds({"2", "0", "5"});  // the second run
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_delete_state(stream_, &reg, &ss_), 0);
  EXPECT_EQ(params_since(at), "\n1=2;2=0;3=5;\n");
  const size_t again = mark();
  const int second = DB_stream_execute_delete_state(stream_, &reg, &ss_);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(params_since(again), "\n1=2;2=0;3=5;\n") << "the kept select and insert run again";
}

// The server's edits pass a record with the state and its lineage only: the table is
// read under "V__" and its registration id by the registration's row-id column, the
// lineage's name and the state bound at every place the lineage stands. A record's own
// entry for the table wins, its first entry otherwise.
TEST(MssStateEntry, TheRecordsEntryOrOneFromTheRegistration) {
  DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  DB_STATE_SELECT_TABLE given[2] = {};
  given[0].registration_id = 3;
  std::copy_n(u"first", 6, given[0].alias);
  given[1].registration_id = 12;
  std::copy_n(u"own", 4, given[1].alias);
  struct Case {
    const char* why;
    int32_t table_count;
    int32_t registration_id;
    const char* alias;
  } cases[] = {
      {"the entry of the registration", 2, 12, "own"},
      {"no entry of the registration: the first", 1, 3, "first"},
      {"no entries: one made from the registration", 0, 12, "V__12"},
  };
  for (const Case& c : cases) {
    DB_STATE_SELECT ss{};
    ss.table_count = c.table_count;
    ss.tables = c.table_count ? given : nullptr;
    DB_STATE_SELECT_TABLE entry{};
    ASSERT_EQ(vyr::sqlserver::db_state_entry(&ss, reg, &entry), 0) << c.why;
    EXPECT_EQ(entry.registration_id, c.registration_id) << c.why;
    EXPECT_EQ(N(entry.alias), c.alias) << c.why;
  }
  DB_STATE_SELECT bare{};
  DB_STATE_SELECT_TABLE entry{};
  ASSERT_EQ(vyr::sqlserver::db_state_entry(&bare, reg, &entry), 0);
  EXPECT_EQ(N(entry.rowid_column), "OBJECTID");
  // Without a row-id column there is no versioned read to make.
  reg.rowid_column[0] = 0;
  EXPECT_EQ(vyr::sqlserver::db_state_entry(&bare, reg, &entry), QO_INVALID_PARAM_VALUE);
}

TEST_F(MssDeleteState, ARecordOfTheStateAloneReadsTheRegisteredTable) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  std::copy_n(u"V__12", 6, entry_.alias);
  ss_.lineage_text =
      u"SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?";
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID"}) +
                " WHERE [OBJECTID] IN (7)")
                   .c_str());
  odbc_.binds({"3", "5", "3", "5", "3", "5"});
  answer_rows({{"7", "0"}});
  odbc_.expect(kDeletesInsert);
  odbc_.binds({"7", "0", "5"});
  DB_STATE_SELECT bare{};
  bare.state_id = 5;
  bare.lineage_name = 3;
  const int64_t id = 7;
  const size_t at = mark();
  ASSERT_EQ(DB_stream_delete_state_by_ids(stream_, &reg, &id, 1, &bare), 0);
  EXPECT_EQ(params_since(at), "1=3;2=5;3=3;4=5;5=3;6=5;\n1=7;2=0;3=5;\n") << "lineage 3 up to state 5, three times";
}

}  // namespace
