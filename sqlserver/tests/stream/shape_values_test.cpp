// Shape values of SQL Server rows: every kind through SQL Server's serialisation and OGC
// WKB and back, the caller's WKB buffer reused and grown, the coordinate reference a
// query over an unregistered column takes from its first row (SRID filter, other SRIDs,
// the stream's own reference, the engine's spatial references, the default), the z and
// m flags a geography value turns on, and the CAD bytes of a row.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "stream/mss_shape_values.h"
#include "stream_fixture.h"
#include "vyr/backend/stream_query.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/feature.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
using msstest::Scripted;
using namespace vyr::sqlserver;

// Pushes shape values through db_comp_feature_from_binary into a compressed feature and back out
// through db_feature_to_wkb, then compares the result with WKB written straight from the same
// text. value_of makes the column bytes, and the layer's eflags must name the same storage,
// because they decide how the bytes are read. The layer record is shared state between rows: an
// AdHocLayer starts with SRID -1, the first accepted row fills in its reference, and later rows
// are judged against it, so the order of the calls matters. Tests on the Scripted fixture queue
// the statements and rows they need before the call that runs them.
constexpr int32_t kGeometry = QO_STORAGE_GEOMETRY_TYPE;
constexpr int32_t kGeography = QO_STORAGE_GEOGRAPHY_TYPE;
// Both dimension bits together: the geography test below shows 0x10000 gained by a value with z
// and 0x80000 by one with m.
constexpr int32_t kZM = 0x10000 | 0x80000;

// A reference of a factory code with its default origins and units.
struct CodeRef {
  // The reference and its description are separate allocations. The destructor reads the
  // description through ref, so it has to free the text before the reference, and any text put
  // there must come from the malloc family.
  KxCoordRef* ref = nullptr;
  explicit CodeRef(int32_t code = 4326) {
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    EXPECT_EQ(MUB_coordref_get_default_offsets_units(code, kZM, ref), 0);
  }
  ~CodeRef() {
    std::free(ref->description);
    KxCoordRefFree(ref);
  }
};

// Owns one shape parsed from text. The checks are EXPECT because gtest's ASSERT macros return from
// the function, which constructors and functions with a result do not allow; after a failure the
// code therefore runs on.
struct Shape {
  KxShape s = nullptr;
  Shape(KxCoordRef* ref, const char* wkt) {
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
  }
  ~Shape() { KxShapeFree(s); }
  // Asks for the size first, then writes into a vector of exactly that size. The vector is not cut
  // to the written length, so the two calls have to agree for a byte comparison to hold.
  std::vector<uint8_t> wkb() const {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetWkbSize(s, &size), 0);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(KxShapeToWkb(s, size, &size, out.data()), 0);
    return out;
  }
  // Here kind is a KX_SQLSERVER_* constant, not a storage flag of a layer; value_of maps one to
  // the other. The SRID is only written into the value and need not match the shape's reference.
  std::vector<uint8_t> sqlserver(int32_t srid, int32_t kind) const {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetSqlServerSize(s, kind, &size), 0);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(KxShapeToSqlServer(s, srid, kind, size, &size, out.data()), 0);
    return out;
  }
};

// The coordinate system is needed only while its text is written. The returned pointer becomes a
// std::string, a copy made before the vector goes away.
std::string text_of(int32_t code) {
  RqObject* cs = rq_factory_coordsys(code);
  std::vector<char> text(4096);
  rq_coordsys_to_string(cs, text.data(), text.size());
  rq_coordsys_del(cs);
  return text.data();
}

// A fetched value of a layer stored as `storage` (0: OGC WKB).
std::vector<uint8_t> value_of(const char* wkt, int32_t storage, int32_t srid = 4326) {
  // The shape is built on the 4326 reference whatever srid says, so value_of("POINT (1 2)",
  // kGeometry, 3857) has the coordinates 1 2 and merely carries the number 3857. WKB has no place
  // for the SRID, so storage 0 ignores it.
  CodeRef r;
  Shape shape(r.ref, wkt);
  if (storage & kGeography) return shape.sqlserver(srid, KX_SQLSERVER_GEOGRAPHY);
  if (storage & kGeometry) return shape.sqlserver(srid, KX_SQLSERVER_GEOMETRY);
  return shape.wkb();
}

