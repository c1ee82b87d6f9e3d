// Layer envelopes: the SELECT text per storage kind, table list, where clause and log
// file; client texts that would end the condition refused; the grid extent per level;
// and the exports over known aggregate rows of the scripted driver.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "layer_fixture.h"
#include "../stream/stream_fixture.h"
#include "catalog/mss_client_sql.h"
#include "layers/mss_envelope.h"
#include "stream/mss_query_info.h"
#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::N;
using msstest::Scripted;
using msstest::W;
using namespace vyr::sqlserver;

// With storage 0 the expected texts read a layer's shapes from its feature table f12 and its grid
// cells from s12. The two native kinds are read from the shape column of the business table
// itself.
constexpr int32_t kBinary = 0;
constexpr int32_t kGeometry = QO_STORAGE_GEOMETRY_TYPE;
constexpr int32_t kGeography = QO_STORAGE_GEOGRAPHY_TYPE;

// Holds the coordinate reference that the layers of a test share. SetUp fixes its origin and
// units, so plane and system values convert by one rule, system = (plane + 1,000) x 1,000. A test
// calls open_ready() before it uses inst_.
class MssEnvelope : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    // 1,000 units per plane unit from -1,000: plane 0 is system 1,000,000.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_, -1000, -1000, 1000, 0, 1, 0, 1), 0);
  }
  void TearDown() override {
    KxCoordRefFree(ref_);
    Scripted::TearDown();
  }
  // Returned by value, but the coordref inside is borrowed from the fixture: TearDown frees it
  // once, so a test must not free it through a layer.
  QO_LAYER layer(int32_t storage) {
    QO_LAYER l = msstest::parcels_layer(storage);
    l.coordref = ref_;
    return l;
  }
  KxCoordRef* ref_ = nullptr;
};

// Describes the six nullable columns of both SELECT kinds, in the order min x, min y, max x, max
// y, min z, max z. It belongs between expect() and row(), because it describes the result of the
// statement expected last.
void describe_envelope(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* c : {"a", "b", "c", "d", "e", "f"}) odbc.column(c, SQL_DOUBLE, 53, 0, true);
}

// Points 1 and 3 of the rectangle STEnvelope returns are its lower left and upper right corners. z
// is a constant here, so over no rows x and y come back NULL while z is still 0. Texts are
// compared character for character, so the uneven blanks count.
const std::string kGeometrySelect =
    "select min(((shape.STEnvelope()).STPointN(1)).STX),      min(((shape.STEnvelope()).STPointN(1)).STY),      "
    "max(((shape.STEnvelope()).STPointN(3)).STX),      max(((shape.STEnvelope()).STPointN(3)).STY), 0.0, 0.0";
const std::string kBinarySelect =
    "SELECT MIN(shape.eminx),     MIN(shape.eminy),MAX(shape.emaxx), MAX(shape.emaxy), MIN(shape.eminz),"
    "MAX(shape.emaxz)";

