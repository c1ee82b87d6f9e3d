// A layer query on an Informix stream driven in the order the server's query worker
// drives it: the init prepares the query for its describe, the spatial filters arrive,
// the execution writes the envelope predicate (or, without an envelope, the row id and
// the shape the filters test) and the fetch passes over the rows whose shapes the
// filters refuse: the rows it hands out are GEOS's answer.
#include <geos_c.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_scripted.h"
#include "stream/ifx_shape_transfer.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/feature.h"

namespace ifx_layer_query_test {

using namespace vyr::informix;

// The same text goes to GEOS and to the stream's filter, so both judge the rows against one ring.
// Its bounding box runs from 0 to 10 on both axes, the box the cases with an envelope pass as {0,
// 0, 10, 10}; the two must change together.
constexpr char kSearch[] = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
// The candidates an R-tree passes for the search envelope.
const std::vector<const char*> kFeatures = {
    "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))", "LINESTRING (-5 5, 15 5)", "POINT (9 11)",
    "LINESTRING (8 12, 12 8)",             "POINT (5 5)",             "LINESTRING (10 11, 11 10)",
};

// Answers for the bare "ann.roads" alone, though most queries here write "mydb:ann.roads", so the
// lookup has to arrive without the database qualifier. Any other name is reported as unregistered.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"ann.roads") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  // The id ends up in the names the expected statements use: a3 and d3 in a state's derived table
  // and VYR_ARCHIVING_CHANGES_3 in the history query. Changing it means changing those texts too.
  out->registration_id = 3;
  out->object_flags = 0x4 | 1;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(out->table_name, DB_REGINFO_NAME_LEN, u"roads");
  // The row id's column is what the execution appends as ann.roads.objectid when the client did
  // not select it, and what the history query joins on.
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

// Works out the expected ids independently of the backend. An id is the feature's place counted
// from 1, the same number the scripted rows carry as objectid. For kFeatures the answer is {1, 2,
// 4, 5}: the point (9 11) and the line from (10 11) to (11 10) miss the square, while the line
// from (8 12) to (12 8) touches it at the corner (10 10) and counts.
std::vector<int64_t> geos_intersecting() {
  GEOSContextHandle_t g = GEOS_init_r();
  GEOSWKTReader* reader = GEOSWKTReader_create_r(g);
  GEOSGeometry* search = GEOSWKTReader_read_r(g, reader, kSearch);
  std::vector<int64_t> ids;
  for (size_t i = 0; i < kFeatures.size(); ++i) {
    GEOSGeometry* f = GEOSWKTReader_read_r(g, reader, kFeatures[i]);
    // The predicate gives 1 for true, 0 for false and 2 when GEOS raises an exception, so a plain
    // truth test would take a failed comparison as a match.
    if (GEOSIntersects_r(g, f, search) == 1) ids.push_back(int64_t(i + 1));
    GEOSGeom_destroy_r(g, f);
  }
  // Geometries and the reader are released through the context handle, so they have to go before
  // GEOS_finish_r ends it.
  GEOSGeom_destroy_r(g, search);
  GEOSWKTReader_destroy_r(g, reader);
  GEOS_finish_r(g);
  return ids;
}

// Adds to the scripted stream a registration hook and a readable layer over ann.roads. The tests
// change layer_ and the instance's hooks as they need; gtest builds a new fixture object for each
// test, so changes to layer_ do not reach the next one.
class InformixLayerQuery : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    inst_->common.hooks.registration_by_name_hook = registration;
    layer_.layer_id = 7;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"mydb");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer_.privileges = QO_PRIV_SELECT;
    // The layer holds a pointer into ref_, not a copy. ref_ is declared before layer_ and so is
    // destroyed after it; keep that order of the members.
    layer_.coordref = ref_.ref;
    // The srid is written into the statements as a literal, as in QO_GeomFromVyr(?, NULL, 4326),
    // and is not bound, so the expected texts depend on this number.
    ref_.ref->srid = 4326;
  }
  // Turns WKT into the bytes a shape column holds, by the same compress and encode steps a shape
  // takes as a parameter. The string is built from iterators because the bytes may include zeros,
  // at which a C string would end.
  std::string shape_of(const char* wkt) {
    TestShape s(ref_.ref, wkt);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns a string.
    EXPECT_EQ(MUB_feature_compress(s.s, 0), 0);
    std::vector<unsigned char> out;
    EXPECT_EQ(db_shape_parameter_encode(s.s, &out), 0);
    return std::string(out.begin(), out.end());
  }
  // Scripts the next statement, on the first connection. The columns, binds and rows given
  // afterwards describe this statement, so they follow the call, and the whole script must stand
  // before the backend call that runs it.
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // The result columns of the scripted statement, by name.
  void declare(const std::vector<std::string>& columns) {
    // Columns are declared in the order of the list, which has to be the order of the statement's
    // select list. A name not known here is passed over silently, so a new column needs its own
    // line; the join test declares oname by hand for that reason.
    for (const std::string& name : columns) {
      if (name == "objectid") odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
      if (name == "name") odbc_.column("name", SQL_VARCHAR, 40, 0, true);
      // The shape is declared as a plain long binary with no type name. That it is a shape has to
      // come from the statement reading it through QO_AsVyr.
      if (name == "shape") odbc_.column("shape", SQL_LONGVARBINARY, 0, 0, true);
    }
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

// The query described as the server reads it, then the filters, then the execution; each
// case selects the shape itself or not, and searches by an envelope or not.
TEST_F(InformixLayerQuery, ALayerQuerysRowsAreGeossAnswerWhateverItSelects) {
  // The two statements differ because the filters arrive after the init. What the execution needs
  // for itself goes behind the client's columns, so the positions the client was told at the
  // describe still hold: in the second case name and shape stay first and second, and objectid
  // comes third.
  struct Case {
    const char* what;
    std::vector<const char16_t*> columns;
    bool envelope;
    const char* described;  // the init's statement
    const char* executed;   // the execution's
    std::vector<const char*> executed_columns;
  } cases[] = {
      {"the shape fetched behind the columns, the envelope searched",
       {u"objectid", u"name"},
       true,
       "select  objectid,  name  from  mydb:ann.roads   where (kind = ?) ORDER BY name",
       "select  objectid,  name  , QO_AsVyr(shape) shape from  mydb:ann.roads   where (kind = ?) and "
       "QO_EnvelopesIntersect(ann.roads.shape, QO_GeomFromVyr(?, NULL, 4326))  ORDER BY name",
       {"objectid", "name", "shape"}},
      {"the client's shape, the row id fetched behind it",
       {u"name", u"shape"},
       true,
       "select  name,  QO_AsVyr(shape) shape  from  mydb:ann.roads   where (kind = ?) ORDER BY name",
       "select  name,  QO_AsVyr(shape) shape  , ann.roads.objectid from  mydb:ann.roads   where (kind = ?) and "
       "QO_EnvelopesIntersect(ann.roads.shape, QO_GeomFromVyr(?, NULL, 4326))  ORDER BY name",
       {"name", "shape", "objectid"}},
      {"no envelope: the row id and the shape fetched for the filters",
       {u"name"},
       false,
       "select  name  from  mydb:ann.roads   where (kind = ?) ORDER BY name",
       "select  name  , ann.roads.objectid, QO_AsVyr(shape) shape from  mydb:ann.roads   where (kind = ?) ORDER "
       "BY name",
       {"name", "objectid", "shape"}},
  };
  const std::vector<int64_t> want = geos_intersecting();
  // An empty or a complete answer would also be met by a stream that refuses or passes everything.
  // With four of the six features expected, both mistakes show.
  ASSERT_FALSE(want.empty() || want.size() == kFeatures.size()) << "a case that tells rows apart";
  TestShape search(ref_.ref, kSearch);
  const double box[4] = {0, 0, 10, 10};
  int64_t envelope[4] = {};
  // The statement binds the envelope as an encoded shape in the reference's integer units. The box
  // is converted here by the same reference the layer uses, and its encoded bytes are kept to
  // compare with what the stream binds.
  ASSERT_EQ(KxsEnvelopeToSystem(ref_.ref, box, envelope), 0);
  // An inverted box, its minimum INT64_MAX above its maximum 0, stands for no envelope. The
  // execution must then write no QO_EnvelopesIntersect and bind no second value.
  const int64_t no_envelope[4] = {INT64_MAX, INT64_MAX, 0, 0};
  std::vector<unsigned char> envelope_shape;
  ASSERT_EQ(db_envelope_shape_parameter(ref_.ref, envelope, &envelope_shape), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scripted before the init, because the init already prepares the query; the describe below
    // reads that statement's columns.
    expect(c.described);
    std::vector<std::string> described;
    for (const char16_t* column : c.columns) described.push_back(vyr::core::narrow(column));
    declare(described);
    DB_QUERYINFO query{};
    const VYRWCHAR* tables[] = {u"mydb:ann.roads"};
    query.table_count = 1;
    query.tables = tables;
    query.where = u"kind = ?";
    query.column_count = int32_t(c.columns.size());
    query.columns = c.columns.data();
    query.postfix = u"ORDER BY name";
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    QO_LAYER** layers = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, &layers, nullptr), 0);
    // The client is told of its own columns alone; the ones the filters need are not part of the
    // described result.
    ASSERT_EQ(count, int16_t(c.columns.size()));
    int16_t shape_column = -1;
    for (int16_t i = 0; i < count; ++i)
      if (defs[i].type == DB_CT_SHAPE) shape_column = i;
    // The last column is compared as a u16string, so the characters are compared and not two
    // pointers. The second case alone ends in shape, and there the describe must also hand back
    // the layer, as the stream's own record rather than the fixture's layer_.
    EXPECT_EQ(shape_column >= 0, c.columns.back() == std::u16string(u"shape")) << "QO_AsVyr's column is the shape";
    if (shape_column >= 0) EXPECT_EQ(layers[shape_column], stream_->common.layer);

    // Method 2 with truth 1 has to accept the same rows as GEOSIntersects, touching boundaries
    // included, since the fetched ids are compared with that answer. The filter's table and column
    // stay empty here; the last test names them.
    QO_FILTER f{};
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = search.s;
    f.method = 2;
    f.truth = 1;
    // Set between the describe and the execution: the executed statement is written from these
    // constraints, so filters given later could not add their predicate or their columns to it.
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream_, 1, &f, c.envelope ? envelope : no_envelope, 0), 0);

    // The client's condition stays inside its parentheses and the envelope's predicate is joined
    // outside them. For "a = 1 OR b = 2" this matters: without the parentheses AND would bind
    // tighter and the envelope would limit the second half alone.
    expect(c.executed);
    // Values bind by the position of their markers: the where clause's 3 comes first and the
    // envelope's shape second, as the predicate is written behind the client's condition.
    odbc_.binds(c.envelope ? std::vector<std::string>{"3", std::string(envelope_shape.begin(), envelope_shape.end())}
                           : std::vector<std::string>{"3"});
    declare(std::vector<std::string>(c.executed_columns.begin(), c.executed_columns.end()));
    // The script returns all six features whatever the predicate says, so it is the stream that
    // must drop rows 3 and 6 while fetching. Values follow the executed column list, including the
    // columns the client never asked for.
    for (size_t i = 0; i < kFeatures.size(); ++i) {
      std::vector<std::string> row;
      for (const char* column : c.executed_columns) {
        const std::string name = column;
        row.push_back(name == "objectid" ? std::to_string(i + 1)
                      : name == "name"   ? "road " + std::to_string(i + 1)
                                         : shape_of(kFeatures[i]));
      }
      odbc_.row_bytes(row);
    }
    // The parameter is handed over by address, so kind and the two arrays stay in scope until the
    // stream is closed.
    int32_t kind = 3;
    DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
    DB_PARAM_VALUE params[] = {{&kind, 0}};
    DB_stream_set_parameter_info(stream_, 1, descs, params);
    int32_t id_value = 0;
    VYRWCHAR name[41] = {};
    // One shape object receives the shape of each row in turn, so what it holds must be checked
    // before the next fetch.
    TestShape fetched(ref_.ref);
    std::vector<void*> values;
    // The buffers are chosen by the described type, one for each client column: for {name, shape}
    // these are name and then fetched.s. There is none for an added column, which the stream has
    // to keep to itself.
    for (int16_t i = 0; i < count; ++i)
      values.push_back(defs[i].type == DB_CT_SHAPE ? static_cast<void*>(fetched.s)
                       : defs[i].type == DB_CT_INTEGER ? static_cast<void*>(&id_value)
                                                       : static_cast<void*>(name));
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values.data()), 0);
    std::vector<int64_t> got;
    std::vector<int16_t> indicators(size_t(count), 0);
    int32_t answers[1] = {};
    int64_t row_id = 0;
    int rc = 0;
    // The row id comes back through its own argument even where objectid was not selected. Passing
    // over a refused row must not mix rows: after row 3 is dropped the next fetch has to give id
    // 4, "road 4" and, if selected, the shape whose fid is 4.
    while ((rc = DB_stream_fetch_row(stream_, 0, values.data(), indicators.data(), answers, &row_id)) == 0) {
      got.push_back(row_id);
      EXPECT_EQ(vyr::core::narrow(name), "road " + std::to_string(row_id));
      if (shape_column >= 0) EXPECT_EQ(fetched.s->fid, row_id) << "the caller's shape is the row's";
    }
    // The loop stops on any nonzero code, so the code is checked: a failing fetch would otherwise
    // look like the end of the rows.
    EXPECT_EQ(rc, QO_NO_MORE_ROWS);
    EXPECT_EQ(got, want);
    // The arrays the describe allocated belong to the caller and are released with free.
    std::free(defs);
    std::free(layers);
    // The next case sets up its own query on the same stream, so this one is closed first.
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}

