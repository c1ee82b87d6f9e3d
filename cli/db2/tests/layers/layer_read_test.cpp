// LAYERS rows read into the layer cache on DB2: a row's NULL columns, the layers of a
// query's tables in blocks of 500, layers made up from the Spatial Extender's geometry
// columns without the engine's tables, the listing with the user's privileges, and a
// table's privileges from the catalogue.
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "layers/db2_layer_read.h"
#include "statement/db2_grantees.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Drives the layer-reading calls against a scripted DB2: a test queues statements with their bound
// values, columns and rows, makes the call, and checks the records, privilege bits and result
// codes that come back. The fixture opens as user GIS with a fixed group list and a layer cache,
// and turns short row descriptions into full LAYERS rows. Grid sizes are answered by standing
// statements, while the layer select, the DBADM count and the grants are queued singly. Loops over
// several cases either end with next_case, which checks and empties the script, or queue one
// statement set per pass.
const std::string kLrColumns = db2test::kLayerColumns;
const std::string kLrFrom = db2test::kLayerJoins;
const std::string kLrById = kLrColumns + kLrFrom + "WHERE ly.layer_id = ? AND ly.srid = sr.srs_id";
// The three markers take database, table and owner in that order; the tests also pass this text to
// the cache builder as the query to run.
const std::string kLrByTables =
    kLrColumns + kLrFrom + "WHERE ly.srid = sr.srs_id AND ( database_name = ? AND table_name = ? AND owner = ?)";
const std::string kLrListing = kLrColumns + kLrFrom + " WHERE ly.srid = sr.srs_id ORDER BY layer_id";

// Reads the three grid sizes of a column's spatial index from DB2's catalogue, with schema, table
// and column bound. No row means there is no such index.
constexpr const char* kLrIndexParms =
    " SELECT    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 1) AS gsize1 ,    "
    "DB2GSE.ST_GetIndexParms(si.INDSCHEMA, si.INDNAME, 2) AS gsize2 ,    DB2GSE.ST_GetIndexParms(si.INDSCHEMA, "
    "si.INDNAME, 3) AS gsize3  FROM SYSCAT.INDEXES si, SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND "
    "si.TABNAME = ?  AND sc.COLNAME = ?  AND si.IESCHEMA = 'DB2GSE'  AND si.IENAME = 'SPATIAL_INDEX'  AND "
    "si.IEARGUMENTS IS NOT NULL  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME ";
// The second source for grid sizes, asked by table, owner and database; note that the table comes
// before the owner here, the reverse of the index query.
constexpr const char* kLrMetadataRows =
    "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    "description, creation_date FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND "
    "object_database = ? ORDER BY record_id";
// The user and its groups are written into the text as literals, and only the user whose roles are
// looked up is bound. EDITORS is the upper-cased group from lr_groups.
constexpr const char* kLrDbaMask =
    " SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND (GRANTEE IN ( 'PUBLIC' , 'EDITORS','GIS' ) "
    "OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH rl   WHERE rl.GRANTEE = ?) )";
// The UNION adds a row of four Y values for a database administrator, so one row shape serves both
// grants and DBADM. The user is bound twice, once for each role subquery, after owner and table.
constexpr const char* kLrTablePermissions =
    " SELECT SELECTAUTH, DELETEAUTH, INSERTAUTH, UPDATEAUTH  FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ?  "
    "AND (GRANTEE IN       (SELECT rl.rolename        FROM SYSCAT.ROLEAUTH rl        WHERE rl.GRANTEE = ?)   OR "
    "GRANTEE IN ('PUBLIC','EDITORS','GIS'))  UNION SELECT 'Y', 'Y', 'Y', 'Y' FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = "
    "'Y'  AND (GRANTEE IN       (SELECT rl.rolename        FROM SYSCAT.ROLEAUTH rl        WHERE rl.GRANTEE = ?)   OR "
    "GRANTEE IN ('PUBLIC','EDITORS','GIS'))";
