// Inserts into a binary layer through the stream's exports over the scripted Oracle
// client: each shape's feature row in F7 (its values in layer coordinates, its points)
// and grid rows in S7 beside its business row, buffered loads sent in arrays under the
// area lock, a failed feature write taking its business rows back and nothing more,
// and the layers that are refused before anything is written. A single row's new shape
// in an update rewrites the feature its row holds, or gives a row without one a new
// feature, under the same savepoint as the row's UPDATE.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_feature_buffer.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_insert_features.h"
#include "stream/ora_insert_stream.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/varint.h"
#include "vyr/shape/feature.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_layer_insert_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr const char* kBusinessInsert = "INSERT INTO GIS.PARCELS (NAME,CODE,SHAPE) VALUES ( :a1, :a2, :a3)";
constexpr const char* kFeatureInsert =
    "INSERT INTO GIS.F7 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,"
    "points) VALUES (:fid,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,:max_measure,"
    ":area,:len,:points)";
constexpr const char* kGridInsert =
    "INSERT INTO GIS.S7 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy) VALUES ( :fid, :gx, :gy, :eminx, :eminy, "
    ":emaxx, :emaxy )";
constexpr const char* kFeatureUpdate =
    "UPDATE GIS.F7 SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = :emaxx, "
    "emaxy = :emaxy, eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = :max_measure, area = "
    ":area, len = :len,points = :points WHERE fid = :fid";
constexpr const char* kGridDelete =
    "DELETE FROM GIS.S7 WHERE sp_fid IN (select /*+ CARDINALITY (t 10) */ t.column_value from table (CAST (:numtab "
    "as VYR.vyrnumtab)) t)";
constexpr const char* kSavepoint = "SAVEPOINT VYR_INSERT_ARRAY";
constexpr const char* kRollback = "ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY";

std::string n(int64_t v) { return std::to_string(v); }

std::string hex(const uint8_t* p, int32_t len) {
  std::string out;
  char b[3];
  for (int32_t i = 0; i < len; ++i) std::snprintf(b, sizeof b, "%02x", p[i]), out += b;
  return out;
}

// A square shape of side `side` at (x, y) in the reference, compressed as the server
// hands it over.
struct Square {
  COMPRESSED_FEATURE f{};
  Square(KxCoordRef* ref, int x, int y, int side, const std::vector<uint8_t>& cad = {}) {
    const std::string wkt = "POLYGON ((" + n(x) + " " + n(y) + ", " + n(x + side) + " " + n(y) + ", " +
                            n(x + side) + " " + n(y + side) + ", " + n(x) + " " + n(y + side) + ", " + n(x) + " " +
                            n(y) + "))";
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, s), 0) << wkt;
    f.coordref = ref;
    EXPECT_EQ(MUB_comp_feature_alloc2(&f, s), 0);
    EXPECT_EQ(KxsShapeMemcpy(&f, s), 0);
    if (!cad.empty()) EXPECT_EQ(MUB_set_cad_buffer(&f, cad.data(), int32_t(cad.size())), 0);
    EXPECT_EQ(MUB_feature_compress(&f, cad.empty() ? 0 : 0x400000), 0);
    EXPECT_EQ(MUB_calc_notransmit_fields(&f), 0);
    KxShapeFree(s);
  }
  ~Square() { MUB_comp_feature_free(&f); }
  Square(const Square&) = delete;
};

int64_t g_next_fid = 100;
int64_t next_fid(void*, int32_t layer_id, int32_t count, DB_INSTANCE*) {
  if (layer_id != 7) return -1;
  g_next_fid += count;
  return g_next_fid;
}

std::string g_locks;
int g_refuse = 0;
int record_lock(void*, int32_t layer, const int64_t env[4], int32_t add) {
  g_locks += std::string(add ? "lock " : "unlock ") + n(layer) + " " + n(env[0]) + "," + n(env[1]) + "," +
             n(env[2]) + "," + n(env[3]) + ";";
  return add ? g_refuse : 0;
}

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  return c;
}

class OraLayerInsertTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_next_fid = 100;
    g_locks.clear();
    g_refuse = 0;
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.layer_id_range_get = next_fid;
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.release.release = 103006;
    inst.release.major = 10, inst.release.minor = 1;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 0, 0, 1, 0, 1, 0, 1), 0);
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"CODE");
    reg.registration_id = 12;
    reg.object_flags = 0x4;
    db_set_autolock_callback(record_lock);
    // The server's registration of the layer's table: its id keys the cached delete of
    // a feature's grid rows.
    inst.common.hooks.server_context = this;
    inst.common.hooks.registration_by_name_hook = [](void* ctx, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      auto* t = static_cast<OraLayerInsertTest*>(ctx);
      if (std::u16string(table) != u"GIS.PARCELS") return QO_TABLE_NOREGISTERED;
      *out = t->reg;
      return 0;
    };
  }
  // The admin schema and the connection's caches, which hold that delete, made without
  // asking the DBMS.
  void caches() {
    inst.admin_schema = u"VYR";
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
  }
  void TearDown() override {
    db_set_autolock_callback(nullptr);
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    db_layer_cache_free(&inst);
    db_cache_free(&inst);
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  // The layer as the cache holds it: binary storage, a grid of 100.
  void cache_layer(int32_t eflags = 0x1000000, int32_t privileges = QO_PRIV_SELECT | QO_PRIV_INSERT) {
    QO_LAYER row{};
    row.layer_id = 7;
    row.eflags = eflags;
    row.privileges = privileges;
    row.gsize1 = 100;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
    // The user's own table: the cache reads every privilege; the case may take some away.
    cached->privileges = privileges;
    layer = cached;
  }
  void open(int32_t attrbufsize = 50000) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = attrbufsize;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  // The describe and the three statements of a layer insert, in the order prepared.
  void prepares() {
    script.expect("SELECT NAME,CODE,SHAPE FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("CODE", SQLT_NUM, 22, 10, 0, false);
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    script.expect(kBusinessInsert);
  }
  int init(int32_t buffered) {
    int rc = DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 3, names, nullptr);
    if (rc == 0) rc = DB_stream_init_array_insert(stream, 3, defs, buffered);
    return rc;
  }
  int row(const char16_t* name, int32_t code, COMPRESSED_FEATURE* shape, int32_t buffered) {
    std::u16string text = name;
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[3] = {text.data(), &code, shape};
    return DB_stream_execute_insert_table(stream, ind, values, buffered, 0);
  }
  // The feature row of a square at (x, y) of side s with the id fid, as bound.
  static std::string feature_binds(const COMPRESSED_FEATURE& f, int64_t fid, int x, int y, int s) {
    return ":fid 3/8=" + n(fid) + "; :numofpts 3/4=5; :entity 3/2=" + n(f.entity) + "; :eminx 4/8=" + n(x) +
           "; :eminy 4/8=" + n(y) + "; :emaxx 4/8=" + n(x + s) + "; :emaxy 4/8=" + n(y + s) +
           "; :eminz 4/8=0; :emaxz 4/8=0; :min_measure 4/8=<null>; :max_measure 4/8=<null>; :area 4/8=" + n(s * s) +
           "; :len 4/8=" + n(4 * s) + "; :points 24/" + n(f.data_size) + "=x'" + hex(f.data, f.data_size) + "'";
  }
  static std::string grid_binds(int64_t fid, int64_t gx, int64_t gy, int x, int y, int s) {
    return ":fid 3/8=" + n(fid) + "; :gx 3/8=" + n(gx) + "; :gy 3/8=" + n(gy) + "; :eminx 3/8=" + n(x) +
           "; :eminy 3/8=" + n(y) + "; :emaxx 3/8=" + n(x + s) + "; :emaxy 3/8=" + n(y + s);
  }
  DB_STREAM* stream = nullptr;
  KxCoordRef* ref = nullptr;
  QO_LAYER* layer = nullptr;  // the one cache_layer made
  DB_REGINFO reg{};
  const VYRWCHAR* names[3] = {u"NAME", u"CODE", u"SHAPE"};
  DB_COLUMN_DEF defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"CODE", DB_CT_INTEGER),
                           column(u"SHAPE", DB_CT_SHAPE)};
};

