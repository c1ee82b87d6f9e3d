// The select list of a layer query over the scripted Oracle client, one case per storage
// kind: the client's columns as the builder writes them, the engine's own items after
// them at the positions the stream's select layout gives, and the QO_ROW_ID refusals.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_layer_query.h"
#include "stream/ora_row_locks.h"
#include "stream/ora_select_list.h"
#include "stream/ora_stream.h"
#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
// Checks the SQL, the described columns and the return codes of queries set up on one stream over
// a scripted Oracle client. The fixture supplies the stream and a layer record; a case picks the
// storage through the layer's flags, queues the statement it expects with its columns, binds and
// rows, and only then calls DB_stream_init_query_layer. Where rows matter, describe, execute and
// fetch follow in that order. Table registrations come from a hook that reads the shared registry
// variable, so a case must write that variable before the set-up. Since all cases of a test share
// the stream, each ends by closing it and clearing its layer pointer.
vyr::common::BackendServices* services();
}

namespace ora_select_list_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

// Bits of the layer's eflags. A case sets one of the first four; kAnno is never used alone but
// added to a storage bit, as in kSdo | kAnno.
constexpr int32_t kBinary = 0x1000000, kSt = 0x4000000, kSdo = 0x8000000, kTopo = 0x800000, kAnno = 0x200000;

// The registry: ROADS with its row-id column OBJECTID (unless a case takes it away), and
// RIVERS, a layer too when a case says so.
struct Registry {
  // When false, the registration of ROADS loses both the flag and the column name.
  bool rowid = true;
  // While false, RIVERS is answered as unregistered, so a query on ROADS and RIVERS has one layer
  // only.
  bool rivers_layer = false;
  int32_t more_flags = 0;  // archiving, versioning
};
// The hook ignores its context pointer and answers from this global. SetUp resets it, so what one
// test changes does not reach the next.
Registry registry;

// Stands in for the registration lookup by name. ROADS must match exactly with its owner; a name
// it does not know, such as SCOTT.LAKES, gives QO_TABLE_NOREGISTERED and leaves the output
// untouched.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t(table);
  if (t == u"SCOTT.ROADS") {
    out->registration_id = 3;
    out->object_flags = DB_REG_LAYER | (registry.rowid ? DB_REG_ROWID_COLUMN : 0) | registry.more_flags;
    if (registry.rowid) vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  }
  // A substring match, because the refusal cases name this table both as SCOTT.RIVERS and as plain
  // RIVERS.
  if (t.find(u"RIVERS") != std::u16string::npos && registry.rivers_layer) {
    out->registration_id = 4;
    out->object_flags = DB_REG_LAYER;
    return 0;
  }
  return QO_TABLE_NOREGISTERED;
}

// ROADS registered for row locks, its ids handed out by the engine.
const DB_REGINFO& locked_roads() {
  // Built once and kept for the whole run, so the address passed to DB_row_lock_set_reginfo stays
  // valid whatever stream holds it.
  static DB_REGINFO reg = [] {
    DB_REGINFO r{};
    // This id names the lock table in the expected SQL: 3 gives SCOTT.L3.
    r.registration_id = 3;
    // DB_REG_ROW_LOCKING is the bit that permits lock requests; the refusal test copies this
    // record without it and gets QO_ROW_LOCKING_NOT_ENABLED.
    r.object_flags = DB_REG_ROW_LOCKING | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }();
  return reg;
}

// Owns the stream and the layer record that the tests hand to it; inst and script come from the
// base fixture, which is therefore set up first and torn down last.
class OraSelectListTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    registry = Registry{};
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.common.hooks.registration_by_name_hook = registration;
    inst.common.backend = services();
    // The cache is made before the stream and freed after it in TearDown.
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    layer.layer_id = 7;
    layer.privileges = QO_PRIV_SELECT;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  void TearDown() override {
    // The stream may still point at the layer member of this fixture, which is not the stream's to
    // release, so the pointer goes before the stream is freed.
    stream->common.layer = nullptr;  // the test's record
    DB_stream_free(stream);
    // The record itself is released apart from its contents, and last, since DB_stream_free still
    // needs it.
    std::free(stream);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  DB_STREAM* stream = nullptr;
  QO_LAYER layer{};
};