constexpr const char* kLrListingGrants =
    " SELECT l.layer_id,         ( CASE /* QO_SELECT_PRIVILEGE */           WHEN au.SELECTAUTH IN ('Y','G') THEN 2  "
    "         ELSE 0           END           +           CASE /* QO_UPDATE_PRIVILEGE */           WHEN au.UPDATEAUTH "
    "IN ('Y','G') THEN 4           ELSE 0           END           +           CASE /* QO_INSERT_PRIVILEGE */          "
    " WHEN au.INSERTAUTH IN ('Y','G') THEN 8           ELSE 0           END           +           CASE /* "
    "QO_DELETE_PRIVILEGE */           WHEN au.DELETEAUTH IN ('Y','G') THEN 16           ELSE 0           END ) "
    "privilege_mask  FROM SYSCAT.TABAUTH au ,       GISDB.VYR.LAYERS l  WHERE l.owner != ?  AND au.TABSCHEMA = "
    "REPLACE ( l.owner , '\"', '' )  AND au.TABNAME = l.table_name  AND (au.GRANTEE IN ('PUBLIC', 'EDITORS','GIS' ) "
    "OR        (au.GRANTEE IN          (SELECT rl.rolename           FROM SYSCAT.ROLEAUTH rl           WHERE "
    "rl.GRANTEE = ?) ) )  AND ( au.SELECTAUTH IN ('Y','G') OR        au.INSERTAUTH IN ('Y','G') OR        "
    "au.UPDATEAUTH IN ('Y','G') OR        au.DELETEAUTH IN ('Y','G') )  ORDER BY l.layer_id ";

// Stands in for the system's group lookup, so the group literals in the expected SQL do not depend
// on the account running the tests. It ignores the user name and answers 0 for success.
int lr_groups(const std::string&, std::vector<std::string>* groups) {
  *groups = {"editors"};
  return 0;
}

// One LAYERS row of the select list; "<null>" is SQL NULL.
struct LayerRow {
  std::string id = "3", owner = "GIS", table = "ROADS", column = "SHAPE";
  std::string eflags = "134217746";  // lines and areas in the Spatial Extender's storage
  // A negative tolerance is a value, not NULL; it has to be read as 0. Leaving minz NULL makes
  // row() send a NULL maxz too.
  std::string minz = "<null>", minimum_id = "<null>", tolerance = "-1", secondary = "<null>";
};