TEST_F(OraLayerInsertTest, ThreeFeaturesOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  Square a(ref, 10, 10, 10), b(ref, 150, 150, 100), c(ref, 20, 30, 5);
  prepares();
  script.binds({":a1 1/22=A; :a2 3/4=1; :a3 3/8=101"});
  script.binds({":a1 1/22=B; :a2 3/4=2; :a3 3/8=<null>"});  // a row without a shape
  script.binds({":a1 1/22=C; :a2 3/4=3; :a3 3/8=102"});
  script.binds({":a1 1/22=D; :a2 3/4=4; :a3 3/8=103"});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 150, 150, 100)});
  script.binds({feature_binds(c.f, 103, 20, 30, 5)});
  script.expect(kGridInsert);
  // One cell for the small squares, four for the one across the grid lines.
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  for (int64_t gx : {1, 2})
    for (int64_t gy : {1, 2}) script.binds({grid_binds(102, gx, gy, 150, 150, 100)});
  script.binds({grid_binds(103, 0, 0, 20, 30, 5)});
  // Each row with a shape goes under a savepoint of its own.
  for (int i = 0; i < 3; ++i) script.expect(kSavepoint);
  ASSERT_EQ(init(0), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 0), 0);
  ASSERT_EQ(row(u"B", 2, nullptr, 0), 0);
  ASSERT_EQ(row(u"C", 3, &b.f, 0), 0);
  ASSERT_EQ(row(u"D", 4, &c.f, 0), 0);
  // The callers' records carry the ids the hook gave.
  EXPECT_EQ(a.f.fid, 101);
  EXPECT_EQ(b.f.fid, 102);
  EXPECT_EQ(c.f.fid, 103);
  // The envelope of what was written, in layer coordinates.
  EXPECT_EQ(stream->edit.min_x, 10);
  EXPECT_EQ(stream->edit.min_y, 10);
  EXPECT_EQ(stream->edit.max_x, 250);
  EXPECT_EQ(stream->edit.max_y, 250);
  EXPECT_EQ(script.counts().executes, 4 + 3 + 3 + 3);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

TEST_F(OraLayerInsertTest, ThousandAndOneBufferedFeaturesGoInArraysUnderTheAreaLock) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  std::vector<std::unique_ptr<Square>> shapes;
  for (int i = 0; i < 1001; ++i) shapes.push_back(std::make_unique<Square>(ref, 10 * (i % 9), 10, 5));
  prepares();
  for (int i = 0; i < 1001; ++i) script.binds({":a1 1/42=R; :a2 3/4=" + n(i) + "; :a3 3/8=" + n(101 + i)});
  script.expect(kFeatureInsert);
  for (int i = 0; i < 1001; ++i) script.binds({feature_binds(shapes[i]->f, 101 + i, 10 * (i % 9), 10, 5)});
  script.expect(kGridInsert);
  for (int i = 0; i < 1001; ++i) script.binds({grid_binds(101 + i, 0, 0, 10 * (i % 9), 10, 5)});
  // A savepoint for each array and its features.
  for (int i = 0; i < 11; ++i) script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  for (int i = 0; i < 1001; ++i) ASSERT_EQ(row(u"R", i, &shapes[i]->f, 1), 0) << i;
  // Ten arrays went, each as a savepoint, 100 feature rows, one grid array and one
  // business array; the last row waits for the flush.
  EXPECT_EQ(script.counts().executes, 10 * 103);
  std::string locks;
  for (int i = 0; i < 10; ++i) locks += "lock 7 0,10,85,15;unlock 7 0,10,85,15;";
  EXPECT_EQ(g_locks, locks);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 10 * 103 + 4);
  // The last row is at x = 10 * (1000 % 9).
  EXPECT_EQ(g_locks, locks + "lock 7 10,10,15,15;unlock 7 10,10,15,15;");
  EXPECT_EQ(stream->edit.min_x, 0);
  EXPECT_EQ(stream->edit.max_x, 85);
  EXPECT_EQ(script.faults(), "") << script.params_log().substr(0, 4000);
}

// On a layer whose grid cells are tested against the shapes (layer mask 0x20), every
// buffered feature keeps its own index rows until the array goes: the second feature's
// cells do not take the place of the first's.
TEST_F(OraLayerInsertTest, BufferedFeaturesOnAShapeTestedGridEachFileTheirCells) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  layer->layer_mask = 0x20;
  ASSERT_NO_FATAL_FAILURE(open());
  Square a(ref, 10, 10, 10), b(ref, 150, 150, 100);
  prepares();
  script.binds({":a1 1/42=A; :a2 3/4=1; :a3 3/8=101"});
  script.binds({":a1 1/42=B; :a2 3/4=2; :a3 3/8=102"});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 150, 150, 100)});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  for (int64_t gx : {1, 2})
    for (int64_t gy : {1, 2}) script.binds({grid_binds(102, gx, gy, 150, 150, 100)});
  script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
  ASSERT_EQ(row(u"B", 2, &b.f, 1), 0);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The server sets the insert up again before each buffer it receives (here of 60 rows):
// the rows of the earlier buffers stay gathered, every one reaches the business, feature
// and grid tables, in arrays that span the buffers; rows asked for one at a time after
// buffered ones send those first.
TEST_F(OraLayerInsertTest, RowsOfEveryReceivedBufferReachTheTables) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  constexpr int kRows = 150, kBuffer = 60;
  std::vector<std::unique_ptr<Square>> shapes;
  for (int i = 0; i < kRows + 4; ++i) shapes.push_back(std::make_unique<Square>(ref, 10 * (i % 9), 10, 5));
  prepares();
  for (int i = 0; i < kRows + 3; ++i) script.binds({":a1 1/42=R; :a2 3/4=" + n(i) + "; :a3 3/8=" + n(101 + i)});
  script.expect(kFeatureInsert);
  for (int i = 0; i < kRows + 3; ++i) script.binds({feature_binds(shapes[i]->f, 101 + i, 10 * (i % 9), 10, 5)});
  script.expect(kGridInsert);
  for (int i = 0; i < kRows + 3; ++i) script.binds({grid_binds(101 + i, 0, 0, 10 * (i % 9), 10, 5)});
  for (int i = 0; i < 3; ++i) script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  for (int i = 0; i < kRows; ++i) {
    if (i > 0 && i % kBuffer == 0) ASSERT_EQ(DB_stream_init_array_insert(stream, 3, defs, 1), 0) << i;
    ASSERT_EQ(row(u"R", i, &shapes[i]->f, 1), 0) << i;
  }
  // One array of 100 went, the other 50 wait for the flush.
  EXPECT_EQ(script.counts().executes, 103);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 103 + 53);
  for (int i = kRows; i < kRows + 3; ++i) ASSERT_EQ(row(u"R", i, &shapes[i]->f, 1), 0) << i;
  EXPECT_EQ(script.counts().executes, 103 + 53);
  // Then set up for single rows: those three go first, the statements are made again.
  script.expect(kBusinessInsert);
  script.expect(kFeatureInsert);
  script.expect(kGridInsert);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 3, defs, 0), 0);
  EXPECT_EQ(script.counts().executes, 103 + 53 + 6);
  EXPECT_EQ(stream->edit.min_x, 0);
  EXPECT_EQ(stream->edit.max_x, 85);
  EXPECT_EQ(script.faults(), "") << script.params_log().substr(0, 4000);
}

