// The definitions of named columns and of a whole table from the server's column records
// (names found as identifiers, row-id kinds, the archive column, the storage types the
// stream keeps, the records always given back), the fall-back to DB2's describe when a
// name is missing, which names are a stream's spatial column, and the describe cache's
// DB2 steps (the shape-attribute functions, a cached description's where text).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "stream/db2_column_defs.h"
#include "stream/db2_describe_hooks.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// The server's records of EDITOR1.PARCELS and how often they were handed out and back.
struct ServerRecords {
  // The order matters: a whole-table describe returns its definitions in this order, so tests
  // reach the shape as index 2 and the raster as index 4.
  std::vector<DB_COLUMN_REGINFO> records;
  // Every hook call adds one here and every release adds one to given_back, so the tests detect an
  // unreturned or twice-returned array by comparing the two.
  int handed = 0;
  int given_back = 0;
};
// The release callback receives no context pointer, so both callbacks reach the counters through
// this global. It is set in SetUp, and must be non-null whenever either callback can run.
ServerRecords* g_server = nullptr;

// Builds one column record of EDITOR1.PARCELS. Fields without a parameter, other than the fixed
// owner and table, stay zero from the value initialisation.
DB_COLUMN_REGINFO record(const char16_t* name, int32_t type, int32_t size, int32_t flags) {
  DB_COLUMN_REGINFO r{};
  vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, name);
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  r.vyr_type = type;
  r.column_size = size;
  r.object_flags = flags;
  return r;
}

// Stands in for the server. It ignores the table name and answers with the current records
// whatever table is asked about. The array is a fresh malloc copy, so the receiver can change it
// without touching the fixture's records, and it has to come back through column_defs_release.
int32_t column_defs_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  ++g_server->handed;
  *count = int16_t(g_server->records.size());
  *out = static_cast<DB_COLUMN_REGINFO*>(std::malloc(g_server->records.size() * sizeof(DB_COLUMN_REGINFO)));
  std::memcpy(*out, g_server->records.data(), g_server->records.size() * sizeof(DB_COLUMN_REGINFO));
  return 0;
}
// Answers any table name with registration 12 and a managed row-id column OBJECTID. The join test
// installs it to tell the marking step which column to look for.
int32_t registration_by_name(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 12;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}
// Pairs with the malloc in column_defs_hook. The count argument is not needed, since the block is
// freed as a whole.
void column_defs_release(int16_t, DB_COLUMN_REGINFO* records) {
  ++g_server->given_back;
  std::free(records);
}

// Opens a scripted instance as EDITOR1 with the server hooks installed, so column questions are
// answered from server_ unless a test clears column_defs_hook to force the DB2 route. Streams made
// through stream() are freed by TearDown.
class Db2ColumnDefs : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    server_.records = {record(u"OBJECTID", DB_CT_INTEGER, 10, DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED),
                       record(u"NAME", DB_CT_NSTRING, 40, DB_COLREG_NULLABLE),
                       record(u"SHAPE", DB_CT_SHAPE, 0, DB_COLREG_NULLABLE | 0x2000000),
                       record(u"CHANGED", DB_CT_DATE, 0, DB_COLREG_NULLABLE | 0x1000000 | 0x100),
                       record(u"TILES", DB_CT_RASTER, 0, DB_COLREG_NULLABLE)};
    // Has to be set before a describe runs, because the hooks dereference g_server without a
    // check.
    g_server = &server_;
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.server_context = &server_;
    h.column_defs_hook = column_defs_hook;
    h.column_defs_release = column_defs_release;
  }
  void TearDown() override {
    // The hook is removed before g_server becomes null; a describe during the remaining teardown
    // would otherwise go through a null pointer.
    inst_->common.hooks.column_defs_hook = nullptr;
    g_server = nullptr;
    // Streams go before the base class tears down the connection they were opened on. The comma
    // keeps both calls in the loop body: DB_stream_free releases what the stream holds, then
    // std::free releases the struct itself.
    for (DB_STREAM* s : streams_) DB_stream_free(s), std::free(s);
    Db2OpenTest::TearDown();
  }
  // Opens a stream on inst_ and records it for TearDown, so a test must not free it. The check is
  // an EXPECT because ASSERT macros return without a value and cannot be used in a function that
  // returns one.
  DB_STREAM* stream() {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    const DB_STREAM_CALLER caller{u"EDITOR1", "1_1"};
    DB_STREAM* s = nullptr;
    EXPECT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
    streams_.push_back(s);
    return s;
  }
  ServerRecords server_;
  std::vector<DB_STREAM*> streams_;
};

