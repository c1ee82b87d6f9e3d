// Inserts into an ST_Geometry layer through the stream's exports over the scripted
// Oracle client: each shape is the type's constructor in its business row (fourteen
// values, the points inline), with the srid of the layer found once; a NULL shape is
// written empty and set NULL by its row id; buffered loads go as arrays under the area
// lock, a row too large for the batch alone; failures take back the rows they touched
// and nothing of the caller's transaction.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_stgeom_columns.h"
#include "stream/ora_feature_buffer.h"
#include "stream/ora_insert_stream.h"
#include "stream/ora_stgeom_write.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

#include <geos_c.h>

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_stgeom_insert_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr const char* kDescribe = "SELECT NAME,CODE,SHAPE FROM  GIS.PARCELS ";
constexpr const char* kInsert =
    "INSERT INTO GIS.PARCELS (NAME,CODE,SHAPE) VALUES ( :a1, :a2, "
    "VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14))";
constexpr const char* kSridLookup = "SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in";
constexpr const char* kNullUpdate = "UPDATE GIS.PARCELS SET SHAPE = NULL WHERE CODE = :objid";
constexpr const char* kSavepoint = "SAVEPOINT VYR_INSERT_ARRAY";
constexpr const char* kRollback = "ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY";
// Areas and lines with z values off and measures on.
constexpr int32_t kLayerFlags = 0x4000000 | 0x10 | 0x4 | 0x80000;

std::string n(int64_t v) { return std::to_string(v); }

std::string hex(const uint8_t* p, int32_t len) {
  std::string out;
  char b[3];
  for (int32_t i = 0; i < len; ++i) std::snprintf(b, sizeof b, "%02x", p[i]), out += b;
  return out;
}

// A shape from its text, compressed as the server hands it over.
struct Shape {
  COMPRESSED_FEATURE f{};
  Shape(KxCoordRef* ref, const std::string& wkt, bool measure = true) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt.c_str(), &kind, s), 0) << wkt;
    f.coordref = ref;
    EXPECT_EQ(MUB_comp_feature_alloc2(&f, s), 0);
    EXPECT_EQ(KxsShapeMemcpy(&f, s), 0);
    EXPECT_EQ(MUB_feature_compress(&f, 0), 0);
    if (measure) EXPECT_EQ(MUB_calc_notransmit_fields(&f), 0);
    KxShapeFree(s);
  }
  ~Shape() { MUB_comp_feature_free(&f); }
  Shape(const Shape&) = delete;
};

std::string square(int x, int y, int s) {
  return "POLYGON ((" + n(x) + " " + n(y) + ", " + n(x + s) + " " + n(y) + ", " + n(x + s) + " " + n(y + s) + ", " +
         n(x) + " " + n(y + s) + ", " + n(x) + " " + n(y) + "))";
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

// The constructor's binds of a shape: its kind, point count, envelope, no z, measures
// 0 to 0 (the shapes have none), area, length, the srid and the points as sent.
std::string st_binds(const COMPRESSED_FEATURE& f, double env[4], double area, double len, int32_t points_size) {
  auto d = [](double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return std::string(b);
  };
  return ":st1 3/2=" + n(f.entity) + "; :st2 3/4=" + n(f.numofpts) + "; :st3 4/8=" + d(env[0]) + "; :st4 4/8=" +
         d(env[1]) + "; :st5 4/8=" + d(env[2]) + "; :st6 4/8=" + d(env[3]) +
         "; :st7 4/8=<null>; :st8 4/8=<null>; :st9 4/8=0; :st10 4/8=0; :st11 4/8=" + d(area) + "; :st12 4/8=" +
         d(len) + "; :st13 3/4=300001; :st14 24/" + n(points_size) + "=x'" + hex(f.data, f.data_size) + "'";
}
std::string square_binds(const COMPRESSED_FEATURE& f, int x, int y, int s, int32_t points_size) {
  double env[4] = {double(x), double(y), double(x + s), double(y + s)};
  return st_binds(f, env, double(s) * s, 4.0 * s, points_size);
}
// A NULL shape goes as an empty value of the layer (release 1007: entity 0).
std::string empty_binds(int32_t points_size) {
  return ":st1 3/2=0; :st2 3/4=0; :st3 4/8=0; :st4 4/8=0; :st5 4/8=0; :st6 4/8=0; :st7 4/8=<null>; "
         ":st8 4/8=<null>; :st9 4/8=<null>; :st10 4/8=<null>; :st11 4/8=<null>; :st12 4/8=<null>; "
         ":st13 3/4=300001; :st14 24/" +
         n(points_size) + "=<null>";
}

class OraStgeomInsertTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_locks.clear();
    g_refuse = 0;
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    inst.st_owner = u"VYR";
    inst.st_release = 1007;
    inst.st_release_read = 1;
    inst.stgeom_layer_srid = &db_stgeom_get_layer_srid;
    inst.common.backend = services();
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
  }
  void TearDown() override {
    db_set_autolock_callback(nullptr);
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    db_layer_cache_free(&inst);
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  // The layer as the cache holds it: ST_Geometry storage over spatial reference 5.
  void cache_layer(int32_t eflags = kLayerFlags, int32_t privileges = QO_PRIV_SELECT | QO_PRIV_INSERT) {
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
    row.coordref->srid = 5;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
    cached->privileges = row.privileges;
  }
  void open(int32_t attrbufsize = 50000) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = attrbufsize;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  // The describe, the INSERT with the binds of each of its executions, and the srid of
  // the layer's spatial reference (its recorded ST srid), in the order they go.
  void prepares(const std::vector<std::string>& inserts, const char* insert = kInsert) {
    script.expect(kDescribe);
    script.column("NAME", SQLT_CHR, 10);
    script.column("CODE", SQLT_NUM, 22, 10, 0, false);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("ST_GEOMETRY", "VYR");
    script.expect(insert);
    for (const std::string& b : inserts) script.binds({b});
    script.expect(kSridLookup);
    script.binds({":srid_in 3/4=5"});
    script.row({"300001"});
  }
  int init(int32_t buffered, int64_t state_id = 0) {
    int rc = DB_stream_init_insert_table(stream, u"PARCELS", &reg, state_id, 3, names, nullptr);
    if (rc == 0) rc = DB_stream_init_array_insert(stream, 3, defs, buffered);
    return rc;
  }
  int row(const char16_t* name, int32_t code, COMPRESSED_FEATURE* shape, int32_t buffered) {
    std::u16string text = name;
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[3] = {text.data(), &code, shape};
    return DB_stream_execute_insert_table(stream, ind, values, buffered, 0);
  }
  DB_STREAM* stream = nullptr;
  KxCoordRef* ref = nullptr;
  DB_REGINFO reg{};
  const VYRWCHAR* names[3] = {u"NAME", u"CODE", u"SHAPE"};
  DB_COLUMN_DEF defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"CODE", DB_CT_INTEGER),
                           column(u"SHAPE", DB_CT_SHAPE)};
};