// A feature row that cannot be written takes its business row back with it, one at a
// time and buffered; what came before and the user's transaction stay.
TEST_F(OraLayerInsertTest, AFailedFeatureWriteLeavesNoBusinessRowBehind) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  Square a(ref, 10, 10, 10), b(ref, 30, 30, 10);
  prepares();
  script.binds({":a1 1/22=A; :a2 3/4=1; :a3 3/8=101"});
  script.binds({":a1 1/22=B; :a2 3/4=2; :a3 3/8=102"});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 30, 30, 10)});
  script.fail_execution(2, 1653, "ORA-01653: unable to extend table GIS.F7");
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.expect(kSavepoint);
  script.expect(kSavepoint);
  script.expect(kRollback);
  ASSERT_EQ(init(0), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 0), 0);
  EXPECT_EQ(row(u"B", 2, &b.f, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_stream_free(stream);
  std::free(stream);
  stream = nullptr;

  // Buffered: the third feature of an array of three fails. The flush goes back to its
  // savepoint, the business array is never sent, and the area lock is released.
  script.reset();
  ASSERT_NO_FATAL_FAILURE(open(3 * (48 + 8 + 8 + 4)));
  Square c(ref, 10, 10, 10), d(ref, 20, 20, 10), e(ref, 30, 30, 10);
  prepares();
  script.expect(kFeatureInsert);
  script.binds({feature_binds(c.f, 103, 10, 10, 10)});
  script.binds({feature_binds(d.f, 104, 20, 20, 10)});
  script.binds({feature_binds(e.f, 105, 30, 30, 10)});
  script.fail_execution(3, 1653, "ORA-01653: unable to extend table GIS.F7");
  script.expect(kGridInsert);
  script.expect(kSavepoint);
  script.expect(kRollback);
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"C", 3, &c.f, 1), 0);
  ASSERT_EQ(row(u"D", 4, &d.f, 1), 0);
  EXPECT_EQ(row(u"E", 5, &e.f, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(g_locks, "lock 7 10,10,40,40;unlock 7 10,10,40,40;");
  // Nothing is left to send.
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_trans_user_rollback(&inst);
}

// Points that do not fit behind the buffered ones send those first, with their
// business rows; points larger than the whole buffer go alone at once, and the next row
// starts a new buffer.
TEST_F(OraLayerInsertTest, RowsTooLargeForThePointsBufferAndTheirNeighbours) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  Square a(ref, 10, 10, 10), b(ref, 20, 20, 10), c(ref, 30, 30, 10), e(ref, 50, 50, 10);
  // A square with many vertices on its lower side: its points exceed the buffer.
  std::string wkt = "POLYGON ((0 0";
  for (int x = 1; x <= 40; ++x) wkt += ", " + n(x) + " 0";
  wkt += ", 40 40, 0 40, 0 0))";
  COMPRESSED_FEATURE big{};
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, shape), 0);
  big.coordref = ref;
  ASSERT_EQ(MUB_comp_feature_alloc2(&big, shape), 0);
  ASSERT_EQ(KxsShapeMemcpy(&big, shape), 0);
  ASSERT_EQ(MUB_feature_compress(&big, 0), 0);
  ASSERT_EQ(MUB_calc_notransmit_fields(&big), 0);
  KxShapeFree(shape);
  constexpr int32_t kPointsBytes = 60;  // two of the small squares
  ASSERT_LT(a.f.data_size * 2, kPointsBytes + 1);
  ASSERT_GT(a.f.data_size * 3, kPointsBytes);
  ASSERT_GT(big.data_size, kPointsBytes);

  prepares();
  const char* names[] = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i)
    script.binds({std::string(":a1 1/42=") + names[i] + "; :a2 3/4=" + n(i + 1) + "; :a3 3/8=" + n(101 + i)});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 20, 20, 10)});
  script.binds({feature_binds(c.f, 103, 30, 30, 10)});
  std::string large = feature_binds(big, 104, 0, 0, 40);
  large.replace(large.find(":numofpts 3/4=5"), 15, ":numofpts 3/4=" + n(big.numofpts));
  script.binds({large});
  script.binds({feature_binds(e.f, 105, 50, 50, 10)});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.binds({grid_binds(102, 0, 0, 20, 20, 10)});
  script.binds({grid_binds(103, 0, 0, 30, 30, 10)});
  script.binds({grid_binds(104, 0, 0, 0, 0, 40)});
  script.binds({grid_binds(105, 0, 0, 50, 50, 10)});
  for (int i = 0; i < 4; ++i) script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(db_layer_insert_buffer_init(stream->insert->features.get(), 100, kPointsBytes), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
  ASSERT_EQ(row(u"B", 2, &b.f, 1), 0);
  EXPECT_EQ(script.counts().executes, 0);
  ASSERT_EQ(row(u"C", 3, &c.f, 1), 0);  // A and B go first, with their business rows
  EXPECT_EQ(script.counts().executes, 5);
  ASSERT_EQ(row(u"D", 4, &big, 1), 0);  // C goes, then this one alone
  EXPECT_EQ(script.counts().executes, 13);
  ASSERT_EQ(row(u"E", 5, &e.f, 1), 0);
  EXPECT_EQ(script.counts().executes, 13);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 17);
  EXPECT_EQ(g_locks,
            "lock 7 10,10,30,30;unlock 7 10,10,30,30;lock 7 30,30,40,40;unlock 7 30,30,40,40;"
            "lock 7 0,0,40,40;unlock 7 0,0,40,40;lock 7 50,50,60,60;unlock 7 50,50,60,60;");
  EXPECT_EQ(script.faults(), "") << script.params_log();
  MUB_comp_feature_free(&big);
}

// Outside a user transaction a commit falls every AUTOCOMMIT rows, after the features
// and business rows so far went together.
TEST_F(OraLayerInsertTest, AutomaticCommitsTakeTheFeaturesWithTheirRows) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(DB_trans_set_autocommit(&inst, 2), 0);
  Square a(ref, 10, 10, 10), b(ref, 20, 20, 10), c(ref, 30, 30, 10);
  prepares();
  script.binds({":a1 1/42=A; :a2 3/4=1; :a3 3/8=101"});
  script.binds({":a1 1/42=B; :a2 3/4=2; :a3 3/8=102"});
  script.binds({":a1 1/42=C; :a2 3/4=3; :a3 3/8=103"});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 20, 20, 10)});
  script.binds({feature_binds(c.f, 103, 30, 30, 10)});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.binds({grid_binds(102, 0, 0, 20, 20, 10)});
  script.binds({grid_binds(103, 0, 0, 30, 30, 10)});
  script.expect(kSavepoint);
  script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
  EXPECT_EQ(script.transactions(), "");
  ASSERT_EQ(row(u"B", 2, &b.f, 1), 0);
  EXPECT_EQ(script.counts().executes, 5);
  EXPECT_EQ(script.transactions(), "commit " + n(script.last_session()) + ";");
  ASSERT_EQ(row(u"C", 3, &c.f, 1), 0);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 9);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// Registrations and layers flagged so, and inserts into an adds table, take no area
// locks.
TEST_F(OraLayerInsertTest, InsertsThatTakeNoAreaLocks) {
  struct Case {
    int32_t registration_flags, layer_flags;
  } cases[] = {{0x4 | 0x20, 0}, {0x4, 0x20000}};
  for (const Case& c : cases) {
    db_layer_cache_clear(&inst);
    ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000 | c.layer_flags));
    if (!stream) ASSERT_NO_FATAL_FAILURE(open());
    g_next_fid = 100;
    reg.object_flags = c.registration_flags;
    Square a(ref, 10, 10, 10);
    prepares();
    script.binds({":a1 1/42=A; :a2 3/4=1; :a3 3/8=101"});
    script.expect(kFeatureInsert);
    script.binds({feature_binds(a.f, 101, 10, 10, 10)});
    script.expect(kGridInsert);
    script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
    script.expect(kSavepoint);
    ASSERT_EQ(init(1), 0);
    ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
    ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
    EXPECT_EQ(g_locks, "");
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// A refused area lock writes nothing and keeps the rows for a later flush.
TEST_F(OraLayerInsertTest, ARefusedAreaLockWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  Square a(ref, 10, 10, 10);
  prepares();
  script.binds({":a1 1/42=A; :a2 3/4=1; :a3 3/8=101"});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.expect(kSavepoint);
  script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
  g_refuse = QO_LOCK_CONFLICT;
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), QO_LOCK_CONFLICT);
  EXPECT_EQ(script.counts().executes, 1);  // the savepoint
  g_refuse = 0;
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(g_locks, "lock 7 10,10,20,20;lock 7 10,10,20,20;unlock 7 10,10,20,20;");
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