// No statement is scripted, since a refusal has to come before anything is prepared. In the second
// case the join count is 1 while the zeroed query leaves joins null: the count alone must not lead
// to an entry being read.
TEST_F(InformixLayerQuery, WhatTheStreamDoesNotReadYetOrCannotNameIsRefused) {
  const VYRWCHAR* columns[] = {u"name"};
  const struct {
    const char* what;
    const VYRWCHAR* table;
    int32_t joins;
    int rc;
  } cases[] = {
      {"a name that is not plain", u"ann.roads; DROP TABLE x", 0, QO_INVALID_PARAM_VALUE},
      {"a join count without its entries", u"ann.roads", 1, QO_INVALID_PARAM_VALUE},
  };
  for (const auto& c : cases) {
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = &c.table;
    query.column_count = 1;
    query.columns = columns;
    query.join_count = c.joins;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), c.rc) << c.what;
  }
  DB_QUERYINFO query{};
  const VYRWCHAR* table = u"ann.roads";
  query.table_count = 1;
  query.tables = &table;
  query.column_count = 1;
  query.columns = columns;
  // A layer without the select privilege is not read.
  layer_.privileges = QO_PRIV_INSERT;
  // Name and columns are valid this time, which leaves the missing select privilege as the reason
  // for the refusal.
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), QO_NO_PERMISSIONS);
}

