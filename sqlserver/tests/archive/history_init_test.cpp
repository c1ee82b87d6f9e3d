// A new history table filled from the DEFAULT state: the unique to-date index, each
// row the state sees copied as an open version with a history row id of its own from
// the archiving moment, the id tables, and the catalogue row written last.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/archive_record.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;

DB_REGINFO reg(int32_t id, const char16_t* table, const char16_t* rowid, int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  r.object_flags = flags;
  return r;
}

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size) {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.size = size;
  return d;
}

constexpr const char* kIndex =
    "CREATE UNIQUE  INDEX R8_VYR_TODATE on [gisdb].[gis].[parcels_h] ([OBJECTID], [VALID_TO])";
constexpr const char* kState =
    "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM gisdb.vyr.VYR_states "
    "WHERE state_id = ?";

class MssHistoryInit : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    open_ready();
    business_ = reg(7, u"parcels", u"OBJECTID", DB_REG_MULTIVERSION);
    history_ = reg(8, u"parcels_h", u"HISTID", DB_REG_HISTORY);
    vyr::core::wcopy(archive_.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
    vyr::core::wcopy(archive_.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
    columns_ = {column(u"OBJECTID", DB_CT_INTEGER, 10), column(u"NAME", DB_CT_NSTRING, 40)};
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
    Scripted::TearDown();
  }
  void expect_state() {
    odbc_.expect(kState);
    odbc_.binds({"12"});
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.column("closing_time", SQL_TYPE_TIMESTAMP, 23, 3, true);
    odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
    odbc_.row({"12", "vyr", "2026-01-03 10:00:00", nullptr, "1", "11"});
  }
  void expect_moment() {
    odbc_.expect("SELECT GETDATE() ");
    odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"2040-07-04 05:06:07"});
    odbc_.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
    odbc_.binds({"VYR_archives", "2040-07-04 05:06:07.0"});  // the DBMS time goes in and out
    odbc_.output(2, "2040-07-04 05:06:07");
  }
  void expect_rows(const std::vector<std::vector<const char*>>& rows) {
    odbc_.expect(kSelect.c_str());
    odbc_.binds(kLineage);
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
    for (const auto& r : rows) odbc_.row(r);
  }
  // The history's catalogue row, its archive date in seconds.
  void expect_tail(const char* archive_date) {
    odbc_.expect(
        "UPDATE gisdb.gis.i8 SET base_id = a.base_id, num_ids = a.num_ids,     last_id = a.last_id FROM gisdb.gis.i8 "
        "h INNER JOIN gisdb.gis.i7 a ON h.id_type = a.id_type     WHERE h.id_type <> 2");
    odbc_.expect("{ call gisdb.vyr.VYR_archives_def_insert (?,?,?,?,?,?) }");
    odbc_.binds({"7", "8", "VALID_FROM", "VALID_TO", archive_date, "0"});
  }
  void rows_become_open_versions();
  void copy_stops(bool generator, int32_t answer);
  int run() {
    return DB_archive_init_history(inst_, int32_t(columns_.size()), columns_.data(), &business_, &history_, &archive_, 12);
  }
  DB_REGINFO business_{}, history_{};
  DB_ARCHIVE_INFO archive_{};
  std::vector<DB_COLUMN_DEF> columns_;
  // Lineage 1 up to state 12, once for each part of the state's view.
  const std::vector<std::string> kLineage = {"1", "12", "1", "12", "1", "12"};
  // The rows state 12 of lineage 1 sees: business rows not deleted in the lineage, and
  // adds rows of the lineage not deleted again.
  std::string kSelect =
      "SELECT [OBJECTID],[NAME]  FROM (SELECT /* Wendal NORMAL_FILTER */ [OBJECTID],[NAME] FROM  "
      "[gisdb].[gis].[parcels] b  LEFT JOIN ( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[gis].d7 WHERE "
      "VYR_STATE_ID = 0 AND DELETED_AT IN (SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE "
      "l.lineage_name = ? AND  l.lineage_id <= ?) ) d ON b.OBJECTID = d.VYR_DELETES_ROW_ID WHERE d.VYR_STATE_ID IS "
      "NULL UNION ALL SELECT [OBJECTID],[NAME] FROM  [gisdb].[gis].a7 a  LEFT JOIN ( SELECT "
      "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM [gisdb].[gis].d7 WHERE VYR_STATE_ID > 0 AND DELETED_AT IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?) ) d ON "
      "(a.OBJECTID = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) WHERE a.VYR_STATE_ID IN (SELECT "
      "l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND  l.lineage_id <= ?) AND "
      "d.VYR_STATE_ID IS NULL ) parcels";
};