TEST_F(Db2ColumnDefs, TheServersRecordsAnswerNamesAskedInAnyCase) {
  DB_STREAM* s = stream();
  QO_LAYER layer{};
  layer.layer_id = 3;
  // The layer lives on this test's stack and is only lent to the stream. The pointer is cleared at
  // the end, before TearDown frees the stream, so that the stream does not keep the address of a
  // dead local.
  s->common.layer = &layer;
  DB_REGINFO reg{};
  reg.registration_id = 9;
  // DB_REG_MULTIVERSION is left out on purpose here: together with DB_REG_ARCHIVING its absence is
  // what makes the stream's archiving flag come out as 1.
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ARCHIVING;
  const VYRWCHAR* names[] = {u"objectid", u"Shape", u"CHANGED"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  // The instance is null, so the connection has to come from the stream.
  ASSERT_EQ(DB_table_get_column_defs(nullptr, s, u"EDITOR1.PARCELS", &reg, 3, names, &defs, &layers), 0);
  EXPECT_EQ(vyr::core::narrow(defs[0].name), "OBJECTID");
  EXPECT_EQ(defs[0].rowid_kind, 1);
  EXPECT_EQ(defs[0].nullable, 0);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(defs[1].rowid_kind, 3);
  EXPECT_EQ(layers[1], &layer) << "a shape column takes the stream's layer";
  EXPECT_EQ(layers[0], nullptr);
  EXPECT_EQ(s->archiving, 1) << "an archived registered table that is not versioned";
  // The position counts within the names asked for, not within the server's records: CHANGED is
  // names[2], though it is records[3].
  EXPECT_EQ(s->archive_column, 2);
  // An ASSERT, because the checks below index the per-column buffer arrays, which follow the order
  // of the asked names.
  ASSERT_EQ(s->described_columns, 3);
  EXPECT_EQ(s->buffer_types[0], 0);
  EXPECT_EQ(s->buffer_types[1], -2);
  EXPECT_EQ(s->buffer_types[2], 11);
  EXPECT_EQ(s->buffer_lengths[0], 10);
  EXPECT_EQ(server_.given_back, server_.handed);
  // Both result arrays belong to the caller and are released with std::free.
  std::free(defs);
  std::free(layers);
  s->common.layer = nullptr;
  // Searches for the table name instead of expecting an empty log, so statements unrelated to this
  // table do not matter.
  EXPECT_EQ(scripted_db2().statements().find("PARCELS"), std::string::npos) << "nothing asked of DB2";
}

TEST_F(Db2ColumnDefs, ANameTheRecordsLackIsDescribedByDb2AndAMissingColumnIsNamed) {
  const VYRWCHAR* names[] = {u"OBJECTID", u"NO_SUCH"};
  // One missing name sends the whole list to DB2: OBJECTID is in the server's records, yet it
  // appears in the expected select beside NO_SUCH.
  scripted_db2().expect("SELECT OBJECTID, NO_SUCH FROM EDITOR1.PARCELS");
  scripted_db2().on_connection(primary_);
  // SQLCODE -206 is the failure that has to come back as QO_COLUMN_NOEXIST.
  scripted_db2().fail_prepare("42S22", -206, "SQL0206N  \"NO_SUCH\" is not valid in the context where it is used.");
  DB_COLUMN_DEF* defs = nullptr;
  EXPECT_EQ(DB_table_get_column_defs(inst_, nullptr, u"EDITOR1.PARCELS", nullptr, 2, names, &defs, nullptr),
            QO_COLUMN_NOEXIST);
  EXPECT_EQ(defs, nullptr);
  // The records were fetched before the fall-back, so they must be returned on the failing path
  // too.
  EXPECT_EQ(server_.given_back, server_.handed);
  // A column list that is no list of names is refused before any statement.
  const VYRWCHAR* pasted[] = {u"OBJECTID FROM EDITOR1.PARCELS; DROP TABLE EDITOR1.PARCELS --"};
  // Without the hook the name list would go straight into a select, which makes the name check the
  // thing that stops it.
  inst_->common.hooks.column_defs_hook = nullptr;
  EXPECT_EQ(DB_table_get_column_defs(inst_, nullptr, u"EDITOR1.PARCELS", nullptr, 1, pasted, &defs, nullptr),
            QO_INVALID_NAME);
  // With neither an instance nor a stream there is no connection to use, which is reported before
  // the names are looked at further.
  EXPECT_EQ(DB_table_get_column_defs(nullptr, nullptr, u"EDITOR1.PARCELS", nullptr, 1, names, &defs, nullptr),
            QO_INVALID_POINTER);
}

TEST_F(Db2ColumnDefs, ColumnsDescribedByDb2MarkTheRegistrationsXmlColumns) {
  inst_->common.hooks.column_defs_hook = nullptr;
  DB_REGINFO reg{};
  reg.registration_id = 12;
  // This flag is what triggers the second query, on the XML columns of the registration. DB2
  // itself describes DOC as a plain integer.
  reg.object_flags = DB_REG_XML;
  const VYRWCHAR* names[] = {u"OBJECTID", u"DOC"};
  scripted_db2().expect("SELECT OBJECTID, DOC FROM EDITOR1.DOCS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  scripted_db2().expect(
      "SELECT column_id, column_name, index_id, xflags FROM GISDB.VYR.VYR_XML_COLUMNS WHERE registration_id = ? "
      "ORDER BY column_id");
  scripted_db2().binds({"12"});
  scripted_db2().column("COLUMN_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  scripted_db2().column("INDEX_ID", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("XFLAGS", SQL_INTEGER, 10, 0, true);
  // The row names DOC, so its type is changed from integer to XML, while OBJECTID, which has no
  // row, keeps the type DB2 gave.
  scripted_db2().row({"4", "DOC", "2", "0"});
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_get_column_defs(inst_, nullptr, u"EDITOR1.DOCS", &reg, 2, names, &defs, nullptr), 0);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_XML);
  std::free(defs);
}