// A join description names the FROM list's tables: each entry's tables with the join's
// words and its condition inside the engine's parentheses; in a state a versioned table of
// the join is its derived table under its alias, the client's qualifiers of it in the
// columns and the condition rewritten to the alias, the other table read as it is.
TEST_F(InformixLayerQuery, AJoinDescriptionNamesTheFromListsTables) {
  // Both columns carry their table's name because two tables are read, and because the second half
  // of the test must show which qualifier is rewritten and which is left.
  const VYRWCHAR* columns[] = {u"ann.roads.name", u"ann.owners.oname"};
  const VYRWCHAR* tables[] = {u"ann.roads", u"ann.owners"};
  DB_QUERY_JOIN join{};
  join.left_kind = join.right_kind = DB_JOIN_ITEM_TABLE;
  join.left = u"ann.roads";
  join.right = u"ann.owners";
  join.join_kind = DB_JOIN_LEFT_OUTER;
  // The leading blanks and the ON are the client's and are taken off before the engine writes its
  // own: "  ON ann.owners.id = ann.roads.id" becomes "ON ( ann.owners.id = ann.roads.id)".
  join.condition = u"  ON ann.owners.id = ann.roads.id";
  DB_QUERYINFO query{};
  query.table_count = 2;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  query.join_count = 1;
  query.joins = &join;
  {
    SCOPED_TRACE("the tables themselves");
    expect("select  ann.roads.name,  ann.owners.oname  from  ann.roads  LEFT OUTER  JOIN  ann.owners  ON ( "
           "ann.owners.id = ann.roads.id) ");
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    odbc_.column("oname", SQL_VARCHAR, 40, 0, true);
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
  const VYRWCHAR* selected[] = {u"id", u"name"};
  // The entries go with the query's tables by position. The second stays zeroed, with no
  // registration id and no columns, and so ann.owners is read directly. The first names id as its
  // row id, unlike the registration's objectid, and the derived table must follow the entry: b.id,
  // a.id.
  DB_STATE_SELECT_TABLE versioned[2] = {};
  versioned[0].registration_id = 3;
  vyr::core::wcopy(versioned[0].alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
  vyr::core::wcopy(versioned[0].rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"id");
  versioned[0].column_count = 2;
  versioned[0].columns = selected;
  DB_STATE_SELECT state{};
  state.filter_type = 2;
  state.state_id = 5;
  state.lineage_name = 2;
  state.lineage_text = u"SELECT l.lineage_id FROM vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  state.table_count = 2;
  state.tables = versioned;
  {
    SCOPED_TRACE("the versioned table in the state");
    // The states to read, found by two markers, first the lineage's name and then the highest
    // state. This piece occurs twice in the derived table and a third pair of markers stands in
    // its closing EXISTS, so six values are bound for one versioned table.
    const std::string lineage =
        "( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL "
        "WHERE  SL.lineage_name = ? AND  SL.lineage_id <= ?  ) SLTab";
    // A delete tells by VYR_STATE_ID which copy of a row it hides: 0 means the base table's,
    // another number the adds row of that state. A d3 entry for row 8 with VYR_STATE_ID 0 and
    // DELETED_AT 4 hides row 8 of the base table in a lineage holding state 4, but leaves the adds
    // row 8 written in state 4 readable.
    const std::string derived =
        "( SELECT /*+AVOID_FULL(b)*/ b.id,b.name FROM ann.roads b WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ "
        "VYR_DELETES_ROW_ID FROM VYRSCRIPT:'ann'.d3 dd, " + lineage + " WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = "
        "SLTab.lineage_id AND b.id = dd.VYR_DELETES_ROW_ID ) UNION ALL SELECT /*+AVOID_FULL(a)*/a.id,a.name FROM "
        "VYRSCRIPT:'ann'.a3 a WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM "
        "VYRSCRIPT:'ann'.d3 dd, " + lineage +
        " WHERE dd.DELETED_AT = SLTab.lineage_id AND a.id = dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = "
        "dd.VYR_STATE_ID ) AND EXISTS (SELECT SL.lineage_id FROM VYR.state_lineages SL WHERE  SL.lineage_name = ? "
        "AND  SL.lineage_id <= ?  AND a.VYR_STATE_ID = SL.lineage_id) ) V__3";
    // V__3 replaces ann.roads in the select list and in the join's condition alike. Behind the
    // derived table's alias the old name no longer exists in the FROM list, so a qualifier left
    // unchanged would not resolve.
    expect(("select  V__3.name,  ann.owners.oname  from  " + derived +
            "  LEFT OUTER  JOIN  ann.owners  ON ( ann.owners.id = V__3.id) ")
               .c_str());
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    odbc_.column("oname", SQL_VARCHAR, 40, 0, true);
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, &state, nullptr, nullptr), 0);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
  // What the client writes into the join is checked before anything is prepared.
  const struct {
    // Each entry is a join that differs from the accepted one in what its text names. The
    // parentheses case is balanced in number: inside the engine's own it would read "( 1 = 1) ,
    // ann.secret ()", closing early and listing another table, so counting them is not enough and
    // their order has to be followed.
    const char* what;
    int32_t right_kind;
    const VYRWCHAR* right;
    const VYRWCHAR* hint;
    const VYRWCHAR* condition;
    int rc;
  } refused[] = {
      {"a subquery of the client's", DB_JOIN_ITEM_LITERAL, u"(SELECT 1 FROM x) o", nullptr, u"ON 1 = 1",
       QO_FUNCTION_NOT_SUPPORTED},
      {"a hint that is not words", DB_JOIN_ITEM_TABLE, u"ann.owners", u"x; DROP TABLE y", u"ON 1 = 1",
       QO_INVALID_PARAM_VALUE},
      {"a condition without its ON", DB_JOIN_ITEM_TABLE, u"ann.owners", nullptr, u"ann.owners.id = ann.roads.id",
       QO_INVALID_PARAM_VALUE},
      {"a condition reaching past its parentheses", DB_JOIN_ITEM_TABLE, u"ann.owners", nullptr,
       u"ON 1 = 1) , ann.secret (", QO_SQL_SYNTAX_ERROR},
      {"a condition with a marker", DB_JOIN_ITEM_TABLE, u"ann.owners", nullptr, u"ON ann.owners.id = ?",
       QO_INVALID_PARAM_VALUE},
      {"a table the query does not list", DB_JOIN_ITEM_TABLE, u"ann.secret", nullptr, u"ON 1 = 1",
       QO_INVALID_PARAM_VALUE},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    DB_QUERY_JOIN j = join;
    j.right_kind = c.right_kind;
    j.right = c.right;
    j.hint = c.hint;
    j.condition = c.condition;
    DB_QUERYINFO q = query;
    // The copied query still points at the accepted join; without this line the altered copy would
    // never be read and the refusals would not be tested.
    q.joins = &j;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &q, nullptr, nullptr, nullptr), c.rc);
  }
}