TEST_F(OraLayerInsertTest, LayersRefusedBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(open());
  struct Case {
    int32_t eflags, privileges;
    int rc;
  } cases[] = {
      {0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE, QO_NO_PERMISSIONS},  // no insert privilege
      // SDO_GEOMETRY layers are written (ora_sdo_stream_test.cpp); without the privilege
      // they are refused like the others.
      {0x8000000, QO_PRIV_SELECT | QO_PRIV_UPDATE, QO_NO_PERMISSIONS},
      {0x4000000, QO_PRIV_SELECT | QO_PRIV_INSERT, QO_TYPE_MISSING},  // ST_Geometry, the type not installed
      {0x10, QO_PRIV_SELECT | QO_PRIV_INSERT, QO_UNSUPPORTED_STORAGE},           // no storage bit
  };
  for (const Case& c : cases) {
    db_layer_cache_clear(&inst);
    ASSERT_NO_FATAL_FAILURE(cache_layer(c.eflags, c.privileges));
    EXPECT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 3, names, nullptr), c.rc) << c.eflags;
  }
  EXPECT_EQ(script.statements(), "");
  EXPECT_EQ(g_next_fid, 100);
  EXPECT_EQ(script.faults(), "");
}

// OGC WKB: each row goes in with an empty LOB and returns its row id; the locators are
// selected by those ids and the WKB written into them, one row at a time and for all
// the rows of a flush at once. A CAD layer refuses a shape with CAD data before anything
// is written.
TEST_F(OraLayerInsertTest, OgcWkbRowsAreWrittenThroughTheirLocators) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x2000000));
  ASSERT_NO_FATAL_FAILURE(open());
  const char* insert =
      "INSERT INTO GIS.F7 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,"
      "points) VALUES (:fid,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,:max_measure,"
      ":area,:len,EMPTY_BLOB()) RETURNING ROWID INTO :row_id";
  auto wkb_row = [](const COMPRESSED_FEATURE& f, int64_t fid, int x, int y, int side) {
    std::string b = feature_binds(f, fid, x, y, side);
    return b.substr(0, b.find("; :points")) + "; :row_id 1/36=<null>";
  };
  auto wkb_of = [this](const COMPRESSED_FEATURE& f) {
    uint8_t* buffer = nullptr;
    int32_t capacity = 0, size = 0;
    EXPECT_EQ(vyr::common::db_feature_to_wkb(&f, ref, &buffer, &capacity, &size), 0);
    std::string out(reinterpret_cast<const char*>(buffer), size_t(size));
    std::free(buffer);
    return out;
  };
  const char* ids[] = {"AAAR3sAAEAAAACXAAA", "AAAR3sAAEAAAACXAAB", "AAAR3sAAEAAAACXAAC"};
  Square a(ref, 10, 10, 10), b(ref, 30, 30, 10), c(ref, 50, 50, 10);

  // One row at a time.
  prepares();
  script.binds({":a1 1/22=A; :a2 3/4=1; :a3 3/8=101"});
  script.expect(insert);
  script.binds({wkb_row(a.f, 101, 10, 10, 10)});
  script.returning(":row_id", {ids[0]});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.expect(kSavepoint);
  script.expect("SELECT fid,points FROM GIS.F7 WHERE ROWID IN ( :r0) ORDER BY fid FOR UPDATE");
  script.binds({std::string(":r0 1/36=") + ids[0]});
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.column("POINTS", SQLT_BLOB, 4000);
  script.row({"101", ""});
  ASSERT_EQ(init(0), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 0), 0);
  OraLayerInsert* f = stream->insert->features.get();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->returned.rows, kMaxRowsPerArray) << "room for the most rows an array carries";
  EXPECT_EQ(script.lob_content(f->returned.locators[0]), wkb_of(a.f));
  EXPECT_EQ(script.faults(), "") << script.params_log();

  // Buffered: the rows of the flush, then one select of their locators.
  prepares();
  script.binds({":a1 1/42=B; :a2 3/4=2; :a3 3/8=102"});
  script.binds({":a1 1/42=C; :a2 3/4=3; :a3 3/8=103"});
  script.expect(insert);
  script.binds({wkb_row(b.f, 102, 30, 30, 10)});
  script.returning(":row_id", {ids[1]});
  script.binds({wkb_row(c.f, 103, 50, 50, 10)});
  script.returning(":row_id", {ids[2]});
  script.expect(kGridInsert);
  script.binds({grid_binds(102, 0, 0, 30, 30, 10)});
  script.binds({grid_binds(103, 0, 0, 50, 50, 10)});
  script.expect(kSavepoint);
  script.expect("SELECT fid,points FROM GIS.F7 WHERE ROWID IN ( :r0, :r1) ORDER BY fid FOR UPDATE");
  script.binds({std::string(":r0 1/36=") + ids[1] + "; :r1 1/36=" + ids[2]});
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.column("POINTS", SQLT_BLOB, 4000);
  script.row({"102", ""});
  script.row({"103", ""});
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"B", 2, &b.f, 1), 0);
  ASSERT_EQ(row(u"C", 3, &c.f, 1), 0);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  f = stream->insert->features.get();
  EXPECT_EQ(script.lob_content(f->returned.locators[0]), wkb_of(b.f));
  EXPECT_EQ(script.lob_content(f->returned.locators[1]), wkb_of(c.f));
  EXPECT_EQ(script.faults(), "") << script.params_log();

  // A CAD layer: a shape with CAD data is refused before its business row, one at a time
  // or buffered, and takes no feature id.
  script.reset();
  db_layer_cache_clear(&inst);
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x2000000 | 0x400000));
  std::vector<uint8_t> cad(MUB_VARLONG_SIZE);
  const std::string block = "\xac\xdb\x91\x3a" "cad";
  MUB_encode_varLONG(int32_t(block.size()), cad.data(), cad.data() + cad.size());
  cad.insert(cad.end(), block.begin(), block.end());
  Square d(ref, 10, 10, 10, cad);
  for (int32_t buffered : {0, 1}) {
    prepares();
    script.expect(insert);
    script.expect(kGridInsert);
    ASSERT_EQ(init(buffered), 0);
    EXPECT_EQ(row(u"D", 4, &d.f, buffered), QO_INVALID_FLAGS);
    EXPECT_EQ(script.counts().executes, 0);
    EXPECT_EQ(g_next_fid, 103);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    script.reset();
  }
}