TEST_F(MssEnvelope, SelectTextPerStorageTablesWhereAndLogFile) {
  open_ready();
  // Gives layer 12 the SRID 4326, which the geography case expects inside STGeomFromWKB. This test
  // scripts no statement that would look the SRID up.
  inst_->layer_native_srids.push_back({12, 4326});
  DB_LOGFILE_INFO by_layer{};
  vyr::core::wcopy(by_layer.name, DB_LOG_NAME_LEN, u"editor1.sel1");
  by_layer.data_id = 7;
  by_layer.flags = DB_LOG_LAYER;
  DB_LOGFILE_INFO by_rowid = by_layer;
  by_rowid.flags = DB_LOG_ROWID;
  vyr::core::wcopy(by_rowid.reginfo.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(by_rowid.reginfo.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(by_rowid.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  // The copy still carries data id 7, yet the text expected for it has no logfile_data_id
  // condition: the standalone flag decides that, not the id. The joined column comes from
  // column_name instead of the registration's row-id column.
  DB_LOGFILE_INFO by_column = by_rowid;
  by_column.flags = DB_LOG_USER_COLUMN | DB_LOG_STANDALONE;  // a table of its own: no data id
  vyr::core::wcopy(by_column.column_name, DB_LOG_COLUMN_LEN, u"parcel_no");
  vyr::core::wcopy(by_column.data_db, DB_LOG_PART_LEN, u"gisdb");
  vyr::core::wcopy(by_column.data_owner, DB_LOG_PART_LEN, u"editor1");
  vyr::core::wcopy(by_column.data_table, DB_LOG_PART_LEN, u"SEL1_IDS");

  struct Case {
    const char* name;
    int32_t storage;
    std::vector<const char16_t*> tables;  // empty: no table list
    const char16_t* where;
    const DB_LOGFILE_INFO* log;
    bool where_started;
    std::string sql;
  };
  // Leaves one parenthesis open on purpose; the ".STPointN(n))" appended in the case below closes
  // it.
  const std::string geography_corner = "((geometry::STGeomFromWKB(shape.STAsBinary(),4326).STEnvelope())";
  // Without a table list the layer's own names are used as they stand; listed names come out
  // bracketed and in upper case. For a binary layer the feature table goes just before the
  // business table and the two are joined on fid. A log file comes first in the FROM list. The
  // order of the conditions is where clause, log file, feature join.
  const Case cases[] = {
      {"geometry, whole layer", kGeometry, {}, nullptr, nullptr, false, kGeometrySelect + " FROM editor1.parcels"},
      {"geography read as planar geometry", kGeography, {}, nullptr, nullptr, false,
       "select min(" + geography_corner + ".STPointN(1)).STX),     min(" + geography_corner +
           ".STPointN(1)).STY),     max(" + geography_corner + ".STPointN(3)).STX),     max(" + geography_corner +
           ".STPointN(3)).STY), 0.0, 0.0 FROM editor1.parcels"},
      {"binary, whole layer: the feature table alone", kBinary, {}, nullptr, nullptr, false,
       kBinarySelect + " FROM gisdb.editor1.f12 shape"},
      {"binary, listed business table and a where clause", kBinary, {u"editor1.parcels"}, u"  WHERE area > 10 ",
       nullptr, true,
       kBinarySelect +
           " FROM gisdb.editor1.f12 shape, [EDITOR1].[PARCELS] where  (area > 10) and  shape.fid = "
           "[EDITOR1].[PARCELS].shape"},
      {"binary, another table joined", kBinary, {u"gisdb.editor1.owners", u"parcels"}, u"owners.id = parcels.owner_id",
       nullptr, true,
       kBinarySelect +
           " FROM [GISDB].[EDITOR1].[OWNERS], gisdb.editor1.f12 shape, [EDITOR1].[PARCELS] where  (owners.id = "
           "parcels.owner_id) and  shape.fid = [EDITOR1].[PARCELS].shape"},
      {"binary, the column name names the feature table", kBinary, {u"shape", u"parcels"}, nullptr, nullptr, true,
       kBinarySelect + " FROM gisdb.editor1.f12 shape, [EDITOR1].[PARCELS] where  shape.fid = [EDITOR1].[PARCELS].shape"},
      {"geometry, where clause", kGeometry, {u"parcels"}, u"area > 10", nullptr, true,
       kGeometrySelect + " FROM [EDITOR1].[PARCELS] where  (area > 10)"},
      {"binary, log file of layer ids", kBinary, {u"parcels"}, nullptr, &by_layer, true,
       kBinarySelect +
           " FROM gisdb.editor1.VYR_logfile_data LF_, gisdb.editor1.f12 shape, [EDITOR1].[PARCELS] where   "
           "LF_.logfile_data_id = 7 and  LF_.vyr_row_id = shape.fid  and  shape.fid = [EDITOR1].[PARCELS].shape"},
      {"geometry, log file of row ids after a where clause", kGeometry, {u"parcels"}, u"area > 10", &by_rowid, true,
       kGeometrySelect +
           " FROM gisdb.editor1.VYR_logfile_data LF_, [EDITOR1].[PARCELS] where  (area > 10) and   "
           "LF_.logfile_data_id = 7 and   LF_.vyr_row_id = editor1.parcels.objectid  "},
      {"geometry, log file of a user column in a table of its own", kGeometry, {u"parcels"}, nullptr, &by_column,
       true,
       kGeometrySelect +
           " FROM gisdb.editor1.SEL1_IDS LF_, [EDITOR1].[PARCELS] where  LF_.vyr_row_id = "
           "editor1.parcels.parcel_no"},
  };
  for (const Case& c : cases) {
    QO_LAYER l = layer(c.storage);
    DB_QUERYINFO q{};
    q.table_count = int32_t(c.tables.size());
    q.tables = c.tables.data();
    q.where = c.where;
    // Starts as the opposite of the expected value, so the check below passes only if the call
    // sets the flag itself, to false as well as to true.
    bool started = !c.where_started;
    std::u16string sql;
    ASSERT_EQ(S_layer_envelope_sql(inst_, &l, c.tables.empty() ? nullptr : &q, nullptr, c.log, &started, &sql), 0)
        << c.name;
    EXPECT_EQ(N(sql.c_str()), c.sql) << c.name;
    EXPECT_EQ(started, c.where_started) << c.name;
  }
}

// The where clause stays one condition and the listed names stay names.
TEST_F(MssEnvelope, ClientTextsThatWouldLeaveTheConditionAreRefused) {
  open_ready();
  QO_LAYER l = layer(kGeometry);
  struct Case {
    const char16_t* table;
    const char16_t* where;
    int want;
  };
  // The clause is put between parentheses, so "1=1) or (1=1" would become "(1=1) or (1=1)". Its
  // parentheses are equal in number, so a plain count would accept it; the depth has to be
  // followed from left to right, and here it falls below zero at the first ")". A bad table name
  // has a code of its own.
  const Case cases[] = {
      {u"parcels", u"area > 10; drop table editor1.parcels", QO_INVALID_PARAM_VALUE},
      {u"parcels", u"area > 10 -- rest", QO_INVALID_PARAM_VALUE},
      {u"parcels", u"area > 10 /* x */", QO_INVALID_PARAM_VALUE},
      {u"parcels", u"1=1) or (1=1", QO_INVALID_PARAM_VALUE},
      {u"parcels", u"name = 'open", QO_INVALID_PARAM_VALUE},
      {u"parcels", u"area > 10\nGO\nselect 1", QO_INVALID_PARAM_VALUE},
      {u"parcels x; drop table t", u"area > 10", QO_INVALID_NAME},
      // inside literals and bracketed names the same characters are plain text
      {u"parcels", u"name = 'a;b--c/*' and [odd;name] = 1 and gone = 1", 0},
  };
  for (const Case& c : cases) {
    const VYRWCHAR* names[1] = {c.table};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = names, q.where = c.where;
    bool started = false;
    std::u16string sql;
    EXPECT_EQ(S_layer_envelope_sql(inst_, &l, &q, nullptr, nullptr, &started, &sql), c.want) << N(c.where);
  }
  EXPECT_EQ(std::u16string(db_sql_skip_where(u"  where  x = 1")), u"x = 1");
  // The keyword counts only as a whole word: a column whose name merely begins with "where" must
  // keep its first letters.
  EXPECT_EQ(std::u16string(db_sql_skip_where(u"wherever = 1")), u"wherever = 1");
}

// A versioned read: the business table stands as its versioned text, the where clause
// names it by its alias (quoted texts left alone), the feature table joins the alias;
// the log file of the versioned table is left to that text. The statement runs over
// known rows.
TEST_F(MssEnvelope, VersionedReadsStandForTheirTables) {
  open_ready();
  QO_LAYER l = layer(kBinary);
  msstest::VersionedParcels v({u"OBJECTID", u"shape", u"area"}, 1);
  const std::string versioned = v.text(inst_);
  ASSERT_EQ(versioned.rfind("(SELECT /* Wendal NORMAL_FILTER */", 0), 0u) << versioned;
  EXPECT_NE(versioned.find("GISDB.EDITOR1.a7 a"), std::string::npos) << versioned;
  const VYRWCHAR* names[2] = {u"editor1.parcels", u"gisdb.editor1.owners"};
  DB_QUERYINFO q{};
  q.table_count = 2, q.tables = names;
  // Each term tests one form of the name: parcels.area and editor1.parcels.owner_id both change to
  // the alias v, owners.id belongs to another table and stays, and 'parcels.x' is a literal and
  // stays.
  q.where = u"parcels.area > 10 and owners.id = editor1.parcels.owner_id and parcels.name <> 'parcels.x'";
  // The list names parcels first, yet its versioned text is expected last, after the feature
  // table. The feature join uses v.shape, since the alias is the only name the subselect has in
  // this statement.
  const std::string expected = kBinarySelect + " FROM [GISDB].[EDITOR1].[OWNERS], gisdb.editor1.f12 shape, " +
                               versioned +
                               " where  (v.area > 10 and owners.id = v.owner_id and v.name <> 'parcels.x') and  "
                               "shape.fid = v.shape";
  bool started = false;
  std::u16string sql;
  ASSERT_EQ(S_layer_envelope_sql(inst_, &l, &q, &v.state, nullptr, &started, &sql), 0);
  EXPECT_EQ(N(sql.c_str()), expected);
  EXPECT_TRUE(started);
  odbc_.expect(expected.c_str());
  describe_envelope(odbc_);
  odbc_.row({"1", "2", "3", "4", "0", "0"});
  double env[4] = {}, zmin = 0, zmax = 0;
  // The 1 asks for the grid, but a versioned read with a table list has to run the SELECT. The
  // script holds only that statement, so a query on s12 would not match it.
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &l, &q, &v.state, 1, env, &zmin, &zmax), 0) << "never the grid";
  EXPECT_EQ(env[2], 3);

  // The log file of registration 7: the versioned text joins it, no LF_ of its own.
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"editor1.sel1");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  log.registration_id = 7;
  log.data_id = 4;
  log.flags = DB_LOG_ROWID;
  // The state points at the local log from here on, so the versioned text has to be built again
  // below before it can be compared.
  v.state.log = &log;
  q.where = nullptr;
  const std::string logged = v.text(inst_);
  EXPECT_NE(logged.find("LF_ INNER JOIN"), std::string::npos) << logged;
  // The log goes in twice, through the state and as an argument, and must be joined once only.
  // started is still true from the call above, yet the text must open with "where": the incoming
  // value is not used to choose between "where" and "and".
  ASSERT_EQ(S_layer_envelope_sql(inst_, &l, &q, &v.state, &log, &started, &sql), 0);
  EXPECT_EQ(N(sql.c_str()), kBinarySelect + " FROM [GISDB].[EDITOR1].[OWNERS], gisdb.editor1.f12 shape, " + logged +
                                " where  shape.fid = v.shape");
  // A log file of another registration keeps its own join.
  log.registration_id = 8;
  ASSERT_EQ(S_layer_envelope_sql(inst_, &l, &q, &v.state, &log, &started, &sql), 0);
  // rfind with position 0 is a prefix test: LF_ must be the first table after FROM, as it is for a
  // read without versions.
  EXPECT_EQ(N(sql.c_str()).rfind(kBinarySelect + " FROM gisdb.editor1.VYR_logfile_data LF_, ", 0), 0u)
      << N(sql.c_str());

  // The alias and the name go into the text as they stand: both must be plain names.
  v.state.log = nullptr;
  vyr::core::wcopy(v.entries[0].alias, DB_STATE_SELECT_ALIAS_LEN, u"v; drop table t");
  EXPECT_EQ(S_layer_envelope_sql(inst_, &l, &q, &v.state, nullptr, &started, &sql), QO_INVALID_NAME);
  // The good alias is put back so that the next refusal can come only from the table name. There
  // the layer's own name is changed along with the list, so that the listed table still is the
  // layer's table.
  vyr::core::wcopy(v.entries[0].alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
  const VYRWCHAR* quoted[1] = {u"editor1.[parcels x]"};
  QO_LAYER odd = l;
  vyr::core::wcopy(odd.table_name, QO_LAYER_TABLE_LEN, u"[parcels x]");
  q.table_count = 1, q.tables = quoted;
  EXPECT_EQ(S_layer_envelope_sql(inst_, &odd, &q, &v.state, nullptr, &started, &sql), QO_INVALID_NAME);
}

void describe_cells(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* c : {"a", "b", "c", "d"}) odbc.column(c, SQL_BIGINT, 19, 0, true);
}