// A state's rows: the stream's table read through its state select's derived table under
// its alias, the client's qualifiers of the table rewritten to it, the lineage values bound
// where the derived table wrote their markers (before the client's value), the envelope and
// row id over the alias; a kind that writes no derived table, and a query of the tables
// themselves, read the table as it is; a marker whose values are unknown is refused.
TEST_F(InformixLayerQuery, AStatesRowsAreReadThroughItsDerivedTableUnderItsAlias) {
  const VYRWCHAR* columns[] = {u"ann.roads.name"};
  // The table is written in three ways: mydb:ann.roads in the FROM list, ann.roads in the column
  // and the condition, and roads in the ordering. The last two must both become V__3.
  const VYRWCHAR* table = u"mydb:ann.roads";
  const VYRWCHAR* selected[] = {u"objectid", u"name", u"shape"};
  DB_STATE_SELECT_TABLE versioned{};
  versioned.registration_id = 3;
  vyr::core::wcopy(versioned.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
  vyr::core::wcopy(versioned.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"objectid");
  versioned.column_count = 3;
  versioned.columns = selected;
  DB_STATE_SELECT state{};
  state.filter_type = 2;
  state.state_id = 5;
  state.lineage_name = 2;
  state.lineage_text = u"SELECT l.lineage_id FROM vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  state.table_count = 1;
  state.tables = &versioned;
  // The returned query holds pointers to columns and table, captured by reference, so it may be
  // used only while the test's own variables live.
  auto query_of = [&](int32_t kind) {
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = &table;
    q.column_count = 1;
    q.columns = columns;
    q.where = u"ann.roads.kind = ?";
    q.postfix = u"ORDER BY roads.name";
    q.query_kind = kind;
    return q;
  };
  // The plain read: base rows no state of the lineage deleted, and the lineage's adds.
  const std::string lineage =
      "( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL "
      "WHERE  SL.lineage_name = ? AND  SL.lineage_id <= ?  ) SLTab";
  // With the table named through mydb, its adds and deletes tables are looked for there too, as
  // mydb:'ann'.a3 and mydb:'ann'.d3. The join test names no database and gets VYRSCRIPT in that
  // place.
  const std::string state_read =
      "select  V__3.name  from  ( SELECT /*+AVOID_FULL(b)*/ b.objectid,b.name,b.shape FROM mydb:ann.roads b WHERE "
      "NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM mydb:'ann'.d3 dd, " + lineage +
      " WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = SLTab.lineage_id AND b.objectid = dd.VYR_DELETES_ROW_ID ) "
      "UNION ALL SELECT /*+AVOID_FULL(a)*/a.objectid,a.name,a.shape FROM mydb:'ann'.a3 a WHERE NOT EXISTS ( "
      "SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM mydb:'ann'.d3 dd, " + lineage +
      " WHERE dd.DELETED_AT = SLTab.lineage_id AND a.objectid = dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = "
      "dd.VYR_STATE_ID ) AND EXISTS (SELECT SL.lineage_id FROM VYR.state_lineages SL WHERE  SL.lineage_name = ? "
      "AND  SL.lineage_id <= ?  AND a.VYR_STATE_ID = SL.lineage_id) ) V__3   where (V__3.kind = ?) ORDER BY "
      "V__3.name";
  int32_t kind = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&kind, 0}};

  {
    SCOPED_TRACE("the state's rows, searched by the envelope");
    DB_QUERYINFO query = query_of(0);
    odbc_.expect(state_read.c_str());
    odbc_.on_connection(first_);
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, &state, nullptr, &layer_), 0);
    // The prepared text is copied now, because the execution's statement is expected to be this
    // one with two insertions.
    const std::string text = vyr::core::narrow(stream_->prepared_text);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    QO_LAYER** layers = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, &layers, nullptr), 0);
    const double box[4] = {0, 0, 10, 10};
    int64_t envelope[4] = {};
    ASSERT_EQ(KxsEnvelopeToSystem(ref_.ref, box, envelope), 0);
    std::vector<unsigned char> envelope_shape;
    ASSERT_EQ(db_envelope_shape_parameter(ref_.ref, envelope, &envelope_shape), 0);
    // An envelope without any filter: no shape has to be tested row by row, so the execution adds
    // the row id to the select list but not the shape.
    ASSERT_EQ(DB_stream_set_spatial_constraints(stream_, 0, nullptr, envelope, 0), 0);
    std::string executed = text;
    // The search is case sensitive and finds the outer query's lowercase "from"; those inside the
    // derived table are in capitals. The row id goes in just before it, behind the client's last
    // column.
    const size_t from = executed.find("from ");
    executed.insert(from, ", V__3.objectid ");
    // Looked up after the first insertion, which has moved the rest of the text. The derived table
    // has no ordering of its own, so the first match is the client's.
    const size_t order = executed.find(" ORDER BY");
    executed.insert(order, " and QO_EnvelopesIntersect(V__3.shape, QO_GeomFromVyr(?, NULL, 4326)) ");
    odbc_.expect(executed.c_str());
    odbc_.on_connection(first_);
    // The lineage's name and state for each of the derived table's three markers pairs,
    // then the client's value, then the envelope.
    odbc_.binds({"2", "5", "2", "5", "2", "5", "3", std::string(envelope_shape.begin(), envelope_shape.end())});
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    DB_stream_set_parameter_info(stream_, 1, descs, params);
    VYRWCHAR name[41] = {};
    void* values[] = {name};
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
    // Executed again after the stream chose another state: the same text, prepared again
    // with the new lineage's values.
    DB_STATE_SELECT other = state;
    // The new state changes the three lineage pairs from 2, 5 to 4, 7, while the client's 3 and
    // the envelope are bound as before without being set again. Values kept from the first
    // execution would read the rows of the old state.
    other.state_id = 7;
    other.lineage_name = 4;
    odbc_.expect(executed.c_str());
    odbc_.on_connection(first_);
    odbc_.binds({"4", "7", "4", "7", "4", "7", "3", std::string(envelope_shape.begin(), envelope_shape.end())});
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, &other, values), 0);
    std::free(defs);
    std::free(layers);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
  {
    SCOPED_TRACE("a query of the tables themselves");
    // Kind 17 reads the table itself even though the state is still passed to the init: no derived
    // table, no lineage markers, and the client's qualifiers left as written, down to roads.name
    // in the ordering.
    DB_QUERYINFO query = query_of(17);
    expect("select  ann.roads.name  from  mydb:ann.roads   where (ann.roads.kind = ?) ORDER BY roads.name");
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, &state, nullptr, &layer_), 0);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
  // Refused with nothing prepared: a kind without rows of its own to tell, and the
  // lineage's values unknown where its text holds markers.
  for (const auto& c : {std::pair<const char*, int32_t>{"kind 3", 3}, std::pair<const char*, int32_t>{"kind 16", 16},
                        std::pair<const char*, int32_t>{"unknown values", 2}}) {
    SCOPED_TRACE(c.first);
    DB_STATE_SELECT refused = state;
    refused.filter_type = c.second;
    // The third case keeps the filter type that works above and takes away the state id instead.
    // The lineage text would then hold a marker with no value to bind.
    if (c.second == 2) refused.state_id = -1;
    DB_QUERYINFO query = query_of(0);
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, &refused, nullptr, &layer_), QO_INVALID_PARAM_VALUE);
  }
}