class Db2LayerRead : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // The group lookup is a process-wide hook, so the previous one is kept here and put back in
    // TearDown; otherwise later tests would see the fixed group.
    before_ = vyr::db2::db_group_lookup_set(lr_groups);
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  }
  // The stream and the coordinate references held by out_ are released before the base class tears
  // down. std::free accepts the null left when a test opened no stream.
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    if (stream_) DB_stream_free(stream_);
    std::free(stream_);
    db_coordref_free_with_text(out_.coordref);
    db_coordref_free_with_text(out_.secondary_coordref);
    Db2OpenTest::TearDown();
  }
  // Gives a C string that lives as long as the fixture. A deque does not move its elements when it
  // grows at the end, so pointers handed out earlier stay valid; a vector could move short strings
  // and leave those pointers dangling.
  const char* keep(const std::string& s) {
    if (s == "<null>") return nullptr;
    return texts_.emplace_back(s).c_str();
  }
  void declare_layer_columns() { db2test::declare_layer_columns(scripted_db2()); }
  void row(const LayerRow& r) {
    // The z pair is NULL or set as a whole: with minz "2", for example, maxz becomes "10".
    const std::string zmax = r.minz == "<null>" ? "<null>" : "10";
    // Values are matched to the select list by position, so a column added there needs one here at
    // the same place. These are the first 35; the nine pushed below complete the row at 44.
    std::vector<std::string> v = {r.id,      "<null>", "0",      "0",      "100",  "100",       r.minz,
                                  "<null>",  zmax,     "<null>", r.eflags, "0",    "GISDB",     r.table,
                                  r.owner,   r.column, "1000",   "<null>", "<null>", "<null>", r.minimum_id,
                                  "0",       "-400",   "-400",   "1e9",    "-100000", "10000",  "-100000",
                                  "10000",   "UNKNOWN", "5",     "1",      r.tolerance, "0.5", "<null>"};
    const bool secondary = r.secondary != "<null>";
    // The last nine columns belong to the secondary reference and are NULL together, as an outer
    // join gives them when nothing matches.
    for (int i = 0; i < 7; ++i) v.push_back(secondary ? "2" : "<null>");
    v.push_back(r.secondary);
    v.push_back(secondary ? "0" : "<null>");
    std::vector<const char*> values;
    for (const std::string& s : v) values.push_back(keep(s));
    scripted_db2().row(values);
  }
  // Every layer's grid sizes: no grid index and no metadata row, however often asked.
  void standing_grid_sizes(const std::vector<std::vector<std::string>>& layers, const char* database = "GISDB") {
    scripted_db2().standing(kLrIndexParms);
    // Grid sizes are read on the autonomous connection, apart from the layer select, which runs on
    // the primary one.
    scripted_db2().on_connection(autonomous_);
    for (const auto& l : layers) scripted_db2().binds({l[0], l[1], l[2]});
    for (const char* g : {"GSIZE1", "GSIZE2", "GSIZE3"}) scripted_db2().column(g, SQL_DOUBLE, 15, 0, true);
    scripted_db2().standing(kLrMetadataRows);
    // No row is queued for either standing statement, so both sources come up empty and a layer's
    // grid sizes stay 0.
    for (const auto& l : layers) scripted_db2().binds({l[1], l[0], database});
    for (const char* c : {"RECORD_ID", "OBJECT_NAME", "OBJECT_DATABASE", "OBJECT_OWNER", "OBJECT_TYPE", "CLASS_NAME",
                          "PROPERTY", "PROP_VALUE", "DESCRIPTION"})
      scripted_db2().column(c, SQL_VARCHAR, 255, 0, true);
    scripted_db2().column("CREATION_DATE", SQL_TYPE_TIMESTAMP, 26, 6, true);
  }
  // Queues the DBADM check: a count of "0" means no administrator right, "1" means the user holds
  // one. Tests that ask for privileges on another owner's table need it before the first such
  // call.
  void expect_dba_mask(const char* count) {
    scripted_db2().expect(kLrDbaMask);
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"GIS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
  }
  // Opens the stream that TearDown releases. Call it once per test, since a second call would
  // overwrite stream_. The check is EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  DB_STREAM* open_stream() {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    EXPECT_EQ(DB_stream_init(&stream_, inst_, &caller, &options), 0);
    return stream_;
  }
  // The statements of one case read by the grammar, its script used up, before the next.
  void next_case() {
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(scripted_db2().statements(), &why)) << why;
    EXPECT_EQ(scripted_db2().faults(), "");
    // The reset must follow both checks, as they read what the script has gathered; it also gives
    // the next case an empty script.
    scripted_db2().reset();
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
  std::deque<std::string> texts_;
  DB_STREAM* stream_ = nullptr;
  QO_LAYER out_{};
};