// Level 1 cells are below 2^24, level 2 below 2^25 with 24 bits of cell, level 3 above
// with 25; each level has its own cell size.
TEST_F(MssEnvelope, GridExtentPerLevel) {
  open_ready();
  QO_LAYER l = layer(kBinary);
  // Sizes are in plane units; at 1,000 units each the cells measure 10,000, 40,000 and 100,000
  // system units. The script below expects one statement per level, in level order.
  l.gsize1 = 10, l.gsize2 = 40, l.gsize3 = 100;
  const std::string head = "SELECT MIN(gx),MIN(gy),MAX(gx),MAX(gy) FROM gisdb.editor1.s12";
  odbc_.expect((head + "    WHERE gx < 16777216").c_str());
  describe_cells(odbc_);
  odbc_.row({"100", "200", "105", "210"});
  odbc_.expect((head + "  WHERE gx >= 16777216 and gx < 33554432").c_str());
  describe_cells(odbc_);
  // level bits above the 24 cell bits are masked off: cells 3..4 and 1..2 of 40,000 units
  odbc_.row({"16777219", "16777217", "16777220", "16777218"});
  odbc_.expect((head + "  WHERE gx >= 33554432 ").c_str());
  describe_cells(odbc_);
  // Level 3 has no cells. Its NULLs must add nothing: read as cell 0 they would pull both minimums
  // down to -1,000.
  odbc_.row({nullptr, nullptr, nullptr, nullptr});
  // The grid holds no z, so the call has to write 0 over these -1 values and not leave them as
  // they were.
  double env[4] = {}, zmin = -1, zmax = -1;
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &l, nullptr, nullptr, 1, env, &zmin, &zmax), 0);
  // x: level 2 low 3 x 40,000 = 120,000 -> -880; level 1 high 106 x 10,000 -> 60
  EXPECT_DOUBLE_EQ(env[0], -880);
  // y: level 2 low 1 x 40,000 = 40,000 -> -960; level 1 high 211 x 10,000 = 2,110,000 -> 1110. The
  // high side takes the last cell plus one, because a cell number marks the lower edge of its
  // cell.
  EXPECT_DOUBLE_EQ(env[1], -960);
  EXPECT_DOUBLE_EQ(env[2], 60);
  EXPECT_DOUBLE_EQ(env[3], 1110);
  EXPECT_EQ(zmin, 0);
  EXPECT_EQ(zmax, 0);

  // Only one level in use; no cell at all is the empty envelope.
  l.gsize2 = 0;
  // gsize3 is still 100, yet a single statement is scripted: a zero second size leaves out level 3
  // as well as level 2.
  odbc_.expect((head + "    WHERE gx < 16777216").c_str());
  describe_cells(odbc_);
  odbc_.row({nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &l, nullptr, nullptr, 1, env, &zmin, &zmax), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[2], DB_ENVELOPE_EMPTY_MAX);
  // A failing level ends the calculation with its code.
  odbc_.expect((head + "    WHERE gx < 16777216").c_str());
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.editor1.s12'.");
  EXPECT_EQ(DB_layer_calculate_envelope(inst_, &l, nullptr, nullptr, 1, env, &zmin, &zmax), QO_TABLE_NOEXIST);
}