// A registered row's new shape in an update by its id: the feature the row holds is
// updated in place under its id (its old grid rows deleted by one collection of ids,
// the new ones written), a row without a feature gets a new id from the hook and its
// feature, and the row's
// UPDATE stores the id. A row that is not there (-1005) and a failed feature write take
// everything back to the savepoint; the caller's transaction is never ended.
TEST_F(OraLayerInsertTest, AnUpdatedRowsNewShapeRewritesItsFeature) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(caches());
  ASSERT_NO_FATAL_FAILURE(open());
  const char* const lookup = "SELECT SHAPE FROM GIS.PARCELS WHERE CODE = :a1";
  const char* const update = "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2 WHERE GIS.PARCELS.CODE = :a3";
  VYRWCHAR n1[DB_COLUMN_NAME_LEN] = u"NAME", n2[DB_COLUMN_NAME_LEN] = u"SHAPE", n3[DB_COLUMN_NAME_LEN] = u"CODE";
  VYRWCHAR* update_names[3] = {n1, n2, n3};
  const DB_COLUMN_DEF update_defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                                        column(u"CODE", DB_CT_INTEGER)};
  script.expect("SELECT NAME,SHAPE,CODE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 3, update_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, update_defs), 0);
  EXPECT_EQ(script.faults(), "");
  auto run = [&](const char16_t* name, int32_t code, COMPRESSED_FEATURE* shape) {
    std::u16string text = name;
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[3] = {text.data(), shape, &code};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0);
  };
  Square a(ref, 10, 10, 10), b(ref, 20, 30, 5), c(ref, 40, 40, 5);

  // Row 5 holds feature 55: its row updated in place, its old grid rows deleted by one
  // collection of ids, its new ones written.
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=5"});
  script.row({"55"});
  script.expect(kFeatureUpdate);
  script.binds({feature_binds(a.f, 55, 10, 10, 10)});
  script.row_count(1);
  script.expect(kGridInsert);
  script.binds({grid_binds(55, 0, 0, 10, 10, 10)});
  script.expect(kGridDelete);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(55)"});
  script.row_count(1);
  script.expect(update);
  script.binds({":a1 1/22=A; :a2 3/8=55; :a3 3/4=5"});
  script.binds({":a1 1/22=B; :a2 3/8=101; :a3 3/4=6"});  // row 6's below
  script.row_count(1);
  EXPECT_EQ(run(u"A", 5, &a.f), 0);
  EXPECT_EQ(a.f.fid, 55);

  // Row 6 has no feature: a new one, 101, from the hook.
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=6"});
  script.row({nullptr});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(b.f, 101, 20, 30, 5)});
  script.binds({feature_binds(c.f, 102, 40, 40, 5)});  // row 8's, which fails
  script.fail_execution(2, 1653, "ORA-01653: unable to extend table GIS.F7");
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 20, 30, 5)});
  EXPECT_EQ(run(u"B", 6, &b.f), 0);
  EXPECT_EQ(b.f.fid, 101);

  // Row 7 is not there: nothing written, back to the savepoint.
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=7"});
  script.expect(kRollback);
  EXPECT_EQ(run(u"C", 7, &c.f), QO_NO_ROWS_UPDATED);

  // A failed feature write leaves the row as it was, its error kept.
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=8"});
  script.row({nullptr});
  script.expect(kRollback);
  EXPECT_EQ(run(u"C", 8, &c.f), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// 37 rows of an OGC WKB layer given one shape by their row ids: one UPDATE binding :row0
// to :row36 (no points: they go through the locators), the 37 rows' locators selected
// through 100 slots (63 bound NULL) and each given the WKB, the old grid rows of the 37
// features deleted by one collection of their ids, and their new ones sent in one array.
TEST_F(OraLayerInsertTest, AnUpdateOf37RowsByRowIdsWritesTheirWkbAndGridRows) {
  ASSERT_NO_FATAL_FAILURE(caches());
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x2000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(open());
  Square a(ref, 10, 10, 10);
  constexpr int kRows = 37;
  std::vector<std::u16string> rowids;
  std::vector<int64_t> fids;
  std::string update =
      "UPDATE GIS.F7 SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = :emaxx, "
      "emaxy = :emaxy, eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = :max_measure, area = "
      ":area, len = :len WHERE ROWID in (:row0";
  std::string values = feature_binds(a.f, 0, 10, 10, 10);
  values = values.substr(values.find("; ") + 2);  // no :fid
  values = values.substr(0, values.find("; :points"));
  std::string slots, slot_values, ids;
  for (int k = 0; k < kRows; ++k) {
    const std::string id = "AAAR3sAAEAAAACXA" + std::string(1, char('A' + k / 26)) + std::string(1, char('A' + k % 26));
    rowids.push_back(vyr::core::widen(id));
    fids.push_back(200 + k);
    if (k > 0) update += ", :row" + n(k);
    values += "; :row" + n(k) + " 1/36=" + id;
    slot_values += (k ? "; :r" : ":r") + n(k) + " 1/36=" + id;
    ids += (k ? ", " : "") + n(200 + k);
  }
  update += ")";
  for (int k = 0; k < kLocatorBatchSlots; ++k) slots += (k ? ", :r" : " :r") + n(k);
  for (int k = kRows; k < kLocatorBatchSlots; ++k) slot_values += "; :r" + n(k) + " 1/36=<null>";
  script.expect(kGridInsert);
  for (int64_t fid : fids) script.binds({grid_binds(fid, 0, 0, 10, 10, 10)});
  script.expect(kGridDelete);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(" + ids + ")"});
  script.row_count(kRows);
  script.expect(update.c_str());
  script.binds({values});
  script.row_count(kRows);
  script.expect(("SELECT fid,points FROM GIS.F7 WHERE ROWID IN (" + slots + ") ORDER BY fid FOR UPDATE").c_str());
  script.binds({slot_values});
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.column("POINTS", SQLT_BLOB, 4000);
  for (int64_t fid : fids) script.row({n(fid).c_str(), ""});
  OraLayerInsert f;
  ASSERT_EQ(db_init_update_features(stream, &f, layer, nullptr, true, rowids), 0);
  ASSERT_EQ(db_execute_update_feature(stream, &f, &a.f, kRows, fids.data()), 0);
  EXPECT_EQ(f.cells.size(), size_t(kRows)) << "gathered for the caller";
  EXPECT_EQ(f.returned.rows, kLocatorBatchSlots) << "a batch's worth of row ids";
  ASSERT_EQ(db_execute_insert_spix(stream, &f), 0);
  uint8_t* wkb = nullptr;
  int32_t capacity = 0, size = 0;
  ASSERT_EQ(vyr::common::db_feature_to_wkb(&a.f, ref, &wkb, &capacity, &size), 0);
  for (int k = 0; k < kRows; ++k)
    EXPECT_EQ(script.lob_content(f.returned.locators[k]), std::string(reinterpret_cast<const char*>(wkb), size_t(size))) << k;
  std::free(wkb);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // No row left to update: -1005, nothing else runs.
  script.expect(update.c_str());
  script.binds({values});
  script.row_count(0);
  ASSERT_EQ(db_init_update_features(stream, &f, layer, nullptr, false, rowids), 0);
  EXPECT_EQ(db_execute_update_feature(stream, &f, &a.f, kRows, fids.data()), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The returning-row-id buffers: n slots, each with an empty locator. A writer asking
// for fewer slots than it holds keeps them; asking for more rebuilds them and leaves the
// locator select to be prepared again, since its defines pointed at the old locators.
TEST_F(OraLayerInsertTest, ReturningRowIdBuffersGrowAndTheLocatorSelectFollows) {
  ASSERT_NO_FATAL_FAILURE(open());
  OraLobRowidBuffers set;
  EXPECT_EQ(db_lob_rowid_buffers_alloc(&inst, &set, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(set.rows, 0);
  EXPECT_EQ(set.locators, nullptr);
  const int handles = script.counts().handles;
  ASSERT_EQ(db_lob_rowid_buffers_alloc(&inst, &set, 3), 0);
  EXPECT_EQ(set.rows, 3);
  EXPECT_EQ(set.returned, 0);
  EXPECT_EQ(set.rowids.size(), size_t(3 * kRowIdChars));
  EXPECT_EQ(set.indicators.size(), size_t(3));
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(set.locators[k], nullptr) << k;
    EXPECT_EQ(script.lob_content(set.locators[k]), "") << k;
  }
  db_lob_rowid_buffers_free(&set);
  EXPECT_EQ(set.rows, 0);
  EXPECT_EQ(set.locators, nullptr);
  EXPECT_TRUE(set.rowids.empty());
  EXPECT_EQ(script.counts().handles, handles) << "the locators are freed";

  OraLayerInsert f;
  f.locator_slots = 5;
  ASSERT_EQ(db_feature_size_returned_rowids(stream, &f, kLocatorBatchSlots), 0);
  EXPECT_EQ(f.returned.rows, kLocatorBatchSlots);
  EXPECT_EQ(f.locator_slots, 0);
  f.locator_slots = kLocatorBatchSlots;
  f.returned.returned = 7;
  OCILobLocator** held = f.returned.locators;
  ASSERT_EQ(db_feature_size_returned_rowids(stream, &f, 50), 0);
  EXPECT_EQ(f.returned.locators, held);
  EXPECT_EQ(f.returned.returned, 0) << "a new execute returns its own";
  EXPECT_EQ(f.locator_slots, kLocatorBatchSlots);
  ASSERT_EQ(db_feature_size_returned_rowids(stream, &f, kMaxRowsPerArray), 0);
  EXPECT_EQ(f.returned.rows, kMaxRowsPerArray);
  EXPECT_EQ(f.locator_slots, 0);
  EXPECT_EQ(script.faults(), "");
}

// A registered row's new shape beside a document it names: the feature is rewritten,
// then the document written by the XML code, and the row's UPDATE stores both ids; a
// NULL shape is set NULL beside the document. A document that fails takes the feature
// back with the row to the savepoint, and nothing of the row is updated.
TEST_F(OraLayerInsertTest, AnUpdatedRowsNewShapeAndDocumentGoTogether) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(caches());
  ASSERT_NO_FATAL_FAILURE(open());
  reg.object_flags = 0x4 | DB_REG_XML;
  struct Calls {
    std::vector<int64_t> rows;
    std::vector<int32_t> given;
    int32_t answer = 0;
  };
  static Calls g_docs;
  g_docs = Calls{};
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string& rowid, int64_t row_id,
                            const int16_t*, void* const* values, int32_t* ids) -> int32_t {
    EXPECT_EQ(rowid, u"CODE");
    g_docs.rows.push_back(row_id);
    g_docs.given.push_back(static_cast<const DB_BLOB_VALUE*>(values[2])->length);
    if (g_docs.answer) return g_docs.answer;
    ids[2] = 900 + int32_t(row_id);
    return 0;
  };
  const char* const lookup = "SELECT SHAPE FROM GIS.PARCELS WHERE CODE = :a1";
  VYRWCHAR n1[DB_COLUMN_NAME_LEN] = u"NAME", n2[DB_COLUMN_NAME_LEN] = u"SHAPE", n3[DB_COLUMN_NAME_LEN] = u"BODY",
           n4[DB_COLUMN_NAME_LEN] = u"CODE";
  VYRWCHAR* update_names[4] = {n1, n2, n3, n4};
  const DB_COLUMN_DEF update_defs[4] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                                        column(u"BODY", DB_CT_XML), column(u"CODE", DB_CT_INTEGER)};
  script.expect("SELECT NAME,SHAPE,BODY,CODE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 4, update_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 4, update_defs), 0);
  EXPECT_EQ(script.faults(), "");
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  auto run = [&](int32_t code, COMPRESSED_FEATURE* shape) {
    std::u16string text = u"A";
    int16_t ind[4] = {DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL), DB_IND_VALUE, DB_IND_VALUE};
    void* values[4] = {text.data(), shape, &body, &code};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0);
  };
  Square a(ref, 10, 10, 10), b(ref, 20, 20, 5);

  // Row 5 holds feature 55: the feature rewritten, the document's id stored with it.
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=5"});
  script.row({"55"});
  script.expect(kFeatureUpdate);
  script.binds({feature_binds(a.f, 55, 10, 10, 10)});
  script.binds({feature_binds(b.f, 55, 20, 20, 5)});  // row 6's below, taken back
  script.row_count(1);
  script.expect(kGridInsert);
  script.binds({grid_binds(55, 0, 0, 10, 10, 10)});
  script.binds({grid_binds(55, 0, 0, 20, 20, 5)});
  script.expect(kGridDelete);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(55)"});
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(55)"});
  // The document's id binds after the row's key, which the buffers hold first.
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2,BODY = :a3 WHERE GIS.PARCELS.CODE = :a4");
  script.binds({":a1 1/22=A; :a2 3/8=55; :a4 3/4=5; :a3 3/4=905"});
  script.row_count(1);
  EXPECT_EQ(run(5, &a.f), 0);
  EXPECT_EQ(g_docs.rows, (std::vector<int64_t>{5}));
  EXPECT_EQ(g_docs.given, (std::vector<int32_t>{int32_t(doc.size())}));

  // A document that fails: the feature goes back with the row, no UPDATE runs.
  g_docs.answer = QO_DB_IO_ERROR;
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=6"});
  script.row({"55"});
  script.expect(kRollback);
  EXPECT_EQ(run(6, &b.f), QO_DB_IO_ERROR);
  EXPECT_EQ(g_docs.rows, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
}

// A NULL shape beside the document: the shape set NULL in the row's one UPDATE, which
// stores the document's id.
TEST_F(OraLayerInsertTest, AnUpdatedRowsNullShapeBesideADocument) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(open());
  reg.object_flags = 0x4 | DB_REG_XML;
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&, int64_t row_id,
                            const int16_t*, void* const*, int32_t* ids) -> int32_t {
    ids[1] = 700 + int32_t(row_id);
    return 0;
  };
  VYRWCHAR n1[DB_COLUMN_NAME_LEN] = u"SHAPE", n2[DB_COLUMN_NAME_LEN] = u"BODY";
  VYRWCHAR* update_names[2] = {n1, n2};
  const DB_COLUMN_DEF update_defs[2] = {column(u"SHAPE", DB_CT_SHAPE), column(u"BODY", DB_CT_XML)};
  script.expect("SELECT SHAPE,BODY FROM  GIS.PARCELS ");
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 8, 2, update_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, update_defs), 0);
  script.expect("UPDATE GIS.PARCELS SET SHAPE = NULL,BODY = :a2 WHERE GIS.PARCELS.CODE = 8");
  script.binds({":a2 3/4=708"});
  script.row_count(1);
  script.expect(kSavepoint);
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  int16_t ind[2] = {DB_IND_NULL, DB_IND_VALUE};
  void* values[2] = {nullptr, &body};
  EXPECT_EQ(DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// An update by condition naming a binary layer's shape beside a document: each row the
// condition selects goes as its update by id: its feature rewritten (row 5's 55) or made
// (row 6's 101), its document written by the XML code, its UPDATE by id storing both ids;
// one savepoint holds the call.
TEST_F(OraLayerInsertTest, AnUpdateByConditionWritesEachRowsShapeAndDocument) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(caches());
  ASSERT_NO_FATAL_FAILURE(open());
  reg.object_flags = 0x4 | DB_REG_XML;
  static std::vector<int64_t> g_rows;
  g_rows.clear();
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&, int64_t row_id,
                            const int16_t*, void* const*, int32_t* ids) -> int32_t {
    g_rows.push_back(row_id);
    ids[2] = 900 + int32_t(row_id);
    return 0;
  };
  const VYRWCHAR* update_names[3] = {u"NAME", u"SHAPE", u"BODY"};
  const DB_COLUMN_DEF update_defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                                        column(u"BODY", DB_CT_XML)};
  script.expect("SELECT NAME,SHAPE,BODY FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  const std::u16string where = u"AREA > 10";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 3, update_names, owned), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, update_defs), 0);
  EXPECT_EQ(script.faults(), "");
  Square a(ref, 10, 10, 10);
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  const char* const lookup = "SELECT SHAPE FROM GIS.PARCELS WHERE CODE = :a1";
  script.expect("SELECT CODE FROM GIS.PARCELS WHERE (AREA > 10)");
  script.row({"5"});
  script.row({"6"});
  script.expect(kSavepoint);
  script.expect(lookup);
  script.binds({":a1 3/8=5"});
  script.row({"55"});
  script.expect(kFeatureUpdate);
  script.binds({feature_binds(a.f, 55, 10, 10, 10)});
  script.row_count(1);
  script.expect(kGridInsert);
  script.binds({grid_binds(55, 0, 0, 10, 10, 10)});
  script.expect(kGridDelete);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(55)"});
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2,BODY = :a3 WHERE GIS.PARCELS.CODE = 5");
  script.binds({":a1 1/22=A; :a2 3/8=55; :a3 3/4=905"});
  script.row_count(1);
  script.expect(lookup);
  script.binds({":a1 3/8=6"});
  script.row({nullptr});
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2,BODY = :a3 WHERE GIS.PARCELS.CODE = 6");
  script.binds({":a1 1/22=A; :a2 3/8=101; :a3 3/4=906"});
  script.row_count(1);
  std::u16string text = u"A";
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {text.data(), &a.f, &body};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
  EXPECT_EQ(g_rows, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(script.faults(), "") << script.params_log();

  // A NULL shape: set NULL in each row's UPDATE beside its document.
  script.expect("SELECT CODE FROM GIS.PARCELS WHERE (AREA > 10)");
  script.row({"5"});
  script.expect(kSavepoint);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL,BODY = :a3 WHERE GIS.PARCELS.CODE = 5");
  script.binds({":a1 1/22=A; :a3 3/4=905"});
  script.row_count(1);
  ind[1] = DB_IND_NULL;
  values[1] = nullptr;
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0);
  EXPECT_EQ(g_rows, (std::vector<int64_t>{5, 6, 5}));
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.counts().commits, 0);
}