// A stream as the server makes and frees it.
struct Stream {
  // A null instance will do as long as no statement has to be run, as in the tests that stay with
  // 4326 and 3857.
  DB_STREAM* s;
  explicit Stream(DB_INSTANCE* inst) : s(make_stream(inst, 250)) {}
  ~Stream() { free_stream(s); }
};

// The record of a registered layer stored as `eflags` says.
QO_LAYER registered(KxCoordRef* ref, int32_t eflags) {
  QO_LAYER layer{};
  layer.layer_id = 3;
  layer.eflags = eflags;
  // Borrowed, not copied: the CodeRef behind it must outlive the layer, and nothing here frees it
  // through the layer.
  layer.coordref = ref;
  return layer;
}

// Zeroed at the start, so a feature that no conversion filled can still be handed to the
// destructor, and a null data pointer means that nothing was converted.
struct Feature {
  COMPRESSED_FEATURE f{};
  ~Feature() { MUB_comp_feature_free(&f); }
};

// The layer record of a query over an unregistered column: SRID not known yet.
struct AdHocLayer {
  // Unlike registered(), this record owns its reference. The description is freed too because the
  // conversion puts one there when it settles the reference.
  QO_LAYER layer{};
  explicit AdHocLayer(int32_t storage) {
    layer.layer_id = -1;
    layer.eflags = storage;
    EXPECT_EQ(KxCoordRefCreate(&layer.coordref), 0);
    // -1 marks the reference as unknown; tests check for it to see that a skipped or failed row
    // settled nothing.
    layer.coordref->srid = -1;
  }
  ~AdHocLayer() {
    std::free(layer.coordref->description);
    KxCoordRefFree(layer.coordref);
  }
};

// srid receives the SRID of the value itself, even when the row is passed over or refused, so a
// caller can tell which one was met. The stream may be null when the layer's reference is already
// known.
int from_value(DB_STREAM* s, const std::vector<uint8_t>& v, QO_LAYER* layer, COMPRESSED_FEATURE* f,
               int32_t* srid = nullptr, const MssCadAttachment* cad = nullptr) {
  return db_comp_feature_from_binary(s, v.data(), int32_t(v.size()), layer, f, cad, srid);
}

// The expected WKB never passes through a storage form, so a loss on either the way in or the way
// out shows up as a difference.
TEST(MssShapeValues, EveryKindRoundTripsThroughEachStorage) {
  const char* const shapes[] = {
      "POINT (1 2)",
      "POINT ZM (1 2 3 4)",
      "LINESTRING Z (0 0 1, 1.5 1 2, 2 -0.25 3)",
      "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))",
      "MULTIPOINT M ((1 2 3), (3 4 5))",
      "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 2))",
      "MULTIPOLYGON ZM (((0 0 1 2, 0 1 1 2, 1 1 1 2, 0 0 1 2)), ((5 5 0 0, 5 9 0 0, 9 9 0 0, 5 5 0 0)))",
  };
  CodeRef r;
  for (int32_t storage : {kGeometry, kGeography, 0}) {
    for (const char* wkt : shapes) {
      SCOPED_TRACE(std::string(wkt) + " storage " + std::to_string(storage));
      // The z and m bits are set beforehand so that the same record takes flat, z, m and zm shapes
      // alike.
      QO_LAYER layer = registered(r.ref, storage | kZM);
      Feature f;
      ASSERT_EQ(from_value(nullptr, value_of(wkt, storage), &layer, &f.f), 0);
      EXPECT_NE(f.f.data, nullptr);
      EXPECT_EQ(f.f.pts, nullptr) << "only the compressed form is kept";
      // A null buffer with capacity 0 makes the call allocate one; the caller then owns it and
      // releases it with free.
      uint8_t* buffer = nullptr;
      int32_t capacity = 0, size = 0;
      ASSERT_EQ(db_feature_to_wkb(&f.f, r.ref, &buffer, &capacity, &size), 0);
      const std::vector<uint8_t> expected = Shape(r.ref, wkt).wkb();
      EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), expected);
      std::free(buffer);
    }
  }
}