// Without a keyword: a non-clustered index without storage text; each row one open
// version from the archive date, which lies before the DBMS time and so is also the
// catalogue's date; unused history ids go back. The server names the described history
// table's columns: its own row id and dates (in any case) are the insert's, not the
// business table's.
TEST_F(MssHistoryInit, RowsOfTheStateBecomeOpenVersions) { rows_become_open_versions(); }
TEST_F(MssHistoryInit, TheHistorysOwnColumnsAreLeftToTheInsert) {
  columns_ = {column(u"OBJECTID", DB_CT_INTEGER, 10), column(u"NAME", DB_CT_NSTRING, 40),
              column(u"valid_from", DB_CT_DATE, 0), column(u"VALID_TO", DB_CT_DATE, 0),
              column(u"HistId", DB_CT_INTEGER, 10)};
  rows_become_open_versions();
}
void MssHistoryInit::rows_become_open_versions() {
  archive_.archive_date = 1700000000;  // 2023-11-14 23:13:20 in Berlin
  odbc_.expect(kIndex);
  expect_state();
  expect_moment();
  expect_rows({{"1", "Lot 1"}, {"2", nullptr}});
  const std::string insert =
      "INSERT INTO [gisdb].[gis].[parcels_h] ([OBJECTID],[NAME], [HISTID], [VALID_FROM], [VALID_TO]) VALUES (?,?,?,?,?)";
  odbc_.expect(insert.c_str());
  odbc_.binds({"1", "Lot 1", "500", "2023-11-14 23:13:20.0", "9999-12-31 00:00:00.0"});
  odbc_.binds({"2", "<null>", "501", "2023-11-14 23:13:20.0", "9999-12-31 00:00:00.0"});
  odbc_.expect("{call gisdb.gis.i8_get_ids (?,?,?,?)}");
  odbc_.binds({"2", "100", "<out>", "<out>"});  // a block of the history's row ids
  odbc_.output(3, "500");
  odbc_.output(4, "100");
  odbc_.expect("{call gisdb.gis.i8_return_ids (?, ?, ? )}");
  odbc_.binds({"2", "502", "98"});  // the 98 ids after the two used
  expect_tail("1700000000");
  ASSERT_EQ(run(), 0) << odbc_.faults();
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  const std::string open = "9999-12-31 00:00:00.0";
  const std::string from = "2023-11-14 23:13:20.0";
  bool first = false, second = false, catalogue = false;
  for (const std::string& b : bound) {
    first = first || b == "1=1;2=Lot 1;3=500;4=" + from + ";5=" + open + ";";
    second = second || b == "1=2;2=<null>;3=501;4=" + from + ";5=" + open + ";";
    catalogue = catalogue || b == "1=7;2=8;3=VALID_FROM;4=VALID_TO;5=1700000000;6=0;";
  }
  EXPECT_TRUE(first && second && catalogue) << odbc_.params_log();
}

constexpr const char* kInsert =
    "INSERT INTO [gisdb].[gis].[parcels_h] ([OBJECTID],[NAME], [HISTID], [VALID_FROM], [VALID_TO]) VALUES (?,?,?,?,?)";
constexpr const char* kGetIds = "{call gisdb.gis.i8_get_ids (?,?,?,?)}";
constexpr const char* kNoGenerator = "Could not find stored procedure 'i8_get_ids'.";

