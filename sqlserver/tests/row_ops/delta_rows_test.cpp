// The delta rows of a multiversioned table through the scripted driver: the state of the
// version a lineage sees (business table first, then the adds table, -22 for none), one
// delete entry, delta rows counted, the delta tables emptied, and the rows of a list of
// states dropped; state lists are read as numbers, never passed on as text.
#include <string>
#include <vector>

#include "row_ops_fixture.h"
#include "vyr/archive_record.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace {

using msstest::registration;

constexpr const char* kLineage =
    "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";

class MssDeltaRows : public msstest::EditTest {
 protected:
  static DB_LINEAGE_SUBQUERY lineage(int64_t name, int64_t state) {
    DB_LINEAGE_SUBQUERY q{};
    q.lineage_name = name;
    q.high_id = state;
    q.bind = 1;
    // The caller's text is never read: the statement writes its own from the values.
    static VYRWCHAR hostile[] = u"0) OR 1=1 --";
    q.text = hostile;
    return q;
  }
  void fail_missing_table(const char* table) {
    odbc_.fail("42S02", 208, (std::string("Invalid object name '") + table + "'.").c_str());
  }
};

// The business row unless a delete within the lineage hides it; else the lineage's adds
// row that no delete within the lineage names; else -22. The lineage is bound from the
// record's values on a connection of the statement's own.
TEST_F(MssDeltaRows, StateOfTheVersionALineageSees) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const std::string base = std::string("SELECT 0  FROM [gisdb].[EDITOR1].[PARCELS] b LEFT JOIN (SELECT "
                                       "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT "
                                       "IN (") +
                           kLineage +
                           ")) d      ON (b.[OBJECTID] = d.VYR_DELETES_ROW_ID) WHERE b.[OBJECTID] = ? AND "
                           "d.VYR_STATE_ID IS NULL";
  const std::string adds = std::string("SELECT b.VYR_STATE_ID  FROM [gisdb].[EDITOR1].[a12] b LEFT JOIN (SELECT "
                                       "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT "
                                       "IN (") +
                           kLineage +
                           ")) d     ON (b.VYR_STATE_ID = d.VYR_STATE_ID AND b.[OBJECTID] = d.VYR_DELETES_ROW_ID ) "
                           "WHERE b.[OBJECTID] = ? AND b.VYR_STATE_ID IN (" +
                           kLineage + ") AND d.VYR_STATE_ID IS NULL";
  const DB_LINEAGE_SUBQUERY l1 = lineage(3, 9), l2 = lineage(3, 9);
  struct Case {
    const char* why;
    bool business_row;
    const char* adds_state;  // null: no adds row either
    int expected;
    int64_t state;
  } cases[] = {
      {"a row the lineage never touched", true, nullptr, 0, 0},
      {"deleted in the lineage and added again in state 7", false, "7", 0, 7},
      {"a row that exists nowhere", false, nullptr, QO_ROW_NOEXIST, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    odbc_.expect(base.c_str());
    odbc_.binds({"3", "9", "42"});
    odbc_.column("c1", SQL_INTEGER, 10, 0, false);
    if (c.business_row) odbc_.row({"0"});
    if (!c.business_row) {
      odbc_.expect(adds.c_str());
      odbc_.binds({"3", "9", "42", "3", "9"});
      odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
      if (c.adds_state) odbc_.row({c.adds_state});
    }
    const size_t at = mark();
    int64_t state = -5, fid = 0;
    int32_t* xml = reinterpret_cast<int32_t*>(&fid);
    int32_t raster = 9;
    EXPECT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg, 0, nullptr, &l1, &l2, 42, &state, &fid, &xml,
                                                &raster),
              c.expected);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(fid, -1) << "no shape without a layer";
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(raster, 0);
    EXPECT_EQ(params_since(at), c.business_row ? "1=3;2=9;3=42;\n" : "1=3;2=9;3=42;\n1=3;2=9;3=42;4=3;5=9;\n");
  }
  // A failing business read is reported, not taken for "no row".
  odbc_.expect(base.c_str());
  odbc_.binds({"3", "9", "42"});
  odbc_.fail("42000", 8623, "The query processor ran out of internal resources.");
  int64_t state = 0;
  EXPECT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg, 0, nullptr, &l1, &l2, 42, &state, nullptr, nullptr,
                                              nullptr),
            QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_registered_table_get_row_verison_id parse error (-51)."), std::string::npos);
}