TEST_F(MssEnvelope, LayerEnvelopeFidsAndLogFileOverKnownRows) {
  open_ready();
  QO_LAYER l = layer(kBinary);
  // The grid flag does not apply to native storage: the SELECT runs.
  QO_LAYER g = layer(kGeometry);
  odbc_.expect((kGeometrySelect + " FROM editor1.parcels").c_str());
  describe_envelope(odbc_);
  odbc_.row({"1.5", "-2", "30", "40.25", "0", "0"});
  double env[4] = {}, zmin = 0, zmax = 0;
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &g, nullptr, nullptr, 1, env, &zmin, &zmax), 0);
  EXPECT_EQ(env[0], 1.5);
  EXPECT_EQ(env[3], 40.25);
  // An empty table: NULL aggregates are the empty envelope.
  odbc_.expect((kBinarySelect + " FROM gisdb.editor1.f12 shape").c_str());
  describe_envelope(odbc_);
  odbc_.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // Grid flag 0 sends a binary layer to its feature table and not to s12. The z results are
  // optional, so null pointers are passed for them.
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &l, nullptr, nullptr, 0, env, nullptr, nullptr), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[3], DB_ENVELOPE_EMPTY_MAX);

  DB_STREAM* s = msstest::make_stream(inst_, 10);
  // The second id does not fit in 32 bits, so the IN list shows whether ids are written at full
  // width.
  const int64_t fids[] = {3, 5000000000LL};
  odbc_.expect((kBinarySelect + " FROM gisdb.editor1.f12 shape where  shape.fid in (3,5000000000)").c_str());
  describe_envelope(odbc_);
  odbc_.row({"0", "1", "2", "3", "0", "0"});
  int64_t sys[4] = {};
  ASSERT_EQ(DB_envelope_get_by_fids(s, &l, 2, fids, sys), 0);
  // This call answers in system units: plane 0, 1 and 3 become 1,000,000, 1,001,000 and 1,003,000.
  // DB_layer_calculate_envelope gives plane values as doubles.
  EXPECT_EQ(sys[0], 1000000);
  EXPECT_EQ(sys[1], 1001000);
  EXPECT_EQ(sys[3], 1003000);
  // An empty fid list is an error here, whereas DB_envelope_get_id_list takes zero ids and returns
  // the empty envelope.
  EXPECT_EQ(DB_envelope_get_by_fids(s, &l, 0, fids, sys), QO_INVALID_PARAM_VALUE);
  msstest::free_stream(s);

  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"editor1.sel1");
  log.data_id = 4;
  log.flags = DB_LOG_LAYER;
  const VYRWCHAR* names[1] = {u"parcels"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names;
  odbc_.expect((kBinarySelect +
               " FROM gisdb.editor1.VYR_logfile_data LF_, gisdb.editor1.f12 shape, [EDITOR1].[PARCELS] where   "
               "LF_.logfile_data_id = 4 and  LF_.vyr_row_id = shape.fid  and  shape.fid = [EDITOR1].[PARCELS].shape").c_str());
  describe_envelope(odbc_);
  odbc_.row({"5", "6", "7", "8", "1", "2"});
  ASSERT_EQ(DB_envelope_get_by_logfile(inst_, &l, &log, &q, nullptr, env, &zmin, &zmax), 0);
  EXPECT_EQ(env[2], 7);
  EXPECT_EQ(zmax, 2);
}