// The history registration is new: its row-id generator may not be made yet. Its owner
// makes it after the highest history id (none: from the registration's minimum id) and
// the rows take their ids from it.
TEST_F(MssHistoryInit, TheOwnerMakesTheHistorysMissingGenerator) {
  vyr::core::wcopy(inst_->current_user, MSS_NAME_LEN, u"gis");
  history_.object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  history_.minimum_id = 3;
  odbc_.expect(kIndex);
  expect_state();
  expect_moment();
  expect_rows({{"1", "Lot 1"}, {"2", nullptr}});
  odbc_.expect(kInsert);
  odbc_.binds({"1", "Lot 1", "3", "2040-07-04 05:06:07.0", "9999-12-31 00:00:00.0"});
  odbc_.binds({"2", "<null>", "4", "2040-07-04 05:06:07.0", "9999-12-31 00:00:00.0"});
  odbc_.expect(kGetIds);
  odbc_.binds({"2", "100", "<out>", "<out>"});
  odbc_.fail("42000", 2812, kNoGenerator);
  odbc_.expect("SELECT MAX(HISTID) FROM gisdb.gis.parcels_h");
  odbc_.column("c", SQL_BIGINT, 19, 0, true);
  odbc_.row({nullptr});
  odbc_.expect(
      "CREATE TABLE [gisdb].[gis].[i8] ( id_type INTEGER NOT NULL, base_id INTEGER NOT NULL, num_ids INTEGER NOT "
      "NULL, last_id INTEGER, CONSTRAINT i8_pk PRIMARY KEY (id_type, num_ids, base_id))");
  for (const char* kind : {"get", "return"}) {
    const std::u16string procedure = std::u16string(u"[gis].[i8_") + (*kind == 'g' ? u"get" : u"return") + u"_ids]";
    odbc_.expect(vyr::core::narrow(vyr::sqlserver::db_sql_object_text(
                                       inst_, *kind == 'g' ? "i_get_ids" : "i_return_ids",
                                       {{"verb", u"CREATE"},
                                        {"procedure", procedure},
                                        {"table", u"[gisdb].[gis].[i8]"},
                                        {"base_type", u"INTEGER"}}))
                     .c_str());
  }
  odbc_.expect("INSERT INTO gisdb.gis.i8 (id_type, base_id, num_ids, last_id) VALUES       (2, 3, -1, 3)");
  msstest::expect_generator_grants(odbc_, inst_, "gis", 8);
  odbc_.binds({"gis", "parcels_h"});
  odbc_.expect(kGetIds);
  odbc_.binds({"2", "100", "<out>", "<out>"});
  odbc_.output(3, "3");
  odbc_.output(4, "100");
  odbc_.expect("{call gisdb.gis.i8_return_ids (?, ?, ? )}");
  odbc_.binds({"2", "5", "98"});
  expect_tail("2224983967");
  ASSERT_EQ(run(), 0) << odbc_.faults();
}

// A copy that cannot finish is the initialisation's failure: no later row goes in, the
// ids taken go back, and no catalogue row makes the table archiving.
TEST_F(MssHistoryInit, AnotherUsersHistoryWithoutItsGeneratorArchivesNothing) {
  copy_stops(false, QO_TABLE_NOEXIST);
}
TEST_F(MssHistoryInit, ARowTheHistoryRefusesStopsTheCopy) { copy_stops(true, QO_DB_IO_ERROR); }
void MssHistoryInit::copy_stops(bool generator, int32_t answer) {
  odbc_.expect(kIndex);
  expect_state();
  expect_moment();
  expect_rows({{"1", "Lot 1"}, {"2", "Lot 2"}});
  odbc_.expect(kInsert);
  if (generator) {
    odbc_.binds({"1", "Lot 1", "500", "2040-07-04 05:06:07.0", "9999-12-31 00:00:00.0"});
    odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'R8_pk'.");
  }
  odbc_.expect(kGetIds);
  odbc_.binds({"2", "100", "<out>", "<out>"});
  if (generator) {
    odbc_.output(3, "500");
    odbc_.output(4, "100");
    odbc_.expect("{call gisdb.gis.i8_return_ids (?, ?, ? )}");
    odbc_.binds({"2", "501", "99"});  // the refused row's id is not handed out again
  } else {
    odbc_.fail("42000", 2812, kNoGenerator);
  }
  EXPECT_EQ(run(), answer);
  EXPECT_EQ(odbc_.faults(), "");
}

