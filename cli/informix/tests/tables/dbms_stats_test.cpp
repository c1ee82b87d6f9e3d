// Optimizer statistics and view texts: each option word's statement form (the table form
// with its level and distribution clause), an unknown word refused before any read, the
// registered side tables a mask selects, and a view's text pieces joined in order.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../raster_store/raster_column_script.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using vyr::core::narrow;

int32_t versioned_roads(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // Only this table is registered, so parcels in the tests below stands for a plain table without
  // side tables of its own.
  if (vyr::core::wstr(table) != u"editor1.roads") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  // The side tables are named after this id: 5 leads to a5 and d5 in the expected statements.
  out->registration_id = 5;
  vyr::core::wcopy(out->owner, sizeof out->owner / sizeof out->owner[0], u"editor1");
  out->object_flags = DB_REG_MULTIVERSION;
  return 0;
}

class InformixDbmsStats : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    inst_->common.hooks.registration_by_name_hook = versioned_roads;
    // Forgets what opening the connection sent, so that the comparisons with statements() and
    // transactions() see the test's own calls only.
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // The raster bit reads the table's raster column: none.
  void no_raster_column(const char* table) {
    expect(kRasterColumn.c_str());
    odbc_.binds({"VYRSCRIPT", "editor1", table});
    // The columns are described but no row follows, which is how the script says that the table
    // has no raster column.
    ifxtest::raster_column_columns(odbc_);
  }
  static inline const std::string kRasterColumn =
      std::string(ifxtest::kRasterColumnSelect) + "WHERE database_name = ? AND owner = ? AND table_name = ?";
};

TEST_F(InformixDbmsStats, EachOptionWordGivesItsStatement) {
  struct Case {
    const char16_t* options;
    const char* sql;
  } cases[] = {
      {u"DROP", "UPDATE STATISTICS  FOR TABLE editor1.parcels DROP DISTRIBUTIONS"},
      {u"resolution 0.5", "UPDATE STATISTICS MEDIUM FOR TABLE editor1.parcels RESOLUTION  0.5"},
      {u"RESOLUTION", "UPDATE STATISTICS MEDIUM FOR TABLE editor1.parcels RESOLUTION 1"},
      {u"distributions", "UPDATE STATISTICS MEDIUM FOR TABLE editor1.parcels DISTRIBUTIONS ONLY"},
      {u"HIGH", "UPDATE STATISTICS HIGH FOR TABLE editor1.parcels "},
      {nullptr, "UPDATE STATISTICS  FOR TABLE editor1.parcels "},
  };
  // The mask 0x20 stands for the table itself, and the bare name gets the connection's owner,
  // editor1. Words match in either case, RESOLUTION without a number becomes 1, and no option at
  // all leaves both level and clause empty. The double spaces are part of the compared text.
  for (const Case& c : cases) {
    expect(c.sql);
    EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", nullptr, c.options, 0x20), 0) << c.sql;
  }
  EXPECT_EQ(odbc_.transactions(), "") << "the caller's transaction holds them";
  odbc_.reset();
  // A word must match as a whole, so "HIGHEST" is not taken for HIGH, and text after the
  // resolution's number is refused instead of being passed into the statement.
  for (const char16_t* bad : {u"HIGHEST", u"RESOLUTION 1; DROP TABLE x"})
    EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", nullptr, bad, 0x20), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", nullptr, u"LOW", 0x1), 0) << "no table in the mask";
  EXPECT_EQ(odbc_.statements(), "") << "refusals come before any read";
}

TEST_F(InformixDbmsStats, TheMaskSelectsTheRegisteredTablesSideTables) {
  // Every table of an unregistered table is the table itself.
  no_raster_column("parcels");
  expect("UPDATE STATISTICS LOW FOR TABLE editor1.parcels ");
  // The mask 246 is 0x80 + 0x40 + 0x20 + 0x10 + 0x4 + 0x2. For an unregistered table those bits
  // come down to one statement for the table, after the raster read.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", u"ALL", u"LOW", 246), 0);
  // Asked for alone, the side table bit is an error on such a table; within the full mask above it
  // was simply skipped.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", nullptr, u"LOW", 0x2), QO_TABLE_NOT_VERSIONED);

  expect("UPDATE STATISTICS LOW FOR TABLE VYRSCRIPT:'editor1'.a5 ");
  // The failure scripted on d5 must not end the run: the raster read and the table's own
  // statistics still follow it.
  expect("UPDATE STATISTICS LOW FOR TABLE VYRSCRIPT:'editor1'.d5 ");
  odbc_.fail("S0002", -206, "The specified table is not in the database.");
  no_raster_column("roads");
  expect("UPDATE STATISTICS LOW FOR TABLE editor1.roads ");
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"roads", nullptr, u"LOW", 246), 0) << "a missing side table is passed over";
  expect("UPDATE STATISTICS LOW FOR TABLE VYRSCRIPT:'editor1'.d5 ");
  odbc_.fail("S0002", -206, "The specified table is not in the database.");
  // The same missing table is an error when it is the one thing asked for, so the caller learns
  // that nothing was done.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"roads", nullptr, u"LOW", 0x4), QO_TABLE_NOEXIST);
}

