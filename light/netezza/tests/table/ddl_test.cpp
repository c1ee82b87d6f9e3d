// Table DDL of the Netezza build over the scripted driver: renaming and dropping tables
// with their rows of the geometry catalogue, emptying, statistics, grants, and the
// owner and registration rules of column changes.
#include <functional>
#include <string>

#include "../nz_scripted.h"

namespace {

using nztest::N;

// Each test scripts the statements that one table call is to send, makes the call, and checks its
// return code and, where values matter, the log of bound parameters. The fixture's choice of
// session, with or without the maker's package, decides whether a column rename asks the geometry
// catalogue or goes by the column's name. Refusals are shown by scripting no DDL, and some tests
// also compare the driver's counts before and after the calls.
constexpr const char* kGeocolSridSql =
    " SELECT srid  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ?  AND srid IS NOT NULL ";

using nztest::tail;

// Lets one test open several sessions in turn, so that each case of a loop runs on an instance and
// a script of its own.
class NzDdl : public nztest::Scripted {
 protected:
  // The version string is what separates the two kinds of session. ASSERT_EQ returns from the
  // function it stands in, so this helper has to be void, and a failure ends the helper and not
  // the calling test.
  void open_with(bool maker) {
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
  }
  void reopen(bool maker) {
    odbc_.reset();
    // The comma keeps both steps under the one condition. Clearing the pointer means a failed open
    // cannot leave a closed instance behind.
    if (inst_) DB_instance_close(inst_), inst_ = nullptr;
    open_with(maker);
  }
};

// The ALTER carries the names as the caller wrote them, while the catalogue is searched and
// updated in upper case. The call names no owner, so the session's EDITOR1 is bound.
TEST_F(NzDdl, RenamedTableTakesItsCatalogueRows) {
  open_with(true);
  odbc_.expect(" ALTER TABLE parcels RENAME TO parcels_old ");
  odbc_.expect(
      " UPDATE INZA.GEOMETRY_COLUMNS  SET f_table_name = ?  WHERE f_table_schema = ?  AND f_table_name = ? ");
  odbc_.binds({"PARCELS_OLD", "EDITOR1", "PARCELS"});
  ASSERT_EQ(DB_table_rename(inst_, u"parcels", u"parcels_old"), 0);
  // The leading newline makes the match start at a new log line, so the last statement bound
  // exactly these three values: new name, owner, old name.
  const std::string bound = "\n1=PARCELS_OLD;2=EDITOR1;3=PARCELS;\n";
  EXPECT_EQ(tail(odbc_.params_log(), bound.size()), bound);
  EXPECT_EQ(odbc_.last_bind().substr(0, 2), "0/") << "a length the driver chooses";
}

// An unqualified name is completed before the drop: roads becomes GISDB.EDITOR1.ROADS.
TEST_F(NzDdl, DroppedTableLosesItsCatalogueRowsOnlyWhenDropped) {
  open_with(true);
  odbc_.expect("DROP TABLE GISDB.EDITOR1.ROADS");
  odbc_.expect(" DELETE FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ? ");
  odbc_.binds({"EDITOR1", "ROADS"});
  ASSERT_EQ(DB_table_drop(inst_, u"roads"), 0);
  const std::string bound = "\n1=EDITOR1;2=ROADS;\n";
  EXPECT_EQ(tail(odbc_.params_log(), bound.size()), bound);
  // A table of another database is dropped there, and a failed drop keeps the rows.
  odbc_.expect("DROP TABLE ARCHIVE.PLANNER.ROADS");
  // No DELETE is scripted after this failure, since the catalogue rows must outlive a table that
  // is still there.
  odbc_.fail("42000", 1100, "permission denied");
  EXPECT_EQ(DB_table_drop(inst_, u"archive.planner.roads"), QO_DB_IO_ERROR);
}

TEST_F(NzDdl, OneStatementExports) {
  struct Case {
    const char* what;
    // The instance is a parameter and not captured, because the loop opens a new one for each
    // case.
    std::function<int(DB_INSTANCE*)> call;
    const char* sql;
  };
  // Rights are a bit mask: 2 | 8 asks for select and insert, and the statement lists INSERT first.
  const Case cases[] = {
      {"truncate", [](DB_INSTANCE* i) { return DB_table_truncate(i, u"planner.roads"); },
       " TRUNCATE TABLE planner.roads "},
      // Statistics are generated whatever index and options are named.
      {"statistics", [](DB_INSTANCE* i) { return DB_table_update_dbms_stats(i, u"roads", u"roads_ix", u"x", 0); },
       " GENERATE STATISTICS ON roads "},
      {"grant", [](DB_INSTANCE* i) { return DB_table_grant_access(i, u"roads", 2 | 8, 0, u"viewer"); },
       "GRANT INSERT, SELECT ON roads TO viewer"},
      {"drop column", [](DB_INSTANCE* i) { return DB_table_drop_column(i, u"editor1.roads", u"note"); },
       " ALTER TABLE editor1.roads DROP COLUMN note CASCADE "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reopen(true);
    odbc_.expect(c.sql);
    EXPECT_EQ(c.call(inst_), 0);
  }
}

TEST_F(NzDdl, NamesThatAreNoNamesNeverReachTheDbms) {
  open_with(true);
  const char16_t* bad = u"roads; DROP TABLE parcels";
  EXPECT_EQ(DB_table_truncate(inst_, bad), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, bad, nullptr, nullptr, 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_drop(inst_, bad), QO_INVALID_NAME);
  // Here the first name is good and the second is not, so both must be checked before the ALTER
  // goes out.
  EXPECT_EQ(DB_table_rename(inst_, u"roads", bad), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_drop_column(inst_, u"roads", u"a b"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_rename_column(inst_, u"roads", u"note", bad), QO_INVALID_NAME);
}

// A name too long for its parts changes nothing: no statement. Cut, the rename would
// move the catalogue rows of another table.
TEST_F(NzDdl, LongNamesChangeNothing) {
  open_with(true);
  // Counted after the open, whose own statements would otherwise spoil the comparison at the end.
  const size_t sent = odbc_.statements().size();
  // The owner part is short and the table part is 160 characters, so it is the table part that
  // breaks the limit.
  const std::u16string long_table = u"admin." + std::u16string(160, u'p');
  EXPECT_EQ(DB_table_rename(inst_, u"roads", long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_rename(inst_, long_table.c_str(), u"roads"), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_drop(inst_, long_table.c_str()), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_table_drop_column(inst_, long_table.c_str(), u"note"), QO_NAME_TOO_LONG);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// The session belongs to EDITOR1, so a table of PLANNER is refused by its owner part before
// anything is executed.
TEST_F(NzDdl, ColumnChangesOfAnotherOwnersTableSendNothing) {
  open_with(true);
  const int executes = odbc_.counts().executes;
  EXPECT_EQ(DB_table_drop_column(inst_, u"planner.roads", u"note"), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_table_rename_column(inst_, u"planner.roads", u"note", u"remark"), QO_NO_PERMISSIONS);
  EXPECT_EQ(odbc_.counts().executes, executes);
}

TEST_F(NzDdl, RegisteredGeometryColumnKeepsItsName) {
  struct Case {
    bool maker;
    const char16_t* column;
    const char* registered_srid;  // null: no catalogue row
    int rc;
  };
  const Case cases[] = {
      {true, u"geom", "4326", QO_COLUMN_RENAME_FAILED},
      {true, u"note", nullptr, 0},
      // Without the package the geometry column is the one named SHAPE.
      {false, u"shape", nullptr, QO_COLUMN_RENAME_FAILED},
      {false, u"note", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.column));
    reopen(c.maker);
    if (c.maker) {
      odbc_.expect(kGeocolSridSql);
      // The expected column is derived from whether a row is registered, which works while geom is
      // the only registered case. A new case with another column must change this line and the
      // check below.
      odbc_.binds({"EDITOR1", "ROADS", c.registered_srid ? "GEOM" : "NOTE"});
      if (c.registered_srid) odbc_.row({c.registered_srid});
    }
    // A refused rename scripts no ALTER. In an accepted one the table stays as written, while both
    // column names are in upper case.
    if (c.rc == 0) odbc_.expect(" ALTER TABLE roads RENAME COLUMN NOTE TO REMARK ");
    EXPECT_EQ(DB_table_rename_column(inst_, u"roads", c.column, u"remark"), c.rc);
    if (c.maker) {
      // The catalogue is asked about the column in the DBMS's case.
      const std::string column = c.registered_srid ? "GEOM" : "NOTE";
      EXPECT_NE(odbc_.params_log().find("1=EDITOR1;2=ROADS;3=" + column + ";"), std::string::npos)
          << odbc_.params_log();
    }
  }
}

}  // namespace
