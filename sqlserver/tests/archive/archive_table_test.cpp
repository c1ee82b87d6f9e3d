// A history brought up to date with a stretch of the DEFAULT lineage: the open versions
// of the rows the stretch changed close at the archiving moment (local time), then the
// rows as the end state has them open new versions; every stretch record binds its
// lineage name, end and start state.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;

// Business and history tables both come from here, so they share the database gisdb and owner gis
// that the expected statements spell out; fields not set stay zero.
DB_REGINFO table_reg(int32_t id, const char16_t* table, const char16_t* rowid, int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  r.object_flags = flags;
  return r;
}

// Matches owner.table without the database, together with key 7, the id run() gives the business
// table. The history name it returns carries the database, and history_by_name compares against
// exactly that form.
int32_t find_archive(void*, const VYRWCHAR* table, int64_t key, DB_ARCHIVE_INFO* out) {
  if (vyr::core::narrow(table) != "gis.parcels" || key != 7) return QO_NOT_ARCHIVED;
  std::memset(out, 0, sizeof *out);
  vyr::core::wcopy(out->table_name, DB_ARCHIVE_TABLE_LEN, u"gisdb.gis.parcels");
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"gisdb.gis.parcels_h");
  vyr::core::wcopy(out->from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  return 0;
}

// The history's id 8 reappears in the expected i8_get_ids and i8_return_ids calls, as the business
// table's 7 does in a7 and d7.
int32_t history_by_name(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::narrow(table) != "gisdb.gis.parcels_h") return QO_TABLE_NOREGISTERED;
  *out = table_reg(8, u"parcels_h", u"HISTID", DB_REG_HISTORY);
  return 0;
}

DB_COLUMN_REGINFO* g_columns = nullptr;

// Lists the history's own three columns beside the business ones. The expected select names only
// OBJECTID and NAME, so HISTID and the two dates must be left out of the copy and supplied by the
// insert.
int32_t history_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  const struct {
    const char16_t* name;
    int32_t flags;
  } cols[] = {{u"OBJECTID", 0}, {u"NAME", 0}, {u"HISTID", DB_COLREG_ROWID}, {u"VALID_FROM", 0}, {u"VALID_TO", 0}};
  // The caller owns this block and gives it back through release_columns, so calloc here must stay
  // paired with free there. The 5 is repeated in the loop and in the count, and has to follow the
  // length of cols.
  g_columns = static_cast<DB_COLUMN_REGINFO*>(std::calloc(5, sizeof(DB_COLUMN_REGINFO)));
  for (int i = 0; i < 5; ++i) {
    vyr::core::wcopy(g_columns[i].column_name, DB_COLREG_COLUMN_LEN, cols[i].name);
    g_columns[i].object_flags = cols[i].flags;
  }
  *out = g_columns;
  *count = 5;
  return 0;
}

void release_columns(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }

// The markers take lineage name, end and start in that order. The start is exclusive: with 20 and
// 12 the segment covers lineage ids 13 to 20.
const char* kSl = "SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > ?";

// Closes what the stretch changed: rows added (not deleted again) and rows deleted by a
// state that did not also add them.
const std::string kClose =
    std::string("UPDATE [gisdb].[gis].[parcels_h] SET [VALID_TO] = ? WHERE [VALID_TO] = ? AND [OBJECTID] IN (SELECT "
                "[OBJECTID] FROM gisdb.gis.a7 a      INNER JOIN (") +
    kSl +
    ") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
    "FROM gisdb.gis.d7 WHERE  DELETED_AT IN (" +
    kSl +
    ")) d      WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) UNION ALL SELECT "
    "VYR_DELETES_ROW_ID FROM gisdb.gis.d7      INNER JOIN (" +
    kSl +
    ") SL2 ON DELETED_AT = SL2.lineage_id WHERE     DELETED_AT NOT IN (SELECT a.VYR_STATE_ID FROM gisdb.gis.a7 a "
    "WHERE a.[OBJECTID] = VYR_DELETES_ROW_ID))";

// Reads the rows that open new versions. A row added in state 14 and deleted in state 18 has a d7
// record with VYR_STATE_ID 14 and DELETED_AT 18, so it is left out; if state 18 updated it
// instead, only its a7 row of state 18 remains.
const std::string kChanged =
    std::string("SELECT [OBJECTID],[NAME]  FROM gisdb.gis.a7 a INNER JOIN (") + kSl +
    ") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID "
    "FROM gisdb.gis.d7 INNER JOIN (" +
    kSl +
    ") SL2     ON DELETED_AT = SL2.lineage_id ) d      WHERE a.[OBJECTID] = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = "
    "d.VYR_STATE_ID)";

