// A native layer's table that is updated row by row (its XML columns ask for it) takes
// a new shape there as the column's own value, or NULL.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::column;
using msstest::EditTest;
using msstest::registration;

using MssNativeShapeByRow = EditTest;

// Runs the same two-column update twice on one stream, with the shape's indicator first set to a
// value and then to NULL. The scripted driver supplies the statements it expects and the old rows.
// The check is on the parameters bound when each row is written back.
TEST_F(MssNativeShapeByRow, NewShapeWrittenAsTheColumnsValue) {
  const std::string plan = "<plan>new</plan>";
  // The value points into the buffer of `plan` and holds no copy, so the string has to outlive
  // both updates. Both sizes are 16, the length of the new document.
  DB_BLOB_VALUE doc{int32_t(plan.size()), int32_t(plan.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(plan.data()))};
  open_stream(4);
  QO_LAYER layer = msstest::shape_layer(0x8000000);  // geometry
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  // The same SRID, 3, goes into the expected bytes below; were the two to differ, the comparison
  // with the bound value would fail.
  ref->srid = 3;
  layer.coordref = ref;
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "POINT (3 4)", &kind, shape), 0);
  int32_t size = 0;
  ASSERT_EQ(KxShapeGetSqlServerSize(shape, KX_SQLSERVER_GEOMETRY, &size), 0);
  // Sized to the length just asked for and compared as a whole string, so zero bytes inside the
  // binary form do not cut it short.
  std::string native(size_t(size), '\0');
  ASSERT_EQ(KxShapeToSqlServer(shape, 3, KX_SQLSERVER_GEOMETRY, size, &size, reinterpret_cast<uint8_t*>(native.data())),
            0);
  const DB_REGINFO reg = registration(12, DB_REG_XML | DB_REG_NATIVE_XML);
  const VYRWCHAR* names[] = {u"PLAN", u"SHAPE"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"PLAN", DB_CT_XML, 0), column(u"SHAPE", DB_CT_SHAPE, 0)};
  for (int16_t given : {DB_IND_VALUE, DB_IND_NULL}) {
    SCOPED_TRACE(given);
    stream_->common.layer = &layer;  // as the server sets it for each update
    stream_->noreg_dml_mode = 1;     // the layer's own SRID, not the catalogue's
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, names, vyr::core::wdup(u"zone = 9")), 0);
    // The column has no document table: the DBMS describes it.
    odbc_.expect("select [PLAN] from [gisdb].[EDITOR1].[PARCELS] where 1 = 0");
    odbc_.column("PLAN", -152, 0, 0, true);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
    // Queued only after the buffer call has used up the describing select; the execute call then
    // reads the rows through this one.
    odbc_.expect("SELECT [PLAN], [SHAPE] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)");
    odbc_.column("PLAN", -152, 0, 0, true);  // xml
    odbc_.column("SHAPE", SQL_VARBINARY, 0, 0, true);
    // The two old rows differ on purpose, with a NULL shape in one and a NULL document in the
    // other. Both must end up with the same new values, whatever they held.
    odbc_.row({"<plan>old</plan>", nullptr});
    odbc_.row({nullptr, "\x01"});
    int16_t ind[] = {DB_IND_VALUE, given};
    // The shape pointer is passed in the NULL pass as well, so the indicator alone decides what is
    // written.
    void* values[] = {&doc, shape};
    // Taken after the set-up calls, so the text compared below starts with the execute call.
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message) << odbc_.faults();
    // In the NULL pass this gives "1=<plan>new</plan>; 2=<null>;" and a line end. It is expected
    // twice, each under "row 1", because each write binds a single row.
    const std::string row = "1=" + plan + "; 2=" + (given == DB_IND_NULL ? std::string("<null>") : native) + ";\n";
    EXPECT_EQ(params_since(at), "\nrow 1: " + row + "row 1: " + row) << "each row read and written alone";
    DB_stream_close(stream_, 0, 0);
  }
  KxShapeFree(shape);
  // The layer is a local of this test while the stream belongs to the fixture, so the pointer is
  // cleared before the layer goes out of scope.
  stream_->common.layer = nullptr;
  KxCoordRefFree(ref);
}