// A described item: its name and whether it is an object of the layer's geometry type.
struct Item {
  const char* name;
  int type;  // SQLT_*; SQLT_NTY items take the case's object type
};

TEST_F(OraSelectListTest, EachStorageKindAndTheEngineItemsAtTheLayoutsPositions) {
  // Each case goes through set-up and describe only. Nothing is executed, so the script needs
  // column descriptions but no rows.
  struct Case {
    const char* what;
    int32_t storage;
    std::vector<const VYRWCHAR*> columns;
    bool lock_fetched;
    const char* sql;
    // What the scripted client describes, the engine's hidden items included. It can be longer
    // than the columns: in the first case four names give five items, because * stands for both
    // OBJECTID and SHAPE.
    std::vector<Item> described;
    const char* object_type;  // of the SQLT_NTY items
    // Zero-based positions in the select list, -1 for none. In the ST_Geometry case four client
    // columns take 0 to 3, the seven reader items 4 to 10, and the row id comes at 11.
    int16_t shape, rowid, annotation;
    // How many items the builder adds behind the client's, by purpose; their sum is what
    // layout.hidden() must give.
    int32_t readers, annotations, rowids;
    const char16_t* table = u"SCOTT.ROADS";
  } cases[] = {
      {"binary: names the feature table holds too are the business table's; * is too", kBinary,
       {u"FID", u"area", u"NAME", u"*"}, false,
       "SELECT SCOTT.ROADS.FID, SCOTT.ROADS.area, NAME, SCOTT.ROADS.* FROM SCOTT.ROADS",
       {{"FID", SQLT_NUM}, {"AREA", SQLT_NUM}, {"NAME", SQLT_CHR}, {"OBJECTID", SQLT_NUM}, {"SHAPE", SQLT_NUM}},
       "", -1, -1, -1, 0, 0, 0},
      {"binary: QO_ROW_ID is the feature id in the spatial column", kBinary, {u"QO_ROW_ID", u"NAME"}, false,
       "SELECT SCOTT.ROADS.SHAPE QO_ROW_ID, NAME FROM SCOTT.ROADS", {{"QO_ROW_ID", SQLT_NUM}, {"NAME", SQLT_CHR}}, "",
       -1, 0, -1, 0, 0, 0},
      {"binary: fetched rows are locked by the row id the builder adds", kBinary, {u"NAME"}, true,
       "SELECT NAME, SCOTT.ROADS.OBJECTID FROM SCOTT.ROADS", {{"NAME", SQLT_CHR}, {"OBJECTID", SQLT_NUM}}, "", -1, 1,
       -1, 0, 0, 1},
      {"SDO_GEOMETRY: AREA and LEN of the shape are 0, the row id follows the shape", kSdo,
       {u"SHAPE", u"SHAPE.AREA", u"ROADS.LEN", u"NAME"}, false,
       "SELECT SHAPE, 0, 0, NAME, SCOTT.ROADS.OBJECTID FROM SCOTT.ROADS",
       {{"SHAPE", SQLT_NTY}, {"0", SQLT_NUM}, {"0", SQLT_NUM}, {"NAME", SQLT_CHR}, {"OBJECTID", SQLT_NUM}},
       "SDO_GEOMETRY", 0, 4, -1, 0, 0, 1},
      {"SDO_GEOMETRY: QO_ROW_ID is the registration's row-id column, which is then selected", kSdo,
       {u"SHAPE", u"QO_ROW_ID"}, false, "SELECT SHAPE, SCOTT.ROADS.OBJECTID QO_ROW_ID FROM SCOTT.ROADS",
       {{"SHAPE", SQLT_NTY}, {"QO_ROW_ID", SQLT_NUM}}, "SDO_GEOMETRY", 0, 1, -1, 0, 0, 0},
      {"SDO_GEOMETRY annotation: the annotation column before the row id", kSdo | kAnno, {u"SHAPE"}, false,
       "SELECT SHAPE, SCOTT.ROADS.QO_ANNO_CAD_DATA, SCOTT.ROADS.OBJECTID FROM SCOTT.ROADS",
       {{"SHAPE", SQLT_NTY}, {"QO_ANNO_CAD_DATA", SQLT_BLOB}, {"OBJECTID", SQLT_NUM}}, "SDO_GEOMETRY", 0, 2, 1, 0,
       1, 1},
      {"ST_Geometry: the table is its own alias, attributes of the object, the shape a placeholder with its "
       "points, counts and envelope behind",
       kSt, {u"SHAPE", u"SHAPE.AREA", u"shape.minx", u"NAME"}, false,
       "SELECT 0, ROADS.SHAPE.area, ROADS.SHAPE.minx, NAME, ROADS.SHAPE.points, ROADS.SHAPE.numpts, "
       "ROADS.SHAPE.entity, ROADS.SHAPE.minx, ROADS.SHAPE.miny, ROADS.SHAPE.maxx, ROADS.SHAPE.maxy, ROADS.OBJECTID "
       "FROM SCOTT.ROADS ROADS",
       {{"0", SQLT_NUM},
        {"SHAPE.AREA", SQLT_NUM},
        {"SHAPE.MINX", SQLT_NUM},
        {"NAME", SQLT_CHR},
        {"SHAPE.POINTS", SQLT_BLOB},
        {"SHAPE.NUMPTS", SQLT_NUM},
        {"SHAPE.ENTITY", SQLT_NUM},
        {"SHAPE.MINX", SQLT_NUM},
        {"SHAPE.MINY", SQLT_NUM},
        {"SHAPE.MAXX", SQLT_NUM},
        {"SHAPE.MAXY", SQLT_NUM},
        {"OBJECTID", SQLT_NUM}},
       "ST_GEOMETRY", 0, 11, -1, 7, 0, 1},
      {"topology: every name on the alias tg, the shape by its method", kTopo, {u"SHAPE", u"NAME", u"QO_ROW_ID"},
       false, "SELECT tg.SHAPE.get_geometry(), tg.NAME, tg.SHAPE QO_ROW_ID FROM SCOTT.ROADS tg",
       {{"TG.SHAPE.GET_GEOMETRY()", SQLT_NTY}, {"NAME", SQLT_CHR}, {"QO_ROW_ID", SQLT_NUM}}, "SDO_GEOMETRY", 0, 2,
       -1, 0, 0, 0},
      // Under the client's alias the statement has no other name for the table.
      {"SDO_GEOMETRY under the client's alias: QO_ROW_ID on it", kSdo, {u"SHAPE", u"QO_ROW_ID"}, false,
       "SELECT SHAPE, r.OBJECTID QO_ROW_ID FROM SCOTT.ROADS r", {{"SHAPE", SQLT_NTY}, {"QO_ROW_ID", SQLT_NUM}},
       "SDO_GEOMETRY", 0, 1, -1, 0, 0, 0, u"SCOTT.ROADS r"},
      {"topology under the client's alias: every name on it", kTopo, {u"SHAPE", u"NAME", u"QO_ROW_ID"}, false,
       "SELECT r.SHAPE.get_geometry(), r.NAME, r.SHAPE QO_ROW_ID FROM SCOTT.ROADS r",
       {{"R.SHAPE.GET_GEOMETRY()", SQLT_NTY}, {"NAME", SQLT_CHR}, {"QO_ROW_ID", SQLT_NUM}}, "SDO_GEOMETRY", 0, 2,
       -1, 0, 0, 0, u"SCOTT.ROADS r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layer.eflags = c.storage;
    // The query holds a bare pointer into this string, so it has to live until the set-up call is
    // done.
    const std::u16string table = c.table;
    const VYRWCHAR* names[1] = {table.c_str()};
    DB_QUERYINFO query{};
    query.table_count = 1;
    query.tables = names;
    query.column_count = int32_t(c.columns.size());
    query.columns = c.columns.data();
    // Later cases do not clear these lock settings themselves; they rely on the close at the end
    // of the loop to drop them.
    if (c.lock_fetched) {
      ASSERT_EQ(DB_row_lock_set_reginfo(stream, &locked_roads()), 0);
      db_row_locks(stream)->flags = kLockFetched;
    }
    script.expect(c.sql);
    for (const Item& item : c.described) {
      script.column(item.name, item.type, item.type == SQLT_NTY ? 0 : 22);
      // The object type qualifies the column queued just before it. ST_Geometry lives in the admin
      // schema VYR, Oracle's own types in MDSYS; a topology shape is described as SDO_GEOMETRY
      // because get_geometry() returns one.
      if (item.type == SQLT_NTY) script.column_object(c.object_type, c.storage == kSt ? "VYR" : "MDSYS");
    }
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    const OraSelectLayout& layout = stream->sql_text.layout;
    // Counts the names the client passed, so * is one here even though it is described as several
    // items.
    EXPECT_EQ(layout.client_columns, int32_t(c.columns.size()));
    EXPECT_EQ(layout.count(OraSelectItem::Reader), c.readers);
    EXPECT_EQ(layout.count(OraSelectItem::Annotation), c.annotations);
    EXPECT_EQ(layout.count(OraSelectItem::RowId), c.rowids);
    EXPECT_EQ(layout.hidden(), c.readers + c.annotations + c.rowids);
    EXPECT_EQ(stream->query.shape_column, c.shape);
    EXPECT_EQ(stream->arrays.annotation_column, c.annotation);
    // The position is compared only when the builder added a row id of its own. Where the client
    // selected QO_ROW_ID the count is 0 and the column is the client's.
    if (c.rowids) {
      EXPECT_EQ(layout.position(OraSelectItem::RowId), c.rowid);
    }
    // The client is told of its own columns only ("*" stands for several).
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    // For ST_Geometry twelve items are described and eight are hidden, so the client sees four.
    // For the first case nothing is hidden and it sees all five.
    EXPECT_EQ(count, int16_t(c.described.size()) - layout.hidden());
    // The describe call allocates the definitions and leaves them to the caller to free.
    std::free(defs);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

// A QO_ROW_ID that names no layer of the query, or stands among two layers: -144 from
// the builder, and from the set-up with nothing sent.
TEST_F(OraSelectListTest, RowIdPseudoColumnRefusals) {
  struct Case {
    const char* what;
    int32_t storage;
    const VYRWCHAR* column;
    std::vector<const VYRWCHAR*> tables;
    // rowid and rivers_layer are copied into the registry. Without with_layer the builder runs on
    // a stream that has no layer, and the set-up call is left out because it would supply one.
    bool rowid, rivers_layer, with_layer;
  } cases[] = {
      {"an owner names a table that is no layer of the query", kBinary, u"SCOTT.RIVERS.QO_ROW_ID",
       {u"SCOTT.ROADS", u"SCOTT.RIVERS"}, true, false, true},
      {"two tables of the query are layers", kBinary, u"QO_ROW_ID", {u"SCOTT.ROADS", u"SCOTT.RIVERS"}, true, true,
       true},
      {"a table qualifier among two layers", kBinary, u"ROADS.QO_ROW_ID", {u"SCOTT.ROADS", u"RIVERS"}, true, true,
       true},
      {"an SDO_GEOMETRY layer whose registration has no row-id column", kSdo, u"QO_ROW_ID", {u"SCOTT.ROADS"}, false,
       false, true},
      {"no layer at all", kBinary, u"QO_ROW_ID", {u"SCOTT.LAKES"}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    registry.rowid = c.rowid;
    registry.rivers_layer = c.rivers_layer;
    layer.eflags = c.storage;
    // An ordinary column stands beside the refused one: a single bad name refuses the whole list.
    const VYRWCHAR* columns[2] = {u"NAME", c.column};
    DB_QUERYINFO query{};
    query.table_count = int32_t(c.tables.size());
    query.tables = c.tables.data();
    query.column_count = 2;
    query.columns = columns;
    // The builder is called directly here, without the set-up that would put the layer on the
    // stream, so the test does it and takes it away again before the set-up is tried.
    stream->common.layer = c.with_layer ? &layer : nullptr;
    OraSelectList list;
    // Despite its name, this code is the answer to a QO_ROW_ID that cannot be resolved to one
    // layer.
    EXPECT_EQ(S_build_select_list(stream, &query, nullptr, &list), QO_NO_OUTPUT_BUFFER);
    stream->common.layer = nullptr;
    if (c.with_layer) {
      EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), QO_NO_OUTPUT_BUFFER);
      DB_stream_close(stream, 0, 0);
      stream->common.layer = nullptr;
    }
  }
  // An empty statement log shows that the refusal comes before any SQL is sent.
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(script.faults(), "");
}

// A query on tables without a layer reads no shape column, nor an object column it has
// no reader for: -320 after the describe. Raster and XML columns it reads.
TEST_F(OraSelectListTest, ObjectColumnsOfAQueryWithoutLayer) {
  // Only the object type and its schema differ between cases. The SQL text is the same, so a
  // different result can come only from what the describe reports.
  struct Case {
    const char* type;
    const char* schema;
    int rc;
  } cases[] = {
      {"SDO_GEOMETRY", "MDSYS", QO_UNSUPPORTED_OBJECT_COLUMN},
      {"ST_GEOMETRY", "VYR", QO_UNSUPPORTED_OBJECT_COLUMN},
      {"SDO_TOPO_GEOMETRY", "MDSYS", QO_UNSUPPORTED_OBJECT_COLUMN},
      {"ADDRESS_T", "SCOTT", QO_UNSUPPORTED_OBJECT_COLUMN},
      {"SDO_GEORASTER", "MDSYS", 0},
      {"XMLTYPE", "SYS", 0},
  };
  const VYRWCHAR* columns[2] = {u"NAME", u"THING"};
  const VYRWCHAR* tables[1] = {u"SCOTT.PLACES"};
  // One query record serves all cases, since none of them changes it.
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 2;
  query.columns = columns;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    script.expect("SELECT NAME, THING FROM SCOTT.PLACES");
    script.column("NAME", SQLT_CHR, 40);
    script.column("THING", SQLT_NTY, 0);
    script.column_object(c.type, c.schema);
    // The null layer is the point of the test: with no layer there is no geometry reader to take
    // an object column.
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, nullptr), c.rc);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

// An ST_Geometry layer whose type body Oracle finds invalid (ORA-04063) is a type schema
// newer than the data: -445 with its message; another error on another layer stays -51.
TEST_F(OraSelectListTest, StGeometryTypeSchemaMismatch) {
  const VYRWCHAR* columns[1] = {u"NAME"};
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  // The cases vary storage and error code separately: the mismatch needs both an ST_Geometry layer
  // and ORA-04063, and changing either one gives the plain QO_DB_IO_ERROR.
  struct Case {
    int32_t storage;
    int code;
    // An ST_Geometry layer has its table aliased by its own name even when no shape is selected;
    // an SDO_GEOMETRY layer has not.
    const char* sql;
    int rc;
  } cases[] = {
      {kSt, 4063, "SELECT NAME FROM SCOTT.ROADS ROADS", QO_STGEOM_SCHEMA_MISMATCH},
      {kSdo, 4063, "SELECT NAME FROM SCOTT.ROADS", QO_DB_IO_ERROR},
      {kSt, 6550, "SELECT NAME FROM SCOTT.ROADS ROADS", QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    layer.eflags = c.storage;
    script.expect(c.sql);
    // The failure applies to the statement queued just above, so the order of these two calls
    // matters.
    script.fail_prepare(c.code, c.code == 4063 ? "ORA-04063: type body \"VYR.ST_GEOMETRY\" has errors"
                                               : "ORA-06550: line 1, column 7");
    EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), c.rc);
    EXPECT_EQ(stream->common.xerr.code, c.rc);
    const std::string message = vyr::core::utf16_to_utf8(vyr::core::wstr(stream->common.xerr.message));
    // Compares presence with expectation, so the special message must also be absent from the
    // ordinary errors.
    EXPECT_EQ(message.find("ST_GEOMETRY Type Schema mismatch - ORA-4063.\nST_GEOMETRY schema more recent than data "
                           "schema.") != std::string::npos,
              c.rc == QO_STGEOM_SCHEMA_MISMATCH)
        << message;
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

// The row-lock filter of a layer query: rows the user locked, others locked or nobody
// locked, the user bound; row locking asked for on a table without a registration set up
// for it is refused before any SQL (-220 without one, -224 when it is not enabled). A
// table under the client's alias is matched on the alias, the statement's one name for it.
TEST_F(OraSelectListTest, RowLockFilterAndItsRefusals) {
  layer.eflags = kBinary;
  const VYRWCHAR* columns[1] = {u"NAME"};
  // The element is replaced for each case, while the query keeps pointing at the array.
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  struct Case {
    uint32_t flags;
    const char* where;
    // The user is bound only when the filter tells users apart. With kFilterOwn and kFilterOthers
    // together a lock by anyone qualifies, so the condition drops user_name and its bind.
    bool user_bound;
    const VYRWCHAR* table = u"SCOTT.ROADS";
  } cases[] = {
      {kFilterOwn, "EXISTS (SELECT row_id FROM SCOTT.L3 WHERE row_id = SCOTT.ROADS.OBJECTID AND user_name = :lock_user)",
       true},
      {kFilterOwn | kFilterOthers, "EXISTS (SELECT row_id FROM SCOTT.L3 WHERE row_id = SCOTT.ROADS.OBJECTID)", false},
      {kFilterUnlocked, "NOT EXISTS (SELECT row_id FROM SCOTT.L3 WHERE row_id = SCOTT.ROADS.OBJECTID)", false},
      {kFilterUnlocked, "NOT EXISTS (SELECT row_id FROM SCOTT.L3 WHERE row_id = r.OBJECTID)", false, u"SCOTT.ROADS r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Set anew for every case, because closing the stream drops the registration along with the
    // lock flags.
    ASSERT_EQ(DB_row_lock_set_reginfo(stream, &locked_roads()), 0);
    db_row_locks(stream)->flags = c.flags;
    tables[0] = c.table;
    const std::string sql = "SELECT NAME FROM " + vyr::core::narrow(c.table) + " WHERE (" + c.where + ")";
    script.expect(sql.c_str());
    // A filter only adds a condition: unlike kLockFetched, it puts no row id into the select list,
    // so NAME is the one column described.
    script.column("NAME", SQLT_CHR, 40);
    if (c.user_bound) script.binds({":lock_user 5/12=SCOTT"});
    script.row({"Main"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    void* values[1] = {name};
    int16_t indicators[1] = {};
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  // The last case left the aliased name here.
  tables[0] = u"SCOTT.ROADS";

  // Asked for, but the registration is not one for row locks, or there is none.
  DB_REGINFO plain = locked_roads();
  // Keeps the row-id column but drops the locking bit, so the refusal is due to locking alone and
  // not to a missing row id.
  plain.object_flags = DB_REG_ROWID_COLUMN;
  ASSERT_EQ(DB_row_lock_set_reginfo(stream, &plain), 0);
  db_row_locks(stream)->flags = kLockFetched;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), QO_ROW_LOCKING_NOT_ENABLED);
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  // Only the flags are set after the close, not a registration. The set-up therefore finds none
  // and answers with the other code.
  db_row_locks(stream)->flags = kFilterOthers;
  EXPECT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), QO_TABLE_NOREGISTERED);
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  EXPECT_EQ(script.faults(), "");
}

// Fetched rows locked by their row ids, which the builder adds behind the client's
// columns: written in one statement when the stream closes; a row without id is not.
TEST_F(OraSelectListTest, FetchedRowsAreLockedByTheirRowIds) {
  layer.eflags = kBinary;
  const VYRWCHAR* columns[1] = {u"NAME"};
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  // The registration and the flag must be in place before the set-up, since the builder takes from
  // them the OBJECTID it adds to the select list.
  ASSERT_EQ(DB_row_lock_set_reginfo(stream, &locked_roads()), 0);
  db_row_locks(stream)->flags = kLockFetched;
  script.expect("SELECT NAME, SCOTT.ROADS.OBJECTID FROM SCOTT.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  script.column("OBJECTID", SQLT_NUM, 22, 9, 0, false);
  script.row({"Main", "41"});
  // A NULL row id: the row still reaches the client, but there is nothing to lock it by, so the id
  // list below holds 41 and 42 only.
  script.row({"Side", nullptr});
  script.row({"Lane", "42"});
  // Queued now although it is sent last, when the stream closes. Its NOT EXISTS leaves out ids
  // this user has locked already, so a repeated read writes no second lock row.
  script.expect(
      "INSERT INTO SCOTT.L3 (ROW_ID, USER_NAME) (SELECT SCOTT.ROADS.OBJECTID, :user_name FROM SCOTT.ROADS WHERE NOT "
      "EXISTS (select ROW_ID from SCOTT.L3 where ROW_ID = SCOTT.ROADS.OBJECTID and USER_NAME = :user_name AND "
      "(OBJECTID IN (41,42))) AND (OBJECTID IN (41,42))) ");
  script.binds({":user_name 1/10=SCOTT"});
  script.row_count(2);
  ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  // Two columns are selected, but the added row id is kept from the client.
  EXPECT_EQ(count, 1);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  VYRWCHAR name[41] = {};
  // Room for the client's single column; the row id must not be delivered through this array.
  void* values[1] = {name};
  int16_t indicators[1] = {};
  // All three rows come, the one without an id included.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  // This sends the INSERT, so the check of the script has to come after it.
  DB_stream_close(stream, 0, 0);
  stream->common.layer = nullptr;
  EXPECT_EQ(script.faults(), "");
}

// The current rows of a table archived in place are those whose version is still open:
// kwx_to_date bound to 9999-12-31 23:59:59. A versioned archived table, or another query
// kind, reads without it.
TEST_F(OraSelectListTest, CurrentRowsOfATableArchivedInPlace) {
  layer.eflags = kBinary;
  const VYRWCHAR* columns[1] = {u"NAME"};
  const VYRWCHAR* tables[1] = {u"SCOTT.ROADS"};
  DB_QUERYINFO query{};
  query.table_count = 1;
  query.tables = tables;
  query.column_count = 1;
  query.columns = columns;
  // The first case meets all three conditions for the extra predicate: archiving is on, the table
  // is not versioned, and the query asks for current rows. Each later case breaks exactly one of
  // them.
  struct Case {
    int32_t flags, kind;
    bool current_only;
  } cases[] = {
      {DB_REG_ARCHIVING, DB_QUERY_KIND_ARCHIVE_CURRENT, true},
      {DB_REG_ARCHIVING | DB_REG_MULTIVERSION, DB_QUERY_KIND_ARCHIVE_CURRENT, false},
      {DB_REG_ARCHIVING, 0, false},
      {0, DB_QUERY_KIND_ARCHIVE_CURRENT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.kind));
    // The builder learns of archiving through the registration hook, so this must be set before
    // the query is.
    registry.more_flags = c.flags;
    query.query_kind = c.kind;
    script.expect(c.current_only ? "SELECT NAME FROM SCOTT.ROADS WHERE kwx_to_date = :max_date"
                                 : "SELECT NAME FROM SCOTT.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    // A bind is expected only where the statement has the :max_date placeholder.
    if (c.current_only) script.binds({":max_date 12/7=9999-12-31 23:59:59"});
    script.row({"Main"});
    ASSERT_EQ(DB_stream_init_query_layer(stream, &query, nullptr, nullptr, &layer), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    std::free(defs);
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    VYRWCHAR name[41] = {};
    void* values[1] = {name};
    int16_t indicators[1] = {};
    EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
    DB_stream_close(stream, 0, 0);
    stream->common.layer = nullptr;
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_select_list_test