TEST_F(Db2ColumnDefs, ATableDescribedThroughTheServerWithoutARegistrationShowsIntegerIds) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // With a null registration the row-id column loses its special kind: OBJECTID is recorded as
  // managed, but comes back as 3, the kind of an ordinary column.
  ASSERT_EQ(DB_table_describe(inst_, u"EDITOR1.PARCELS", nullptr, &count, &defs), 0);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(defs[0].rowid_kind, 3);
  EXPECT_EQ(defs[2].type, DB_CT_INTEGER) << "the shape";
  EXPECT_EQ(defs[4].type, DB_CT_INTEGER) << "the raster";
  EXPECT_EQ(defs[1].type, DB_CT_NSTRING);
  std::free(defs);
  // With the registration the recorded kinds stay; 64-bit engine ids are kind 4.
  DB_REGINFO reg{};
  // The record still says DB_CT_INTEGER and managed; it is the registration's 64-bit flag that
  // moves the kind from 1 to 4.
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ROWID_INT64;
  ASSERT_EQ(DB_table_describe(inst_, u"EDITOR1.PARCELS", &reg, &count, &defs), 0);
  EXPECT_EQ(defs[0].rowid_kind, 4);
  EXPECT_EQ(defs[2].type, DB_CT_SHAPE);
  EXPECT_EQ(defs[4].type, DB_CT_RASTER);
  std::free(defs);
  EXPECT_EQ(server_.given_back, server_.handed);
  // Two describes, two fetches: each call asks the server once and keeps no records between calls.
  EXPECT_EQ(server_.handed, 2);
}

TEST_F(Db2ColumnDefs, AStreamsSpatialColumnIsNamedBareOrQualifiedByItsOwnTable) {
  DB_STREAM* s = stream();
  // The stream's table and spatial column are written directly, so the name matching is tested
  // without running a query.
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, u"EDITOR1");
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, u"PARCELS");
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, u"SHAPE");
  struct Case {
    const char16_t* name;
    int spatial;
  } cases[] = {{u"SHAPE", 1},        {u"shape", 1},          {u"PARCELS.SHAPE", 1}, {u"EDITOR1.PARCELS.SHAPE", 1},
               {u"GIS.PARCELS.SHAPE", 0}, {u"ROADS.SHAPE", 0}, {u"OBJECTID", 0}};
  // Each qualifier present must match the stream's own table. GIS.PARCELS.SHAPE fails on the owner
  // and ROADS.SHAPE on the table, although both end in the right column.
  for (const Case& c : cases) EXPECT_EQ(vyr::db2::db_is_spatial_column(s, c.name), c.spatial) << vyr::core::narrow(c.name);
}