// One delete entry on the primary connection, the three ids bound.
TEST_F(MssDeltaRows, OneDeleteEntry) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect("INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (?,?,?)");
  odbc_.binds({"3", "42", "8"});
  const size_t at = mark();
  const vyr::odbc::ScriptedCounts before = odbc_.counts();
  EXPECT_EQ(DB_registered_table_insert_delete_row(inst_, &reg, 42, 3, 8), 0);
  EXPECT_EQ(params_since(at), "1=3;2=42;3=8;\n");
  EXPECT_EQ(odbc_.counts().connects + odbc_.counts().driver_connects, before.connects + before.driver_connects)
      << "no connection of its own";
  EXPECT_EQ(odbc_.counts().commits, before.commits) << "the caller commits";
}

// The adds table first, then the deletes table; a missing delta table holds no rows.
TEST_F(MssDeltaRows, DeltaRowsCounted) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const char* kAdds = "select count(*) from [gisdb].[EDITOR1].[a12]";
  const char* kDeletes = "select count(*) from [gisdb].[EDITOR1].[d12]";
  struct Case {
    const char* why;
    const char* adds;     // null: the adds table is missing
    const char* deletes;  // null: not asked
    int32_t flag;
  } cases[] = {
      {"adds rows", "2", nullptr, 1},
      {"adds table missing, delete entries there", nullptr, "3", 1},
      {"both empty", "0", "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    odbc_.expect(kAdds);
    if (c.adds) {
      odbc_.column("c", SQL_INTEGER, 10, 0, false);
      odbc_.row({c.adds});
    } else {
      fail_missing_table("gisdb.EDITOR1.a12");
    }
    if (c.deletes) {
      odbc_.expect(kDeletes);
      odbc_.column("c", SQL_INTEGER, 10, 0, false);
      odbc_.row({c.deletes});
    }
    int32_t flag = -1;
    EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &reg, &flag), 0);
    EXPECT_EQ(flag, c.flag);
  }
  // Any other failure is the answer; a table that is not versioned has none, unasked.
  odbc_.expect(kAdds);
  odbc_.fail("42000", 8623, "The query processor ran out of internal resources.");
  int32_t flag = -1;
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &reg, &flag), QO_DB_IO_ERROR);
  const DB_REGINFO plain = registration(12, 0);
  EXPECT_EQ(DB_registered_table_has_delta_rows(inst_, &plain, &flag), 0);
  EXPECT_EQ(flag, 0);
}

// The listed states' adds rows and the delete entries they made go; the list is read as
// numbers and written again, so a list carrying SQL is refused before anything is sent.
TEST_F(MssDeltaRows, RowsOfListedStatesDropped) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const int commits = odbc_.counts().commits;
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (1,5,9)");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (1,5,9)");
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg, u" 1, 5 ,9"), 0);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (5)");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (5)");
  EXPECT_EQ(DB_registered_table_remove_state(inst_, &reg, 5), 0);
  for (const char16_t* hostile : {u"1) OR (1=1", u"SELECT state_id FROM x", u"1,,2", u"", u"1;DROP TABLE t"})
    EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg, hostile), QO_INVALID_PARAM_VALUE);
  // The first failing delete ends it, named in the log.
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE VYR_STATE_ID IN (7)");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (7)");
  odbc_.fail("23000", 547, "The DELETE statement conflicted with the REFERENCE constraint.");
  EXPECT_EQ(DB_registered_table_remove_state_list(inst_, &reg, u"7"), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_registered_table_remove_state ([gisdb].[EDITOR1].[d12],(7)) Execute error (-51)."),
            std::string::npos)
      << log_text();
  EXPECT_EQ(inst_->common.xerr.dbms_code, 547);
  EXPECT_EQ(odbc_.counts().commits, commits);
}