TEST(MssShapeValues, WkbBufferIsReusedAndGrownOnlyWhenNeeded) {
  CodeRef r;
  QO_LAYER layer = registered(r.ref, 0);
  // ASSERT inside a lambda leaves only the lambda, not the test.
  auto feature = [&](const char* wkt, Feature* f) { ASSERT_EQ(from_value(nullptr, value_of(wkt, 0), &layer, &f->f), 0); };
  Feature line, point, area;
  feature("LINESTRING (0 0, 1 1, 2 0, 3 1, 4 0)", &line);
  feature("POINT (1 2)", &point);
  feature("POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))", &area);

  uint8_t* buffer = nullptr;
  int32_t capacity = 0, size = 0;
  ASSERT_EQ(db_feature_to_wkb(&line.f, r.ref, &buffer, &capacity, &size), 0);
  // Byte order 1, type 4, point count 4 and five points of two 8-byte ordinates: 9 + 80 = 89.
  EXPECT_EQ(capacity, 1 + 4 + 4 + 5 * 16);
  EXPECT_EQ(size, capacity);
  const uint8_t* first = buffer;
  ASSERT_EQ(db_feature_to_wkb(&point.f, r.ref, &buffer, &capacity, &size), 0);
  EXPECT_EQ(buffer, first) << "a smaller shape reuses the buffer";
  EXPECT_EQ(capacity, 89);
  // Byte order 1, type 4 and one point of 16 bytes. The size follows the shape while the capacity
  // stays at 89, so readers must go by the size.
  EXPECT_EQ(size, 21);
  ASSERT_EQ(db_feature_to_wkb(&area.f, r.ref, &buffer, &capacity, &size), 0);
  // Byte order, type and ring count take 9 bytes, the two rings' point counts 8 and the ten points
  // 160: 177 in all, more than the 89 at hand. The buffer may move here, so the earlier pointer is
  // no longer compared.
  EXPECT_EQ(size, 1 + 4 + 4 + 2 * 4 + 10 * 16);
  EXPECT_EQ(capacity, size) << "grown to what the larger shape needs";
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), Shape(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), "
                                                                     "(2 2, 4 2, 4 4, 2 4, 2 2))").wkb());
  std::free(buffer);

  EXPECT_EQ(db_feature_to_wkb(&point.f, r.ref, nullptr, &capacity, &size), QO_INVALID_POINTER);
}

TEST(MssShapeValues, MissingArgumentsAndDamagedValues) {
  CodeRef r;
  QO_LAYER layer = registered(r.ref, kGeometry);
  const std::vector<uint8_t> good = value_of("LINESTRING (0 0, 1 1)", kGeometry);
  Feature f;
  EXPECT_EQ(from_value(nullptr, good, &layer, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(from_value(nullptr, good, nullptr, &f.f), QO_INVALID_POINTER);
  // A value cut short or a WKB value on a geometry layer is refused, and nothing is kept.
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>(good.begin(), good.end() - 3), value_of("LINESTRING (0 0, 1 1)", 0)}) {
    Feature g;
    EXPECT_NE(from_value(nullptr, bad, &layer, &g.f), 0);
    EXPECT_EQ(g.f.data, nullptr);
    EXPECT_EQ(g.f.pts, nullptr);
  }
}

TEST(MssShapeValues, RowCadBytesTravelInTheCompressedFeature) {
  CodeRef r;
  // No storage bit is set beside the CAD flag, so the shape itself is read as WKB.
  QO_LAYER layer = registered(r.ref, KX_TYPE_CAD_FLAG);
  const uint8_t cad_bytes[] = {0x0c, 0xac, 0xdb, 0x91, 0x3a, 1, 2, 3, 4, 5, 6, 7, 8};
  // Holds only a pointer to the bytes, so the array has to live through the conversion.
  const MssCadAttachment cad{int32_t(sizeof cad_bytes), cad_bytes};
  Feature f;
  ASSERT_EQ(from_value(nullptr, value_of("POINT (1 2)", 0), &layer, &f.f, nullptr, &cad), 0);
  EXPECT_TRUE(f.f.cad == nullptr || f.f.cad->size == 0) << "attached only while compressing";
  // Reads the bytes back out of the compressed form, which shows that they were stored there and
  // not just left attached.
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
  ASSERT_EQ(MUB_get_cad_buffer(&f.f, &bytes, &length), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), std::vector<uint8_t>(cad_bytes, cad_bytes + sizeof cad_bytes));
}