// An update by condition with a new shape: the rows holding a feature get the UPDATE of
// their other columns by ROWID and one UPDATE of their feature rows by theirs, under the
// same ids, their old grid rows deleted by one collection of the ids; a row
// without one gets a new feature and the UPDATE storing its id. A failure takes it all
// back to the savepoint.
TEST_F(OraLayerInsertTest, AnUpdateByConditionRewritesTheFeaturesOfItsRows) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(caches());
  ASSERT_NO_FATAL_FAILURE(open());
  const VYRWCHAR* update_names[2] = {u"NAME", u"SHAPE"};
  const DB_COLUMN_DEF update_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  const std::u16string where = u"AREA > 10";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 2, update_names, owned), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, update_defs), 0);
  Square a(ref, 10, 10, 10);
  auto run = [&]() {
    std::u16string text = u"A";
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {text.data(), &a.f};
    return DB_stream_execute_update_table(stream, ind, values, 0);
  };
  const char* const existing =
      "SELECT GIS.PARCELS.ROWID, GIS.PARCELS.SHAPE, SHAPE.ROWID FROM GIS.PARCELS, GIS.F7 SHAPE WHERE (AREA > 10) AND "
      "GIS.PARCELS.SHAPE IS NOT NULL AND GIS.PARCELS.SHAPE = SHAPE.FID";
  const char* const missing = "SELECT ROWID, -1 FROM GIS.PARCELS WHERE (AREA > 10) AND SHAPE IS NULL";
  script.expect(existing);
  script.row({"AAAR1", "55", "AAAF7x55"});
  script.row({"AAAR2", "56", "AAAF7x56"});
  script.expect(missing);
  script.row({"AAAR3", "-1"});
  script.expect(kSavepoint);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE ROWID in (:row1, :row2)");
  script.binds({":a1 1/22=A; :row1 1/10=AAAR1; :row2 1/10=AAAR2"});
  script.row_count(2);
  // The two feature rows: one UPDATE by their row ids, one delete of their old grid rows,
  // their new ones sent after the batch.
  script.expect(kGridInsert);
  for (int64_t fid : {55, 56}) script.binds({grid_binds(fid, 0, 0, 10, 10, 10)});
  script.expect(kGridDelete);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(55, 56)"});
  // The row ids are bound with the columns, the points at the execution.
  std::string by_rowids = feature_binds(a.f, 55, 10, 10, 10);
  const size_t points = by_rowids.find("; :points");
  by_rowids = by_rowids.substr(by_rowids.find("; ") + 2, points - by_rowids.find("; ") - 2) +
              "; :row0 1/36=AAAF7x55; :row1 1/36=AAAF7x56" + by_rowids.substr(points);
  script.expect(
      "UPDATE GIS.F7 SET numofpts = :numofpts, entity = :entity, eminx = :eminx, eminy = :eminy, emaxx = :emaxx, "
      "emaxy = :emaxy, eminz = :eminz, emaxz = :emaxz, min_measure = :min_measure, max_measure = :max_measure, area = "
      ":area, len = :len,points = :points  WHERE ROWID in (:row0, :row1)");
  script.binds({by_rowids});
  script.row_count(2);
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2 WHERE ROWID = :row1");
  script.binds({":a1 1/22=A; :a2 3/8=101; :row1 1/10=AAAR3"});
  script.row_count(1);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // Nothing matches: -1005, nothing written.
  script.expect(existing);
  script.expect(missing);
  EXPECT_EQ(run(), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // The attribute UPDATE fails: back to the savepoint, its error kept.
  script.expect(existing);
  script.row({"AAAR1", "55", "AAAF7x55"});
  script.expect(missing);
  script.expect(kSavepoint);
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1 WHERE ROWID = :row1");
  script.binds({":a1 1/22=A; :row1 1/10=AAAR1"});
  script.fail(1, "ORA-00001: unique constraint (GIS.PARCELS_UK) violated");
  script.expect(kRollback);
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}