// Needs no fixture, since the description follows from the item's text alone. Function names match
// in any case, but the item is kept as written for the column name.
TEST(Db2DescribeHooks, TheShapeAttributeFunctionsDescribeByTheirTable) {
  struct Case {
    const char16_t* item;
    int32_t type, size, bind_size, bind_type, nullable;
  } cases[] = {
      {u"db2gse.vyrnumpoints(shape)", DB_CT_INTEGER, 10, 4, 4, 0},
      {u"DB2GSE.VyrGeomType(SHAPE)", DB_CT_INTEGER, 10, 4, 4, 0},
      {u"DB2GSE.ST_MinX(SHAPE)", DB_CT_DOUBLE, 19, 8, 8, 0},
      {u"DB2GSE.ST_MaxM(PARCELS.SHAPE)", DB_CT_DOUBLE, 19, 8, 8, 1},
      {u"DB2GSE.ST_Area(SHAPE)", DB_CT_DOUBLE, 19, 8, 8, 1},
      {u"DB2GSE.VyrAnnotation(SHAPE)", DB_CT_NSTRING, 256, 256, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.item));
    // A fresh column for every case, so a field the call left unset cannot pass on the previous
    // case's value.
    vyr::common::DescColumn d;
    ASSERT_EQ(vyr::db2::db_desc_shape_function_column(c.item, &d), 0);
    EXPECT_EQ(d.name, c.item);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.bind_size, c.bind_size);
    EXPECT_EQ(d.bind_type, c.bind_type);
    EXPECT_EQ(d.nullable, c.nullable);
    EXPECT_EQ(d.rowid_kind, 3);
  }
  vyr::common::DescColumn d;
  // The DB2GSE qualifier is required: the same ST_Area call without it is not recognised and gives
  // -1, as an ordinary column does.
  EXPECT_EQ(vyr::db2::db_desc_shape_function_column(u"ST_Area(SHAPE)", &d), -1);
  EXPECT_EQ(vyr::db2::db_desc_shape_function_column(u"NAME", &d), -1);
}

TEST_F(Db2ColumnDefs, ADescriptionMadeForAWhereOnTheShapeServesOnlySuchWhereTexts) {
  const VYRWCHAR* tables[] = {u"EDITOR1.PARCELS"};
  DESC_QUERY q{};
  q.table_count = 1;
  q.tables = tables;
  DESC_CACHE_ENTRY plain{}, by_shape{};
  // The two entries differ in this flag alone, so any difference in matching comes from it. In
  // each case below exactly one of them fits.
  by_shape.flags = DESC_SHAPE_PROPERTY_WHERE;
  struct Case {
    const char16_t* where;
    int plain, by_shape;
  } cases[] = {
      {nullptr, 1, 0},
      {u"NAME = 'A'", 1, 0},
      {u"DB2GSE.ST_Area(SHAPE) > 5 AND SHAPE..ST_Area() > 5", 0, 1},
      {u"shape.ST_Area() > 5", 0, 1},
      {u"NAME = 'SHAPE.X'", 1, 0},
      {u"MYSHAPE.X = 1", 1, 0},
  };
  // The shape counts when it is a whole name followed by a property. 'SHAPE.X' inside quotes is
  // text, and in MYSHAPE.X the letters are the tail of a longer name, so both fit the plain entry.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where ? vyr::core::narrow(c.where) : "no where");
    q.where = c.where;
    EXPECT_EQ(vyr::db2::db_desc_entry_matches_query(inst_, &q, &plain), c.plain);
    EXPECT_EQ(vyr::db2::db_desc_entry_matches_query(inst_, &q, &by_shape), c.by_shape);
  }
  EXPECT_EQ(server_.given_back, server_.handed);
}

