// Inserts through the Netezza build over the scripted driver: the described columns and
// the geometry catalogue's type, the INSERT with the layer's SRID written in, values of
// every kind (numbers with decimal digits as text), the shape as text or as the engine's
// binary form by the spatial package, the privilege check and the refusals.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/light/testing/shapes.h"
#include "../nz_scripted.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

using lighttest::wkt_of;
using nztest::kMaskSql;
using nztest::N;

constexpr const char* kMatchSql =
    " SELECT srid  FROM INZA.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           "
    "auth_srid = ? ) ) ";
constexpr const char* kGeomTypeSql =
    " SELECT geometry_type  FROM INZA.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ? ";

DB_COLUMN_DEF def(const char16_t* name, int32_t type, int32_t size = 0, int16_t digits = 0) {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type, d.size = size, d.decimal_digits = digits, d.nullable = 1;
  return d;
}

class NzEdit : public nztest::Scripted {
 protected:
  ~NzEdit() override {
    if (shape_) KxShapeFree(shape_);
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
  }
  void open_stream(bool maker) {
    expect_session("7.2.1", maker ? "TULO ST 3.2" : "Spatial 2.0");
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(DB_server_config_read(inst_, 1, &config_), 0);
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    expect_stream_session();
    ASSERT_EQ(DB_stream_init(&stream_, inst_, nullptr, nullptr), 0);
    // The table's coordinate reference, as the server hands it over for an insert.
    ASSERT_EQ(DB_stream_set_noreg_insert_mode(stream_, 1), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref_.ref, -400, -400, 1000000, -100000, 1000, -100000, 1000), 0);
    ASSERT_EQ(DB_stream_set_coordref(stream_, 0, ref_.ref), 0);
  }
  // The description of the insert columns, the SRID of the stream's reference and the
  // geometry catalogue's type (3: an area).
  void expect_describe(const char* table) {
    odbc_.expect((std::string("SELECT ID, NAME, AREA, SHAPE FROM ") + table + " ").c_str());
    odbc_.column("ID", SQL_INTEGER, 10, 0, false);
    odbc_.column("NAME", SQL_VARCHAR, 8, 0, true);
    odbc_.column("AREA", SQL_NUMERIC, 10, 2, true);
    odbc_.column("SHAPE", inst_->vyr_st_functions ? SQL_VARBINARY : SQL_VARCHAR, 64000, 0, true);
    if (inst_->vyr_st_functions) odbc_.column_type_name("SHAPE", "ST_GEOMETRY(64000)");
    // The maker's catalogue also compares every origin and unit of the reference.
    const std::string tolerances =
        inst_->vyr_st_functions
            ? " AND ABS( falsex  - -4.0000000000000000E+02 ) <= ABS( falsex  / POW(10.0,15) ) "
              " AND ABS( falsey  - -4.0000000000000000E+02 ) <= ABS( falsey  / POW(10.0,15) ) "
              " AND ABS( xyunits - 1.0000000000000000E+06 ) <= ABS( xyunits / POW(10.0,15) ) "
              " AND ABS( falsez  - -1.0000000000000000E+05 ) <= ABS( falsez  / POW(10.0,15) ) "
              " AND ABS( zunits  - 1.0000000000000000E+03 ) <= ABS( zunits  / POW(10.0,15) ) "
              " AND ABS( falsem  - -1.0000000000000000E+05 ) <= ABS( falsem  / POW(10.0,15) ) "
              " AND ABS( munits  - 1.0000000000000000E+03 ) <= ABS( munits  / POW(10.0,15) ) "
            : "";
    odbc_.expect((std::string(kMatchSql) + tolerances).c_str());
    odbc_.binds({wkt_of(4326), "EPSG", "4326"});
    odbc_.row({"4326"});
    odbc_.expect(kGeomTypeSql);
    odbc_.binds({"EDITOR1", "PARCELS", "SHAPE"});
    odbc_.row({"3"});
  }
  int init_insert(const char16_t* table = u"parcels") {
    const VYRWCHAR* columns[] = {u"ID", u"NAME", u"AREA", u"SHAPE"};
    return DB_stream_init_insert_noreg_table(stream_, table, 4, columns);
  }
  // In the layer's reference, or in another of the same origins and units.
  COMPRESSED_FEATURE* polygon(KxCoordRef* ref = nullptr) {
    if (shape_) KxShapeFree(shape_);
    shape_ = nullptr;
    EXPECT_EQ(KxShapeCreate(ref ? ref : stream_->common.layer->coordref, &shape_), 0);
    int32_t kind = 0;
    EXPECT_EQ(KxShapeFromText(KX_TEXT_OGC, "POLYGON ((0 0, 10 0, 10 10, 0 0))", &kind, shape_), 0);
    EXPECT_EQ(MUB_feature_compress(shape_, 0), 0) << "a client's shape comes in transfer form";
    return shape_;
  }
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_seen_);
    params_seen_ = all.size();
    return out;
  }
  DB_STREAM* stream_ = nullptr;
  KxShape shape_ = nullptr;
  lighttest::Ref ref_{wkt_of(4326).c_str()};
  size_t params_seen_ = 0;
  std::vector<DB_COLUMN_DEF> defs_ = {def(u"ID", DB_CT_INTEGER), def(u"NAME", DB_CT_STRING, 8),
                                      def(u"AREA", DB_CT_DOUBLE, 10, 2), def(u"SHAPE", DB_CT_SHAPE)};
};