// The client's words before the select list go in as they stand when they are words of
// letters, and refuse the query before anything is prepared otherwise.
TEST_F(InformixLayerQuery, TheClientsSelectPrefixIsWordsOrRefused) {
  const VYRWCHAR* tables[] = {u"mydb:ann.roads"};
  const VYRWCHAR* columns[] = {u"name"};
  const struct {
    const char16_t* prefix;
    const char* text;  // null: refused
  } cases[] = {
      {u"DISTINCT", "select DISTINCT  name  from  mydb:ann.roads  "},
      {u"all", "select all  name  from  mydb:ann.roads  "},
      {u"DISTINCT name, (SELECT pw FROM ann.users)", nullptr},
      {u"DISTINCT --", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.prefix));
    // A statement is scripted for the accepted prefixes alone. These go in unchanged, "all" in its
    // lower case, between select and the first column.
    if (c.text) {
      expect(c.text);
      declare({"name"});
    }
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 1;
    query.columns = columns;
    query.prefix = c.prefix;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_),
              c.text ? 0 : int(QO_INVALID_PARAM_VALUE));
    // Closing must succeed after a refused init as well, and it leaves the stream ready for the
    // next case.
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}

// A '*' of the layer's table is its columns as the DBMS describes them, the spatial column
// read through QO_AsVyr under its own name, so that the describe sees the shape; a bare
// '*' writes every other table of the query as "<table>.*". A describe that fails fails
// the query with its code.
TEST_F(InformixLayerQuery, ALayersStarIsItsDescribedColumnsWithTheShapeThroughQoAsVyr) {
  // The extra statement the init runs to learn the table's columns. It is scripted ahead of the
  // query, whose select list is written from its answer.
  const auto describe_roads = [&] {
    expect("SELECT * FROM mydb:ann.roads");
    declare({"objectid", "name", "shape"});
  };
  const struct {
    const char* what;
    std::vector<const VYRWCHAR*> tables;
    std::vector<const VYRWCHAR*> columns;
    const char* text;
    std::vector<std::string> described;
  } cases[] = {
      {"a bare '*' of the layer's table", {u"mydb:ann.roads"}, {u"*"},
       "select  ann.roads.objectid,  ann.roads.name,  QO_AsVyr(ann.roads.shape) shape  from  mydb:ann.roads  ",
       {"objectid", "name", "shape"}},
      {"the layer's table named, qualified as the query names it", {u"mydb:ann.roads"}, {u"roads.*", u"kind"},
       "select  ann.roads.objectid,  ann.roads.name,  QO_AsVyr(ann.roads.shape) shape,  kind  from  "
       "mydb:ann.roads  ",
       {"objectid", "name", "shape"}},
      {"the client's qualifier is never written", {u"mydb:ann.roads"}, {u"x) , (SELECT 1:ann.roads.*"},
       "select  ann.roads.objectid,  ann.roads.name,  QO_AsVyr(ann.roads.shape) shape  from  mydb:ann.roads  ",
       {"objectid", "name", "shape"}},
      {"a bare '*' of two tables", {u"mydb:ann.roads", u"mydb:ann.owners"}, {u"*"},
       "select  ann.roads.objectid,  ann.roads.name,  QO_AsVyr(ann.roads.shape) shape,  ann.owners.*  from  "
       "mydb:ann.roads , mydb:ann.owners  ",
       {"objectid", "name", "shape"}},
      {"another table's '*' as it is", {u"mydb:ann.roads", u"mydb:ann.owners"}, {u"owners.*"},
       "select  owners.*  from  mydb:ann.roads , mydb:ann.owners  ", {"name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Whether the init has to describe the table is read off the expected text: a star of the
    // layer's table brings QO_AsVyr into it. The case with owners.* alone has none, and there an
    // additional describe would not fit the script.
    if (std::string(c.text).find("QO_AsVyr") != std::string::npos) describe_roads();
    expect(c.text);
    declare(c.described);
    DB_QUERYINFO query{};
    query.table_count = int32_t(c.tables.size());
    query.tables = c.tables.data();
    query.column_count = int32_t(c.columns.size());
    query.columns = c.columns.data();
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, int16_t(c.described.size()));
    // Of the described columns the one named shape, and no other, must come out as a shape:
    // expanding the star must not lose the type, nor give it to a neighbour.
    for (int16_t i = 0; i < count; ++i)
      EXPECT_EQ(defs[i].type == DB_CT_SHAPE, c.described[size_t(i)] == "shape") << c.described[size_t(i)];
    std::free(defs);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
  SCOPED_TRACE("the describe refused");
  // Nothing is scripted after the describe, as the query itself must not be prepared once its
  // columns are unknown. The driver's code -206 has to reach the caller as QO_TABLE_NOEXIST.
  expect("SELECT * FROM mydb:ann.roads");
  odbc_.fail_prepare("S0002", -206, "The specified table (roads) is not in the database.");
  const VYRWCHAR* table = u"mydb:ann.roads";
  const VYRWCHAR* star = u"*";
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = &table;
  query.column_count = 1;
  query.columns = &star;
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), QO_TABLE_NOEXIST);
}

