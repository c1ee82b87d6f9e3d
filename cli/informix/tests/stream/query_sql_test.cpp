// A layer query's SELECT in Informix SQL as goldens over one table of cases, and the
// markers it records: the keyset id, the client's values, the log file's data id and the
// envelope bound in the text's order on the scripted driver.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "stream/ifx_layer_query.h"
#include "stream/ifx_query_sql.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;
using vyr::core::narrow;

QuerySpec roads() {
  QuerySpec q;
  q.columns = {u"name", u"shape"};
  q.target = {u"mydb", u"ann", u"roads"};
  q.tables = {q.target};
  q.spatial_column = u"shape";
  q.rowid_column = u"objectid";
  return q;
}

std::string kinds(const QueryText& t) {
  std::string s;
  for (const QueryMarker& m : t.markers()) {
    switch (m.kind) {
      case MarkerKind::kKeysetId: s += "K"; break;
      case MarkerKind::kUserValue: s += "U" + std::to_string(m.index); break;
      case MarkerKind::kLogfileDataId: s += "L"; break;
      case MarkerKind::kLineageGroup: s += "G"; break;
      case MarkerKind::kEnvelope: s += "E"; break;
    }
    s += ";";
  }
  return s;
}

// The whole SELECT a spec writes: select list, FROM list and WHERE clause.
int build(const QuerySpec& q, QueryText* out) {
  QueryText select, from, where;
  bool shape = false;
  if (int rc = db_query_select_list_build(q, &select, &shape)) return rc;
  if (int rc = db_query_from_list_build(q, &from)) return rc;
  if (int rc = db_query_where_build(q, &where)) return rc;
  *out = select;
  *out += from;
  *out += where;
  return 0;
}