// One row at a time: each shape in its row's constructor, a NULL shape set NULL by its
// row id under a savepoint of its own, a line whose length the shape did not carry
// measured; the srid is asked once.
TEST_F(OraStgeomInsertTest, RowsOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  Shape a(ref, square(10, 10, 10)), line(ref, "LINESTRING (100 100, 103 104)", false), c(ref, square(20, 30, 5));
  ASSERT_EQ(line.f.len, 0.0);
  double line_env[4] = {100, 100, 103, 104};
  prepares({":a1 1/22=A; :a2 3/4=1; " + square_binds(a.f, 10, 10, 10, a.f.data_size),
            ":a1 1/22=B; :a2 3/4=2; " + empty_binds(1),
            ":a1 1/22=C; :a2 3/4=3; " + st_binds(line.f, line_env, 0, 5, line.f.data_size),
            ":a1 1/22=D; :a2 3/4=4; " + square_binds(c.f, 20, 30, 5, c.f.data_size)});
  script.expect(kSavepoint);
  script.expect(kNullUpdate);
  script.binds({":objid 3/8=2"});
  ASSERT_EQ(init(0), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 0), 0);
  ASSERT_EQ(row(u"B", 2, nullptr, 0), 0);
  ASSERT_EQ(row(u"C", 3, &line.f, 0), 0);
  ASSERT_EQ(row(u"D", 4, &c.f, 0), 0);
  // The envelope of the shapes written, in layer coordinates.
  EXPECT_EQ(stream->edit.min_x, 10);
  EXPECT_EQ(stream->edit.min_y, 10);
  EXPECT_EQ(stream->edit.max_x, 103);
  EXPECT_EQ(stream->edit.max_y, 104);
  EXPECT_EQ(g_locks,
            "lock 7 10,10,20,20;unlock 7 10,10,20,20;lock 7 100,100,103,104;unlock 7 100,100,103,104;lock 7 20,30,25,35;unlock 7 "
            "20,30,25,35;");
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// One row's update: the shape column set to the type's constructor over the writer's
// values of the row's shape (the srid asked once), and to NULL in the text of a row
// without one; the written shape widens the edit's envelope. A failed update gives
// Oracle's error and the next row prepares again.
TEST_F(OraStgeomInsertTest, TheUpdateOfARowWritesItsShapeAsTheConstructor) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(kLayerFlags, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(open());
  Shape a(ref, square(10, 10, 10)), c(ref, square(20, 30, 5));
  const std::string update =
      "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = "
      "VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14) WHERE "
      "GIS.PARCELS.CODE = 42";
  script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("ST_GEOMETRY", "VYR");
  script.expect(update.c_str());
  script.binds({":a1 1/22=A; " + square_binds(a.f, 10, 10, 10, a.f.data_size)});
  script.row_count(1);
  script.expect(kSridLookup);
  script.binds({":srid_in 3/4=5"});
  script.row({"300001"});
  script.expect("UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL WHERE GIS.PARCELS.CODE = 42");
  script.binds({":a1 1/22=B"});
  script.row_count(1);
  script.expect(update.c_str());
  script.binds({":a1 1/22=C; " + square_binds(c.f, 20, 30, 5, c.f.data_size)});
  script.fail(1653, "ORA-01653: unable to extend table GIS.PARCELS");
  VYRWCHAR n[DB_COLUMN_NAME_LEN] = u"NAME", sh[DB_COLUMN_NAME_LEN] = u"SHAPE";
  VYRWCHAR* row_names[2] = {n, sh};
  DB_COLUMN_DEF row_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_set_row(stream, &reg, 42, 2, row_names, nullptr), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, row_defs), 0) << script.faults();
  auto put = [&](const char16_t* name, COMPRESSED_FEATURE* shape) {
    std::u16string text = name;
    int16_t ind[2] = {DB_IND_VALUE, int16_t(shape ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[2] = {text.data(), shape};
    return DB_stream_execute_update_row(stream, ind, values, 0, nullptr, 0);
  };
  EXPECT_EQ(put(u"A", &a.f), 0) << script.faults();
  EXPECT_EQ(stream->edit.min_x, 10);
  EXPECT_EQ(stream->edit.max_y, 20);
  EXPECT_EQ(put(u"B", nullptr), 0) << script.faults();
  EXPECT_EQ(put(u"C", &c.f), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_EQ(g_locks, "") << "an update takes no area locks here";
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A condition's rows beside a document: each row read by the condition goes as its
// update by id, its shape the constructor over the row's values, its document's id
// from the XML code beside it; the srid read once.
TEST_F(OraStgeomInsertTest, AConditionsRowsTakeTheirShapesAndDocumentsRowByRow) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(kLayerFlags, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  ASSERT_NO_FATAL_FAILURE(open());
  reg.object_flags |= DB_REG_XML;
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
  Shape a(ref, square(10, 10, 10));
  auto update = [](const char* id) {
    return std::string(
               "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = "
               "VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14),BODY = "
               ":a3 WHERE GIS.PARCELS.CODE = ") +
           id;
  };
  script.expect("SELECT NAME,SHAPE,BODY FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("ST_GEOMETRY", "VYR");
  script.column("BODY", SQLT_NUM, 22, 38, 0);
  script.expect("SELECT CODE FROM GIS.PARCELS WHERE (AREA > 10)");
  script.row({"42"});
  script.row({"43"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect(update("42").c_str());
  script.binds({":a1 1/22=A; :a3 3/4=942; " + square_binds(a.f, 10, 10, 10, a.f.data_size)});
  script.row_count(1);
  script.expect(kSridLookup);
  script.binds({":srid_in 3/4=5"});
  script.row({"300001"});
  script.expect(update("43").c_str());
  script.binds({":a1 1/22=A; :a3 3/4=943; " + square_binds(a.f, 10, 10, 10, a.f.data_size)});
  script.row_count(1);
  const VYRWCHAR* names[3] = {u"NAME", u"SHAPE", u"BODY"};
  DB_COLUMN_DEF defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE),
                           column(u"BODY", DB_CT_XML)};
  const std::u16string where = u"AREA > 10";
  auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
  std::copy(where.begin(), where.end(), owned);
  ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 3, names, owned), 0) << script.faults();
  ASSERT_EQ(DB_stream_init_update_buffer(stream, 3, defs), 0) << script.faults();
  std::string doc = "<deed/>";
  DB_BLOB_VALUE body{};
  body.data = reinterpret_cast<uint8_t*>(doc.data());
  body.length = int32_t(doc.size());
  std::u16string text = u"A";
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {text.data(), &a.f, &body};
  EXPECT_EQ(DB_stream_execute_update_table(stream, ind, values, 0), 0) << script.faults();
  EXPECT_EQ(g_rows, (std::vector<int64_t>{42, 43}));
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.counts().commits, 0);
}

// An update by condition binds the row's shape whole as :st1, the UPDATE returning the
// points locator of every row it matched: the points go into each, and only then the
// stream's edit envelope grows by the shape. No row matched writes nothing; a failed
// points write is -51 with the DBMS error and the envelope as it was, and the next
// execute prepares the statement again; a NULL shape sets the column NULL, no object.
TEST_F(OraStgeomInsertTest, AConditionsUpdateBindsTheShapeWholeAndWritesEveryRowsPoints) {
  ASSERT_NO_FATAL_FAILURE(cache_layer(kLayerFlags, QO_PRIV_SELECT | QO_PRIV_UPDATE));
  constexpr const char* kUpdate =
      "UPDATE GIS.PARCELS PARCELS SET NAME = :a1,SHAPE = :st1 WHERE (AREA > 10) RETURNING PARCELS.SHAPE.points "
      "INTO :points_out";
  constexpr const char* kSetNull = "UPDATE GIS.PARCELS SET NAME = :a1,SHAPE = NULL WHERE (AREA > 10)";
  const std::string kObject =
      ":st1 108/0=VYR.ST_GEOMETRY(8, 5, 10, 10, 20, 20, NULL, NULL, 0, 0, 100, 40, 300001, <a locator>)";
  struct Case {
    const char* name;
    bool null_shape;
    long matched;   // the rows the update changed, each returning a locator
    int fail;       // the ORA- code of the points write, 0 none
    int32_t want;
    int writes;
    int64_t max_x;  // the edit envelope's afterwards (0: not grown)
  } cases[] = {
      {"three rows", false, 3, 0, 0, 3, 20},
      {"one row", false, 1, 0, 0, 1, 20},
      {"no row", false, 0, 0, QO_NO_ROWS_UPDATED, 0, 0},
      {"a failed points write", false, 2, 1691, QO_DB_IO_ERROR, 0, 0},
      // Rows beyond the locators would keep empty points: the update fails unwritten.
      {"more rows than locators", false, 1025, 0, QO_DB_IO_ERROR, 0, 0},
      {"a NULL shape", true, 1, 0, 0, 0, 0},
  };
  const VYRWCHAR* names[2] = {u"NAME", u"SHAPE"};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
  Shape a(ref, square(10, 10, 10));
  const std::string points(reinterpret_cast<const char*>(a.f.data), size_t(a.f.data_size));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    script.reset();
    ASSERT_NO_FATAL_FAILURE(open());
    script.expect("SELECT NAME,SHAPE FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object("ST_GEOMETRY", "VYR");
    script.expect(k.null_shape ? kSetNull : kUpdate);
    script.binds({k.null_shape ? ":a1 1/22=A" : ":a1 1/22=A; " + kObject + "; :points_out 113/8=<null>"});
    script.row_count(k.matched);
    if (!k.null_shape) {
      script.returning(":points_out", std::vector<const char*>(size_t(k.matched), ""));
      script.expect(kSridLookup);
      script.binds({":srid_in 3/4=5"});
      script.row({"300001"});
    }
    if (k.fail) {
      // The statement freed by the failure is prepared again for the next execute.
      script.expect(kUpdate);
      script.binds({":a1 1/22=B; " + kObject + "; :points_out 113/8=<null>"});
      script.row_count(1);
      script.returning(":points_out", {""});
    }
    const std::u16string where = u"AREA > 10";
    auto* owned = static_cast<VYRWCHAR*>(std::calloc(where.size() + 1, sizeof(VYRWCHAR)));
    std::copy(where.begin(), where.end(), owned);
    ASSERT_EQ(DB_stream_init_update_table(stream, &reg, u"PARCELS", 2, names, owned), 0) << script.faults();
    ASSERT_EQ(DB_stream_init_update_buffer(stream, 2, defs), 0) << script.faults();
    const int64_t max_x_before = stream->edit.max_x;
    auto put = [&](const char16_t* name) {
      std::u16string text = name;
      int16_t ind[2] = {DB_IND_VALUE, int16_t(k.null_shape ? DB_IND_NULL : DB_IND_VALUE)};
      void* values[2] = {text.data(), k.null_shape ? nullptr : &a.f};
      return DB_stream_execute_update_table(stream, ind, values, 0);
    };
    if (k.fail) script.lob_write_fails(k.fail, "ORA-01691: unable to extend lob segment");
    EXPECT_EQ(put(u"A"), k.want) << script.faults();
    if (k.fail) EXPECT_EQ(stream->common.xerr.dbms_code, k.fail);
    EXPECT_EQ(script.lob_writes(), std::vector<std::string>(size_t(k.writes), points));
    if (k.max_x) {
      EXPECT_EQ(stream->edit.min_x, 10);
      EXPECT_EQ(stream->edit.max_x, k.max_x);
      EXPECT_EQ(stream->edit.max_y, 20);
    } else {
      EXPECT_EQ(stream->edit.max_x, max_x_before) << "the envelope grew without the points written";
    }
    if (k.fail) {
      EXPECT_EQ(put(u"B"), 0) << script.faults();
      EXPECT_EQ(script.lob_writes(), std::vector<std::string>(1, points));
      EXPECT_EQ(stream->edit.max_x, 20);
    }
    EXPECT_EQ(g_locks, "") << "an update takes no area locks here";
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.counts().commits, 0);
    DB_stream_free(stream);
    std::free(stream);
    stream = nullptr;
  }
}