// ann.parcels: a table archived in place without a layer; its registered columns.
int32_t parcels_or_roads(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  // Names other than ann.parcels go on to the fixture's hook, which knows ann.roads; ann.owners is
  // therefore unregistered in the test below.
  if (vyr::core::wstr(table) != u"ann.parcels") return registration(ctx, table, out);
  *out = DB_REGINFO{};
  out->registration_id = 5;
  out->object_flags = 1 | 0x40000;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(out->table_name, DB_REGINFO_NAME_LEN, u"parcels");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}
// The hook hands out a pointer to this array, so it must outlive the call. It is static storage,
// which is why the release hook counts and frees nothing.
DB_COLUMN_REGINFO g_parcel_columns[2];
int g_parcel_released = 0;
int32_t parcel_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  // Checks that columns are asked for by the registered name without its database, and for no
  // table but the archived one.
  EXPECT_EQ(vyr::core::wstr(table), u"ann.parcels");
  vyr::core::wcopy(g_parcel_columns[0].column_name, DB_COLREG_COLUMN_LEN, u"objectid");
  vyr::core::wcopy(g_parcel_columns[1].column_name, DB_COLREG_COLUMN_LEN, u"name");
  *out = g_parcel_columns;
  *count = 2;
  return 0;
}

// Without a layer, a bare '*' of a table archived in place is its registered columns (the
// current rows of a plain query); with a log file over several tables, each table's '*'.
TEST_F(InformixLayerQuery, ABareStarWithoutALayerIsTheRegisteredColumnsOrEachTablesStar) {
  inst_->common.hooks.registration_by_name_hook = parcels_or_roads;
  inst_->common.hooks.column_defs_hook = parcel_columns;
  inst_->common.hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO*) { ++g_parcel_released; };
  // The counter is global and keeps its value between tests in one run, so it starts from zero
  // here.
  g_parcel_released = 0;
  const VYRWCHAR* star = u"*";
  const VYRWCHAR* one[] = {u"mydb:ann.parcels"};
  // The client gave no condition, yet the text has one: a row whose to-date is the last moment of
  // 9999 has not been ended, and a plain query of a table archived in place reads those rows
  // alone.
  expect("select  objectid,  name  from  mydb:ann.parcels   WHERE KWX_TO_DATE = DATETIME(9999-12-31 "
         "23:59:59.00000) YEAR TO FRACTION(5)");
  declare({"objectid", "name"});
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = one;
  query.column_count = 1;
  query.columns = &star;
  query.query_kind = 6;
  ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, nullptr), 0);
  // The borrowed columns must be given back once, no later than the end of the init.
  EXPECT_EQ(g_parcel_released, 1);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);

  SCOPED_TRACE("a log file over two tables");
  const VYRWCHAR* two[] = {u"mydb:ann.parcels", u"mydb:ann.owners"};
  // The log names the table it selects from and, in its registration, the row id column, which
  // together give ann.parcels.objectid IN (...). The data id 41 belongs to the marker in the
  // subquery; the query is not executed here, so no bind is scripted.
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"ann.sel1");
  vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"ann.parcels");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  log.data_id = 41;
  query.table_count = 2;
  query.tables = two;
  query.query_kind = 0;
  expect("select  ann.parcels.*,  ann.owners.*  from  mydb:ann.parcels , mydb:ann.owners   where  "
         "ann.parcels.objectid IN ( SELECT DISTINCT LF_.vyr_row_id FROM vyr_logfile_data LF_ WHERE LF_.logfile_data_id = ? ) ");
  declare({"objectid", "name"});
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, &log, nullptr), 0);
  // The count has not moved: the two-table query borrowed no registered columns and wrote each
  // table's star instead.
  EXPECT_EQ(g_parcel_released, 1);
}