// A layer that keeps geometry attributes writes them with the shape: in the column the
// caller names, or in the one the select adds; a shape without any, and a NULL shape,
// leave it NULL.
TEST_F(MssNativeShapeByRow, GeometryAttributesWrittenWithTheShape) {
  const std::string plan = "<plan>new</plan>", cad_bytes = "CAD-PART";
  DB_BLOB_VALUE doc{int32_t(plan.size()), int32_t(plan.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(plan.data()))};
  open_stream(4);
  QO_LAYER layer = msstest::shape_layer(0x8000000);
  // This mask is what sets the layer apart from the one in the test above, whose select gets no
  // attribute column added.
  layer.layer_mask = vyr::sqlserver::DB_HAS_GEOM_COL_MASK;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  ref->srid = 3;
  layer.coordref = ref;
  // The checks in here are EXPECT because a googletest ASSERT returns without a value, which a
  // lambda returning a shape cannot do.
  auto make = [&](const char* wkt, bool cad) {
    KxShape shape = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &shape), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, shape), 0);
    if (cad)
      EXPECT_EQ(MUB_set_cad_buffer(shape, reinterpret_cast<const uint8_t*>(cad_bytes.data()), int32_t(cad_bytes.size())),
                0);
    return shape;
  };
  auto native = [](KxShape shape) {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetSqlServerSize(shape, KX_SQLSERVER_GEOMETRY, &size), 0);
    std::string out(size_t(size), '\0');
    EXPECT_EQ(KxShapeToSqlServer(shape, 3, KX_SQLSERVER_GEOMETRY, size, &size, reinterpret_cast<uint8_t*>(out.data())),
              0);
    return out;
  };
  // Built ahead of the case table, whose expected texts are computed from these shapes.
  KxShape with_cad = make("POINT (3 4)", true), plain = make("POINT (5 6)", false);
  const DB_REGINFO reg = registration(12, DB_REG_XML | DB_REG_NATIVE_XML);
  struct Case {
    const char* name;
    bool named;  // the caller names the attribute column (its value is not the one written)
    KxShape shape;
    int16_t indicator;
    std::string written;  // the row's values after the document
  };
  // The third case uses the shape that does carry CAD data, which shows that a NULL indicator
  // drops the attributes along with the shape.
  const Case cases[] = {
      {"appended, with CAD data", false, with_cad, DB_IND_VALUE, "2=" + native(with_cad) + "; 3=" + cad_bytes + ";"},
      {"appended, none", false, plain, DB_IND_VALUE, "2=" + native(plain) + "; 3=<null>;"},
      {"appended, NULL shape", false, with_cad, DB_IND_NULL, "2=<null>; 3=<null>;"},
      {"named", true, with_cad, DB_IND_VALUE, "2=" + native(with_cad) + "; 3=" + cad_bytes + ";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stream_->common.layer = &layer;
    stream_->noreg_dml_mode = 1;
    const VYRWCHAR* names[] = {u"PLAN", u"SHAPE", u"KWX_GEOMATTR_DATA"};
    // The name, definition, indicator and value arrays hold three entries in each case; with a
    // count of 2 the third is left out of the call.
    const int16_t count = c.named ? 3 : 2;
    const std::vector<DB_COLUMN_DEF> defs = {column(u"PLAN", DB_CT_XML, 0), column(u"SHAPE", DB_CT_SHAPE, 0),
                                             column(u"KWX_GEOMATTR_DATA", DB_CT_BLOB, 0)};
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", count, names, vyr::core::wdup(u"zone = 9")), 0);
    odbc_.expect("select [PLAN] from [gisdb].[EDITOR1].[PARCELS] where 1 = 0");
    odbc_.column("PLAN", -152, 0, 0, true);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, count, defs.data()), 0);
    // The text differs in more than the source of the column: a named one is bracketed like the
    // others, an added one is bare.
    odbc_.expect(c.named ? "SELECT [PLAN], [SHAPE], [KWX_GEOMATTR_DATA] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)"
                         : "SELECT [PLAN], [SHAPE], KWX_GEOMATTR_DATA FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)");
    odbc_.column("PLAN", -152, 0, 0, true);
    odbc_.column("SHAPE", SQL_VARBINARY, 0, 0, true);
    odbc_.column("KWX_GEOMATTR_DATA", SQL_VARBINARY, 0, 0, true);
    // "OLD" appears in no expected result, so the earlier attributes must be replaced or set to
    // NULL, not carried over.
    odbc_.row({"<plan>old</plan>", nullptr, "OLD"});
    // Passed with a value indicator, yet the "named" case still expects CAD-PART as parameter 3:
    // the attributes come from the shape.
    std::string ignored = "IGNORED";
    DB_BLOB_VALUE attributes{int32_t(ignored.size()), int32_t(ignored.size()), reinterpret_cast<uint8_t*>(ignored.data())};
    int16_t ind[] = {DB_IND_VALUE, c.indicator, DB_IND_VALUE};
    void* values[] = {&doc, c.shape, &attributes};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message) << odbc_.faults();
    // For the NULL shape the whole text is "row 1: 1=<plan>new</plan>; 2=<null>; 3=<null>;"
    // between two line ends.
    EXPECT_EQ(params_since(at), "\nrow 1: 1=" + plan + "; " + c.written + "\n");
    DB_stream_close(stream_, 0, 0);
  }
  // The shapes were created on `ref`, so they are freed before it.
  KxShapeFree(with_cad);
  KxShapeFree(plain);
  stream_->common.layer = nullptr;
  KxCoordRefFree(ref);
}

}  // namespace