// Buffered rows go as one array execute under the area lock over their shapes, the
// points of each row at the batch's stride with its own length; the NULL shapes of the
// batch are set NULL in one array update after it.
TEST_F(OraStgeomInsertTest, BufferedRowsGoAsOneArrayWithTheirNullUpdates) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  Shape a(ref, square(10, 10, 10)), c(ref, square(40, 50, 20)), d(ref, "LINESTRING (0 0, 30 40, 60 80)");
  ASSERT_LT(d.f.data_size, a.f.data_size);
  const int32_t stride = a.f.data_size;
  double d_env[4] = {0, 0, 60, 80};
  prepares({":a1 1/42=A; :a2 3/4=1; " + square_binds(a.f, 10, 10, 10, stride),
            ":a1 1/42=B; :a2 3/4=2; " + empty_binds(stride),
            ":a1 1/42=C; :a2 3/4=3; " + square_binds(c.f, 40, 50, 20, stride),
            ":a1 1/42=D; :a2 3/4=4; " + st_binds(d.f, d_env, 0, 100, stride),
            ":a1 1/42=E; :a2 3/4=5; " + empty_binds(stride)});
  script.expect(kSavepoint);
  script.expect(kNullUpdate);
  script.binds({":objid 3/8=2"});
  script.binds({":objid 3/8=5"});
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
  ASSERT_EQ(row(u"B", 2, nullptr, 1), 0);
  ASSERT_EQ(row(u"C", 3, &c.f, 1), 0);
  ASSERT_EQ(row(u"D", 4, &d.f, 1), 0);
  ASSERT_EQ(row(u"E", 5, nullptr, 1), 0);
  EXPECT_EQ(script.counts().executes, 1);  // the srid
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 4);
  EXPECT_EQ(g_locks, "lock 7 0,0,60,80;unlock 7 0,0,60,80;");
  EXPECT_EQ(stream->edit.min_x, 0);
  EXPECT_EQ(stream->edit.max_x, 60);
  EXPECT_EQ(stream->edit.max_y, 80);
  // Nothing is left to send.
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 4);
  // Outside a user transaction each flush ends with the connection's commit.
  const std::string commit = "commit " + n(script.last_session()) + ";";
  EXPECT_EQ(script.transactions(), commit + commit);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// Points above 50,000 bytes are never buffered behind other rows: those go first and