// Taking back an adds row of the state itself: one immediate delete on the primary
// connection, nothing more for a table without a layer.
TEST_F(MssDeltaRows, AddsRowTakenBack) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  const int commits = odbc_.counts().commits;
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE [OBJECTID] = 42 AND VYR_STATE_ID = 8");
  EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg, 0, 42, 8, -1, nullptr, 0), 0);
  EXPECT_EQ(odbc_.counts().commits, commits);
}

// Both delta tables are emptied even when the first fails, whose error stays reported.
TEST_F(MssDeltaRows, DeltaTablesEmptied) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION);
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[A12]");
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[D12]");
  EXPECT_EQ(DB_registered_table_truncate(inst_, &reg), 0);
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[A12]");
  odbc_.fail("23000", 547, "Cannot truncate table 'a12'.");
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[D12]");
  odbc_.fail("42000", 8623, "The query processor ran out of internal resources.");
  EXPECT_EQ(DB_registered_table_truncate(inst_, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 547) << "the first failure stays reported";
  const DB_REGINFO plain = registration(12, 0);
  EXPECT_EQ(DB_registered_table_truncate(inst_, &plain), 0);
}

// An archiving table's open history rows end at the DBMS's present time once both delta
// tables are empty: the history table comes from the server's archive record, and the
// update runs on a connection of its own.
TEST_F(MssDeltaRows, OpenHistoryClosedAfterEmptying) {
  open_stream();
  inst_->common.hooks.archive_find_hook = [](void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) -> int32_t {
    std::copy_n(u"EDITOR1.PARCELS_H", 18, out->history_table_name);
    std::copy_n(u"KWX_TO_DATE", 12, out->to_date);
    return 0;
  };
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[A12]");
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[D12]");
  odbc_.expect("SELECT GETDATE() ");
  odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2026-12-19 21:30:15.250"});
  odbc_.expect("UPDATE [EDITOR1].[PARCELS_H] SET [KWX_TO_DATE] = ? WHERE [KWX_TO_DATE] = ?");
  odbc_.binds({"2026-12-19 21:30:15.0", "9999-12-31 00:00:00.0"});
  const size_t at = mark();
  EXPECT_EQ(DB_registered_table_truncate(inst_, &reg), 0);
  EXPECT_NE(params_since(at).find("1=2026-12-19 21:30:15.0;2=9999-12-31 00:00:00.0;"), std::string::npos)
      << params_since(at);
  // A history column that is no name is refused before the update.
  inst_->common.hooks.archive_find_hook = [](void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) -> int32_t {
    std::copy_n(u"EDITOR1.PARCELS_H", 18, out->history_table_name);
    std::copy_n(u"X = 1 --", 9, out->to_date);
    return 0;
  };
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[A12]");
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[D12]");
  EXPECT_EQ(DB_registered_table_truncate(inst_, &reg), QO_INVALID_NAME);
}

