// Plain updates through the scripted driver: by condition (one parenthesised condition,
// literals as written; a table archiving in place goes row by row, update_rows_test), by
// row id and by the row id each row carries; every execution that changes no row says so.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "editing/mss_edit.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::column;
using msstest::EditTest;
using msstest::hooked_registration;
using msstest::registration;

using MssUpdate = EditTest;

VYRWCHAR* heap_text(const char16_t* t) { return vyr::core::wdup(t); }

const VYRWCHAR* kSetNames[] = {u"NAME", u"AREA"};

struct SetValues {
  std::u16string name = u"Elm";
  double area = 2.5;
  int16_t indicators[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  int64_t row_id = 42;
  void* values[3] = {name.data(), &area, &row_id};
};

TEST_F(MssUpdate, ByConditionTextAndValues) {
  struct Case {
    const char* why;
    const char16_t* where;
    int32_t flags;
    const char* sql;
    const char* params;
  } cases[] = {
      {"literal kept as written", u"where name = 'Main St'", 0,
       "UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE (name = 'Main St')", "1=Elm;2=2.5;\n"},
      {"or stays inside its parentheses", u"a = 1 OR b = 2", 0,
       "UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE (a = 1 OR b = 2)", "1=Elm;2=2.5;\n"},
      {"no text", u"", 0, "UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE 1 = 1",
       "1=Elm;2=2.5;\n"},
  };
  open_stream();
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(12, c.flags);
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kSetNames, heap_text(c.where)), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
    odbc_.expect(c.sql);
    odbc_.binds({"Elm", "2.5"});
    odbc_.row_count(2);
    SetValues v;
    const size_t m = mark();
    EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), 0);
    EXPECT_EQ(params_since(m), c.params);
    DB_stream_close(stream_, 0, 0);
  }
}

// Prepared at the first execution, run again with each call's values; every execution
// that matches no row answers -1005, the first as the later ones.
TEST_F(MssUpdate, EveryExecutionTellsWhenNoRowChanged) {
  open_stream();
  const DB_REGINFO reg = registration(12, 0);
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8)};
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kSetNames, heap_text(u"zone = 9")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE (zone = 9)");
  odbc_.binds({"Elm", "2.5"});
  odbc_.binds({"<null>", "3.5"});
  odbc_.row_count(0);
  SetValues v;
  const size_t m = mark();
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), QO_NO_ROWS_UPDATED);
  v.area = 3.5;
  v.indicators[0] = DB_IND_NULL;
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(params_since(m), "1=Elm;2=2.5;\n1=<null>;2=3.5;\n");
}

// A hostile text is refused at the set-up, which still takes the caller's buffer over
// (the leak checker would see it lost).
TEST_F(MssUpdate, HostileConditionRefusedAtSetUp) {
  open_stream();
  const size_t sent = odbc_.statements().size();
  const DB_REGINFO reg = registration(12, 0);
  for (const char16_t* where : {u"1 = 1; DROP TABLE t", u"(a = 1", u"a = 'x", u"a = 1 -- b"})
    EXPECT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kSetNames, heap_text(where)),
              QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(odbc_.statements().substr(sent), "");
}

// One row: by the row id of the set-up (in the text), or by the row id each row carries
// last (a table archiving in place goes row by row, update_rows_test).
TEST_F(MssUpdate, OneRow) {
  struct Case {
    const char* why;
    int64_t row_id;
    int32_t flags;
    const char* sql;
    const char* params;
    long rows;
    int rc;
  } cases[] = {
      {"row id of the set-up", 42, 0, "UPDATE [gisdb].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE [OBJECTID] = 42",
       "1=Elm;2=2.5;\n", 1, 0},
      {"row id in each row", -1, 0,
       "UPDATE [gisdb].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE [OBJECTID] = ?", "1=Elm;2=2.5;3=42;\n", 1,
       0},
      {"row gone", 42, 0, "UPDATE [gisdb].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE [OBJECTID] = 42",
       "1=Elm;2=2.5;\n", 0, QO_NO_ROWS_UPDATED},
  };
  open_stream();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(12, c.flags);
    VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"NAME"), const_cast<VYRWCHAR*>(u"AREA"),
                         const_cast<VYRWCHAR*>(u"OBJECTID")};
    const int16_t count = c.row_id == -1 ? 3 : 2;
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, c.row_id, count, names, nullptr), 0);
    const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8),
                                             column(u"OBJECTID", DB_CT_INT64, 8)};
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, count, defs.data()), 0);
    odbc_.expect(c.sql);
    msstest::binds_log(odbc_, c.params);
    odbc_.row_count(c.rows);
    SetValues v;
    const size_t m = mark();
    EXPECT_EQ(DB_stream_execute_update_row(stream_, v.indicators, v.values, 0, nullptr, 0), c.rc);
    EXPECT_EQ(params_since(m), c.params);
    DB_stream_close(stream_, 0, 0);
  }
  // Executing before any set-up is refused.
  SetValues v;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, v.indicators, v.values, 0, nullptr, 0), QO_NOT_SET_UP);
}