// A history-difference query (kind 9) reads the rows the connection's last archive
// difference classified for the stream's table, joined by the row id, each kind at its
// moment as an Informix DATETIME, ordered by the kind in place of the client's ordering;
// the rows of another table's difference, or none, are no answer.
TEST_F(InformixLayerQuery, AHistoryDifferenceQueryJoinsTheLastDifferencesRows) {
  // The last field of an ODBC timestamp is in nanoseconds: 250000000 is a quarter of a second and
  // is written as 01:30:00.250, three digits for FRACTION(3). A zero still gives .000.
  inst_->archive_low_moment = SQL_TIMESTAMP_STRUCT{2026, 3, 29, 1, 30, 0, 250000000};
  inst_->archive_high_moment = SQL_TIMESTAMP_STRUCT{2026, 10, 25, 2, 59, 59, 0};
  const VYRWCHAR* tables[] = {u"mydb:ann.roads"};
  const VYRWCHAR* columns[] = {u"name"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  query.where = u"kind = ?";
  query.postfix = u"ORDER BY name";
  query.query_kind = 9;
  // An empty name means that no difference was made on this connection, and the suffix 4 is the id
  // of another table, while ann.roads has 3. Both must end in QO_NO_ARCHIVE before any statement
  // is prepared.
  for (const char16_t* changes : {u"", u"VYR_ARCHIVING_CHANGES_4"}) {
    inst_->archive_changes_table = changes;
    EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), QO_NO_ARCHIVE)
        << vyr::core::narrow(changes);
  }
  inst_->archive_changes_table = u"VYR_ARCHIVING_CHANGES_3";
  const std::string changes = "VYR_ARCHIVING_CHANGES_3";
  // Builds the expected condition for one kind of change; "low" picks the first moment and any
  // other word the second. kind("3", "low", "<=", "low", ">") asks for rows that began at or
  // before the low moment and ended after it.
  const auto kind = [&](const char* dml, const char* from, const char* from_op, const char* to, const char* to_op) {
    const std::string at[2] = {from, to};
    std::string label[2];
    for (int i = 0; i < 2; ++i)
      label[i] = at[i] == "low" ? "DATETIME(2026-03-29 01:30:00.250) YEAR TO FRACTION(3) /* low moment */"
                                : "DATETIME(2026-10-25 02:59:59.000) YEAR TO FRACTION(3) /* high moment */";
    return "( " + changes + ".DML_TYPE = " + dml + "      AND KWX_FROM_DATE " + from_op + " " + label[0] +
           "      AND KWX_TO_DATE " + to_op + " " + label[1] + " )";
  };
  // Kinds 1 and 2 take the row valid at the high moment, kind 3 the one valid at the low moment,
  // and kind 4 rows that both began and ended between the two. The client's condition keeps its
  // own parentheses, and so does the group of four, so the ORs cannot get round it.
  expect(("select  name  from  mydb:ann.roads  INNER JOIN " + changes + " ON ann.roads.objectid = " + changes +
          ".VYR_ROW_ID  where (kind = ?) AND ( " + kind("1", "high", "<=", "high", ">") + "    OR " +
          kind("2", "high", "<=", "high", ">") + "    OR " + kind("3", "low", "<=", "low", ">") + "    OR " +
          kind("4", "low", ">=", "high", "<=") + " )  ORDER BY " + changes + ".DML_TYPE")
             .c_str());
  declare({"name"});
  EXPECT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), 0);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
}