// A table archiving in place: its archived versions share their row ids and feature ids
// with the versions they close, so a new binary shape never rewrites a feature. The
// current version takes a new feature id from the layer's hook and a new feature with
// its grid rows; the archived version keeps feature 55 (no DELETE of it is sent). The
// feature writer stays prepared across a case's calls: its binds for all of them go
// with its first prepare, checked at the end.
class OraArchiveShapeTest : public OraLayerInsertTest {
 protected:
  void SetUp() override {
    OraLayerInsertTest::SetUp();
    reg.object_flags = 0x4 | DB_REG_ARCHIVING;
    ASSERT_NO_FATAL_FAILURE(cache_layer(0x1000000, QO_PRIV_SELECT | QO_PRIV_UPDATE));
    ASSERT_NO_FATAL_FAILURE(open());
    // 2026-12-30 01:02:03.5 UTC.
    stream->archive.archive_time = 1798592523500;
  }
  void lock_row(const char* id, const char* oid) {
    script.expect(
        "select kwx_archive_oid from GIS.PARCELS where CODE = :id and kwx_from_date != :kwx1 and kwx_to_date = "
        ":max_date for update of kwx_archive_oid");
    script.binds({std::string(":id 3/8=") + id + "; :kwx1 " + kAt + "; :max_date " + kOpen});
    if (oid) script.row({oid});
  }
  void lock_where(const std::vector<std::pair<const char*, const char*>>& rows) {
    script.expect(
        "select kwx_archive_oid,CODE FROM GIS.PARCELS WHERE (AREA > 10) AND kwx_from_date != :kwx1 and "
        "kwx_to_date = :max_date for update of kwx_archive_oid");
    script.binds({":kwx1 " + kAt + "; :max_date " + kOpen});
    for (auto [oid, id] : rows) script.row({oid, id});
  }
  // The closing and copying of the versions given.
  void archive(const std::vector<const char*>& oids) {
    script.expect("SELECT * FROM GIS.PARCELS");
    for (const char* c : {"CODE", "NAME", "SHAPE", "KWX_ARCHIVE_OID", "KWX_FROM_DATE", "KWX_TO_DATE", "AREA"})
      script.column(c, SQLT_NUM, 22);
    script.expect("update GIS.PARCELS set kwx_to_date = :kwx2 where kwx_archive_oid = :sync_id");
    for (const char* oid : oids) script.binds({std::string(":sync_id 3/8=") + oid + "; :kwx2 " + kAt});
    script.expect(
        "INSERT INTO GIS.PARCELS (CODE,NAME,SHAPE,AREA) SELECT CODE,NAME,SHAPE,AREA FROM GIS.PARCELS WHERE "
        "KWX_ARCHIVE_OID = :sync_id");
    for (const char* oid : oids) script.binds({std::string(":sync_id 3/8=") + oid});
  }
  void undo(const std::vector<const char*>& ids, const std::vector<const char*>& oids) {
    script.expect("delete from GIS.PARCELS where CODE = :oid and kwx_to_date = :max_date");
    for (const char* id : ids) script.binds({std::string(":oid 3/8=") + id + "; :max_date " + kOpen});
    script.expect("update GIS.PARCELS set kwx_to_date = :max_date where kwx_archive_oid = :sync_id");
    for (const char* oid : oids) script.binds({std::string(":sync_id 3/8=") + oid + "; :max_date " + kOpen});
  }
  // The current version's UPDATE by its id, the new feature id bound.
  void update(const char* sql, const std::string& code, int64_t fid) {
    script.expect(sql);
    script.binds({":a1 1/22=A; :a2 3/8=" + n(fid) + "; :a3 3/4=" + code + "; :kwx1 " + kAt + "; :max_date " + kOpen});
  }
  const std::string kAt = "180/11=2026-12-30 01:02:03.500000000";
  const std::string kOpen = "12/7=9999-12-31 23:59:59";
};

