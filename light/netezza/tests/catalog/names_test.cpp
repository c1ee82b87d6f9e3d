// Netezza names: up to three table parts with the current database filled in, column
// names with up to four, expressions kept whole, and folding in the direction the
// connection reports, the owner of a column name keeping its case.
#include <string>

#include "../nz_scripted.h"
#include "catalog/nz_names.h"
#include "vyr/light/testing/long_names.h"

namespace {

using nztest::N;
using namespace vyr::netezza;

class NzNames : public nztest::Scripted {
 protected:
  void open_folding(bool upper) {
    expect_session("7.2.1", "TULO", upper ? "1" : "2");
    ASSERT_EQ(open(), 0);
  }
};

TEST_F(NzNames, TableNamesByTheConnectionsCase) {
  struct Case {
    const char16_t* name;
    const char* upper[3];  // database, owner, table on a connection that folds up
    const char* lower[3];
  };
  const Case cases[] = {
      {u"tab", {"GISDB", "ADMIN", "TAB"}, {"gisdb", "admin", "tab"}},
      {u"db.own.tab", {"DB", "OWN", "TAB"}, {"db", "own", "tab"}},
      {u"own.tab", {"GISDB", "OWN", "TAB"}, {"gisdb", "own", "tab"}},
      {u"a.b.c.d", {"A", "B.C", "D"}, {"a", "b.c", "d"}},
      {u"'own'.tab", {"GISDB", "OWN", "TAB"}, {"gisdb", "own", "tab"}},
      {u"\"Own\".tab", {"GISDB", "\"Own\"", "TAB"}, {"gisdb", "\"Own\"", "tab"}},
      {u" own . tab ", {"GISDB", "OWN", "TAB"}, {"gisdb", "own", "tab"}},
  };
  for (bool upper : {true, false}) {
    odbc_.reset();
    open_folding(upper);
    for (const Case& c : cases) {
      VYRWCHAR db[NZ_DATABASE_LEN], owner[NZ_OWNER_LEN], table[NZ_TABLE_LEN];
      ASSERT_EQ(db_parse_table_name(inst_, c.name, u"admin", db, owner, table), 0) << N(c.name);
      const char* const* want = upper ? c.upper : c.lower;
      EXPECT_EQ(N(db), want[0]) << N(c.name) << (upper ? " up" : " down");
      EXPECT_EQ(N(owner), want[1]) << N(c.name);
      EXPECT_EQ(N(table), want[2]) << N(c.name);
    }
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(NzNames, ColumnNamesAndExpressions) {
  open_folding(true);
  struct Case {
    const char16_t* name;
    const char* database;
    const char* owner;
    const char* table;
    const char* column;
  };
  const Case cases[] = {
      {u"own.tab.col", "GISDB", "own", "TAB", "COL"},
      {u"db.own.tab.col", "DB", "own", "TAB", "COL"},
      {u"tab.col", "GISDB", "admin", "TAB", "COL"},
      {u"col", "GISDB", "", "", "COL"},
      {u"LENGTH(name)", "", "", "", "LENGTH(name)"},
  };
  for (const Case& c : cases) {
    VYRWCHAR db[NZ_DATABASE_LEN], owner[NZ_OWNER_LEN], table[NZ_TABLE_LEN], column[260];
    ASSERT_EQ(db_parse_column_name(inst_, c.name, u"admin", db, owner, table, column), 0);
    EXPECT_EQ(N(db), c.database) << N(c.name);
    EXPECT_EQ(N(owner), c.owner) << N(c.name);
    EXPECT_EQ(N(table), c.table) << N(c.name);
    EXPECT_EQ(N(column), c.column) << N(c.name);
  }
  // A part longer than its capacity is refused, never written past it.
  const std::u16string long_table(400, u't');
  VYRWCHAR owner[NZ_OWNER_LEN], table[NZ_TABLE_LEN + 8], column[NZ_COLUMN_LEN];
  table[NZ_TABLE_LEN] = u'#';
  EXPECT_EQ(db_parse_column_name(inst_, (u"own." + long_table + u".col").c_str(), u"admin", nullptr, owner, table,
                                 column),
            QO_NAME_TOO_LONG);
  EXPECT_EQ(N(table), "");
  EXPECT_EQ(table[NZ_TABLE_LEN], u'#');
}

// Names too long for their parts are refused, not cut: the family's cases, then the
// database part and an expression, which only this build keeps.
TEST_F(NzNames, LongNamesAreRefusedNotCut) {
  open_folding(true);
  lighttest::expect_long_names_refused(inst_);
  using lighttest::chars;
  struct Case {
    const char* what;
    std::u16string text;
    int rc;
    size_t database, column;  // the parts' lengths in the answer
  };
  const Case tables[] = {
      {"the database at its limit", chars(31, u'd') + u".own.tab", 0, 31, 0},
      {"the database one over", chars(32, u'd') + u".own.tab", QO_NAME_TOO_LONG, 0, 0},
      {"a long middle part", u"db." + chars(32, u'o') + u".tab", QO_NAME_TOO_LONG, 0, 0},
  };
  for (const Case& c : tables) {
    VYRWCHAR db[64] = {u'x'}, owner[64] = {u'x'}, table[256] = {u'x'};
    EXPECT_EQ(DB_table_parse_name(inst_, c.text.c_str(), db, owner, table), c.rc) << c.what;
    EXPECT_EQ(N(db).size(), c.database) << c.what;
  }
  const Case columns[] = {
      {"the database at its limit", chars(31, u'd') + u".own.tab.col", 0, 31, 3},
      {"the database one over", chars(32, u'd') + u".own.tab.col", QO_NAME_TOO_LONG, 0, 0},
      {"an expression at its limit", u"LENGTH(" + chars(250, u'n') + u")", 0, 0, 258},
      {"an expression one over", u"LENGTH(" + chars(251, u'n') + u")", QO_NAME_TOO_LONG, 0, 0},
  };
  for (const Case& c : columns) {
    VYRWCHAR db[64] = {u'x'}, owner[64] = {u'x'}, table[256] = {u'x'}, column[512] = {u'x'};
    EXPECT_EQ(db_parse_column_name(inst_, c.text.c_str(), u"admin", db, owner, table, column), c.rc) << c.what;
    EXPECT_EQ(N(db).size(), c.database) << c.what;
    EXPECT_EQ(N(column).size(), c.column) << c.what;
  }
}

// The exports take the connection's user as the default owner; without the user, the
// connection's own user is left out of the answer.
TEST_F(NzNames, ExportsDefaultToTheConnectionsUser) {
  open_folding(true);
  VYRWCHAR db[NZ_DATABASE_LEN], owner[NZ_OWNER_LEN], table[NZ_TABLE_LEN], column[NZ_COLUMN_LEN];
  ASSERT_EQ(DB_table_parse_name(inst_, u"parcels", db, owner, table), 0);
  EXPECT_EQ(N(db), "GISDB");
  EXPECT_EQ(N(owner), "EDITOR1");
  EXPECT_EQ(N(table), "PARCELS");
  ASSERT_EQ(DB_column_parse_name_no_user(inst_, u"parcels.shape", db, owner, table, column), 0);
  EXPECT_EQ(N(owner), "");
  EXPECT_EQ(N(db), "");
  EXPECT_EQ(N(column), "SHAPE");
  ASSERT_EQ(DB_column_parse_name(inst_, u"gis.parcels.shape", db, owner, table, column), 0);
  EXPECT_EQ(N(owner), "gis");
  EXPECT_EQ(DB_table_parse_name(inst_, nullptr, db, owner, table), QO_INVALID_POINTER);
}

}  // namespace