// The row id's slot that the server leaves empty (or names otherwise) takes the row-id
// column's name before anything is described or written.
TEST_F(MssUpdate, TheRowIdSlotTakesTheRowIdColumnsName) {
  open_stream();
  const DB_REGINFO reg = registration(12, 0);
  for (const char16_t* given : {u"", u"ROW_NO"}) {
    VYRWCHAR slot[DB_REGINFO_NAME_LEN] = {};
    vyr::core::wcopy(slot, DB_REGINFO_NAME_LEN, given);
    VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"NAME"), const_cast<VYRWCHAR*>(u"AREA"), slot};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, -1, 3, names, nullptr), 0);
    EXPECT_EQ(vyr::core::wstr(slot), u"OBJECTID");
    const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8),
                                             column(u"OBJECTID", DB_CT_INT64, 8)};
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 3, defs.data()), 0);
    odbc_.expect("UPDATE [gisdb].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE [OBJECTID] = ?");
    odbc_.binds({"Elm", "2.5", "42"});
    odbc_.row_count(1);
    SetValues v;
    const size_t m = mark();
    EXPECT_EQ(DB_stream_execute_update_row(stream_, v.indicators, v.values, 0, nullptr, 0), 0);
    EXPECT_EQ(params_since(m), "1=Elm;2=2.5;3=42;\n");
    DB_stream_close(stream_, 0, 0);
  }
}

// A column of the DBMS's own XML type takes the new document as UTF-16 text, its
// declared encoding blanked, by a condition and by the row id each row carries; a NULL or
// empty document sets NULL. The column may come described with a size, or with the size
// 0 of a registration whose XML columns are of that type.
TEST_F(MssUpdate, NativeXmlColumnTakesTheDocumentAsText) {
  struct Case {
    const char* why;
    int32_t size;
    int32_t flags;
  } cases[] = {
      {"described by the DBMS", 2147483647, 0},
      {"registered without a size", 0, DB_REG_NATIVE_XML},
  };
  open_stream();
  const std::string plan = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plan>caf\xC3\xA9</plan>";
  const std::string sent_plan = "<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const DB_REGINFO reg = registration(12, k.flags);
    DB_BLOB_VALUE doc{int32_t(plan.size()), int32_t(plan.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(plan.data()))};
    DB_BLOB_VALUE empty{0, 0, nullptr};
    std::u16string name = u"Elm";
    int64_t row_id = 42;
    int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {name.data(), &doc, &row_id};
    const VYRWCHAR* set_names[] = {u"NAME", u"PLAN"};
    const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"PLAN", DB_CT_XML, k.size),
                                             column(u"OBJECTID", DB_CT_INT64, 8)};
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, set_names, heap_text(u"zone = 9")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
    odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [PLAN] = ? WHERE (zone = 9)");
    odbc_.binds({"Elm", std::string("\x3c\x3f\x78\x6d\x6c\x20\x76\x65\x72\x73\x69\x6f\x6e\x3d\x22\x31\x2e\x30\x22\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x3f\x3e\x3c\x70\x6c\x61\x6e\x3e\x63\x61\x66\xc3\xa9\x3c\x2f\x70\x6c\x61\x6e\x3e", 56)});
    odbc_.binds({"Elm", "<null>"});
    odbc_.row_count(2);
    size_t m = mark();
    EXPECT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0);
    ind[1] = DB_IND_NULL;
    EXPECT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0);
    // The driver logs wide text as UTF-8.
    EXPECT_EQ(params_since(m), "1=Elm;2=" + sent_plan + ";\n1=Elm;2=<null>;\n");
    EXPECT_EQ(plan.substr(0, 29), "<?xml version=\"1.0\" encoding=") << "the client's document is left as it was";
    DB_stream_close(stream_, 0, 0);

    VYRWCHAR* row_names[] = {const_cast<VYRWCHAR*>(u"NAME"), const_cast<VYRWCHAR*>(u"PLAN"),
                             const_cast<VYRWCHAR*>(u"OBJECTID")};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, -1, 3, row_names, nullptr), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 3, defs.data()), 0);
    odbc_.expect("UPDATE [gisdb].[EDITOR1].[PARCELS] SET [NAME] = ?, [PLAN] = ? WHERE [OBJECTID] = ?");
    odbc_.binds({"Elm", std::string("\x3c\x3f\x78\x6d\x6c\x20\x76\x65\x72\x73\x69\x6f\x6e\x3d\x22\x31\x2e\x30\x22\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x3f\x3e\x3c\x70\x6c\x61\x6e\x3e\x63\x61\x66\xc3\xa9\x3c\x2f\x70\x6c\x61\x6e\x3e", 56), "42"});
    odbc_.binds({"Elm", "<null>", "42"});
    odbc_.row_count(1);
    m = mark();
    ind[1] = DB_IND_VALUE;
    EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, nullptr, 0), 0);
    values[1] = &empty;
    EXPECT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, nullptr, 0), 0);
    EXPECT_EQ(params_since(m), "1=Elm;2=" + sent_plan + ";3=42;\n1=Elm;2=<null>;3=42;\n");
    DB_stream_close(stream_, 0, 0);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