TEST(MssShapeValuesSrid, UnregisteredColumnTakesTheFirstRowsSrid) {
  Stream stream(nullptr);
  DB_STREAM* s = stream.s;
  AdHocLayer a(kGeometry);
  Feature first;
  int32_t srid = 0;
  ASSERT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 4326), &a.layer, &first.f, &srid), 0);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(a.layer.coordref->srid, 4326);
  EXPECT_EQ(a.layer.coordref->xyunits, 1e9) << "the system's default units";
  ASSERT_NE(a.layer.coordref->description, nullptr);
  EXPECT_EQ(std::string(a.layer.coordref->description), text_of(4326));
  EXPECT_NE(first.f.data, nullptr);

  Feature same, other;
  // The reference is settled by now: 4326 equals it and converts, while 3857 is a mismatch that
  // still reports its SRID and leaves the layer as it was.
  EXPECT_EQ(from_value(s, value_of("POINT (3 4)", kGeometry, 4326), &a.layer, &same.f, &srid), 0);
  EXPECT_EQ(from_value(s, value_of("POINT (3 4)", kGeometry, 3857), &a.layer, &other.f, &srid), QO_COORDREF_MISMATCH);
  EXPECT_EQ(srid, 3857);
  EXPECT_EQ(a.layer.coordref->srid, 4326);
}

TEST(MssShapeValuesSrid, SridFilterPassesOverOtherSridsWhileTheReferenceIsUnknown) {
  Stream stream(nullptr);
  DB_STREAM* s = stream.s;
  s->srid_filter = 4326;
  AdHocLayer a(kGeometry);
  int32_t srid = 0;
  Feature skipped;
  // A skipped row also answers 0, so success alone does not mean there is a shape; the null data
  // or the reported SRID tells.
  ASSERT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 3857), &a.layer, &skipped.f, &srid), 0);
  EXPECT_EQ(srid, 3857);
  EXPECT_EQ(skipped.f.data, nullptr) << "left unconverted";
  EXPECT_EQ(a.layer.coordref->srid, -1);
  Feature taken;
  ASSERT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 4326), &a.layer, &taken.f, &srid), 0);
  EXPECT_EQ(a.layer.coordref->srid, 4326);
  EXPECT_NE(taken.f.data, nullptr);
  // With a filter, a later row of another SRID is no mismatch.
  Feature later;
  EXPECT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 3857), &a.layer, &later.f, &srid), 0);
}

TEST(MssShapeValuesSrid, StreamsOwnReferenceIsCopiedWithItsText) {
  Stream stream(nullptr);
  DB_STREAM* s = stream.s;
  CodeRef own(3857);
  // Allocated with calloc because CodeRef's destructor releases the text with free.
  own.ref->description = static_cast<char*>(std::calloc(1, 64));
  std::strcpy(own.ref->description, "the client's text");
  s->coordref = own.ref;
  AdHocLayer a(kGeography);
  Feature f;
  int32_t srid = 0;
  ASSERT_EQ(from_value(s, value_of("POINT (1 2)", kGeography, 4326), &a.layer, &f.f, &srid), 0);
  EXPECT_EQ(a.layer.coordref->srid, 4326) << "the value's SRID";
  // The result is a mix: the number comes from the value (4326), the origin and text from the
  // stream's reference (3857).
  EXPECT_EQ(a.layer.coordref->falsex, own.ref->falsex);
  ASSERT_NE(a.layer.coordref->description, own.ref->description) << "a copy of its own";
  EXPECT_STREQ(a.layer.coordref->description, "the client's text");
  // own is declared after stream and so destroyed before it; without this, free_stream would run
  // with a pointer to a reference already freed.
  s->coordref = nullptr;
}

TEST(MssShapeValuesSrid, GeographyValuesTurnOnTheLayersZAndMeasureFlags) {
  struct Case {
    const char* wkt;
    int32_t gained;
  };
  for (const Case& c : {Case{"POINT (1 2)", 0}, Case{"POINT Z (1 2 3)", 0x10000}, Case{"POINT M (1 2 4)", 0x80000},
                        Case{"LINESTRING ZM (0 0 1 5, 1 1 2 6)", kZM}}) {
    SCOPED_TRACE(c.wkt);
    CodeRef r;
    // Starts without z and m bits, so whatever appears in eflags afterwards was added by the
    // conversion: POINT Z leaves kGeography | 0x10000.
    QO_LAYER layer = registered(r.ref, kGeography);
    Feature f;
    ASSERT_EQ(from_value(nullptr, value_of(c.wkt, kGeography), &layer, &f.f), 0);
    EXPECT_EQ(layer.eflags, kGeography | c.gained);
    EXPECT_EQ(MUB_comp_feature_has_3D(&f.f) != 0, (c.gained & 0x10000) != 0) << "kept in the compressed form";
  }
}