TEST_F(Db2LayerRead, ARowsNullColumnsReadAsTheirDefaults) {
  struct Case {
    const char* minimum_id;
    const char* tolerance;
    int64_t minimum;
    double tol;
  };
  // A NULL or 0 minimum id becomes 1 while 7 is kept; tolerances of -1 and -0.5 become 0 while
  // 0.25 is kept.
  const Case cases[] = {{"<null>", "-1", 1, 0}, {"0", "0.25", 1, 0.25}, {"7", "-0.5", 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum_id);
    // Without this the second case would find layer 3 in the cache, and its queued select would
    // never run.
    db_layer_cache_clear(inst_);
    standing_grid_sizes({{"GIS", "ROADS", "SHAPE"}});
    scripted_db2().expect(kLrById.c_str());
    scripted_db2().binds({"3"});
    declare_layer_columns();
    LayerRow r;
    r.minimum_id = c.minimum_id;
    r.tolerance = c.tolerance;
    row(r);
    QO_LAYER* layer = nullptr;
    ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 3, &layer), 0);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(std::u16string(layer->table_name), u"ROADS");
    // 30 is 2 + 4 + 8 + 16: select, update, insert and delete.
    EXPECT_EQ(layer->privileges, 30) << "the user's own layer: no grant asked";
    EXPECT_EQ(layer->minimum_id, c.minimum);
    // The minimum lies above the maximum, so the first real value widens the range from either
    // side.
    EXPECT_DOUBLE_EQ(layer->minz, 9.999e35) << "a NULL z pair is an empty range";
    EXPECT_DOUBLE_EQ(layer->maxz, -9.999e35);
    EXPECT_DOUBLE_EQ(layer->minm, 9.999e35);
    EXPECT_DOUBLE_EQ(layer->maxm, -9.999e35);
    EXPECT_EQ(layer->description[0], 0);
    EXPECT_EQ(layer->gsize1, 0) << "no grid index and no metadata row";
    ASSERT_NE(layer->coordref, nullptr);
    EXPECT_EQ(layer->coordref->srid, 5);
    EXPECT_DOUBLE_EQ(layer->coordref->xy_cluster_tol, c.tol) << "a negative tolerance is 0";
    EXPECT_DOUBLE_EQ(layer->coordref->z_cluster_tol, 0.5);
    // A row without a secondary reference may leave the pointer null or leave a record flagged
    // empty; callers have to accept both.
    EXPECT_TRUE(!layer->secondary_coordref || (layer->secondary_coordref->state_flags & KX_CR_STATE_EMPTY));
    next_case();
  }
}

TEST_F(Db2LayerRead, NoRowIsNoLayerAndAFailureIsTheDbmsError) {
  struct Case {
    bool row_missing;
    const char* state;
    int native;
    int result;
  };
  // DB2's -204, an undefined name, is answered as missing permission here, while other refusals
  // become the general DBMS error with the native code kept.
  const Case cases[] = {{true, nullptr, 0, QO_LAYER_NOEXIST},
                        {false, "42S02", -204, QO_NO_PERMISSIONS},
                        {false, "57011", -904, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    scripted_db2().expect(kLrById.c_str());
    scripted_db2().binds({"3"});
    declare_layer_columns();
    if (c.state) scripted_db2().fail(c.state, c.native, "refused");
    QO_LAYER* layer = nullptr;
    EXPECT_EQ(DB_layer_get_info(inst_, nullptr, 3, &layer), c.result);
    if (c.result == QO_DB_IO_ERROR) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  }
}

// A full block does not show that the rows have run out, so one more fetch is needed, and getting
// nothing from it must count as the end, not as a failure. The script returns all 500 tables
// although only T7 is bound, so the right layer has to be picked by name from the block.
TEST_F(Db2LayerRead, ABlockOfExactlyFiveHundredRowsEndsWithAnEmptyFetch) {
  std::vector<std::vector<std::string>> tables;
  for (int i = 1; i <= 500; ++i) tables.push_back({"GIS", "T" + std::to_string(i), "SHAPE"});
  standing_grid_sizes(tables);
  scripted_db2().expect(kLrByTables.c_str());
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GISDB", "T7", "GIS"});
  declare_layer_columns();
  for (int i = 1; i <= 500; ++i) {
    LayerRow r;
    // Id and table number agree, so finding layer 7 at the end proves that T7 was the row chosen.
    r.id = std::to_string(i);
    r.table = "T" + std::to_string(i);
    row(r);
  }
  LAYER_QUERY_PARAMS request{};
  vyr::core::wcopy(request.database_name, QO_LAYER_NAME_LEN, u"GISDB");
  vyr::core::wcopy(request.table_name, QO_LAYER_TABLE_LEN, u"T7");
  vyr::core::wcopy(request.owner, QO_LAYER_NAME_LEN, u"GIS");
  request.param_count = 3;
  // Each kind says which name goes to the marker at that position: 0 the database, 1 the table, 2
  // the owner, giving the binds GISDB, T7, GIS.
  request.param_kinds[0] = 0, request.param_kinds[1] = 1, request.param_kinds[2] = 2;
  // The column is named in lower case while the row says GIS, T7 and SHAPE, so the match has to
  // ignore case for unquoted names.
  const VYRWCHAR* columns[] = {u"gis.t7.shape"};
  const VYRWCHAR* tables_named[] = {u"GIS.T7"};
  DB_STREAM* s = open_stream();
  const std::u16string sql = vyr::core::widen(kLrByTables.c_str());
  ASSERT_EQ(vyr::db2::_db_construct_layers_cache(inst_, s, &request, 1, columns, 1, tables_named, sql.c_str(), 1), 0);
  const QO_LAYER* layer = db_stream_get_layer(s);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer_id, 7);
}