class MssArchiveTable : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // The expected timestamps are local times, so the zone is fixed; tzset makes the C library
    // take up the changed variable.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    open_ready();
    // These hooks answer the archive, registration and column lookups in memory, which is why no
    // catalogue queries are scripted for them.
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.archive_find_hook = &find_archive;
    h.registration_by_name_hook = &history_by_name;
    h.column_defs_hook = &history_columns;
    h.column_defs_release = &release_columns;
    // The close text holds the segment three times and uses all three records, giving nine values
    // after its two dates; the changed-rows query holds it twice and binds six.
    for (int i = 0; i < 3; ++i) {
      // The record only points into sl_, so that string must stay unchanged while stretch_ is in
      // use.
      stretch_[i].text = const_cast<VYRWCHAR*>(sl_.c_str());
      stretch_[i].lineage_name = 1;
      stretch_[i].high_id = 20;
      stretch_[i].low_id = 12;
      stretch_[i].bind = 1;
    }
  }
  void TearDown() override {
    // TZ belongs to the whole process, so it is removed to keep later tests from running in Berlin
    // time.
    unsetenv("TZ");
    tzset();
    Scripted::TearDown();
  }
  int run() {
    const DB_REGINFO business = table_reg(7, u"parcels", u"OBJECTID", DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
    // The moment is 03:06:07 UTC; Berlin's summer time adds two hours.
    return DB_registered_table_archive_table(inst_, &business, 2224983967LL, stretch_);  // 2040-07-04 05:06:07 in Berlin
  }
  std::u16string sl_ = msstest::W(kSl);
  // The close: the moment in local time, the open end, then each stretch record's
  // lineage name, end and start.
  const std::vector<std::string> kCloseValues = {"2040-07-04 05:06:07.0", "9999-12-31 00:00:00.0", "1", "20", "12",
                                                 "1", "20", "12", "1", "20", "12"};
  DB_LINEAGE_SUBQUERY stretch_[3] = {};
};

TEST_F(MssArchiveTable, ChangedRowsCloseThenOpenNewVersions) {
  odbc_.expect(kClose.c_str());
  odbc_.binds(kCloseValues);
  // Three versions close but only one opens: the two counts need not agree, since a deleted row
  // closes without a successor.
  odbc_.row_count(3);
  odbc_.expect(kChanged.c_str());
  odbc_.binds({"1", "20", "12", "1", "20", "12"});
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_WVARCHAR, 40, 0, true);
  odbc_.row({"4", "Lot 4 (updated)"});
  const std::string insert =
      "INSERT INTO [gisdb].[gis].[parcels_h] ([OBJECTID],[NAME], [HISTID], [VALID_FROM], [VALID_TO]) VALUES (?,?,?,?)";
  // The text above has four markers for five columns; cutting its closing parenthesis and adding
  // ",?)" supplies the fifth.
  odbc_.expect((insert.substr(0, insert.size() - 1) + ",?)").c_str());
  odbc_.binds({"4", "Lot 4 (updated)", "900", "2040-07-04 05:06:07.0", "9999-12-31 00:00:00.0"});
  // The insert is scripted first although its HISTID value, 900, is this call's output. The call
  // asks for a block of 100 ids and gets 900 to 999; using one leaves 99 from 901 to return.
  odbc_.expect("{call gisdb.gis.i8_get_ids (?,?,?,?)}");
  odbc_.binds({"2", "100", "<out>", "<out>"});
  odbc_.output(3, "900");
  odbc_.output(4, "100");
  odbc_.expect("{call gisdb.gis.i8_return_ids (?, ?, ? )}");
  odbc_.binds({"2", "901", "99"});  // the ids after the one used
  ASSERT_EQ(run(), 0) << odbc_.faults();
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  // An ASSERT, because the checks below index bound directly.
  ASSERT_GE(bound.size(), 3u);
  EXPECT_EQ(bound[0],
            "1=2040-07-04 05:06:07.0;2=9999-12-31 00:00:00.0;3=1;4=20;5=12;6=1;7=20;8=12;9=1;10=20;11=12;")
      << "the moment in local time, then each stretch record's lineage name, end and start";
  EXPECT_EQ(bound[1], "1=1;2=20;3=12;4=1;5=20;6=12;");
  // The insert's values are searched for in the whole list, so the check does not depend on where
  // the id calls' bindings fall.
  bool version = false;
  for (const std::string& b : bound)
    version = version || b == "1=4;2=Lot 4 (updated);3=900;4=2040-07-04 05:06:07.0;5=9999-12-31 00:00:00.0;";
  EXPECT_TRUE(version) << odbc_.params_log();
}

// The first failure is returned with its statement in the log; nothing after it runs.
TEST_F(MssArchiveTable, AFailedCloseStops) {
  odbc_.expect(kClose.c_str());
  odbc_.binds(kCloseValues);
  odbc_.fail("22001", 8152, "String or binary data would be truncated.");
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  // The caller gets the general I/O code, while the server's own error number is kept in the
  // instance's error record.
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
  EXPECT_NE(log_text().find("DB_registered_table_archive_table Execute error (-51)."), std::string::npos);
}

// A table that does not archive is -414 before any statement.
TEST_F(MssArchiveTable, ATableThatDoesNotArchiveIsRefused) {
  // This registration lacks DB_REG_ARCHIVING, and find_archive would also answer QO_NOT_ARCHIVED
  // for it, so the test passes whichever of the two refuses first.
  const DB_REGINFO other = table_reg(9, u"roads", u"OBJECTID", DB_REG_MULTIVERSION);
  EXPECT_EQ(DB_registered_table_archive_table(inst_, &other, 1, stretch_), QO_NOT_ARCHIVED);
}

}  // namespace