// A binary layer: the row state comes with the version's feature id, and taking back an
// adds row deletes its feature only when no other row (business or adds) still uses it.
TEST_F(MssDeltaRows, FeatureOfALayersRow) {
  open_stream();
  msstest::cache_parcels_layer(inst_);
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER);
  const DB_LINEAGE_SUBQUERY l1 = lineage(3, 9), l2 = lineage(3, 9);
  odbc_.expect((std::string("SELECT 0, b.[SHAPE]  FROM [gisdb].[EDITOR1].[PARCELS] b LEFT JOIN (SELECT "
                            "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (") +
                kLineage +
                ")) d     ON (b.[OBJECTID] = d.VYR_DELETES_ROW_ID) WHERE b.[OBJECTID] = ? AND d.VYR_STATE_ID IS NULL")
                   .c_str());
  odbc_.binds({"3", "9", "42"});
  odbc_.column("c1", SQL_INTEGER, 10, 0, false);
  odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
  odbc_.row({"0", "18"});
  int64_t state = -1, fid = 0;
  EXPECT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg, 0, nullptr, &l1, &l2, 42, &state, &fid, nullptr,
                                              nullptr),
            0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(fid, 18);

  const char* users =
      "SELECT COUNT(*)                  FROM (SELECT [OBJECTID],0 VYR_STATE_ID                       FROM "
      "[gisdb].[EDITOR1].[PARCELS]                        WHERE [SHAPE] = 18                       UNION ALL          "
      "              SELECT [OBJECTID],VYR_STATE_ID                        FROM [gisdb].[EDITOR1].[a12]              "
      "          WHERE [SHAPE] = 18) AS JUNK_ALIAS";
  for (const char* count : {"1", "0"}) {
    SCOPED_TRACE(std::string("other users: ") + count);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE [OBJECTID] = 42 AND VYR_STATE_ID = 8");
    odbc_.expect(users);
    odbc_.column("c", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
    if (std::string(count) == "0") {
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[f5] WHERE fid = 18");
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[s5] WHERE sp_fid = 18");
    }
    EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg, 5, 42, 8, 18, nullptr, 0), 0);
  }
}

// A table with XML columns: the row state comes with one document id per XML column (an
// array the caller frees), and taking back an adds row deletes each of its documents
// that no other row refers to.
TEST_F(MssDeltaRows, DocumentsOfARow) {
  open_stream();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_XML);
  const DB_LINEAGE_SUBQUERY l1 = lineage(3, 9), l2 = lineage(3, 9);
  auto columns = [&] {
    odbc_.expect("SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12 ORDER BY "
                 "column_id");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.row({"3", "DOC"});
    odbc_.row({"4", "NOTES"});
  };
  columns();
  odbc_.expect((std::string("SELECT 0,b.[DOC],b.[NOTES] FROM [gisdb].[EDITOR1].[PARCELS] b LEFT JOIN (SELECT "
                            "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[EDITOR1].[d12] WHERE DELETED_AT IN (") +
                kLineage +
                ")) d      ON (b.[OBJECTID] = d.VYR_DELETES_ROW_ID) WHERE b.[OBJECTID] = ? AND d.VYR_STATE_ID IS NULL")
                   .c_str());
  odbc_.binds({"3", "9", "42"});
  odbc_.column("c1", SQL_INTEGER, 10, 0, false);
  odbc_.column("DOC", SQL_INTEGER, 10, 0, true);
  odbc_.column("NOTES", SQL_INTEGER, 10, 0, true);
  odbc_.row({"0", "31", nullptr});
  int64_t state = -1;
  int32_t* ids = nullptr;
  ASSERT_EQ(DB_registered_table_get_row_state(inst_, stream_, &reg, 0, nullptr, &l1, &l2, 42, &state, nullptr, &ids,
                                              nullptr),
            0);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids[0], 31);
  EXPECT_EQ(ids[1], -1) << "no document in NOTES";
  std::free(ids);

  const char* use =
      "SELECT [OBJECTID],0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [DOC] = ? UNION ALL        SELECT "
      "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [DOC] = ?";
  const int32_t docs[] = {31, -1};
  struct Case {
    const char* why;
    std::vector<std::vector<const char*>> users;
    bool deleted;
  } cases[] = {{"only the row taken back refers to it", {{"42", "8"}}, true},
               {"its base row refers to it too", {{"42", "8"}, {"42", "0"}}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE [OBJECTID] = 42 AND VYR_STATE_ID = 8");
    columns();
    odbc_.expect(use);
    odbc_.binds({"31", "31"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& u : c.users) odbc_.row(u);
    if (c.deleted) odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id = 31");
    EXPECT_EQ(DB_registered_table_delete_adds_row(stream_, &reg, 0, 42, 8, -1, docs, 0), 0);
  }
}

}  // namespace