TEST_F(NzEdit, InsertSendsEachRowWithItsShapeTextAndTheSridInTheStatement) {
  open_stream(false);
  expect_describe("EDITOR1.PARCELS");
  odbc_.expect("INSERT INTO EDITOR1.PARCELS ( ID, NAME, AREA, SHAPE ) VALUES ( ? , ? , ? ,  ST_WKTTOSQL(?,4326) ) ");
  odbc_.binds({"7", "Lot 7", "1.50", "POLYGON ((0 0, 10 0, 10 10, 0 0))"});
  odbc_.binds({"7", "<null>", "<null>", "<null>"});  // the row too long for its column is never sent
  ASSERT_EQ(init_insert(), 0);
  ASSERT_NE(stream_->common.layer, nullptr);
  EXPECT_EQ(stream_->common.layer->eflags, 0x81 | 0x10) << "an area column of the catalogue";
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 4, defs_.data(), 0), 0);
  EXPECT_EQ(odbc_.last_bind().substr(0, 12), "64000/64000/") << "the shape's text buffer";
  new_params();

  int32_t id = 7;
  double area = 1.5;
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {&id, const_cast<char16_t*>(u"Lot 7"), &area, polygon()};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), 0);
  EXPECT_EQ(new_params(), "1=7;2=Lot 7;3=1.50;4=POLYGON ((0 0, 10 0, 10 10, 0 0));\n")
      << "two decimal digits of the column as text";

  // The next row on the same statement: NULLs, and a value longer than its column fails
  // the row instead of being cut.
  ind = {DB_IND_VALUE, DB_IND_NULL, DB_IND_NULL, DB_IND_NULL};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), 0);
  EXPECT_EQ(new_params(), "1=7;2=<null>;3=<null>;4=<null>;\n");
  ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_NULL, DB_IND_NULL};
  values[1] = const_cast<char16_t*>(u"a name of many letters");
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
}

TEST_F(NzEdit, WithTheMakersPackageTheShapeGoesInBinaryForm) {
  open_stream(true);
  expect_describe("EDITOR1.PARCELS");
  odbc_.expect("INSERT INTO EDITOR1.PARCELS ( ID, NAME, AREA, SHAPE ) VALUES ( ? , ? , ? ,  ST_VYRTOSQL(?,4326) ) ");
  // The binary form: the point count (4) and the entity (8, an area), a var-int in 4
  // bytes each, then the compressed bytes as they are (the layer's reference takes the
  // stream's origins and units).
  const COMPRESSED_FEATURE* planned = polygon(ref_.ref);
  odbc_.binds({"9", "Lot 9", "2.25",
               std::string("\x04\0\0\0\x08\0\0\0", 8) +
                   std::string(reinterpret_cast<const char*>(planned->data),
                               size_t(MUB_get_compressed_buffer_size(planned)))});
  ASSERT_EQ(init_insert(), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 4, defs_.data(), 0), 0);
  int32_t id = 9;
  double area = 2.25;
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  COMPRESSED_FEATURE* shape = polygon();
  void* values[] = {&id, const_cast<char16_t*>(u"Lot 9"), &area, shape};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), 0);
  // Point count and entity ahead of the compressed bytes, as the package reads them.
  const auto* sent = reinterpret_cast<const uint8_t*>(stream_->wkt_buffer);
  int32_t points = 0, entity = 0;
  ASSERT_NE(MUB_decode_varLONG(sent, sent + 4, &points), nullptr);
  ASSERT_NE(MUB_decode_varLONG(sent + 4, sent + 8, &entity), nullptr);
  EXPECT_EQ(points, shape->numofpts);
  EXPECT_EQ(entity, shape->entity);
  EXPECT_EQ(std::memcmp(sent + 8, shape->data, size_t(MUB_get_compressed_buffer_size(shape))), 0);
  EXPECT_EQ(stream_->sql.row_lengths[3], MUB_get_compressed_buffer_size(shape) + 8);
}