namespace {

// A binary layer's condition that names a column of its feature table (the spatial
// column as its alias) fails as it stands; the update then joins the feature table, once,
// and keeps that form. Any other failure, or a table that is no binary layer, stands.
TEST_F(MssUpdate, JoinsTheFeatureTableForItsColumns) {
  open_stream();
  QO_LAYER layer = msstest::shape_layer();
  stream_->common.layer = &layer;
  const DB_REGINFO reg = registration(12, 0);
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8)};
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kSetNames, heap_text(u"SHAPE.numofpts > 5")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE (SHAPE.numofpts > 5)");
  odbc_.binds({"Elm", "2.5"});
  odbc_.fail("42S22", 207, "Invalid column name 'numofpts'.");
  odbc_.expect(
      "UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? FROM [GISDB].[EDITOR1].[PARCELS], "
      "[gisdb].[EDITOR1].[f5] [SHAPE] WHERE [GISDB].[EDITOR1].[PARCELS].[SHAPE] = [SHAPE].fid AND (SHAPE.numofpts > 5)");
  odbc_.binds({"Elm", "2.5"});
  odbc_.binds({"Elm", "2.5"});
  odbc_.row_count(2);
  SetValues v;
  const size_t m = mark();
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), 0);
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), 0) << "the joined form stays";
  EXPECT_EQ(params_since(m), "1=Elm;2=2.5;\n1=Elm;2=2.5;\n1=Elm;2=2.5;\n");

  // A native layer has no feature table to join.
  layer.eflags = QO_STORAGE_GEOMETRY_TYPE;
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kSetNames, heap_text(u"nosuch > 5")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect("UPDATE [GISDB].[EDITOR1].[PARCELS] SET [NAME] = ?, [AREA] = ? WHERE (nosuch > 5)");
  odbc_.binds({"Elm", "2.5"});
  odbc_.fail("42S22", 207, "Invalid column name 'nosuch'.");
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), QO_COLUMN_NOEXIST);
  stream_->common.layer = nullptr;
}

}  // namespace

namespace {

// A one-row update of a table that is not registered names its columns to the DBMS
// first: a column it does not know ends the set-up before the update is written.
TEST_F(MssUpdate, UnregisteredRowUpdateDescribesItsColumnsFirst) {
  open_stream();
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, nullptr, u"SITE_ID", 1), 0);
  VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"LABEL"), const_cast<VYRWCHAR*>(u"SITE_ID")};
  odbc_.expect("SELECT [LABEL] FROM [EDITOR1].[SITES]");
  odbc_.column("LABEL", SQL_WVARCHAR, 40, 0, true);
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"sites", 2, names), 0) << odbc_.faults();
  EXPECT_EQ(msstest::N(stream_->edit->update_sql.c_str()),
            "UPDATE [GISDB].[EDITOR1].[SITES] SET [LABEL] = ? WHERE [SITE_ID] = ?");
  EXPECT_EQ(stream_->common.layer, nullptr) << "no shape column, no layer";

  odbc_.expect("SELECT [GONE] FROM [EDITOR1].[SITES]");
  odbc_.fail("42S22", 207, "Invalid column name 'GONE'.");
  VYRWCHAR* gone[] = {const_cast<VYRWCHAR*>(u"GONE"), const_cast<VYRWCHAR*>(u"SITE_ID")};
  EXPECT_NE(DB_stream_init_set_noreg_row(stream_, u"sites", 2, gone), 0);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