// The extent of a list of ids before a delete by ids: batches of 150 ids over the
// layer's table (a batch without shapes adds nothing, the others merge), the features'
// own envelope when the rows are named by feature id, the empty envelope for no ids,
// and a failing batch that ends the loop with the DBMS's words in the stream.
TEST_F(MssEnvelope, IdListEnvelopeInBatches) {
  open_ready();
  QO_LAYER g = layer(kGeometry);
  DB_REGINFO r = msstest::parcels_registration(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER);
  DB_STREAM* s = msstest::make_stream(inst_, 10);
  std::vector<int64_t> ids;
  // 301 ids make two full batches and a last one of a single id. The values run from 1 without
  // gaps, which lets the batch lambda build its list from the bounds alone.
  for (int64_t i = 1; i <= 301; ++i) ids.push_back(i);
  int64_t env[4] = {-1, -1, -1, -1};
  ASSERT_EQ(DB_envelope_get_id_list(s, &r, &g, ids.data(), 0, env), 0);
  // The empty envelope in system units has the largest int64 as its minimums and 0 as its
  // maximums, so the first real batch replaces both when it is merged.
  EXPECT_EQ(env[0], std::numeric_limits<int64_t>::max());
  EXPECT_EQ(env[1], std::numeric_limits<int64_t>::max());
  EXPECT_EQ(env[2], 0);
  EXPECT_EQ(env[3], 0);
  EXPECT_EQ(odbc_.statements().find(kGeometrySelect), std::string::npos) << "no ids, no statement";

  auto batch = [&](int64_t from, int64_t to) {
    std::string in;
    for (int64_t i = from; i <= to; ++i) in += (in.empty() ? "" : ",") + std::to_string(i);
    return kGeometrySelect + " FROM [GISDB].[EDITOR1].[PARCELS] where  (objectid IN (" + in + "))";
  };
  odbc_.expect(batch(1, 150).c_str());
  describe_envelope(odbc_);
  odbc_.row({"1", "2", "3", "4", "0", "0"});
  odbc_.expect(batch(151, 300).c_str());
  describe_envelope(odbc_);
  // z is 0 even here, because the geometry SELECT has constants there; only the NULL x and y show
  // that the batch had no shapes.
  odbc_.row({nullptr, nullptr, nullptr, nullptr, "0", "0"});  // no shapes in these rows
  odbc_.expect(batch(301, 301).c_str());
  describe_envelope(odbc_);
  // Merged with the first batch: min x -1 and max y 10 come from this row, min y 2 and max x 3
  // from the first.
  odbc_.row({"-1", "3", "2", "10", "0", "0"});
  ASSERT_EQ(DB_envelope_get_id_list(s, &r, &g, ids.data(), 301, env), 0);
  // plane 0 is system 1,000,000 at 1,000 units
  EXPECT_EQ(env[0], 999000);
  EXPECT_EQ(env[1], 1002000);
  EXPECT_EQ(env[2], 1003000);
  EXPECT_EQ(env[3], 1010000);

  odbc_.expect(batch(1, 150).c_str());
  odbc_.fail("HY000", 50000, "the aggregate failed");
  EXPECT_EQ(DB_envelope_get_id_list(s, &r, &g, ids.data(), 301, env), QO_DB_IO_ERROR);
  // env still held the result of the call before, so this also shows that it is set to empty
  // before the first batch runs.
  EXPECT_EQ(env[0], std::numeric_limits<int64_t>::max()) << "nothing merged";
  EXPECT_EQ(s->common.xerr.dbms_code, 50000) << "the DBMS's words in the stream";

  // Rows named by feature id: the features' envelope.
  QO_LAYER b = layer(kBinary);
  DB_REGINFO by_fid = r;
  // The row-id column now has the name of the layer's spatial column, in another case. That match
  // is what turns the ids into feature ids.
  vyr::core::wcopy(by_fid.rowid_column, DB_REGINFO_NAME_LEN, u"SHAPE");
  odbc_.expect((kBinarySelect + " FROM gisdb.editor1.f12 shape where  shape.fid in (3,4)").c_str());
  describe_envelope(odbc_);
  odbc_.row({"0", "1", "2", "3", "0", "0"});
  ASSERT_EQ(DB_envelope_get_id_list(s, &by_fid, &b, ids.data() + 2, 2, env), 0);
  EXPECT_EQ(env[0], 1000000);
  EXPECT_EQ(env[3], 1003000);
  msstest::free_stream(s);
}