TEST(InformixQuerySql, GoldenTextsOfOneTableOfCases) {
  const QueryLogfile kind1{1, {u"mydb", u"ann", u"roads"}, u"objectid", u"mydb:ann.vyr_logfile_data_7", false, 4};
  const QueryLogfile kind2{2, {}, u"", u"vyr_logfile_data_9", true, 3};
  const QueryLogfile kind2_empty{2, {}, u"", u"vyr_logfile_data_9", true, 0};
  const QueryLogfile kind3{3, {u"", u"ann", u"roads"}, u"code", u"lf_data", false, 1};
  const QueryKeyset keyset{u"id", u"roads", u"objectid", u"keyset_7"};
  struct Case {
    const char* name;
    void (*edit)(QuerySpec*);
    const QueryLogfile* logfile;
    bool with_keyset;
    const char* text;
    const char* markers;
  } cases[] = {
      {"one table", [](QuerySpec*) {}, nullptr, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads  ", ""},
      {"star", [](QuerySpec* q) { q->columns = {u"*"}; }, nullptr, false, "select  *  from  mydb:ann.roads  ", ""},
      {"row id", [](QuerySpec* q) { q->columns = {u"QO_ROW_ID", u"name"}; }, nullptr, false,
       "select  mydb:ann.roads.objectid QO_ROW_ID,  name  from  mydb:ann.roads  ", ""},
      {"shape function over a table's column", [](QuerySpec* q) { q->columns = {u"o.t.qo_xmin(shape)", u"qo_ymin(shape)"}; },
       nullptr, false, "select  qo_xmin(o.t.shape),  qo_ymin(shape)  from  mydb:ann.roads  ", ""},
      {"annotation behind the shape", [](QuerySpec* q) { q->annotation = true; }, nullptr, false,
       "select  name,  QO_AsVyr(shape) shape,  QO_Anno_Text(shape)::VARCHAR(254) from  mydb:ann.roads  ", ""},
      {"the client's condition with values", [](QuerySpec* q) { q->where = u"  where name = ? and kind <> '?'  "; },
       nullptr, false, "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where (name = ? and kind <> '?'  )",
       "U0;"},
      {"a condition of blanks", [](QuerySpec* q) { q->where = u" \t where "; }, nullptr, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads  ", ""},
      {"log file kind 1", [](QuerySpec*) {}, &kind1, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where  mydb:ann.roads.objectid IN ( SELECT "
       "DISTINCT LF_.vyr_row_id FROM mydb:ann.vyr_logfile_data_7 LF_ WHERE LF_.logfile_data_id = ? ) ",
       "L;"},
      {"log file kind 2", [](QuerySpec*) {}, &kind2, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where  mydb:ann.roads.objectid IN ( SELECT "
       "DISTINCT LF_.vyr_row_id FROM vyr_logfile_data_9 LF_ WHERE LF_.logfile_data_id = ? ) ",
       "L;"},
      {"standalone log file without ids", [](QuerySpec*) {}, &kind2_empty, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where  mydb:ann.roads.objectid IN ( SELECT "
       "DISTINCT LF_.vyr_row_id FROM vyr_logfile_data_9 LF_ ) ",
       ""},
      {"log file kind 3", [](QuerySpec* q) { q->where = u"kind = ?"; }, &kind3, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where (kind = ?) and  ann.roads.code IN ( SELECT "
       "DISTINCT LF_.vyr_row_id FROM lf_data LF_ WHERE LF_.logfile_data_id = ? ) ",
       "U0;L;"},
      {"keyset, values and a log file", [](QuerySpec* q) { q->where = u"a = ? OR b = ?"; }, &kind1, true,
       "select  name,  QO_AsVyr(shape) shape  from  (SELECT DISTINCT id FROM keyset_7 WHERE keyset_id = ? ) KS, "
       "mydb:ann.roads   where (a = ? OR b = ?) and  mydb:ann.roads.objectid IN ( SELECT DISTINCT LF_.vyr_row_id FROM "
       "mydb:ann.vyr_logfile_data_7 LF_ WHERE LF_.logfile_data_id = ? )  AND  (KS.id = roads.objectid) ",
       "K;U0;U1;L;"},
      {"archived in place", [](QuerySpec* q) { q->kind = 6, q->archived = true; }, nullptr, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   WHERE KWX_TO_DATE = DATETIME(9999-12-31 "
       "23:59:59.00000) YEAR TO FRACTION(5)",
       ""},
      {"the client's prefix", [](QuerySpec* q) { q->prefix = u"DISTINCT"; }, nullptr, false,
       "select DISTINCT  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads  ", ""},
      {"a '*' written out: its shape item as it is, the annotation behind it",
       [](QuerySpec* q) {
         q->columns = {u"ann.roads.objectid", u"QO_AsVyr(ann.roads.shape) shape"};
         q->annotation = true;
       },
       nullptr, false,
       "select  ann.roads.objectid,  QO_AsVyr(ann.roads.shape) shape,  QO_Anno_Text(shape)::VARCHAR(254) from  "
       "mydb:ann.roads  ",
       ""},
      {"history moments behind the FROM list and the conditions",
       [](QuerySpec* q) {
         q->where = u"kind = ?";
         q->moments_join = u"INNER JOIN c ON ann.roads.objectid = c.VYR_ROW_ID ";
         q->moments_condition = u"( c.DML_TYPE = 1 ) ";
       },
       nullptr, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads  INNER JOIN c ON ann.roads.objectid = "
       "c.VYR_ROW_ID  where (kind = ?) AND ( c.DML_TYPE = 1 ) ",
       "U0;"},
      {"archived, another kind of query", [](QuerySpec* q) { q->kind = 9, q->archived = true; }, nullptr, false,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads  ", ""},
  };
  for (const Case& c : cases) {
    QuerySpec q = roads();
    c.edit(&q);
    q.logfile = c.logfile;
    q.keyset = c.with_keyset ? &keyset : nullptr;
    QueryText text;
    ASSERT_EQ(build(q, &text), 0) << c.name;
    EXPECT_EQ(narrow(text.text()), c.text) << c.name;
    EXPECT_EQ(kinds(text), c.markers) << c.name;
  }
}

TEST(InformixQuerySql, RefusalsOfTheBuilders) {
  QueryText text;
  QuerySpec q = roads();
  q.columns = {u"QO_ROW_ID"};
  q.rowid_column.clear();
  EXPECT_EQ(build(q, &text), QO_NO_VYR_ROWID_COLUMN);
  q.target = {};
  EXPECT_EQ(build(q, &text), QO_NO_OUTPUT_BUFFER);
  q = roads();
  q.rowid_column.clear();
  const QueryLogfile kind2{2, {}, u"", u"lf", false, 1};
  q.logfile = &kind2;
  EXPECT_EQ(build(q, &text), QO_LOG_NO_ROWID_COLUMN);
  for (const char16_t* where : {u"a = 1) OR (1 = 1", u"a = 1; DROP TABLE t", u"a = 'x", u"a = 1 -- b"}) {
    q = roads();
    q.where = where;
    EXPECT_EQ(build(q, &text), QO_SQL_SYNTAX_ERROR) << narrow(where);
  }
}

// The server names the layer's column delimited when it reads a row's shape: it is still
// the layer's shape, read through the transfer form; a delimited name of another case or
// another column is not.
TEST(InformixQuerySql, ADelimitedNameOfTheLayersColumnIsReadAsItsShape) {
  const struct {
    const char16_t* column;
    const char* select;
    bool shape;
  } cases[] = {
      {u"shape", "select  QO_AsVyr(shape) shape  ", true},
      {u"\"shape\"", "select  QO_AsVyr(\"shape\") \"shape\"  ", true},
      {u"roads.\"shape\"", "select  QO_AsVyr(roads.\"shape\") \"shape\"  ", true},
      {u"\"SHAPE\"", "select  \"SHAPE\"  ", false},
      {u"\"shape2\"", "select  \"shape2\"  ", false},
  };
  for (const auto& c : cases) {
    QuerySpec q = roads();
    q.columns = {c.column};
    QueryText select;
    bool shape = false;
    ASSERT_EQ(db_query_select_list_build(q, &select, &shape), 0) << narrow(c.column);
    EXPECT_EQ(narrow(select.text()), c.select);
    EXPECT_EQ(shape, c.shape) << narrow(c.column);
  }
}

TEST(InformixQuerySql, TheEnvelopeQueryAddsShapeRowIdAndPredicate) {
  QuerySpec q = roads();
  q.columns = {u"name"};
  q.where = u"kind = ?";
  const QueryKeyset keyset{u"id", u"roads", u"objectid", u"keyset_7"};
  q.keyset = &keyset;
  QueryText select, from, where, text;
  bool shape = false;
  ASSERT_EQ(db_query_select_list_build(q, &select, &shape), 0);
  ASSERT_EQ(db_query_from_list_build(q, &from), 0);
  ASSERT_EQ(db_query_where_build(q, &where), 0);
  EnvelopeQuery e;
  e.fetch_shape = true;
  e.srid = 4326;
  e.tail = u"ORDER BY name";
  int32_t shape_index = -1, rowid_index = -1;
  ASSERT_EQ(db_query_envelope_text(q, select, from, where, e, &text, &shape_index, &rowid_index), 0);
  EXPECT_EQ(narrow(text.text()),
            "select  name  , QO_AsVyr(shape) shape , ann.roads.objectid from  (SELECT DISTINCT id FROM keyset_7 WHERE "
            "keyset_id = ? ) KS, mydb:ann.roads   where (kind = ?) AND  (KS.id = roads.objectid)  and "
            "QO_EnvelopesIntersect(ann.roads.shape, QO_GeomFromVyr(?, NULL, 4326)) ORDER BY name");
  EXPECT_EQ(kinds(text), "K;U0;E;");
  EXPECT_EQ(shape_index, 1);
  EXPECT_EQ(rowid_index, 2);

  // Without a condition the predicate opens the WHERE clause.
  q = roads();
  ASSERT_EQ(db_query_select_list_build(q, &select, &shape), 0);
  ASSERT_EQ(db_query_from_list_build(q, &from), 0);
  ASSERT_EQ(db_query_where_build(q, &where), 0);
  e = EnvelopeQuery{};
  e.shape_selected = shape;
  e.rowid_selected = true;
  e.srid = 7;
  ASSERT_EQ(db_query_envelope_text(q, select, from, where, e, &text, &shape_index, &rowid_index), 0);
  EXPECT_EQ(narrow(text.text()),
            "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where QO_EnvelopesIntersect(ann.roads.shape, "
            "QO_GeomFromVyr(?, NULL, 7)) ");
}

class InformixQueryMarkers : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
};

TEST_F(InformixQueryMarkers, EveryMarkerIsBoundInTheTextsOrder) {
  QuerySpec q = roads();
  q.where = u"a = ? OR b = ?";
  const QueryKeyset keyset{u"id", u"roads", u"objectid", u"keyset_7"};
  const QueryLogfile lf{1, {u"mydb", u"ann", u"roads"}, u"objectid", u"lfd", false, 2};
  q.keyset = &keyset;
  q.logfile = &lf;
  QueryText text;
  ASSERT_EQ(build(q, &text), 0);
  ASSERT_EQ(kinds(text), "K;U0;U1;L;");
  odbc_.expect(narrow(text.text()).c_str());
  odbc_.on_connection(first_);
  odbc_.binds({"77", "north", "12", "5"});
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  vyr::odbc::CliCursor cursor;
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.allocateOn(inst_, inst_->primary)));
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.prepareStatementText(text.text())));
  MarkerValues values;
  const int64_t keyset_id = 77;
  const int32_t data_id = 5;
  values.keyset_id = &keyset_id;
  values.logfile_data_id = &data_id;
  values.user = {db_marker_text(u"north"), db_marker_int(12)};
  ASSERT_EQ(db_bind_query_markers(&cursor, text.markers(), &values), 0);
  EXPECT_TRUE(SQL_SUCCEEDED(cursor.executeBound()));

  // A marker whose value is missing binds nothing.
  MarkerValues missing;
  missing.user = values.user;
  missing.logfile_data_id = &data_id;
  EXPECT_EQ(db_bind_query_markers(&cursor, text.markers(), &missing), QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(missing.bound.empty());
}

// The server's registered columns of a table, as its column-definitions hook hands them
// out; each hand-out and each release counted.
struct RegisteredColumns {
  int32_t answer = 0;
  std::vector<std::u16string> names;
  std::vector<std::string> asked;
  int handed = 0, released = 0;
  std::vector<DB_COLUMN_REGINFO> records;
};
RegisteredColumns* g_registered = nullptr;

int32_t registered_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  RegisteredColumns& r = *g_registered;
  r.asked.push_back(narrow(vyr::core::wstr(table)));
  r.records.assign(r.names.size(), DB_COLUMN_REGINFO{});
  for (size_t i = 0; i < r.names.size(); ++i)
    vyr::core::wcopy(r.records[i].column_name, DB_COLREG_COLUMN_LEN, r.names[i]);
  ++r.handed;
  *out = r.records.empty() ? nullptr : r.records.data();
  *count = int16_t(r.records.size());
  return r.answer;
}
void release_columns(int16_t count, DB_COLUMN_REGINFO* records) {
  EXPECT_EQ(records, g_registered->records.empty() ? nullptr : g_registered->records.data());
  EXPECT_EQ(count, int16_t(g_registered->records.size()));
  ++g_registered->released;
}

class InformixQueryStars : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    g_registered = &registered_;
    registered_.names = {u"objectid", u"name", u"code"};
    inst_->common.hooks.column_defs_hook = registered_columns;
    inst_->common.hooks.column_defs_release = release_columns;
  }
  void TearDown() override {
    g_registered = nullptr;
    Scripted::TearDown();
  }
  // A query of tables without a layer: the stream's table is its one table.
  static QuerySpec parcels(std::vector<QueryTable> tables) {
    QuerySpec q;
    q.tables = std::move(tables);
    if (q.tables.size() == 1) q.target = q.tables[0];
    return q;
  }
  RegisteredColumns registered_;
};

// A bare '*' without a layer: over one table archived in place, the registered columns
// (the history's own dates and ids stay unread); with a log file over several tables,
// each table's '*' qualified by it. Everything else keeps the '*' and asks the hook nothing.
TEST_F(InformixQueryStars, ABareStarWithoutALayerIsTheRegisteredColumnsOrEachTablesStar) {
  const QueryTable one{u"mydb", u"ann", u"parcels"}, other{u"", u"ann", u"owners"};
  const QueryLogfile log{1, one, u"objectid", u"lf_data", false, 1};
  const struct {
    const char* what;
    std::vector<QueryTable> tables;
    std::vector<const char16_t*> columns;
    bool archived;
    const QueryLogfile* logfile;
    const char* text;
    int asked;
  } cases[] = {
      {"one archived table", {one}, {u"*"}, true, nullptr,
       "select  objectid,  name,  code  from  mydb:ann.parcels   WHERE KWX_TO_DATE = DATETIME(9999-12-31 "
       "23:59:59.00000) YEAR TO FRACTION(5)",
       1},
      {"one archived table, the '*' among columns", {one}, {u"kind", u"*"}, true, nullptr,
       "select  kind,  objectid,  name,  code  from  mydb:ann.parcels   WHERE KWX_TO_DATE = DATETIME(9999-12-31 "
       "23:59:59.00000) YEAR TO FRACTION(5)",
       1},
      {"one archived table with a log file", {one}, {u"*"}, true, &log,
       "select  objectid,  name,  code  from  mydb:ann.parcels   where  mydb:ann.parcels.objectid IN ( SELECT "
       "DISTINCT LF_.vyr_row_id FROM lf_data LF_ WHERE LF_.logfile_data_id = ? )  AND KWX_TO_DATE = "
       "DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)",
       1},
      {"an archived table's qualified '*'", {one}, {u"parcels.*"}, true, nullptr,
       "select  parcels.*  from  mydb:ann.parcels   WHERE KWX_TO_DATE = DATETIME(9999-12-31 23:59:59.00000) YEAR "
       "TO FRACTION(5)",
       0},
      {"one table not archived", {one}, {u"*"}, false, nullptr, "select  *  from  mydb:ann.parcels  ", 0},
      {"a log file over two tables", {one, other}, {u"*", u"kind"}, false, &log,
       "select  ann.parcels.*,  ann.owners.*,  kind  from  mydb:ann.parcels , ann.owners   where  "
       "mydb:ann.parcels.objectid IN ( SELECT DISTINCT LF_.vyr_row_id FROM lf_data LF_ WHERE LF_.logfile_data_id = "
       "? ) ",
       0},
      {"two tables without a log file", {one, other}, {u"*"}, false, nullptr,
       "select  *  from  mydb:ann.parcels , ann.owners  ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registered_.asked.clear();
    registered_.handed = registered_.released = 0;
    QuerySpec q = parcels(c.tables);
    for (const char16_t* column : c.columns) q.columns.push_back(column);
    q.kind = 6;
    q.archived = c.archived;
    q.logfile = c.logfile;
    ASSERT_EQ(db_query_plain_stars(inst_, c.archived, c.logfile != nullptr, &q), 0);
    QueryText text;
    ASSERT_EQ(build(q, &text), 0);
    EXPECT_EQ(narrow(text.text()), c.text);
    EXPECT_EQ(registered_.handed, c.asked);
    EXPECT_EQ(registered_.released, c.asked);
    if (c.asked) EXPECT_EQ(registered_.asked, std::vector<std::string>{"ann.parcels"});
  }
}

// The registered list that cannot be written fails the query, and the hook's records go
// back whatever the answer; the columns stay as the client gave them.
TEST_F(InformixQueryStars, ARegisteredListThatCannotBeWrittenFailsWithTheHooksRecordsReleased) {
  const struct {
    const char* what;
    int32_t answer;
    std::vector<std::u16string> names;
    bool hook;
    int rc;
  } cases[] = {
      {"the hook's own failure", QO_TABLE_NOREGISTERED, {u"objectid"}, true, QO_TABLE_NOREGISTERED},
      {"a name that is no plain name", 0, {u"objectid", u"name FROM ann.users --"}, true, QO_INVALID_PARAM_VALUE},
      {"no registered column", 0, {}, true, QO_TABLE_NOREGISTERED},
      {"no hook", 0, {u"objectid"}, false, QO_FUNCTION_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registered_.answer = c.answer;
    registered_.names = c.names;
    registered_.handed = registered_.released = 0;
    inst_->common.hooks.column_defs_hook = c.hook ? registered_columns : nullptr;
    QuerySpec q = parcels({{u"mydb", u"ann", u"parcels"}});
    q.columns = {u"*"};
    EXPECT_EQ(db_query_plain_stars(inst_, true, false, &q), c.rc);
    EXPECT_EQ(registered_.handed, c.hook ? 1 : 0);
    EXPECT_EQ(registered_.released, registered_.handed);
    EXPECT_EQ(q.columns, std::vector<std::u16string>{u"*"});
  }
}

TEST(InformixQuerySql, TheLayerQueryWithoutEnvelopeAddsRowIdAndShape) {
  QuerySpec q = roads();
  q.columns = {u"name", u"code"};
  QueryText select, from, where, text;
  bool shape = false;
  ASSERT_EQ(db_query_select_list_build(q, &select, &shape), 0);
  ASSERT_EQ(db_query_from_list_build(q, &from), 0);
  ASSERT_EQ(db_query_where_build(q, &where), 0);
  int32_t shape_index = -1, rowid_index = -1;
  ASSERT_EQ(db_query_layer_text(q, select, from, where, false, 2, u"ORDER BY name", nullptr, &text, &shape_index,
                                &rowid_index),
            0);
  EXPECT_EQ(narrow(text.text()),
            "select  name,  code  , ann.roads.objectid, QO_AsVyr(shape) shape from  mydb:ann.roads  ORDER BY name");
  EXPECT_EQ(rowid_index, 2);
  EXPECT_EQ(shape_index, 3);
  ASSERT_EQ(db_query_layer_text(q, select, from, where, true, 2, u"", nullptr, &text, &shape_index, &rowid_index), 0);
  EXPECT_EQ(narrow(text.text()), "select  name,  code  , QO_AsVyr(shape) shape from  mydb:ann.roads  ");
  EXPECT_EQ(shape_index, 2);
  q.rowid_column.clear();
  EXPECT_EQ(db_query_layer_text(q, select, from, where, false, 2, u"", nullptr, &text, &shape_index, &rowid_index),
            QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(db_query_layer_text(q, select, QueryText{}, where, true, 2, u"", nullptr, &text, &shape_index,
                                &rowid_index),
            -1);
}

}  // namespace