// A state that sees no rows still writes the catalogue row; without an archive date the
// DBMS time is the moment.
TEST_F(MssHistoryInit, AnEmptyStateStillArchives) {
  odbc_.expect(kIndex);
  expect_state();
  expect_moment();
  expect_rows({});
  expect_tail("2224983967");  // 2040-07-04 05:06:07 in Berlin
  ASSERT_EQ(run(), 0) << odbc_.faults();
  EXPECT_EQ(msstest::bound_values(odbc_).back().rfind("1=7;2=8;3=VALID_FROM;4=VALID_TO;5=2224983967;6=0;", 0), 0u)
      << odbc_.params_log();
}

// XML columns carry their documents: those the state's rows name go into the history's
// document table, and an indexed column's index rows follow its documents.
TEST_F(MssHistoryInit, XmlDocumentsOfTheStatesRowsAreCopied) {
  history_.object_flags |= DB_REG_XML;
  columns_[1] = column(u"DEED", DB_CT_INTEGER, 10);
  kSelect.replace(kSelect.find("[NAME]"), 6, "[DEED]");
  kSelect.replace(kSelect.find("[NAME]"), 6, "[DEED]");
  kSelect.replace(kSelect.find("[NAME]"), 6, "[DEED]");
  const std::string source = kSelect.substr(kSelect.find("FROM (") + 5);
  odbc_.expect(kIndex);
  expect_state();
  for (int i = 0; i < 2; ++i) {
    odbc_.expect("SELECT column_id, column_name, index_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ?");
    odbc_.binds({i == 0 ? "7" : "8"});  // the business table's columns, then the history's
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    if (i == 0) odbc_.row({"4", "DEED", "2"});
    else odbc_.row({"9", "deed", "5"});
  }
  odbc_.expect(("INSERT INTO gisdb.gis.vyr_xml_doc9 (vyr_xml_id,doc_property,xml_doc,xml_doc_val) SELECT       "
                "vyr_xml_id,doc_property,xml_doc,xml_doc_val FROM gisdb.gis.vyr_xml_doc4 WHERE vyr_xml_id IN (SELECT "
                "[DEED]      FROM " +
                source + ")")
                   .c_str());
  odbc_.binds(kLineage);
  // Each index keeps tags of its own: a row goes under the history index's tag of its path.
  odbc_.expect(
      "INSERT INTO gisdb.gis.vyr_xml_idx9 (vyr_xml_id, tag_id, double_tag, text_tag, string_tag) SELECT x.vyr_xml_id, "
      "h.tag_id, x.double_tag, x.text_tag, x.string_tag FROM gisdb.gis.vyr_xml_idx4 x INNER JOIN "
      "gisdb.vyr.VYR_xml_index_tags b ON b.tag_id = x.tag_id INNER JOIN gisdb.vyr.VYR_xml_index_tags h ON h.tag_name = "
      "b.tag_name AND h.index_id = 5 WHERE x.vyr_xml_id IN (SELECT vyr_xml_id FROM gisdb.gis.vyr_xml_doc9) AND "
      "x.vyr_xml_id NOT IN (SELECT vyr_xml_id FROM gisdb.gis.vyr_xml_idx9)");
  expect_moment();
  odbc_.expect(kSelect.c_str());
  odbc_.binds(kLineage);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  expect_tail("2224983967");
  ASSERT_EQ(run(), 0) << odbc_.faults();
}

// The unique to-date index keeps one open version per row: when it cannot be made the
// initialisation stops there, before any row is copied or the catalogue row written.
TEST_F(MssHistoryInit, AFailedToDateIndexStopsTheInitialisation) {
  odbc_.expect(kIndex);
  odbc_.fail("42000", 1913, "The operation failed because an index or statistics with name 'R8_VYR_TODATE' already exists.");
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1913);
}

// A column of a kind the copy cannot move (here a sql_variant) ends it with -55 before
// any history row.
TEST_F(MssHistoryInit, AnUnknownColumnKindIsRefused) {
  odbc_.expect(kIndex);
  expect_state();
  expect_moment();
  odbc_.expect(kSelect.c_str());
  odbc_.binds(kLineage);
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", -150, 8016, 0, true);
  odbc_.row({"1", "Lot 1"});
  EXPECT_EQ(run(), QO_INVALID_DATA_TYPE);
}

}  // namespace