using MssShapeValuesRefs = Scripted;

// Sixteen columns; a scripted row has to give its values in this order.
constexpr const char* kSridRead =
    "SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,object_flags,"
    "srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM gisdb.vyr.VYR_spatial_references WHERE srid = ?";

TEST_F(MssShapeValuesRefs, SridsTheProjectionLibraryLacksComeFromTheSpatialReferences) {
  open_ready();
  Stream stream(inst_);
  DB_STREAM* s = stream.s;
  int32_t srid = 0;
  {
    // Not registered either: the default reference.
    odbc_.expect(kSridRead);
    odbc_.binds({"990001"});
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    // Each block takes a new record, since one already settled on 990001 would answer a mismatch
    // for the next SRID instead of looking it up.
    AdHocLayer a(kGeometry);
    Feature f;
    ASSERT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 990001), &a.layer, &f.f, &srid), 0);
    EXPECT_EQ(a.layer.coordref->srid, 990001);
    EXPECT_STREQ(a.layer.coordref->description, "UNKNOWN");
    // 1e7 tells this default from the 1e9 units that a known code such as 4326 gets.
    EXPECT_EQ(a.layer.coordref->xyunits, 1e7);
    EXPECT_NE(f.f.data, nullptr);
  }
  {
    odbc_.expect(kSridRead);
    odbc_.binds({"990002"});
    // By position, -5000 and -5000 are falsex and falsey and 1000 is xyunits, the values checked
    // below.
    odbc_.row({"990002", "local grid", nullptr, "0", "-5000", "-5000", "1000", "0", "1", "0", "1", "0", "UNKNOWN",
               nullptr, nullptr, nullptr});
    AdHocLayer a(kGeometry);
    Feature f;
    ASSERT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 990002), &a.layer, &f.f, &srid), 0);
    EXPECT_EQ(a.layer.coordref->srid, 990002);
    EXPECT_EQ(a.layer.coordref->falsex, -5000);
    EXPECT_EQ(a.layer.coordref->xyunits, 1000);
  }
  {
    odbc_.expect(kSridRead);
    odbc_.binds({"990003"});
    odbc_.fail("HY000", 50000, "raised by a trigger");
    AdHocLayer a(kGeometry);
    Feature f;
    EXPECT_EQ(from_value(s, value_of("POINT (1 2)", kGeometry, 990003), &a.layer, &f.f, &srid), QO_DB_IO_ERROR);
    EXPECT_EQ(a.layer.coordref->srid, -1) << "still unknown";
    EXPECT_EQ(s->common.xerr.dbms_code, 50000) << "the connection's error on the stream";
  }
}

}  // namespace