TEST_F(Db2LayerRead, NoRowIsNoTableAndTwoMatchingColumnsAreTooMany) {
  LAYER_QUERY_PARAMS request{};
  vyr::core::wcopy(request.database_name, QO_LAYER_NAME_LEN, u"GISDB");
  vyr::core::wcopy(request.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(request.owner, QO_LAYER_NAME_LEN, u"GIS");
  request.param_count = 3;
  request.param_kinds[0] = 0, request.param_kinds[1] = 1, request.param_kinds[2] = 2;
  const std::u16string sql = vyr::core::widen(kLrByTables.c_str());
  DB_STREAM* s = open_stream();
  // The star asks for whichever spatial column the table has, which is a clear request only when
  // there is exactly one.
  const VYRWCHAR* star[] = {u"ROADS.*"};
  scripted_db2().expect(kLrByTables.c_str());
  scripted_db2().binds({"GISDB", "ROADS", "GIS"});
  declare_layer_columns();
  EXPECT_EQ(vyr::db2::_db_construct_layers_cache(inst_, s, &request, 1, star, 0, nullptr, sql.c_str(), 1),
            QO_TABLE_NOEXIST);

  // The same stream serves this second call, so the failed one before it must leave the stream
  // usable. Both columns' grid sizes are offered, as two rows now come back.
  standing_grid_sizes({{"GIS", "ROADS", "SHAPE"}, {"GIS", "ROADS", "SHAPE2"}});
  scripted_db2().expect(kLrByTables.c_str());
  scripted_db2().binds({"GISDB", "ROADS", "GIS"});
  declare_layer_columns();
  LayerRow one, two;
  two.id = "4";
  two.column = "SHAPE2";
  row(one);
  row(two);
  EXPECT_EQ(vyr::db2::_db_construct_layers_cache(inst_, s, &request, 1, star, 0, nullptr, sql.c_str(), 1),
            QO_MULTIPLE_SPATIAL_COLUMNS);
}

TEST_F(Db2LayerRead, WithoutTheEngineTablesLayersComeFromTheGeometryColumns) {
  // Tells the backend that the engine's own tables are absent. A lookup by id then fails before
  // any SQL, because ids exist only in those tables.
  inst_->has_system_tables = 0;
  QO_LAYER* cached = nullptr;
  const std::string opened = scripted_db2().statements();
  EXPECT_EQ(DB_layer_get_info(inst_, nullptr, 3, &cached), QO_LAYER_NOEXIST);
  EXPECT_EQ(scripted_db2().statements(), opened) << "a layer id names nothing there";

  struct Case {
    const char16_t* table;
    const char16_t* column;
    const char16_t* owner;
    const char* sql;
    std::vector<std::string> binds;
  };
  const Case cases[] = {
      {u"ROADS", u"SHAPE", u"GIS",
       "SELECT TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS WHERE TABLE_NAME = ? AND "
       "COLUMN_NAME = ? AND TABLE_SCHEMA = ? ",
       {"ROADS", "SHAPE", "GIS"}},
      // Only the names given make conditions.
      {u"", u"SHAPE", u"GIS",
       "SELECT TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME FROM GISDB.DB2GSE.ST_GEOMETRY_COLUMNS WHERE COLUMN_NAME = ? AND "
       "TABLE_SCHEMA = ? ",
       {"SHAPE", "GIS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // A geometry column names no database.
    standing_grid_sizes({{"GIS", "ROADS", "SHAPE"}}, "");
    scripted_db2().expect(c.sql);
    scripted_db2().binds(c.binds);
    for (const char* col : {"TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"}) scripted_db2().column(col, SQL_VARCHAR, 128, 0, false);
    scripted_db2().row({"GIS", "ROADS", "SHAPE"});
    // The keys start zeroed and an empty name adds no condition, so the second case searches by
    // column and owner alone and still has to bind its values in the right order.
    LAYER_QUERY_PARAMS keys{};
    vyr::core::wcopy(keys.table_name, QO_LAYER_TABLE_LEN, c.table);
    vyr::core::wcopy(keys.spatial_column, QO_LAYER_NAME_LEN, c.column);
    vyr::core::wcopy(keys.owner, QO_LAYER_NAME_LEN, c.owner);
    QO_LAYER own{};
    // A preset id of 9 shows that the call really writes the record, since a layer made up from a
    // geometry column must come back with id 0.
    own.layer_id = 9;
    ASSERT_EQ(db_coordref_create_with_text(&own.coordref, 1024), 0);
    // Passing the address of a filled pointer makes the call write into the caller's record, which
    // therefore needs its own coordinate reference beforehand.
    QO_LAYER* layer = &own;
    ASSERT_EQ(vyr::db2::db_layer_get_info(inst_, nullptr, nullptr, &layer, &keys, 0, false), 0);
    EXPECT_EQ(layer->layer_id, 0);
    EXPECT_EQ(layer->eflags, 0x0806009F);
    // No extent is known from the geometry columns, so it comes back inverted, the lower bound
    // above the upper.
    EXPECT_DOUBLE_EQ(layer->minx, 9.999e35);
    EXPECT_DOUBLE_EQ(layer->maxy, -9.999e35);
    EXPECT_EQ(layer->minimum_id, 1);
    EXPECT_STREQ(layer->coordref->description, "UNKNOWN");
    EXPECT_EQ(std::u16string(layer->spatial_column), u"SHAPE");
    // This record is local to the loop and out of TearDown's reach, so both references are freed
    // here on each pass.
    db_coordref_free_with_text(own.coordref);
    db_coordref_free_with_text(own.secondary_coordref);
    next_case();
  }
}

TEST_F(Db2LayerRead, TheListingGivesEachLayerTheUsersPrivileges) {
  // Layers 3 (the user's own), 4 (ANN's), 5 (ANN's, on a view) and 6 (BOB's).
  const char* kView = "671088658";  // 0x20000000 with the storage and shape bits
  // An administrator gets 30 on every layer but the view, which is held to select, 2. Without
  // DBADM, layer 4 keeps its granted 6 (select and update), the view's 30 is still cut to 2, and
  // layer 6 has no grant row, so it answers QO_NO_PERMISSIONS with 0 bits.
  struct Case {
    const char* dba;
    std::vector<std::vector<const char*>> grants;  // layer id, mask
    std::vector<int> codes;
    std::vector<int32_t> bits;
  } cases[] = {
      {"1", {}, {0, 0, 0, 0}, {30, 30, 2, 30}},
      {"0", {{"4", "6"}, {"5", "30"}}, {0, 0, 0, QO_NO_PERMISSIONS}, {30, 6, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dba);
    // Forgets whose administrator right was read, so the second case asks for it again instead of
    // reusing the first case's answer.
    inst_->global_privileges_user.clear();
    // ANN's table appears once although two layers lie on it, because grid sizes are asked by
    // owner, table and column.
    standing_grid_sizes({{"GIS", "ROADS", "SHAPE"}, {"ANN", "ROADS", "SHAPE"}, {"BOB", "ROADS", "SHAPE"}});
    scripted_db2().expect(kLrListing.c_str());
    scripted_db2().on_connection(primary_);
    declare_layer_columns();
    const char* owners[] = {"GIS", "ANN", "ANN", "BOB"};
    for (int i = 0; i < 4; ++i) {
      LayerRow r;
      r.id = std::to_string(3 + i);
      r.owner = owners[i];
      if (i == 2) r.eflags = kView;
      if (i == 2) r.column = "SHAPE";
      row(r);
    }
    expect_dba_mask(c.dba);
    // An administrator's rights need no grant rows, so the grants statement is expected only when
    // the count is 0.
    if (std::string(c.dba) == "0") {
      scripted_db2().expect(kLrListingGrants);
      scripted_db2().on_connection(primary_);
      // The user is bound twice: first to leave out its own layers, then to find its roles.
      scripted_db2().binds({"GIS", "GIS"});
      scripted_db2().column("LAYER_ID", SQL_INTEGER, 10, 0, false);
      scripted_db2().column("PRIVILEGE_MASK", SQL_INTEGER, 10, 0, false);
      for (const auto& g : c.grants) scripted_db2().row(g);
    }
    for (size_t i = 0; i < c.codes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(i == 0 ? DB_layer_first(inst_, &out_) : DB_layer_next(inst_, &out_), c.codes[i]);
      // The record is filled even when the layer is refused, so a caller can tell which layer it
      // may not use and carry on to the next.
      EXPECT_EQ(out_.layer_id, int32_t(3 + i));
      EXPECT_EQ(out_.privileges, c.bits[i]);
    }
    EXPECT_EQ(DB_layer_next(inst_, &out_), QO_NO_MORE_ROWS);
    next_case();
  }
}

TEST_F(Db2LayerRead, ATablesPrivilegesComeFromItsGrantsToTheUserItsGroupsAndRoles) {
  int32_t bits = -1;
  const std::string opened = scripted_db2().statements();
  // The unquoted, unqualified name is taken as the user's own table, so no statement is sent, not
  // even the DBADM check.
  EXPECT_EQ(vyr::db2::db_get_access_info_tableEx(inst_, nullptr, u"roads", &bits), 0);
  EXPECT_EQ(bits, 30) << "the user's own table: nothing asked";
  EXPECT_EQ(scripted_db2().statements(), opened);

  // DBADM is read once; the grants' rows OR together.
  expect_dba_mask("0");
  struct Case {
    const char16_t* table;
    const char* owner;
    std::vector<std::vector<const char*>> rows;  // SELECT, DELETE, INSERT, UPDATE
    int result;
    int32_t bits;
  };
  // For ann.roads one row gives select (2) and the other insert with grant option (8), so the bits
  // are 10; delete and update make 16 + 4 = 20. A quoted owner keeps its lower case in the bind,
  // while an unquoted one is folded to ANN.
  const Case cases[] = {
      {u"ann.roads", "ANN", {{"Y", "N", "N", "N"}, {"N", "N", "G", "N"}}, 0, 10},
      {u"\"ann\".roads", "ann", {{"N", "Y", "N", "Y"}}, 0, 20},
      {u"bob.roads", "BOB", {}, QO_NO_PERMISSIONS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    scripted_db2().expect(kLrTablePermissions);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({c.owner, "ROADS", "GIS", "GIS"});
    for (const char* col : {"SELECTAUTH", "DELETEAUTH", "INSERTAUTH", "UPDATEAUTH"})
      scripted_db2().column(col, SQL_CHAR, 1, 0, false);
    for (const auto& r : c.rows) scripted_db2().row(r);
    // Starting from -1 shows that a refused table has its bits set to 0 and not left as they were.
    bits = -1;
    EXPECT_EQ(vyr::db2::db_get_access_info_tableEx(inst_, nullptr, c.table, &bits), c.result);
    EXPECT_EQ(bits, c.bits);
  }

  // The session's temporary tables are the session's own.
  EXPECT_EQ(vyr::db2::db_get_access_info_tableEx(inst_, nullptr, u"SESSION.KEYS", &bits), 0);
  EXPECT_EQ(bits, 30);

  // ANN.ROADS was answered above and is still asked again: the DBADM answer is remembered, a
  // table's grants are not.
  scripted_db2().expect(kLrTablePermissions);
  scripted_db2().binds({"ANN", "ROADS", "GIS", "GIS"});
  scripted_db2().fail("57011", -904, "unavailable");
  EXPECT_EQ(vyr::db2::db_get_access_info_tableEx(inst_, nullptr, u"ann.roads", &bits), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

TEST_F(Db2LayerRead, ADatabaseAdministratorHoldsEveryTable) {
  // With DBADM held no table permission statement is queued; both tables must be answered from
  // this single count.
  expect_dba_mask("1");
  int32_t bits = 0;
  EXPECT_EQ(vyr::db2::db_get_access_info_tableEx(inst_, nullptr, u"ann.roads", &bits), 0);
  EXPECT_EQ(bits, 30);
  EXPECT_EQ(vyr::db2::db_get_access_info_tableEx(inst_, nullptr, u"bob.roads", &bits), 0);
  EXPECT_EQ(bits, 30) << "DBADM read once";
}

}  // namespace

namespace {

TEST_F(Db2LayerRead, EveryLayerTheUserMayReadIsCachedAtOnce) {
  standing_grid_sizes({{"GIS", "ROADS", "SHAPE"}, {"BOB", "ROADS", "SHAPE"}});
  scripted_db2().expect(kLrListing.c_str());
  declare_layer_columns();
  LayerRow own, other;
  other.id = "4";
  other.owner = "BOB";
  row(own);
  row(other);
  // Neither a DBADM right nor a grant row for layer 4 is given, so BOB's layer has nothing to let
  // it into the cache, while GIS's own layer needs no grant.
  expect_dba_mask("0");
  scripted_db2().expect(kLrListingGrants);
  scripted_db2().binds({"GIS", "GIS"});
  scripted_db2().column("LAYER_ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("PRIVILEGE_MASK", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(DB_cache_all_layers(inst_), 0);
  EXPECT_EQ(db_layer_cache_has_column(inst_, u"GISDB", u"GIS", u"ROADS", u"SHAPE"), 1);
  EXPECT_EQ(db_layer_cache_has_column(inst_, u"GISDB", u"BOB", u"ROADS", u"SHAPE"), 0)
      << "a layer the user holds nothing on stays out";
  // The cache of every layer ends; what it holds stays readable.
  EXPECT_EQ(DB_connection_disable_schema_cache(nullptr), QO_INVALID_POINTER);
  ASSERT_EQ(DB_connection_disable_schema_cache(inst_), 0);
  // Ending the cache of all layers must not drop its entries, so records already found there can
  // still be looked up.
  EXPECT_EQ(db_layer_cache_has_column(inst_, u"GISDB", u"GIS", u"ROADS", u"SHAPE"), 1);
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