TEST_F(Db2ColumnDefs, TheRowIdPseudoColumnNeedsALayerAmongTheQuerysTables) {
  const VYRWCHAR* tables[] = {u"EDITOR1.OWNERS", u"EDITOR1.NOTES"};
  DESC_QUERY q{};
  q.table_count = 2;
  q.tables = tables;
  // Starts non-empty so that the checks show the call clearing it, both for an item it leaves
  // alone and on failure.
  std::u16string text = u"kept";
  EXPECT_EQ(vyr::db2::db_desc_expand_rowid_pseudo_column(inst_, &q, u"OWNERS.NAME", &text), 0);
  EXPECT_EQ(text, u"") << "any other item stays as written";
  EXPECT_EQ(vyr::db2::db_desc_expand_rowid_pseudo_column(inst_, &q, u"qo_row_id", &text), QO_NO_OUTPUT_BUFFER);
  EXPECT_EQ(text, u"");
  // The failure is reported through the return code; nothing is recorded in the instance's error.
  EXPECT_EQ(inst_->common.xerr.code, 0);
}

TEST_F(Db2ColumnDefs, TheRowIdColumnOfADescribedJoinIsMarkedFromTheServersRecords) {
  inst_->common.hooks.registration_by_name_hook = registration_by_name;
  const VYRWCHAR* tables[] = {u"EDITOR1.PARCELS"};
  const VYRWCHAR* columns[] = {u"NAME", u"PARCELS.OBJECTID"};
  DESC_QUERY q{};
  q.table_count = 1;
  q.tables = tables;
  q.column_count = 2;
  q.columns = columns;
  DB_COLUMN_DEF defs[2] = {};
  // Both start as ordinary columns, so the kind 1 seen later on defs[1] can only come from the
  // marking.
  defs[0].rowid_kind = defs[1].rowid_kind = 3;
  int32_t bind_types[] = {-8, 4};
  DESC_CACHE_ENTRY entry{};
  entry.select_count = 2;
  entry.columns_described = 2;
  entry.columns = defs;
  entry.bind_types = bind_types;
  // No row-id column known yet. The marking should replace this with the zero-based select
  // position, 1 for PARCELS.OBJECTID.
  entry.rowid_column = -1;
  ASSERT_EQ(vyr::db2::db_desc_mark_join_rowid(inst_, &q, &entry), 0);
  EXPECT_EQ(entry.rowid_column, 1);
  EXPECT_EQ(defs[1].rowid_kind, 1);
  EXPECT_EQ(defs[0].rowid_kind, 3);
  // A select list that does not line up with the entry is not marked.
  entry.select_count = 3;
  // The entry now claims 3 selected columns while the query lists 2, so positions can no longer be
  // matched and the call gives -1.
  EXPECT_EQ(vyr::db2::db_desc_mark_join_rowid(inst_, &q, &entry), -1);
  EXPECT_EQ(server_.given_back, server_.handed);
  // TearDown clears column_defs_hook but not this one, so the test removes it itself.
  inst_->common.hooks.registration_by_name_hook = nullptr;
}

}  // namespace

namespace {

TEST_F(Db2ColumnDefs, ColumnsDescribedByDb2MarkTheStreamsRasterColumnOfARasterRegistration) {
  inst_->common.hooks.column_defs_hook = nullptr;
  DB_STREAM* s = stream();
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, u"EDITOR1");
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, u"PARCELS");
  vyr::core::wcopy(s->raster_column_name, DB_COLUMN_NAME_LEN, u"TILES");
  struct Case {
    const char16_t* name;
    int raster;
  } cases[] = {{u"TILES", 1},          {u"tiles", 1}, {u"PARCELS.TILES", 1}, {u"EDITOR1.PARCELS.TILES", 1},
               {u"GIS.PARCELS.TILES", 0}, {u"ROADS.TILES", 0}, {u"OBJECTID", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(vyr::db2::db_stream_is_raster_column(s, c.name), c.raster) << vyr::core::narrow(c.name);

  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_RASTER;
  const VYRWCHAR* names[] = {u"OBJECTID", u"TILES"};
  // The stream, names and DB2 description are the same in both passes; only the registration flag
  // changes, so the raster type must depend on it and not on the column name alone.
  for (int32_t flags : {DB_REG_RASTER, 0}) {
    SCOPED_TRACE(flags);
    reg.object_flags = flags;
    // Scripted anew in each pass, because the names are described by DB2 again for each call.
    scripted_db2().expect("SELECT OBJECTID, TILES FROM EDITOR1.PARCELS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("TILES", SQL_INTEGER, 10, 0, true);
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_get_column_defs(nullptr, s, u"EDITOR1.PARCELS", &reg, 2, names, &defs, nullptr), 0);
    EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
    EXPECT_EQ(defs[1].type, flags ? DB_CT_RASTER : DB_CT_INTEGER) << "only a raster registration's column";
    std::free(defs);
  }
}

}  // namespace