TEST_F(OraArchiveShapeTest, OneRowsNewShapeGoesUnderANewFeatureId) {
  VYRWCHAR n1[DB_COLUMN_NAME_LEN] = u"NAME", n2[DB_COLUMN_NAME_LEN] = u"SHAPE", n3[DB_COLUMN_NAME_LEN] = u"CODE";
  VYRWCHAR* update_names[3] = {n1, n2, n3};
  const DB_COLUMN_DEF update_defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                                        column(u"CODE", DB_CT_INTEGER)};
  script.expect("SELECT NAME,SHAPE,CODE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 3, update_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, update_defs), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  auto run = [&](int32_t code, COMPRESSED_FEATURE* shape) {
    std::u16string text = u"A";
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[3] = {text.data(), shape, &code};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0);
  };
  const char* const sql =
      "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2,KWX_FROM_DATE = :kwx1  WHERE GIS.PARCELS.CODE = :a3 AND "
      "KWX_TO_DATE = :max_date";
  Square a(ref, 10, 10, 10), b(ref, 20, 30, 5);
  a.f.fid = 55;

  // Row 5's version 1001 (feature 55) is archived; its copy takes feature 101.
  lock_row("5", "1001");
  archive({"1001"});
  script.expect(kSavepoint);
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 20, 30, 5)});  // row 6's below, which fails
  script.binds({feature_binds(b.f, 103, 20, 30, 5)});  // row 7's
  script.fail_execution(2, 1653, "ORA-01653: unable to extend table GIS.F7");
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.binds({grid_binds(103, 0, 0, 20, 30, 5)});
  update(sql, "5", 101);
  script.row_count(1);
  EXPECT_EQ(run(5, &a.f), 0);
  EXPECT_EQ(a.f.fid, 101);

  // A failed feature write: back to the savepoint, the archiving taken back, no UPDATE.
  lock_row("6", "1002");
  archive({"1002"});
  script.expect(kSavepoint);
  script.expect(kRollback);
  undo({"6"}, {"1002"});
  EXPECT_EQ(run(6, &b.f), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);

  // No current row 7: the new feature goes back with the savepoint, -1005.
  lock_row("7", nullptr);
  script.expect(kSavepoint);
  update(sql, "7", 103);
  script.row_count(0);
  script.expect(kRollback);
  EXPECT_EQ(run(7, &b.f), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// By condition: the condition's current versions are archived, then each row's copy
// takes a new feature and its UPDATE by id; a failure takes the features back to the
// savepoint and the archiving with them.
TEST_F(OraArchiveShapeTest, TheRowsOfAConditionTakeNewFeatureIds) {
  const VYRWCHAR* update_names[2] = {u"NAME", u"SHAPE"};
  const DB_COLUMN_DEF update_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  const std::u16string where = u"AREA > 10";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 2, update_names, owned), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, update_defs), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  Square a(ref, 10, 10, 10);
  auto run = [&]() {
    std::u16string text = u"A";
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {text.data(), &a.f};
    return DB_stream_execute_update_table(stream, ind, values, 0);
  };
  const char* const ids = "SELECT CODE FROM GIS.PARCELS WHERE (AREA > 10) AND KWX_TO_DATE = :max_date";
  auto update_of = [](const char* code) {
    return "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2,KWX_FROM_DATE = :kwx1  WHERE GIS.PARCELS.CODE = " +
           std::string(code) + " AND KWX_TO_DATE = :max_date";
  };
  auto update_binds = [&](int64_t fid) {
    return ":a1 1/22=A; :a2 3/8=" + n(fid) + "; :kwx1 " + kAt + "; :max_date " + kOpen;
  };

  lock_where({{"1001", "5"}, {"1002", "6"}});
  archive({"1001", "1002"});
  script.expect(ids);
  script.binds({":max_date " + kOpen});
  script.row({"5"});
  script.row({"6"});
  script.expect(kSavepoint);
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(a.f, 102, 10, 10, 10)});
  script.binds({feature_binds(a.f, 103, 10, 10, 10)});  // the failing call's below
  script.binds({feature_binds(a.f, 104, 10, 10, 10)});
  script.fail_execution(4, 1653, "ORA-01653: unable to extend table GIS.F7");
  script.expect(kGridInsert);
  for (int64_t fid : {101, 102, 103}) script.binds({grid_binds(fid, 0, 0, 10, 10, 10)});
  const std::string five = update_of("5"), six = update_of("6");
  script.expect(five.c_str());
  script.binds({update_binds(101)});
  script.row_count(1);
  script.expect(six.c_str());
  script.binds({update_binds(102)});
  script.row_count(1);
  EXPECT_EQ(run(), 0);

  // Row 6's feature fails after row 5 was written: all back to the savepoint, both
  // archived versions open again.
  lock_where({{"1003", "5"}, {"1004", "6"}});
  archive({"1003", "1004"});
  script.expect(ids);
  script.binds({":max_date " + kOpen});
  script.row({"5"});
  script.row({"6"});
  script.expect(kSavepoint);
  script.expect(five.c_str());
  script.binds({update_binds(103)});
  script.row_count(1);
  script.expect(kRollback);
  undo({"5", "6"}, {"1003", "1004"});
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// Beside a document: the feature first, then the document written as for an archived
// version (row state -1, which keeps its own document), the UPDATE storing both new ids;
// a failed document takes the new feature back with the archiving.
TEST_F(OraArchiveShapeTest, OneRowsNewShapeAndDocumentGoTogether) {
  reg.object_flags |= DB_REG_XML;
  struct Calls {
    std::vector<int64_t> rows, states;
    int32_t answer = 0;
  };
  static Calls g_docs;
  g_docs = Calls{};
  inst.xml_update_init = [](DB_STREAM*, const std::u16string&, const std::u16string&, int16_t, const DB_COLUMN_DEF*,
                            int32_t* found) -> int32_t {
    *found = 1;
    return 0;
  };
  inst.xml_update_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&, int64_t,
                            const int16_t*, void* const*, int32_t*) -> int32_t {
    ADD_FAILURE() << "an archived version's document changed in place";
    return QO_DB_IO_ERROR;
  };
  inst.xml_update_state_docs = [](DB_STREAM*, int32_t, const std::u16string&, const std::u16string&,
                                  const std::u16string&, int64_t row_id, int64_t row_state, int64_t,
                                  const int16_t*, void* const*, int32_t* ids) -> int32_t {
    g_docs.rows.push_back(row_id);
    g_docs.states.push_back(row_state);
    if (g_docs.answer) return g_docs.answer;
    ids[2] = 900 + int32_t(row_id);
    return 0;
  };
  VYRWCHAR n1[DB_COLUMN_NAME_LEN] = u"NAME", n2[DB_COLUMN_NAME_LEN] = u"SHAPE", n3[DB_COLUMN_NAME_LEN] = u"BODY",
           n4[DB_COLUMN_NAME_LEN] = u"CODE";
  VYRWCHAR* update_names[4] = {n1, n2, n3, n4};
  const DB_COLUMN_DEF update_defs[4] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                                        column(u"BODY", DB_CT_XML), column(u"CODE", DB_CT_INTEGER)};
  script.expect("SELECT NAME,SHAPE,BODY,CODE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NUM, 22, 38, 0);
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, -1, 4, update_names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 4, update_defs), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  auto run = [&](int32_t code, COMPRESSED_FEATURE* shape) {
    std::u16string text = u"A";
    int16_t ind[4] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[4] = {text.data(), shape, &body, &code};
    return DB_stream_execute_update_row(stream, ind, values, 1, nullptr, 0);
  };
  Square a(ref, 10, 10, 10), b(ref, 20, 20, 5);

  lock_row("5", "1001");
  archive({"1001"});
  script.expect(kSavepoint);
  script.expect(kFeatureInsert);
  script.binds({feature_binds(a.f, 101, 10, 10, 10)});
  script.binds({feature_binds(b.f, 102, 20, 20, 5)});  // row 6's below, taken back
  script.expect(kGridInsert);
  script.binds({grid_binds(101, 0, 0, 10, 10, 10)});
  script.binds({grid_binds(102, 0, 0, 20, 20, 5)});
  // The document's id binds after the row's key, which the buffers hold first.
  script.expect(
      "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = :a2,BODY = :a3,KWX_FROM_DATE = :kwx1  WHERE GIS.PARCELS.CODE = :a4 "
      "AND KWX_TO_DATE = :max_date");
  script.binds({":a1 1/22=A; :a2 3/8=101; :a4 3/4=5; :a3 3/4=905; :kwx1 " + kAt + "; :max_date " + kOpen});
  script.row_count(1);
  EXPECT_EQ(run(5, &a.f), 0);

  g_docs.answer = QO_DB_IO_ERROR;
  lock_row("6", "1002");
  archive({"1002"});
  script.expect(kSavepoint);
  script.expect(kRollback);
  undo({"6"}, {"1002"});
  EXPECT_EQ(run(6, &b.f), QO_DB_IO_ERROR);
  EXPECT_EQ(g_docs.rows, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(g_docs.states, (std::vector<int64_t>{-1, -1}));
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

}  // namespace ora_layer_insert_test