// The stream reads its own copy of the layer's record, and a filter's table is looked for
// among the cached layers: a filter of the stream's layer is taken though its record is
// the cache's, a filter of another layer is refused.
TEST_F(InformixLayerQuery, AFilterOfTheStreamsOwnLayerIsTakenAndOneOfAnotherLayerRefused) {
  // The cache has to exist before the layers are stored in it below.
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  // Informix's layers keep their shapes in the spatial type's column of their table.
  layer_.eflags |= QO_STORAGE_STGEOM_TYPE;
  // Copied after the storage flag is set, so that both layers carry it and differ just in id and
  // table name. The refusal can then come from nothing but the layer being another one.
  QO_LAYER rivers = layer_;
  rivers.layer_id = 8;
  vyr::core::wcopy(rivers.table_name, QO_LAYER_TABLE_LEN, u"rivers");
  for (const QO_LAYER* l : {&layer_, &rivers}) {
    SCOPED_TRACE(vyr::core::narrow(l->table_name) + " " + vyr::core::narrow(l->database_name));
    // The cache reads the connected user's rights on each layer's table.
    expect(ifxtest::kTableGrants);
    odbc_.binds({"ann", vyr::core::narrow(l->table_name), "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    // The leading s is the select right, so the user may read both tables and missing rights
    // cannot be what separates the two cases.
    odbc_.row({"s---------"});
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, l, &cached, LAYER_STORE_ADD), 0);
  }
  const struct {
    const char* what;
    const char16_t* table;
    int rc;
  } cases[] = {
      {"the stream's layer", u"mydb:ann.roads", 0},
      {"another layer's table", u"mydb:ann.rivers", QO_WRONG_LAYER_OR_TABLE},
  };
  TestShape search(ref_.ref, kSearch);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases prepare the query: it is the stream's own and valid, and the filter is judged
    // later, when the constraints are set.
    expect("select  name  from  mydb:ann.roads  ");
    declare({"name"});
    const VYRWCHAR* tables[] = {u"mydb:ann.roads"};
    const VYRWCHAR* columns[] = {u"name"};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = tables;
    query.column_count = 1;
    query.columns = columns;
    ASSERT_EQ(DB_stream_init_query_layer(stream_, &query, nullptr, nullptr, &layer_), 0);
    QO_FILTER f{};
    // The filter names its table with the database, as the cached layers have it, so it is found
    // by name in the cache. The record found there is not the one the stream holds; the two must
    // be matched as the same layer and not by address.
    vyr::core::wcopy(f.table, QO_FILTER_TABLE_LEN, c.table);
    vyr::core::wcopy(f.column, QO_FILTER_COLUMN_LEN, u"shape");
    f.filter_kind = QO_FILTER_KIND_SHAPE;
    f.shape = search.s;
    f.method = 2;
    f.truth = 1;
    EXPECT_EQ(DB_stream_set_spatial_constraints(stream_, 1, &f, nullptr, 0), c.rc);
    EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  }
}

}  // namespace ifx_layer_query_test