// the large shape alone, bound from its own buffer; the next row starts a new batch.
// Buffered by hand, the large shape behind a row is refused.
TEST_F(OraStgeomInsertTest, PointsAboveFiftyThousandBytesGoAlone) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  std::string wkt = "LINESTRING (0 0";
  for (int x = 1; x <= 20000; ++x) wkt += ", " + n(x) + " " + n(x % 2 ? 1000 : 0);
  wkt += ")";
  Shape a(ref, square(10, 10, 10)), big(ref, wkt), e(ref, square(50, 50, 10));
  ASSERT_GT(big.f.data_size, kStgeomInlinePointsMost);
  ASSERT_LT(big.f.data_size, 256 * 1024);
  double big_env[4] = {0, 0, 20000, 1000};
  std::string large = st_binds(big.f, big_env, 0, big.f.len, big.f.data_size);
  prepares({":a1 1/42=A; :a2 3/4=1; " + square_binds(a.f, 10, 10, 10, a.f.data_size),
            ":a1 1/42=D; :a2 3/4=4; " + large,
            ":a1 1/42=E; :a2 3/4=5; " + square_binds(e.f, 50, 50, 10, e.f.data_size)});
  for (int i = 0; i < 3; ++i) script.expect(kSavepoint);
  ASSERT_EQ(init(1), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 1), 0);
  EXPECT_EQ(script.counts().executes, 1);
  ASSERT_EQ(row(u"D", 4, &big.f, 1), 0);  // A goes, then this one alone
  EXPECT_EQ(script.counts().executes, 5);
  ASSERT_EQ(row(u"E", 5, &e.f, 1), 0);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 7);
  EXPECT_EQ(g_locks,
            "lock 7 10,10,20,20;unlock 7 10,10,20,20;lock 7 0,0,20000,1000;unlock 7 0,0,20000,1000;"
            "lock 7 50,50,60,60;unlock 7 50,50,60,60;");
  EXPECT_EQ(script.faults(), "") << script.params_log().substr(0, 3000);

  OraStgeomInsert st;
  st.srid = 300001, st.srid_layer = 7;  // looked up already: not asked again
  ASSERT_EQ(db_stgeom_init_array_insert(stream, &st, stream->common.layer, 10, 256 * 1024), 0);
  ASSERT_EQ(S_copy_feature_to_buffer(stream, &st, &a.f, 1), 0);
  EXPECT_EQ(S_copy_feature_to_buffer(stream, &st, &big.f, 4), -1);
  EXPECT_NE(log_text().find("S_copy_feature_to_buffer: Setting oversized points but there are rows buffered."),
            std::string::npos);
  EXPECT_EQ(st.buffer.rows, 1);
  EXPECT_EQ(st.values.size(), 1u);
  db_stgeom_reset_insert_buffers(&st);
  ASSERT_EQ(S_copy_feature_to_buffer(stream, &st, &big.f, 4), 0);
  EXPECT_EQ(st.buffer.oversized, big.f.data);
  EXPECT_TRUE(db_stgeom_buffer_due(&st));
}