// The server's column set-up of an insert: the named columns described through the
// table's SELECT as given (not run), the shape column handed the stream's layer, whose
// catalogue flags stay; names are checked before any SQL.
TEST_F(NzEdit, ColumnDefinitionsOfTheInsertedTable) {
  open_stream(true);
  expect_describe("EDITOR1.PARCELS");
  odbc_.expect("INSERT INTO EDITOR1.PARCELS ( ID, NAME, AREA, SHAPE ) VALUES ( ? , ? , ? ,  ST_VYRTOSQL(?,4326) ) ");
  ASSERT_EQ(init_insert(), 0);
  const int executes = odbc_.counts().executes;
  odbc_.expect("SELECT ID, NAME, AREA, SHAPE FROM GISDB.EDITOR1.PARCELS");
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("NAME", SQL_VARCHAR, 8, 0, true);
  odbc_.column("AREA", SQL_NUMERIC, 10, 2, true);
  odbc_.column("SHAPE", SQL_VARBINARY, 64000, 0, true);
  const VYRWCHAR* columns[] = {u"ID", u"NAME", u"AREA", u"SHAPE"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_table_get_column_defs(inst_, stream_, u"GISDB.EDITOR1.PARCELS", nullptr, 4, columns, &defs, &layers),
            0);
  EXPECT_EQ(odbc_.counts().executes, executes) << "described, not run";
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_STRING, DB_CT_DOUBLE, DB_CT_SHAPE};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(defs[i].type, types[i]) << i;
  EXPECT_EQ(stream_->sql.buffer_lengths[3], 64000);
  EXPECT_EQ(stream_->sql.c_types[3], SQL_C_BINARY);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layers[i], nullptr) << i;
  EXPECT_EQ(layers[3], stream_->common.layer);
  EXPECT_EQ(stream_->common.layer->eflags, 0x81 | 0x10);
  std::free(defs);
  std::free(layers);
  // A registered table's columns get no stream layer.
  odbc_.expect("SELECT ID, SHAPE FROM parcels");
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("SHAPE", SQL_VARBINARY, 64000, 0, true);
  DB_REGINFO registration{};
  const VYRWCHAR* two[] = {u"ID", u"SHAPE"};
  ASSERT_EQ(DB_table_get_column_defs(inst_, stream_, u"parcels", &registration, 2, two, &defs, &layers), 0);
  EXPECT_EQ(layers[1], nullptr);
  std::free(defs);
  std::free(layers);
  struct Case {
    DB_STREAM* stream;
    const char16_t* table;
    const char16_t* column;
    int rc;
  };
  for (const Case& c : {Case{stream_, u"parcels; DROP TABLE x", u"ID", QO_INVALID_NAME},
                        Case{stream_, u"parcels", u"1 FROM y --", QO_INVALID_NAME},
                        Case{stream_, u"parcels", u"", QO_INVALID_NAME}, Case{nullptr, u"parcels", u"ID", QO_INVALID_POINTER}}) {
    const VYRWCHAR* one[] = {c.column};
    defs = reinterpret_cast<DB_COLUMN_DEF*>(&registration);  // written null on every answer
    EXPECT_EQ(DB_table_get_column_defs(inst_, c.stream, c.table, nullptr, 1, one, &defs, nullptr), c.rc)
        << N(c.table) << " / " << N(c.column);
    EXPECT_EQ(defs, nullptr);
  }
  // A column the table does not have: the DBMS's answer, in the instance's error.
  odbc_.expect("SELECT NOSUCH FROM parcels");
  odbc_.fail_prepare("42S22", 1100, "Attribute 'NOSUCH' not found");
  const VYRWCHAR* missing[] = {u"NOSUCH"};
  EXPECT_NE(DB_table_get_column_defs(inst_, stream_, u"parcels", nullptr, 1, missing, &defs, nullptr), 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1100);
}

TEST_F(NzEdit, RefusalsBeforeAnyRow) {
  open_stream(false);
  new_params();
  // Another owner's table without the INSERT right: -25 before anything is prepared.
  odbc_.expect(kMaskSql);
  odbc_.binds({"EDITOR1", "PARCELS", "GISDB"});
  odbc_.row({"2"});
  EXPECT_EQ(init_insert(u"gis.parcels"), QO_NO_PERMISSIONS);
  EXPECT_EQ(new_params(), "1=EDITOR1;2=PARCELS;3=GISDB;\n");
  // Names that are no names never reach the SQL.
  const VYRWCHAR* bad[] = {u"ID", u"NAME) VALUES (1); --", u"AREA", u"SHAPE"};
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"parcels", 4, bad), QO_INVALID_NAME);
  // A large object cannot be inserted into.
  expect_describe("EDITOR1.PARCELS");
  odbc_.expect("INSERT INTO EDITOR1.PARCELS ( ID, NAME, AREA, SHAPE ) VALUES ( ? , ? , ? ,  ST_WKTTOSQL(?,4326) ) ");
  ASSERT_EQ(init_insert(), 0);
  std::vector<DB_COLUMN_DEF> with_blob = {def(u"ID", DB_CT_INTEGER), def(u"NAME", DB_CT_STRING, 8),
                                          def(u"AREA", DB_CT_BLOB), def(u"SHAPE", DB_CT_SHAPE)};
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 4, with_blob.data(), 0), QO_INVALID_COLUMN_KIND);
  EXPECT_NE(log_text().find("DB_stream_init_array_insert::Invalid column data type (6)"), std::string::npos);
}

}  // namespace