// The rows an update stream changes: their old envelope widened by the new shape, in
// system units; the row envelope of one key bound as a parameter.
TEST_F(MssEnvelope, EnvelopesOfEdits) {
  open_ready();
  QO_LAYER l = layer(kGeometry);
  DB_STREAM* s = msstest::make_stream(inst_, 10);
  DB_COLUMN_DEF columns[2] = {};
  vyr::core::wcopy(columns[0].name, DB_COLUMN_NAME_LEN, u"name");
  columns[0].type = DB_CT_NSTRING;
  vyr::core::wcopy(columns[1].name, DB_COLUMN_NAME_LEN, u"shape");
  columns[1].type = DB_CT_SHAPE;
  s->columns = columns;
  s->column_count = 2;
  s->common.layer = &l;
  MssQueryInfo info;
  info.where = u"zone = ?";
  s->query_info = &info;
  DB_INPUT_DESC types[1] = {{DB_CT_INTEGER, 4}};
  int32_t zone = 9;
  DB_PARAM_VALUE values[1] = {};
  values[0].value = &zone;
  values[0].indicator = DB_IND_VALUE;
  s->parameter_count = 1, s->parameter_types = types, s->parameter_values = values;

  COMPRESSED_FEATURE shape{};
  shape.minx = 500000, shape.miny = 2000000, shape.maxx = 1500000, shape.maxy = 2500000;
  // Only the slot of the shape column is filled. The name slot stays null although its indicator
  // says it has a value, so the call must not read it.
  void* row[2] = {nullptr, &shape};
  const std::string sql = kGeometrySelect + " FROM [GISDB].[EDITOR1].[PARCELS] where  (zone = ?)";
  struct Case {
    const char* name;
    std::vector<const char*> old;
    int16_t shape_indicator;
    bool set;
    int64_t want[4];
  };
  // Old rows 0, 0, 100, 1200 are 1,000,000, 1,000,000, 1,100,000, 2,200,000 in system units. The
  // new shape, already in system units, lowers min x to 500,000 and raises the maximums to
  // 1,500,000 and 2,500,000; min y stays 1,000,000.
  const Case cases[] = {
      {"no old rows, no new shape", {nullptr, nullptr, nullptr, nullptr, "0", "0"}, DB_IND_NULL, false, {}},
      {"no old rows: the new shape", {nullptr, nullptr, nullptr, nullptr, "0", "0"}, DB_IND_VALUE, true,
       {500000, 2000000, 1500000, 2500000}},
      {"old rows widened by the new shape", {"0", "0", "100", "1200"}, DB_IND_VALUE, true,
       {500000, 1000000, 1500000, 2500000}},
      {"old rows and a NULL shape", {"0", "0", "100", "1200"}, DB_IND_NULL, true, {1000000, 1000000, 1100000, 2200000}},
  };
  for (const Case& c : cases) {
    odbc_.expect(sql.c_str());
    odbc_.binds({"9"});
    describe_envelope(odbc_);
    std::vector<const char*> r = c.old;
    r.resize(6, "0");
    odbc_.row(r);
    const int16_t indicators[2] = {DB_IND_VALUE, c.shape_indicator};
    int64_t env[4] = {-1, -1, -1, -1};
    int32_t id = -1;
    ASSERT_EQ(DB_envelope_get_update(s, indicators, row, env, &id), 0) << c.name;
    // With neither old rows nor a new shape the call still returns 0 but leaves env and id alone,
    // so a caller has to set id beforehand to notice this.
    if (!c.set) {
      EXPECT_EQ(id, -1) << c.name;
      EXPECT_EQ(env[0], -1) << c.name;
      continue;
    }
    EXPECT_EQ(id, 12) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env[i], c.want[i]) << c.name << " " << i;
  }
  EXPECT_NE(odbc_.params_log().find("1=9;"), std::string::npos) << odbc_.params_log();

  odbc_.expect((kGeometrySelect + " FROM [GISDB].[EDITOR1].[PARCELS] where  ([GISDB].[EDITOR1].[PARCELS].[objectid] = ?)").c_str());
  odbc_.binds({"5000000001"});
  describe_envelope(odbc_);
  odbc_.row({"1", "2", "3", "4", "0", "0"});
  const int64_t key = 5000000001LL;
  const int64_t* key_ptr = &key;
  double env[4] = {};
  int32_t id = 0;
  ASSERT_EQ(DB_envelope_get_rows_update(s, 0, env, 0, &key_ptr, u"objectid", &id), 0);
  // The row envelope comes back in plane units, unlike that of DB_envelope_get_update.
  EXPECT_EQ(env[3], 4);
  EXPECT_EQ(id, 12);
  EXPECT_NE(odbc_.params_log().find("1=5000000001;"), std::string::npos) << odbc_.params_log();
  // The column name is written between brackets, so one that contains a closing bracket would end
  // the name early; it is refused before any statement runs.
  EXPECT_EQ(DB_envelope_get_rows_update(s, 0, env, 0, &key_ptr, u"objectid] = 1 or [x", &id), QO_INVALID_NAME);

  // Without a shape column there is nothing to do.
  s->column_count = 1;
  int64_t untouched[4] = {-1, -1, -1, -1};
  // A column count of 1 hides the shape column. The call then returns before it reads the
  // indicators or the row, which is why both may be null.
  EXPECT_EQ(DB_envelope_get_update(s, nullptr, nullptr, untouched, &id), 0);
  EXPECT_EQ(untouched[0], -1);
  // These members point at locals of the test and not at memory of the stream, so they are cleared
  // before free_stream gets it.
  s->query_info = nullptr;
  s->columns = nullptr, s->column_count = 0, s->common.layer = nullptr;
  s->parameter_count = 0, s->parameter_types = nullptr, s->parameter_values = nullptr;
  msstest::free_stream(s);
}

}  // namespace