// A NULL update that fails takes its row back with it (-51, the Oracle error kept) and
// is prepared again for the next; ORA-904 there passes as the type's own answer. The
// caller's transaction stays.
TEST_F(OraStgeomInsertTest, AFailedNullUpdateTakesItsRowBack) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  prepares({":a1 1/22=B; :a2 3/4=2; " + empty_binds(1), ":a1 1/22=C; :a2 3/4=3; " + empty_binds(1),
            ":a1 1/22=D; :a2 3/4=4; " + empty_binds(1)});
  script.expect(kSavepoint);
  script.expect(kNullUpdate);
  script.binds({":objid 3/8=2"});
  script.fail(1653, "ORA-01653: unable to extend table GIS.PARCELS");
  script.expect(kRollback);
  script.expect(kSavepoint);
  script.expect(kNullUpdate);
  script.binds({":objid 3/8=3"});
  script.binds({":objid 3/8=4"});
  script.fail_execution(1, 904, "ORA-00904: \"SHAPE\": invalid identifier");
  script.expect(kSavepoint);
  ASSERT_EQ(init(0), 0);
  EXPECT_EQ(row(u"B", 2, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
  EXPECT_NE(log_text().find("db_stgeom_execute_insert_update - update NULL (1653)."), std::string::npos);
  EXPECT_EQ(row(u"C", 3, nullptr, 0), 0);
  EXPECT_EQ(row(u"D", 4, nullptr, 0), 0);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  DB_trans_user_rollback(&inst);
}

// Rows named by ROWID have their shapes set NULL by ROWID, one array execute; a failed
// update is -51 with the DBMS error (prepared again next time), a text that is no ROWID
// is refused before anything is sent.
TEST_F(OraStgeomInsertTest, NullUpdatesByRowId) {
  ASSERT_NO_FATAL_FAILURE(open());
  constexpr const char* kByRowId = "UPDATE GIS.PARCELS SET SHAPE = NULL WHERE ROWID = :row_id";
  OraStgeomInsert st;
  st.table = u"GIS.PARCELS";
  st.shape_column = u"SHAPE";
  EXPECT_EQ(db_stgeom_buffer_null_rowid(&st, u""), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_stgeom_buffer_null_rowid(&st, std::u16string(36, u'A')), QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(st.null_rowids.empty());
  // Two rows in one execute, then a failing execute of the same statement; the failure
  // frees it, so the next batch prepares it again and the one after that reuses it.
  script.expect(kByRowId);
  script.binds({":row_id 5/72=AAAR3sAABAAAKWpAAA"});
  script.binds({":row_id 5/72=AAAR3sAABAAAKWpAAB"});
  script.binds({":row_id 5/72=AAAR3sAABAAAKWpAAC"});
  script.fail_execution(2, 1653, "ORA-01653: unable to extend table GIS.PARCELS");
  script.expect(kByRowId);
  script.binds({":row_id 5/72=AAAR3sAABAAAKWpAAD"});
  script.binds({":row_id 5/72=AAAR3sAABAAAKWpAAE"});
  struct Case {
    std::vector<const char16_t*> rowids;
    int32_t want;
  } cases[] = {{{u"AAAR3sAABAAAKWpAAA", u"AAAR3sAABAAAKWpAAB"}, 0},
               {{u"AAAR3sAABAAAKWpAAC"}, QO_DB_IO_ERROR},
               {{u"AAAR3sAABAAAKWpAAD"}, 0},
               {{u"AAAR3sAABAAAKWpAAE"}, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(k.rowids[0]));
    for (const char16_t* r : k.rowids) ASSERT_EQ(db_stgeom_buffer_null_rowid(&st, r), 0);
    EXPECT_EQ(db_stgeom_execute_insert_update(stream, &st), k.want);
    if (k.want) EXPECT_EQ(stream->common.xerr.dbms_code, 1653);
    EXPECT_TRUE(st.null_rowids.empty());
  }
  EXPECT_EQ(script.faults(), "") << script.params_log();
  EXPECT_EQ(script.statements(), std::string(kByRowId) + "\n" + kByRowId + "\n");
  db_vya_free(&st.null_update);
}

// A state's rows go into the adds table, and a NULL shape is set NULL on its own
// state's row only: the same row id stands in the adds table for other states.
TEST_F(OraStgeomInsertTest, AnAddsTableRowsNullShapeStaysInItsState) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  Shape a(ref, square(10, 10, 10));
  prepares({":a1 1/22=A; :a2 3/4=1; " + square_binds(a.f, 10, 10, 10, a.f.data_size) + "; :s1 3/8=5",
            ":a1 1/22=B; :a2 3/4=2; " + empty_binds(1) + "; :s1 3/8=5"},
           "INSERT INTO GIS.A12 PARCELS (NAME,CODE,SHAPE,VYR_STATE_ID) VALUES ( :a1, :a2, "
           "VYR.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,:st13,:st14),:s1)");
  script.expect(kSavepoint);
  script.expect("UPDATE GIS.A12 SET SHAPE = NULL WHERE CODE = :objid AND VYR_STATE_ID = :state_id");
  script.binds({":objid 3/8=2", ":state_id 3/8=5"});
  ASSERT_EQ(init(0, 5), 0);
  ASSERT_EQ(row(u"A", 1, &a.f, 0), 0);
  ASSERT_EQ(row(u"B", 2, nullptr, 0), 0);
  EXPECT_EQ(g_locks, "");  // a state's inserts take no area locks
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// Refused before anything is written: the type not installed (nothing sent), a NULL
// shape without the row-id column among the inserted ones, a failed srid lookup.
TEST_F(OraStgeomInsertTest, Refusals) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  inst.st_owner.clear();
  EXPECT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 3, names, nullptr), QO_TYPE_MISSING);
  EXPECT_EQ(script.statements(), "");
  inst.st_owner = u"VYR";

  // No hook for the srid: nothing to write the shapes with.
  inst.stgeom_layer_srid = nullptr;
  script.expect(kDescribe);
  script.column("NAME", SQLT_CHR, 10);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("ST_GEOMETRY", "VYR");
  script.expect(kInsert);
  EXPECT_EQ(init(0), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  inst.stgeom_layer_srid = &db_stgeom_get_layer_srid;

  // The row ids are in a column the insert does not name.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  prepares({});
  ASSERT_EQ(init(0), 0);
  EXPECT_EQ(row(u"B", 2, nullptr, 0), QO_LOG_NO_ROWID_COLUMN);
  prepares({});
  ASSERT_EQ(init(1), 0);
  EXPECT_EQ(row(u"B", 2, nullptr, 1), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(script.counts().executes, 2);  // the srids
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The envelope, area and length a shape is written with are GEOS's over the same
// shape: a polygon with a hole, lines of several parts, areas of several parts.
TEST_F(OraStgeomInsertTest, TheWrittenValuesAgreeWithGeos) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  const char* texts[] = {"POLYGON ((0 0, 40 0, 40 30, 0 30, 0 0), (10 10, 20 10, 20 20, 10 20, 10 10))",
                         "MULTILINESTRING ((0 0, 3 4), (10 10, 13 14, 13 20))",
                         "MULTIPOLYGON (((0 0, 8 0, 8 6, 0 0)), ((20 20, 30 20, 30 30, 20 30, 20 20)))"};
  GEOSContextHandle_t geos = GEOS_init_r();
  std::vector<std::unique_ptr<Shape>> shapes;
  std::vector<std::string> binds;
  int32_t code = 1;
  for (const char* wkt : texts) {
    shapes.push_back(std::make_unique<Shape>(ref, wkt));
    const COMPRESSED_FEATURE& f = shapes.back()->f;
    GEOSGeometry* g = GEOSGeomFromWKT_r(geos, wkt);
    ASSERT_NE(g, nullptr) << wkt;
    double env[4] = {}, area = 0, len = 0;
    ASSERT_EQ(GEOSGeom_getXMin_r(geos, g, &env[0]), 1);
    ASSERT_EQ(GEOSGeom_getYMin_r(geos, g, &env[1]), 1);
    ASSERT_EQ(GEOSGeom_getXMax_r(geos, g, &env[2]), 1);
    ASSERT_EQ(GEOSGeom_getYMax_r(geos, g, &env[3]), 1);
    ASSERT_EQ(GEOSArea_r(geos, g, &area), 1);
    ASSERT_EQ(GEOSLength_r(geos, g, &len), 1);
    GEOSGeom_destroy_r(geos, g);
    binds.push_back(":a1 1/22=G; :a2 3/4=" + n(code++) + "; " + st_binds(f, env, area, len, f.data_size));
  }
  GEOS_finish_r(geos);
  prepares(binds);
  ASSERT_EQ(init(0), 0);
  code = 1;
  for (auto& s : shapes) ASSERT_EQ(row(u"G", code++, &s->f, 0), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// A server hands its rows' shapes over without a reference of their own and without
// their area and length: these are measured in the layer's units, GEOS's values.
TEST_F(OraStgeomInsertTest, AServersShapesAreMeasuredInTheLayersUnits) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  ASSERT_NO_FATAL_FAILURE(open());
  const char* texts[] = {"POLYGON ((0 0, 40 0, 40 30, 0 30, 0 0), (10 10, 20 10, 20 20, 10 20, 10 10))",
                         "MULTILINESTRING ((0 0, 3 4), (10 10, 13 14, 13 20))"};
  GEOSContextHandle_t geos = GEOS_init_r();
  std::vector<std::unique_ptr<Shape>> shapes;
  std::vector<std::string> binds;
  int32_t code = 1;
  for (const char* wkt : texts) {
    shapes.push_back(std::make_unique<Shape>(ref, wkt, false));
    COMPRESSED_FEATURE& f = shapes.back()->f;
    f.coordref = nullptr;
    GEOSGeometry* g = GEOSGeomFromWKT_r(geos, wkt);
    ASSERT_NE(g, nullptr) << wkt;
    double env[4] = {}, area = 0, len = 0;
    ASSERT_EQ(GEOSGeom_getXMin_r(geos, g, &env[0]), 1);
    ASSERT_EQ(GEOSGeom_getYMin_r(geos, g, &env[1]), 1);
    ASSERT_EQ(GEOSGeom_getXMax_r(geos, g, &env[2]), 1);
    ASSERT_EQ(GEOSGeom_getYMax_r(geos, g, &env[3]), 1);
    ASSERT_EQ(GEOSArea_r(geos, g, &area), 1);
    ASSERT_EQ(GEOSLength_r(geos, g, &len), 1);
    GEOSGeom_destroy_r(geos, g);
    binds.push_back(":a1 1/22=G; :a2 3/4=" + n(code++) + "; " + st_binds(f, env, area, len, f.data_size));
  }
  GEOS_finish_r(geos);
  prepares(binds);
  ASSERT_EQ(init(0), 0);
  code = 1;
  for (auto& s : shapes) ASSERT_EQ(row(u"G", code++, &s->f, 0), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

TEST(OraStgeomWrite, NilShapeEntities) {
  struct Case {
    int32_t flags, release;
    int16_t entity;
  } cases[] = {
      {0x4 | 0x80000, 101010, 13},           // lines with measures
      {0x4 | 0x80000, 101009, 0},            // the older type takes 0
      {0x2 | 0x4 | 0x10, 101010, 4},         // points first
      {0x10 | 0x10000, 101010, 18},          // areas with z
      {0x10 | 0x10000 | 0x80000, 200000, 19},
      {0x4 | 0x10, 101010, 12},              // lines before areas
      {0x1, 101010, 0},                      // no kind allowed
  };
  for (const Case& c : cases) EXPECT_EQ(db_stgeom_nil_entity(c.flags, c.release), c.entity) << c.flags;
}

TEST(OraStgeomWrite, TheShapeColumnOfAnInsert) {
  QO_LAYER l{};
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  struct Case {
    std::vector<const VYRWCHAR*> names;
    int32_t found;
  } cases[] = {
      {{u"NAME", u"shape"}, 1},
      {{u"GIS.PARCELS.SHAPE", u"NAME"}, 0},
      {{u"OTHER.PARCELS.SHAPE"}, -1},  // the layer's table of another owner
      {{u"GIS.ROADS.SHAPE"}, 0},       // another table's column of that name
      {{u"SHAPE", u"PARCELS.SHAPE"}, 1},
      {{u"NAME", u"CODE"}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db_stgeom_find_insert_column(c.names.data(), int16_t(c.names.size()), u"GIS", &l), c.found)
        << vyr::core::narrow(c.names[0]);
}

TEST(OraStgeomWrite, TheConstructor) {
  std::u16string sql;
  ASSERT_EQ(db_stgeom_constructor_sql(u"GEO2", &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql), "GEO2.st_geometry(:st1,:st2,:st3,:st4,:st5,:st6,:st7,:st8,:st9,:st10,:st11,:st12,"
                                    ":st13,:st14)");
  EXPECT_EQ(db_stgeom_constructor_sql(u"", &sql), QO_INVALID_NAME);
  EXPECT_EQ(db_stgeom_constructor_sql(u"X; DROP USER Y", &sql), QO_INVALID_NAME);
}

}  // namespace ora_stgeom_insert_test