// Raster tables come only with a raster column and XML tables only with XML columns:
// without them the raster bit reads only the catalogue, the XML bit is -343 before the
// table's own statistics, unless every table is asked for.
TEST_F(InformixDbmsStats, RasterAndXmlBitsWithoutSuchColumns) {
  struct Case {
    const char16_t* table;
    int32_t mask;
    const char* sql;  // the one statement sent besides the raster column's read, or none
    int rc;
  } cases[] = {
      {u"parcels", 0x40, nullptr, 0},
      {u"parcels", 0x40 | 0x20, "UPDATE STATISTICS LOW FOR TABLE editor1.parcels ", 0},
      {u"parcels", 0x80, nullptr, QO_NOT_XML_COLUMN},
      {u"parcels", 0x80 | 0x20, nullptr, QO_NOT_XML_COLUMN},
      {u"roads", 0x80 | 0x40 | 0x20, nullptr, QO_NOT_XML_COLUMN},
      {u"parcels", 0x40 | 0x80 | 0x20 | 0x2 | 0x4 | 0x10, "UPDATE STATISTICS LOW FOR TABLE editor1.parcels ", 0},
  };
  for (const Case& c : cases) {
    // Each case compares the full list of statements sent, so the list has to start empty.
    odbc_.reset();
    const bool raster = (c.mask & 0x40) != 0;
    if (raster) no_raster_column(narrow(c.table).c_str());
    if (c.sql) expect(c.sql);
    EXPECT_EQ(DB_table_update_dbms_stats(inst_, c.table, nullptr, u"LOW", c.mask), c.rc) << c.mask;
    // The raster read comes first and each statement ends with a line break. A refused XML bit
    // leaves the list empty, even when the mask also asks for the table.
    EXPECT_EQ(odbc_.statements(), (raster ? kRasterColumn + "\n" : "") +
                                      (c.sql ? std::string(c.sql) + "\n" : ""))
        << c.mask;
  }
}

TEST_F(InformixDbmsStats, ANamedIndexMustBeAConstraintOfTheTable) {
  // The table and constraint names are compared without regard to case, but the owner has to match
  // exactly.
  constexpr const char* kExists =
      "SELECT COUNT(*) FROM informix.systables st, informix.sysconstraints sc WHERE st.tabid = sc.tabid AND "
      "LOWER(st.tabname) = LOWER(?) AND LOWER(sc.constrname) = LOWER(?) AND sc.owner = ?";
  expect(kExists);
  odbc_.binds({"parcels", "parcels_pk", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  // A named index is updated as a routine under the table's owner, and only after the count has
  // come back as 1; the count of 0 below is followed by no update.
  expect("UPDATE STATISTICS   FOR ROUTINE editor1.parcels_pk");
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", u"parcels_pk", u"ROUTINE", 0), 0);
  expect(kExists);
  odbc_.binds({"parcels", "gone", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", u"gone", u"ROUTINE", 0), QO_INDEX_NOEXIST);
  // With a mask besides the name no count is scripted, so this answer comes without asking the
  // database. The next call shows that an unversioned table is reported ahead of the index.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", u"parcels_pk", nullptr, 246), QO_INDEX_NOEXIST);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"parcels", u"parcels_pk", nullptr, 0x2), QO_TABLE_NOT_VERSIONED);
}

TEST_F(InformixDbmsStats, AViewsTextIsItsPiecesInOrder) {
  expect(
      "SELECT 64 * COUNT(sv.seqno) FROM informix.sysviews sv, informix.systables st WHERE st.tabid = sv.tabid AND "
      "st.owner = ?AND st.tabname = ?");
  odbc_.binds({"editor1", "roads_v"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  // Three pieces of 64 characters make 192, the room needed for the whole text.
  odbc_.row({"192"});
  expect(
      "SELECT viewtext FROM informix.sysviews sv, informix.systables st WHERE st.tabid = sv.tabid AND st.owner = "
      "?AND st.tabname = ?ORDER BY seqno ASC");
  odbc_.binds({"editor1", "roads_v"});
  odbc_.column("viewtext", SQL_WVARCHAR, 64, 0, false);
  // The middle piece ends in a space that belongs to the text. Trimming the pieces before joining
  // them would run two words together.
  const std::string a(64, 'a'), b(63, 'b'), c(64, 'c');
  odbc_.row({a.c_str()});
  odbc_.row({(b + " ").c_str()});
  odbc_.row({c.c_str()});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"roads_v", &text), 0);
  EXPECT_EQ(narrow(text), a + b + " " + c);
  // The text is handed to the caller, who releases it with free.
  std::free(text);

  expect(
      "SELECT 64 * COUNT(sv.seqno) FROM informix.sysviews sv, informix.systables st WHERE st.tabid = sv.tabid AND "
      "st.owner = ?AND st.tabname = ?");
  // A name with an owner is split at the dot, so ann replaces the connection's editor1.
  odbc_.binds({"ann", "gone"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  // A count of 0 does not end the call: the select for the pieces still runs, and its lack of rows
  // is what gives the error.
  odbc_.row({"0"});
  expect(
      "SELECT viewtext FROM informix.sysviews sv, informix.systables st WHERE st.tabid = sv.tabid AND st.owner = "
      "?AND st.tabname = ?ORDER BY seqno ASC");
  odbc_.binds({"ann", "gone"});
  odbc_.column("viewtext", SQL_WVARCHAR, 64, 0, false);
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"ann.gone", &text), QO_DB_IO_ERROR) << "no text rows";
  // The variable still held the pointer freed above, so this shows that a failed call clears it; a
  // caller may then free it without harm.
  EXPECT_EQ(text, nullptr);
}

}  // namespace