namespace {

// A user's query of two columns prepared and described on the stream; null on failure.
DB_COLUMN_DEF* prepared_pair(DB_STREAM* s, const char* sql) {
  s->settings.maxbufsize = 100000;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // The calls run in order and stop at the first failure. A count other than two is refused as
  // well, because callers use defs[1] and bind two values.
  if (DB_stream_prepare_sql(s, msstest::W(sql).c_str(), 0) != 0 ||
      DB_stream_describe_sql(s, nullptr, &n, &defs, nullptr, nullptr) != 0 || n != 2) {
    std::free(defs);
    return nullptr;
  }
  // The caller owns the array and releases it with free.
  return defs;
}

// A user's query over a geometry column: the column is a shape of a layer record of the
// stream's own, its rows' shapes arrive converted, a NULL shape is NULL, and a later
// SRID is refused unless the stream's SRID filter passes over it.
TEST_F(MssShapeValuesRefs, QueriedGeometryColumnsFetchShapes) {
  open_ready();
  const char* sql = "SELECT id, shape FROM gisdb.editor1.wells";
  auto script = [&] {
    odbc_.expect(sql);
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    odbc_.column("shape", -151, 0, 0, true);
    odbc_.column_type_name("shape", "geometry");
    // Built from iterators, not from a C string, so zero bytes inside the value are kept.
    auto bytes = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
    odbc_.row_bytes({"1", bytes(value_of("POINT (1 2)", kGeometry, 4326))});
    odbc_.row_bytes({"2", ""}, {false, true});
    odbc_.row_bytes({"3", bytes(value_of("POINT (5 6)", kGeometry, 3857))});
    odbc_.row_bytes({"4", bytes(value_of("POINT (7 8)", kGeometry, 4326))});
  };
  for (int32_t filter : {-1, 4326}) {
    SCOPED_TRACE(filter);
    script();
    // A new stream for each pass brings a layer record whose reference is unknown again; otherwise
    // the second pass would start with the first one's SRID.
    Stream stream(inst_);
    DB_STREAM* s = stream.s;
    DB_COLUMN_DEF* defs = prepared_pair(s, sql);
    ASSERT_NE(defs, nullptr);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    ASSERT_NE(s->common.layer, nullptr);
    EXPECT_EQ(s->common.layer->eflags, kGeometry);
    s->srid_filter = filter;
    int32_t id = 0;
    Feature shape;
    // The shape column is bound to a compressed feature, which each fetch fills in place.
    void* values[2] = {&id, &shape.f};
    int16_t indicators[2] = {};
    ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, values), 0);
    auto fetch = [&] { return DB_stream_fetch_row(s, 0, values, indicators, nullptr, nullptr); };
    ASSERT_EQ(fetch(), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(s->common.layer->coordref->srid, 4326);
    Shape expected(s->common.layer->coordref, "POINT (1 2)");
    uint8_t* wkb = nullptr;
    int32_t capacity = 0, size = 0;
    ASSERT_EQ(db_feature_to_wkb(&shape.f, s->common.layer->coordref, &wkb, &capacity, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(wkb, wkb + size), expected.wkb());
    std::free(wkb);
    ASSERT_EQ(fetch(), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(indicators[1], DB_IND_NULL);
    // Filter -1 means no filter, so the row of SRID 3857 stops the query. With 4326 the same fetch
    // moves on to row 4, and the one after it finds the end.
    if (filter == -1) {
      EXPECT_EQ(fetch(), QO_COORDREF_MISMATCH);
    } else {
      ASSERT_EQ(fetch(), 0);
      EXPECT_EQ(id, 4) << "the row of SRID 3857 is passed over";
      EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
    }
    std::free(defs);
  }
}

}  // namespace

namespace {

// On a binary layer the shape column holds the feature id: it is the row's id.
TEST_F(MssShapeValuesRefs, BinaryLayersShapeColumnGivesTheFeatureId) {
  open_ready();
  const char* sql = "SELECT id, shape FROM gisdb.editor1.parcels";
  odbc_.expect(sql);
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.column("shape", SQL_BIGINT, 19, 0, true);
  odbc_.row({"1", "501"});
  odbc_.row({"2", nullptr});
  Stream stream(inst_);
  DB_STREAM* s = stream.s;
  DB_COLUMN_DEF* defs = prepared_pair(s, sql);
  ASSERT_NE(defs, nullptr);
  // What the layer query makes of a binary layer's spatial column.
  CodeRef r;
  QO_LAYER layer = registered(r.ref, 0);
  // A local record stands in the stream, so it must be taken out again before the stream is freed.
  s->common.layer = &layer;
  defs[1].type = DB_CT_SHAPE;
  int32_t id = 0;
  Feature shape;
  void* values[2] = {&id, &shape.f};
  int16_t indicators[2] = {};
  ASSERT_EQ(DB_stream_execute_query(s, 0, 0, nullptr, values), 0);
  // Starts at a value that neither row gives, so the 501 and the 0 of the NULL row are both seen
  // to be written.
  int64_t fid = -1;
  ASSERT_EQ(DB_stream_fetch_row(s, 0, values, indicators, nullptr, &fid), 0);
  EXPECT_EQ(fid, 501);
  EXPECT_EQ(indicators[1], DB_IND_VALUE);
  ASSERT_EQ(DB_stream_fetch_row(s, 0, values, indicators, nullptr, &fid), 0);
  EXPECT_EQ(fid, 0);
  EXPECT_EQ(indicators[1], DB_IND_NULL);
  s->common.layer = nullptr;
  std::free(defs);
}

}  // namespace