namespace {

int32_t query_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // Any name other than exactly EDITOR1.PARCELS counts as unregistered, which is what produces the
  // -1 cases for ROADS. The output is zeroed first, so a refused table leaves an empty
  // registration.
  if (vyr::core::wstr(table) != u"EDITOR1.PARCELS") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  return 0;
}

TEST_F(Db2ColumnDefs, ALayerQuerysTablesAreDescribedFromTheCacheAndNativeXmlReadsAsDocuments) {
  server_.records = {record(u"OBJECTID", DB_CT_INTEGER, 10, 0), record(u"DOC", DB_CT_XML, 0, DB_COLREG_NULLABLE),
                     record(u"NAME", DB_CT_NSTRING, 40, DB_COLREG_NULLABLE)};
  inst_->common.hooks.registration_by_name_hook = query_registration;
  DB_STREAM* s = stream();
  vyr::cli::QueryInfo q;
  // The table carries the alias p, while the expected describe reads EDITOR1.PARCELS without it.
  q.tables = {u"EDITOR1.PARCELS p"};
  q.columns = {u"OBJECTID", u"DOC", u"NAME"};
  // DB2 holds the XML column in its own type: its documents are fetched as binary.
  const auto expect_native_doc = [] {
    scripted_db2().expect("SELECT * FROM EDITOR1.PARCELS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("DOC", -370, 0, 0, true);
    scripted_db2().column("NAME", SQL_WVARCHAR, 40, 0, true);
  };
  expect_native_doc();
  ASSERT_EQ(vyr::db2::db_stream_describe_query_tables(s, q), 0);
  const DESC_CACHE_ENTRY* e = s->common.desc_entry;
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->columns_described, 3);
  EXPECT_EQ(e->columns[1].type, DB_CT_XML);
  EXPECT_EQ(e->bind_sizes[1], 60000);
  EXPECT_EQ(e->bind_types[1], SQL_C_BINARY);
  EXPECT_NE(e->bind_types[2], SQL_C_BINARY) << "only the XML column";
  // Asked again, the cache answers with the same entry.
  expect_native_doc();
  // The select on the table is scripted a second time, so DB2 is still asked about the native
  // types even when the cache holds the entry. The equal pointer below shows that the entry was
  // reused and not rebuilt.
  ASSERT_EQ(vyr::db2::db_stream_describe_query_tables(s, q), 0);
  EXPECT_EQ(s->common.desc_entry, e);

  // A table the server has not registered leaves the query to DB2's own describe, alone
  // or joined; the connection's keyset table is the one unregistered table a join takes.
  const struct {
    std::vector<std::u16string> tables;
    int rc;
  } cases[] = {{{u"EDITOR1.ROADS"}, -1},
               {{u"EDITOR1.PARCELS", u"EDITOR1.ROADS"}, -1},
               {{u"EDITOR1.PARCELS", u"SESSION.KEYSET_" + vyr::core::widen(std::to_string(inst_->vyr_id))}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.tables.back()));
    vyr::cli::QueryInfo join;
    join.tables = c.tables;
    join.columns = {u"OBJECTID"};
    // A join's description is DB2's describe of its select.
    if (c.rc == 0) {
      // Scripted just for the join that succeeds; the -1 cases must give up without a describe of
      // their own. The keyset table's name ends in the connection's vyr_id, so the text is built
      // at run time, with GISDB put before both tables.
      scripted_db2().expect(("SELECT OBJECTID FROM GISDB.EDITOR1.PARCELS,GISDB.SESSION.KEYSET_" +
                             std::to_string(inst_->vyr_id))
                                .c_str());
      scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    }
    EXPECT_EQ(vyr::db2::db_stream_describe_query_tables(s, join), c.rc);
  }
  EXPECT_EQ(server_.given_back, server_.handed);
  inst_->common.hooks.registration_by_name_hook = nullptr;
}

}  // namespace
