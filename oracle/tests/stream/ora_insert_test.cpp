// Inserts over the scripted Oracle client: the value buffers and their binds, the INSERT
// texts, and the insert arrays with their indicator and length arrays, a failing array
// and the automatic commit.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_insert_arrays.h"
#include "stream/ora_insert_rows.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_cache.h"
#include "vyr/raster_records.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"

namespace ora_insert_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using vyr::ora::testing::w;

// Value-initialised, so any field a test does not set stays zero. The size matters for the kinds
// whose width varies, such as text and UUID; the rest leave it at 0.
DB_COLUMN_DEF column(const char* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, w(name));
  c.type = type;
  c.size = size;
  return c;
}

// Text widths count UTF-16 characters. A column of 10 binds 10 * 2 + 2 = 22 bytes for a single
// row, takes 10 * 4 + 2 = 42 bytes in an array row, and gets a 48-byte buffer, which is 42 rounded
// up to a multiple of 8. The width-1 case follows the same sums: 4, 6 and 8. Large objects,
// rasters and XML have a buffer but no row size or bind type, so the rule alone does not tell how
// to bind them.
TEST(OraInsertRules, BufferAndBindSizes) {
  struct Case {
    int32_t type, width;
    int32_t buffer, row, bind_type, bind_max;
  } cases[] = {
      {DB_CT_SMALLINT, 0, 8, 2, 3, 2},   {DB_CT_INTEGER, 0, 8, 4, 3, 4},      {DB_CT_FLOAT, 0, 8, 4, 4, 4},
      {DB_CT_DOUBLE, 0, 8, 8, 4, 8},     {DB_CT_STRING, 10, 48, 42, 1, 22},   {DB_CT_NSTRING, 10, 48, 42, 1, 22},
      {DB_CT_STRING, 1, 8, 6, 1, 4},     {DB_CT_BLOB, 0, 16, 0, 0, 0},        {DB_CT_DATE, 0, 8, 7, 12, 7},
      {DB_CT_SHAPE, 0, 192, 8, 3, 8},    {DB_CT_RASTER, 0, 304, 0, 0, 0},     {DB_CT_XML, 0, 24, 0, 0, 0},
      {DB_CT_INT64, 0, 8, 8, 3, 8},      {DB_CT_UUID, 38, 80, 76, 1, 76},     {DB_CT_CLOB, 0, 16, 0, 0, 0},
      {DB_CT_NCLOB, 0, 16, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    OraInsertColumnRule r;
    ASSERT_EQ(db_insert_column_rule(column("A", c.type, c.width), &r), 0);
    EXPECT_EQ(r.buffer_bytes, c.buffer);
    EXPECT_EQ(r.row_bytes, c.row);
    EXPECT_EQ(r.bind_type, c.bind_type);
    EXPECT_EQ(r.bind_max, c.bind_max);
  }
  OraInsertColumnRule r;
  // Both 0 and 16 must be refused here, before any buffer is sized from the rule.
  EXPECT_EQ(db_insert_column_rule(column("A", 0), &r), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(db_insert_column_rule(column("A", 16), &r), QO_INVALID_COLUMN_KIND);
}

// A CAD block is recognised by its start: an encoded length of MUB_VARLONG_SIZE bytes, then four
// mark bytes in a fixed order. The check returns 0 for a match and 1 otherwise, so its result must
// not be read as a boolean "is CAD". The shortest match is exactly MUB_VARLONG_SIZE + 4 bytes,
// with nothing after the mark.
TEST(OraInsertRules, CadBlocks) {
  uint8_t cad[12] = {};
  ASSERT_NE(MUB_encode_varLONG(8, cad, cad + sizeof cad), nullptr);
  const uint8_t mark[4] = {0xac, 0xdb, 0x91, 0x3a};
  std::memcpy(cad + MUB_VARLONG_SIZE, mark, 4);
  EXPECT_EQ(S_check_cad_blob(cad, sizeof cad), 0);
  EXPECT_EQ(S_check_cad_blob(cad, MUB_VARLONG_SIZE + 4), 0);
  // Cut short, another mark, the mark in the other byte order: not a CAD block.
  EXPECT_EQ(S_check_cad_blob(cad, MUB_VARLONG_SIZE + 3), 1);
  cad[MUB_VARLONG_SIZE] = 0xad;
  EXPECT_EQ(S_check_cad_blob(cad, sizeof cad), 1);
  const uint8_t swapped[4] = {0x3a, 0x91, 0xdb, 0xac};
  std::memcpy(cad + MUB_VARLONG_SIZE, swapped, 4);
  EXPECT_EQ(S_check_cad_blob(cad, sizeof cad), 1);
  // A null pointer with length 0 is an ordinary "no", so a caller can pass an empty value without
  // testing it first.
  EXPECT_EQ(S_check_cad_blob(nullptr, 0), 1);
}

// Held-back columns move behind the others and keep their order among themselves. Plain columns
// are numbered from 1. The first held-back one takes the total column count: with four columns and
// two held back, the plain ones are :a1 and :a2, the held ones :a4 and :a5, and :a3 is unused. The
// state or archive column comes after the plain columns and before the held-back ones, under a
// bind name of its own.
TEST(OraInsertSql, Texts) {
  struct Case {
    const char* target;
    const char* alias;
    std::vector<const char*> columns;
    std::vector<bool> held;
    bool state, archiving;
    const char* sql;
  } cases[] = {
      {"PARCELS", "", {"NAME", "DOC", "CODE"}, {false, true, false}, false, false,
       "INSERT INTO PARCELS (NAME,CODE,DOC) VALUES ( :a1, :a2, :a3)"},
      // Two large objects among four: the held-back numbers start at the column count.
      {"PARCELS", "", {"DOC", "NAME", "NOTE", "CODE"}, {true, false, true, false}, false, false,
       "INSERT INTO PARCELS (NAME,CODE,DOC,NOTE) VALUES ( :a1, :a2, :a4, :a5)"},
      {"GIS.A12", "PARCELS", {"NAME", "CODE"}, {}, true, false,
       "INSERT INTO GIS.A12 PARCELS (NAME,CODE,VYR_STATE_ID) VALUES ( :a1, :a2,:s1)"},
      {"GIS.A12", "PARCELS", {"NAME", "DOC"}, {false, true}, true, false,
       "INSERT INTO GIS.A12 PARCELS (NAME,VYR_STATE_ID,DOC) VALUES ( :a1,:s1, :a2)"},
      {"GIS.PARCELS", "", {"NAME"}, {}, false, true, "INSERT INTO GIS.PARCELS (NAME,KWX_FROM_DATE) VALUES ( :a1,:kwx1)"},
      // An archiving table that is multiversioned takes no archive date.
      {"GIS.A12", "", {"NAME"}, {}, true, true, "INSERT INTO GIS.A12 (NAME,VYR_STATE_ID) VALUES ( :a1,:s1)"},
      // Only large objects: the list opens with them.
      {"T", "", {"DOC"}, {true}, false, false, "INSERT INTO T (DOC) VALUES (:a1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    OraInsertSqlParts p;
    p.target = w(c.target);
    p.alias = w(c.alias);
    for (const char* n : c.columns) p.columns.push_back(w(n));
    // The flags may be empty, which means that no column is held back; several cases rely on it.
    p.held_back = c.held;
    p.state_id = c.state;
    p.archiving = c.archiving;
    std::u16string sql;
    ASSERT_EQ(S_build_insert_sql(p, &sql), 0);
    EXPECT_EQ(vyr::core::utf16_to_utf8(sql), c.sql);
  }
  // Unregistered: no gap, and the identity returned.
  std::u16string noreg_sql;
  // Held-back columns still go last, but here the numbers run on from the plain ones: two plain
  // and two held give 1 to 4 where the registered text would give 1, 2, 4, 5. Code that binds by
  // number has to know which of the two texts it serves.
  ASSERT_EQ(S_build_noreg_insert_sql(u"GIS.NOTES", {u"DOC", u"NAME", u"NOTE", u"CODE"}, {true, false, true, false},
                                     u"ID", &noreg_sql),
            0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(noreg_sql),
            "INSERT INTO GIS.NOTES (NAME,CODE,DOC,NOTE) VALUES ( :a1, :a2, :a3, :a4) RETURNING ID INTO :identity_out");
  // An empty identity name leaves out the whole RETURNING clause, so there is then no
  // :identity_out to bind.
  ASSERT_EQ(S_build_noreg_insert_sql(u"GIS.NOTES", {u"NAME"}, {}, u"", &noreg_sql), 0);
  EXPECT_EQ(vyr::core::utf16_to_utf8(noreg_sql), "INSERT INTO GIS.NOTES (NAME) VALUES ( :a1)");
  // Names cannot be bound and are written into the text itself, so the identity column has to pass
  // the name check like the others.
  EXPECT_EQ(S_build_noreg_insert_sql(u"GIS.NOTES", {u"NAME"}, {}, u"ID INTO :x --", &noreg_sql), QO_INVALID_NAME);

  OraInsertSqlParts bad;
  bad.target = u"PARCELS";
  bad.columns = {u"NAME", u"A) VALUES (1); DROP TABLE X --"};
  std::u16string sql;
  EXPECT_EQ(S_build_insert_sql(bad, &sql), QO_INVALID_NAME);
  // The good column list is put back first, so that the second refusal can come from the table
  // name alone.
  bad.columns = {u"NAME"};
  bad.target = u"PARCELS (X";
  EXPECT_EQ(S_build_insert_sql(bad, &sql), QO_INVALID_NAME);
}

// The row count is the buffer size divided by the row size, held between 1 and the caller's
// maximum. 50000 / 996 gives 50, and 50000 / 400 gives 125, cut to 100. A row larger than the
// buffer, or a maximum of 0, still gives one row, so an insert can go ahead. The fifth case shows
// a further ceiling: 50000 / 100 would be 500 under a maximum of 1000, but 250 is the answer.
TEST(OraInsertArrays, RowsPerArray) {
  struct Case {
    int32_t row_bytes, attr_buffer, max_array, rows;
  } cases[] = {
      {400, 50000, 100, 100}, {496, 50000, 100, 100}, {996, 50000, 100, 50},
      {60000, 50000, 100, 1}, {100, 50000, 1000, 250}, {100, 50000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_bytes);
    EXPECT_EQ(db_insert_array_rows(c.row_bytes, c.attr_buffer, c.max_array), c.rows);
  }
}

// Adds an open stream to the scripted instance. The stream is made on the instance, so it is set
// up after the base fixture and taken down before it.
class OraInsertTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  void TearDown() override {
    // Two steps in this order: DB_stream_free releases what the stream holds, then std::free
    // releases the block itself, which DB_stream_init handed out through the pointer.
    DB_stream_free(stream);
    std::free(stream);
    OraInstanceTest::TearDown();
  }
  DB_STREAM* stream = nullptr;
};

// One bind serves many rows: the columns are bound once to the value buffers, and each row then
// only refills those buffers before its execute. In the scripted binds, "1/22" is the bind type
// and the greatest size, followed by the value sent.
TEST_F(OraInsertTest, RowValuesAndTheirBinds) {
  // The numbers of a large object held back to the end.
  DB_COLUMN_DEF with_doc[4] = {column("NAME", DB_CT_STRING, 10), column("DOC", DB_CT_BLOB),
                               column("CODE", DB_CT_INTEGER), column("SEEN", DB_CT_DATE)};
  const uint16_t dbms[4] = {1, kDbmsBlob, 2, 12};
  OraInsertValues held;
  ASSERT_EQ(db_insert_values_init(stream, &held, 4, with_doc, dbms), 0);
  // The list is indexed by column and holds bind numbers. DOC is the second column but is held
  // back, so it gets 4, the column count, and the two columns after it move up to 2 and 3. These
  // numbers must agree with those that S_build_insert_sql writes.
  EXPECT_EQ(held.bind_numbers, (std::vector<int32_t>{1, 4, 2, 3}));

  // The bind's size is the most the column takes; the length slot says what is sent.
  const char* sql = "INSERT INTO PARCELS (NAME,CODE,SEEN) VALUES ( :a1, :a2, :a3)";
  script.expect(sql);
  script.binds({":a1 1/22=ROADS; :a2 3/4=7; :a3 12/7=2026-12-30 01:02:03"});
  // An empty text is a value of length 0, not NULL.
  script.binds({":a1 1/22=; :a2 3/4=<null>; :a3 12/7=2026-12-30 01:02:03"});
  DB_COLUMN_DEF cols[3] = {column("NAME", DB_CT_STRING, 10), column("CODE", DB_CT_INTEGER), column("SEEN", DB_CT_DATE)};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 3, cols, nullptr), 0);
  // Counts all placeholders of the statement, not just the columns; the tests with :s1 or
  // :identity_out add one for it.
  vya.bind_count = 3;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(S_bind_insert_columns(stream, &vya, &v), 0);

  std::u16string name = u"ROADS";
  int32_t code = 7;
  // The fields run from seconds up, as in struct tm, with the month counted from 0 and the year
  // from 1900: 11 is December and 126 is 2026, hence the 2026-12-30 01:02:03 in the script.
  DB_DATE_VALUE day{3, 2, 1, 30, 11, 126, 0, 0, 0};
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {name.data(), &code, &day};
  ASSERT_EQ(S_copy_row_data(stream, &v, ind, values, 0), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  name.clear();
  // The pointer is read again after each change to the string, since an assignment may move its
  // characters. No length goes with it, so the terminator is what marks the end of a text.
  values[0] = name.data();
  // The indicator alone decides on NULL: values[1] still points at 7, yet NULL is sent.
  ind[1] = DB_IND_NULL;
  ASSERT_EQ(S_copy_row_data(stream, &v, ind, values, 0), 0);
  EXPECT_EQ(*v.indicator(0, 0), 0);
  EXPECT_EQ(*v.length(0, 0), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);

  // Eleven characters in a column of ten are refused, never cut.
  name = u"ABCDEFGHIJK";
  values[0] = name.data();
  EXPECT_EQ(S_copy_row_data(stream, &v, ind, values, 0), QO_NAME_TOO_LONG);
  name = u"ABCDEFGHIJ";
  values[0] = name.data();
  EXPECT_EQ(S_copy_row_data(stream, &v, ind, values, 0), 0);
  // Ten characters of two bytes each. The length leaves out the terminator, for which the bind's
  // size of 22 has room.
  EXPECT_EQ(*v.length(0, 0), 20);
  EXPECT_EQ(script.faults(), "");
}

// Unlike an insert, an update does not renumber around a large object: the columns after DOC keep
// :a3 and :a4, their places in the column list. The buffers are filled by hand here, so the test
// covers the binding apart from S_copy_row_data.
TEST_F(OraInsertTest, UpdateBindsByColumnNumber) {
  const char* sql = "UPDATE GIS.ROADS SET NAME = :a1, DOC = :a2, CODE = :a3 WHERE FID = :a4";
  script.expect(sql);
  // The update binds all but the large object, which comes last, from the test.
  script.binds({":a1 1/22=MAIN; :a3 3/4=9; :a4 3/8=77; :a2 24/0=<none>"});
  DB_COLUMN_DEF cols[4] = {column("NAME", DB_CT_STRING, 10), column("DOC", DB_CT_BLOB),
                           column("CODE", DB_CT_INTEGER), column("FID", DB_CT_SHAPE)};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 4, cols, nullptr), 0);
  vya.bind_count = 4;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(S_bind_update_columns(stream, &vya, &v, 1, true), 0);
  std::u16string name = u"MAIN";
  int32_t code = 9;
  const int64_t fid = 77;
  // Eight bytes are the four UTF-16 characters of the name. The length slot has to be set with the
  // value, because the bind's own size is the maximum and says nothing about this row.
  std::memcpy(v.value(0, 0), name.data(), 8);
  *v.length(0, 0) = 8;
  *v.indicator(0, 0) = 0;
  std::memcpy(v.value(2, 0), &code, 4);
  *v.indicator(2, 0) = 0;
  std::memcpy(v.value(3, 0), &fid, 8);
  *v.indicator(3, 0) = 0;
  // The large object is bound per row by the update; here it is bound empty.
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":a2", nullptr, 0, kOraLongRaw, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(script.faults(), "");
}

// A block-table raster column holds the raster's id, taken from the row's raster value;
// an ST_Raster column is not bound here.
TEST_F(OraInsertTest, ARasterValueIsBoundAsItsRasterId) {
  // The catalogue lookup puts this schema in front of its table names and binds the stream's
  // raster column id, so both must be set before the columns are bound.
  inst.admin_schema = u"VYR";
  stream->raster.column_id = 7;
  const std::string catalogue =
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
      "VYR.spatial_references b ON a.srid = b.srid WHERE rastercolumn_id = :rastercolumn_id";
  // Scripts one catalogue lookup of 23 columns, in which just the eleventh, the column mask,
  // differs between calls. The kind of raster column sits above the low 16 bits: 65536 >> 16 is 1
  // and 196608 >> 16 is 3.
  const auto column_of_kind = [&](const char* mask) {
    script.expect(catalogue.c_str());
    script.binds({":rastercolumn_id 3/4=7"});
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    script.row({"7", nullptr, nullptr, "GIS", "IMAGES", "IMG", "1700000000", nullptr, nullptr, "0", mask, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  };
  const char* sql = "INSERT INTO IMAGES (ID,IMG) VALUES ( :a1, :a2)";
  DB_COLUMN_DEF cols[2] = {column("ID", DB_CT_INTEGER), column("IMG", DB_CT_RASTER)};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 2, cols, nullptr), 0);
  script.expect(sql);
  script.binds({":a1 3/4=1; :a2 3/4=12"});
  // The lookup is scripted after the INSERT because it runs while the columns are being bound,
  // when the INSERT is already prepared.
  column_of_kind("65536");
  vya.bind_count = 2;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(S_bind_insert_columns(stream, &vya, &v), 0);
  int32_t id = 1;
  QO_RASTERATTR raster{};
  raster.raster_id = 12;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {&id, &raster};
  ASSERT_EQ(S_copy_row_data(stream, &v, ind, values, 0), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The object kinds take the stream's object instead (the insert stream's tests): an
  // ST_Raster column (kind 3) is remembered as such, never as a GeoRaster one.
  DB_COLUMN_DEF raster_only[1] = {column("IMG", DB_CT_RASTER)};
  OraInsertValues objects;
  ASSERT_EQ(db_insert_values_init(stream, &objects, 1, raster_only, nullptr), 0);
  // The first lookup left the column's description in the instance's cache. Without this call the
  // second bind would find the old kind there and never run the scripted query.
  db_rastercolumn_cache_free(&inst);
  db_vya_free(&vya);
  db_vya_init(&inst, &vya);
  script.expect("INSERT INTO IMAGES (IMG) VALUES ( :a1)");
  column_of_kind("196608");
  vya.bind_count = 1;
  ASSERT_EQ(prepare("INSERT INTO IMAGES (IMG) VALUES ( :a1)"), 0);
  // The bind succeeds although :a1 gets no value; the column's index is noted instead, so that the
  // object can be bound later. An index of -1 means there is no such column, and 0 is a real one.
  EXPECT_EQ(S_bind_insert_columns(stream, &vya, &objects), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(objects.geor_column, -1);
  EXPECT_EQ(objects.st_raster_column, 0);
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
}

TEST_F(OraInsertTest, AShapeRowCarriesItsFeatureId) {
  DB_COLUMN_DEF cols[2] = {column("ID", DB_CT_INTEGER), column("SHAPE", DB_CT_SHAPE)};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 2, cols, nullptr), 0);
  EXPECT_EQ(v.shape_column, 1);
  COMPRESSED_FEATURE shape{};
  // The id needs more than 32 bits, so a copy of four bytes somewhere on the way would show.
  shape.fid = 1234567890123;
  int32_t id = 1;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {&id, &shape};
  ASSERT_EQ(S_copy_row_data(stream, &v, ind, values, 0), 0);
  int64_t fid = 0;
  std::memcpy(&fid, v.value(1, 0), 8);
  EXPECT_EQ(fid, shape.fid);
  // Besides the 8-byte id that is bound, the slot remembers the caller's own shape, by address and
  // not as a copy. The shape must therefore outlive any use of db_insert_row_shape on that slot.
  EXPECT_EQ(db_insert_row_shape(v.value(1, 0)), &shape);
  EXPECT_EQ(*v.length(1, 0), 8);
  // A NULL shape sends its feature id column NULL.
  ind[1] = DB_IND_NULL;
  // The indicator wins again: the value pointer still leads to a filled shape, but NULL is sent.
  ASSERT_EQ(S_copy_row_data(stream, &v, ind, values, 0), 0);
  EXPECT_EQ(*v.indicator(1, 0), -1);
}

TEST_F(OraInsertTest, AnnotationBytesOfAnUpdate) {
  const char* sql = "UPDATE GIS.SIGNS SET QO_ANNO_CAD_DATA = :anno_cad WHERE ID = 1";
  script.expect(sql);
  script.binds({":anno_cad 24/3=x'0a0b0c'"});
  script.binds({":anno_cad 24/0=<null>"});
  OraInsertValues v;
  vya.bind_count = 1;
  ASSERT_EQ(prepare(sql), 0);
  v.anno_cad_data = {0x0a, 0x0b, 0x0c};
  // The bind takes the vector's present address and size, so it must be repeated whenever the
  // bytes change. An empty vector is sent as NULL with indicator -1, unlike an empty text, which
  // remains a value.
  ASSERT_EQ(S_bind_spatial_annocad_column(stream, &vya, &v), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  v.anno_cad_data.clear();
  ASSERT_EQ(S_bind_spatial_annocad_column(stream, &vya, &v), 0);
  EXPECT_EQ(v.anno_cad_indicator, -1);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertTest, BadTypesAndBindFailures) {
  DB_COLUMN_DEF bad[2] = {column("A", DB_CT_INTEGER), column("B", 16)};
  OraInsertValues v;
  EXPECT_EQ(db_insert_values_init(stream, &v, 2, bad, nullptr), QO_INVALID_COLUMN_KIND);
  EXPECT_NE(log_text().find("DB_init_array_insert::Invalid column data type (16)"), std::string::npos);
  int32_t x = 0;
  int16_t ind = 0;
  uint16_t len = 0;
  // An unknown type is turned down for what it is, with its own error and log line, before it can
  // show up as a failed bind.
  EXPECT_EQ(S_bind_column(stream, &vya, ":a1", bad[1], &x, &ind, &len), QO_INVALID_COLUMN_KIND);
  EXPECT_NE(log_text().find("S_bind_column::Invalid column data type (16)"), std::string::npos);
  EXPECT_EQ(script.counts().executes, 0);
  // A bind on a statement never prepared fails: -51 in the stream, the statement freed.
  EXPECT_EQ(S_bind_column(stream, &vya, ":a1", bad[0], &x, &ind, &len), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(vya.statement, nullptr);
}

// Adds a prepared three-column INSERT with its insert arrays. A test writes its script first and
// calls set_up after it, since set_up already prepares the statement.
class OraInsertArrayTest : public OraInsertTest {
 protected:
  static constexpr const char* kSql = "INSERT INTO GIS.ROADS (ID,NAME,FID) VALUES ( :a1, :a2, :a3)";
  // The assertions in make return from make only. The wrapper passes a fatal failure up, and the
  // tests wrap set_up in the same way so that they stop as well.
  void set_up(int32_t attr_buffer = 50000) { ASSERT_NO_FATAL_FAILURE(make(attr_buffer)); }
  void make(int32_t attr_buffer) {
    ASSERT_EQ(db_insert_values_init(stream, &v, 3, cols, nullptr), 0);
    vya.bind_count = 3;
    ASSERT_EQ(prepare(kSql), 0);
    ASSERT_EQ(S_allocate_insert_array(stream, &vya, &v, attr_buffer, 100), 0);
  }
  // Adds one row from locals that are gone when it returns, so S_add_insert_row has to have copied
  // what it needs by then. A null name becomes a NULL column, with an empty string as a valid
  // pointer behind it. The shape is all zero, and the feature id that reaches the bind is the
  // separate fid argument.
  int add(int32_t id, const char16_t* name, int64_t fid) {
    std::u16string n = name ? name : u"";
    int16_t ind[3] = {DB_IND_VALUE, int16_t(name ? DB_IND_VALUE : DB_IND_NULL), DB_IND_VALUE};
    COMPRESSED_FEATURE shape{};
    void* values[3] = {&id, n.data(), &shape};
    return S_add_insert_row(stream, &vya, &v, ind, values, fid);
  }
  DB_COLUMN_DEF cols[3] = {column("ID", DB_CT_INTEGER), column("NAME", DB_CT_STRING, 10), column("FID", DB_CT_SHAPE)};
  OraInsertValues v;
};

TEST_F(OraInsertArrayTest, RowsCarryTheirOwnLengthsAndNulls) {
  script.expect(kSql);
  // One execute carries all three rows; each scripted list of binds below stands for one of them.
  script.iterations(3);
  // A shorter text after a longer one sends its own bytes only.
  script.binds({":a1 3/4=1; :a2 1/42=ABCDEFGHIJ; :a3 3/8=101"});
  script.binds({":a1 3/4=2; :a2 1/42=B; :a3 3/8=102"});
  script.binds({":a1 3/4=3; :a2 1/42=<null>; :a3 3/8=103"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_NO_FATAL_FAILURE(set_up());
  EXPECT_EQ(v.array_size, 100);
  ASSERT_EQ(add(1, u"ABCDEFGHIJ", 101), 0);
  ASSERT_EQ(add(2, u"B", 102), 0);
  ASSERT_EQ(add(3, nullptr, 103), 0);
  // A row that is refused leaves the array as it was: the count stays at 3 and the flush sends the
  // three good rows.
  EXPECT_EQ(add(4, u"ABCDEFGHIJK", 104), QO_NAME_TOO_LONG);
  EXPECT_EQ(v.array_rows, 3);
  EXPECT_EQ(*v.length(1, 0), 20);
  EXPECT_EQ(*v.length(1, 1), 2);
  EXPECT_EQ(*v.indicator(1, 2), -1);
  ASSERT_EQ(S_flush_insert_arrays(stream, &vya, &v), 0);
  EXPECT_EQ(v.array_rows, 0);
  EXPECT_EQ(script.faults(), "");
}

// With arrays of 100 rows, 1001 rows make ten full arrays and one row over. Each array is sent by
// the row that fills it, so the last one needs an explicit flush or it would never reach the
// table.
TEST_F(OraInsertArrayTest, ABulkLoadSendsFullArraysAndTheRestAtTheFlush) {
  script.expect(kSql);
  for (int i = 1; i <= 1001; ++i)
    script.binds({":a1 3/4=" + std::to_string(i) + "; :a2 1/42=R; :a3 3/8=" + std::to_string(1000 + i)});
  for (int i = 0; i < 11; ++i) script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_NO_FATAL_FAILURE(set_up());
  ASSERT_EQ(v.array_size, 100);
  for (int i = 1; i <= 1001; ++i) ASSERT_EQ(add(i, u"R", 1000 + i), 0) << i;
  // Ten arrays went; one row waits for the flush.
  EXPECT_EQ(script.counts().executes, 20);
  EXPECT_EQ(v.array_rows, 1);
  ASSERT_EQ(S_flush_insert_arrays(stream, &vya, &v), 0);
  EXPECT_EQ(script.counts().executes, 22);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "");
}

// Each array is sent behind a savepoint, so a failure undoes that array alone. The earlier arrays
// and the user's open transaction are kept.
TEST_F(OraInsertArrayTest, AFailingArrayGoesAloneInTheUsersTransaction) {
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  script.expect(kSql);
  for (int i = 1; i <= 6; ++i)
    script.binds({":a1 3/4=" + std::to_string(i) + "; :a2 1/42=R; :a3 3/8=" + std::to_string(i)});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (GIS.ROADS_PK) violated");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  // A row is counted as 8 + 48 + 8 bytes for its three columns plus 4, which makes 68, so 204
  // bytes hold three rows.
  ASSERT_NO_FATAL_FAILURE(set_up(3 * (8 + 48 + 8 + 4)));  // arrays of three rows
  ASSERT_EQ(v.array_size, 3);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(add(i, u"R", i), 0);
  // Rows 4 and 5 are merely stored, so they report success. The error comes back from row 6, which
  // fills the array and sends it, whichever of the three rows caused it.
  EXPECT_EQ(add(4, u"R", 4), 0);
  EXPECT_EQ(add(5, u"R", 5), 0);
  EXPECT_EQ(add(6, u"R", 6), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  // The failed array is emptied, not kept for another try; a caller who wants those rows has to
  // add them again.
  EXPECT_EQ(v.array_rows, 0);
  EXPECT_EQ(v.batch_rows, 3);  // the first array's rows stay
  // Neither a commit nor a rollback of the user's transaction.
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "");
  // Ends the transaction the test began, after the faults are checked, so that the rollback plays
  // no part in them.
  DB_trans_user_rollback(&inst);
}

// Stands in for the server's id allocator: hands out a block of count ids and returns its first.
// With the counter at 501, a request for 10 returns 501 and leaves 511 for the next.
int64_t next_fids(void* ctx, int32_t, int32_t count, DB_INSTANCE*) {
  int64_t* next = static_cast<int64_t*>(ctx);
  const int64_t first = *next;
  *next += count;
  return first;
}

// A binary layer splits each row in two: the shape goes to the feature buffer under a fresh id,
// and the attribute row carries that id in its FID column. A NULL shape uses up no id, so the rows
// get 501, NULL and 502.
TEST_F(OraInsertArrayTest, ABinaryLayersRowsTakeTheirFeatureIds) {
  int64_t next = 501;
  inst.common.hooks.layer_id_range_get = next_fids;
  inst.common.hooks.server_context = &next;
  QO_LAYER layer{};
  layer.layer_id = 7;
  layer.eflags = 0x1000000;  // VYRBINARY
  stream->common.layer = &layer;
  script.expect(kSql);
  script.binds({":a1 3/4=1; :a2 1/42=R; :a3 3/8=501"});
  script.binds({":a1 3/4=2; :a2 1/42=R; :a3 3/8=<null>"});
  script.binds({":a1 3/4=3; :a2 1/42=R; :a3 3/8=502"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");  // the feature rows'
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");  // the attribute array's
  ASSERT_NO_FATAL_FAILURE(set_up());
  OraFeatureBuffer features;
  ASSERT_EQ(db_allocate_feature_array(&features, 10, 1000), 0);
  OraFeatureRowWriter write = [&](int32_t, const uint8_t*, int32_t) { return 0; };
  uint8_t points[4] = {1, 2, 3, 4};
  COMPRESSED_FEATURE shapes[3] = {};
  std::u16string name = u"R";
  for (int i = 0; i < 3; ++i) {
    shapes[i].data = points;
    shapes[i].data_size = 4;
    int32_t id = i + 1;
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, int16_t(i == 1 ? DB_IND_NULL : DB_IND_VALUE)};
    void* values[3] = {&id, name.data(), &shapes[i]};
    ASSERT_EQ(S_buffer_insert_row(stream, &vya, &v, &features, ind, values, write), 0);
  }
  // The new id is also written into the caller's shape, which is how the caller learns it.
  EXPECT_EQ(shapes[0].fid, 501);
  EXPECT_EQ(shapes[2].fid, 502);
  EXPECT_EQ(features.rows, 2);
  // The end of the load: feature rows, then the attribute rows, then the commit.
  int feature_rows = 0;
  // An empty parameter log at this moment shows that no attribute row has been sent yet. Checking
  // inside the writer tests the order itself; after the flush both kinds of row would be gone and
  // the order no longer visible.
  OraFeatureRowWriter count = [&](int32_t, const uint8_t*, int32_t) {
    EXPECT_EQ(script.params_log(), "") << "feature rows go before the attribute rows";
    ++feature_rows;
    return 0;
  };
  ASSERT_EQ(db_insert_flush_buffered(stream, &vya, &v, &features, count), 0);
  EXPECT_EQ(feature_rows, 2);
  EXPECT_EQ(features.rows, 0);
  EXPECT_EQ(features.flush_pending, 0);
  EXPECT_EQ(script.transactions(), "commit " + std::to_string(script.last_session()) + ";");

  // Shapes of another storage kind are not buffered here.
  layer.eflags = 0x8000000;
  int32_t id = 4;
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {&id, name.data(), &shapes[0]};
  // The storage kind is looked at before anything is stored, so neither refusal leaves an
  // attribute row without its feature; the row count below confirms it.
  EXPECT_EQ(S_buffer_insert_row(stream, &vya, &v, &features, ind, values, write), QO_OPERATION_NOT_AVAILABLE);
  layer.eflags = 0;
  EXPECT_EQ(S_buffer_insert_row(stream, &vya, &v, &features, ind, values, write), QO_UNSUPPORTED_STORAGE);
  EXPECT_EQ(v.array_rows, 0);
  // The layer is a local of this test while the stream lives until TearDown, so the pointer must
  // be cleared before the layer goes away.
  stream->common.layer = nullptr;
  inst.common.hooks.layer_id_range_get = nullptr;
  EXPECT_EQ(script.faults(), "");
}

// The commit interval cuts the arrays short: there is room for 100 rows, but the fourth row sends
// the array and commits it. Nine rows therefore make three arrays of 4, 4 and 1, each with a
// savepoint.
TEST_F(OraInsertArrayTest, AnAutomaticCommitEveryAutocommitRows) {
  ASSERT_EQ(DB_trans_set_autocommit(&inst, 4), 0);
  script.expect(kSql);
  for (int i = 1; i <= 9; ++i)
    script.binds({":a1 3/4=" + std::to_string(i) + "; :a2 1/42=R; :a3 3/8=" + std::to_string(i)});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_NO_FATAL_FAILURE(set_up());
  for (int i = 1; i <= 9; ++i) ASSERT_EQ(add(i, u"R", i), 0);
  // Rows 1-4 and 5-8 went each with their commit; row 9 waits.
  const int session = script.last_session();
  const std::string commit = "commit " + std::to_string(session) + ";";
  EXPECT_EQ(script.transactions(), commit + commit);
  EXPECT_EQ(v.array_rows, 1);
  // The count starts again after each commit and already includes row 9, though that row has not
  // been sent.
  EXPECT_EQ(v.batch_rows, 1);
  ASSERT_EQ(S_flush_insert_arrays(stream, &vya, &v), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertTest, AddsTableRowsCarryTheStateOnEveryExecute) {
  OraInsertSqlParts parts;
  parts.target = u"GIS.A12";
  parts.alias = u"PARCELS";
  parts.columns = {u"NAME"};
  parts.state_id = true;
  std::u16string text;
  ASSERT_EQ(S_build_insert_sql(parts, &text), 0);
  const std::string sql = vyr::core::utf16_to_utf8(text);
  script.expect(sql.c_str());
  script.binds({":a1 1/22=A; :s1 3/8=5"});
  script.binds({":a1 1/22=B; :s1 3/8=5"});
  DB_COLUMN_DEF cols[1] = {column("NAME", DB_CT_STRING, 10)};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 1, cols, nullptr), 0);
  // The state belongs to the values, not to the row: it is set once and goes out as :s1 with each
  // execute, while the row's own arrays hold nothing but the table's columns.
  ASSERT_EQ(db_insert_set_state(&v, 5), 0);
  vya.bind_count = 2;
  ASSERT_EQ(prepare(sql.c_str()), 0);
  ASSERT_EQ(S_bind_insert_columns(stream, &vya, &v), 0);
  std::u16string name = u"A";
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {name.data()};
  ASSERT_EQ(db_insert_execute_row(stream, &vya, &v, ind, values, {}), 0);
  name = u"B";
  values[0] = name.data();
  ASSERT_EQ(db_insert_execute_row(stream, &vya, &v, ind, values, {}), 0);
  EXPECT_EQ(script.faults(), "");

  // The same in arrays: every row of every array.
  db_vya_free(&vya);
  db_vya_init(&inst, &vya);
  script.expect(sql.c_str());
  for (const char* n : {"C", "D", "E"}) script.binds({std::string(":a1 1/42=") + n + "; :s1 3/8=5"});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  OraInsertValues a;
  ASSERT_EQ(db_insert_values_init(stream, &a, 1, cols, nullptr), 0);
  vya.bind_count = 2;
  ASSERT_EQ(prepare(sql.c_str()), 0);
  // One text column of 48 bytes plus 4 makes 52 bytes a row, so 104 bytes hold two. The third row
  // then falls into a second array and shows that the state is still there after the first has
  // been sent.
  ASSERT_EQ(S_allocate_insert_array(stream, &vya, &a, 2 * (48 + 4), 100), 0);
  ASSERT_EQ(db_insert_set_state(&a, 5), 0);
  ASSERT_EQ(a.array_size, 2);
  for (const char16_t* n : {u"C", u"D", u"E"}) {
    name = n;
    values[0] = name.data();
    ASSERT_EQ(S_add_insert_row(stream, &vya, &a, ind, values, 0), 0);
  }
  ASSERT_EQ(S_flush_insert_arrays(stream, &vya, &a), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertTest, IdentityReturnedByAnUnregisteredInsert) {
  const char* sql = "INSERT INTO GIS.NOTES (NAME,DOC) VALUES ( :a1, :a2) RETURNING ID INTO :identity_out";
  script.expect(sql);
  // The large object comes last, after the identity, because it is bound with each row at the
  // execute and the others were bound beforehand.
  script.binds({":a1 1/22=A; :identity_out 3/8=0; :a2 8/0=<null>"});  // a CLOB goes as LONG
  script.output(":identity_out", "42");
  DB_COLUMN_DEF cols[2] = {column("NAME", DB_CT_STRING, 10), column("DOC", DB_CT_CLOB)};
  const uint16_t dbms[2] = {1, kDbmsClob};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 2, cols, dbms, true), 0);
  EXPECT_EQ(v.bind_numbers, (std::vector<int32_t>{1, 2}));
  vya.bind_count = 3;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(S_bind_insert_columns(stream, &vya, &v), 0);
  int64_t identity = 0;
  int16_t identity_ind = 0;
  // The identity is bound by address and filled in by the execute, so both variables must live
  // until the row has gone.
  ASSERT_EQ(db_bind_returning_identity(stream, &vya, &identity, &identity_ind), 0);
  std::u16string name = u"A";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_NULL};
  // With a NULL indicator the value pointer may itself be null.
  void* values[2] = {name.data(), nullptr};
  ASSERT_EQ(db_insert_execute_row(stream, &vya, &v, ind, values, {}), 0);
  EXPECT_EQ(identity, 42);
  EXPECT_EQ(script.faults(), "");
}

// The result is the column's position from 0, so 0 is a find and not a failure. A qualified name
// has to fit the registered table as well: PARCELS.OBJECTID takes its owner from the default
// owner, and so is found for GIS but not for SCOTT.
TEST(OraInsertRows, RowIdColumnFoundWhenTheInsertOpens) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  struct Case {
    std::vector<const char16_t*> names;
    const char16_t* default_owner;
    int32_t found;
  } cases[] = {
      {{u"NAME", u"OBJECTID"}, u"GIS", 1},
      {{u"GIS.PARCELS.OBJECTID", u"NAME"}, u"GIS", 0},
      {{u"PARCELS.OBJECTID"}, u"GIS", 0},
      // Another table's column of that name is not the row id.
      {{u"GIS.ROADS.OBJECTID", u"NAME"}, u"GIS", QO_LOG_NO_ROWID_COLUMN},
      {{u"PARCELS.OBJECTID"}, u"SCOTT", QO_LOG_NO_ROWID_COLUMN},
      {{u"NAME", u"CODE"}, u"GIS", QO_LOG_NO_ROWID_COLUMN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(c.names[0]));
    EXPECT_EQ(db_insert_rowid_column(c.names.data(), int16_t(c.names.size()), c.default_owner, reg), c.found);
  }
  // A table registered without a row id column matches nothing, not even a column that bears the
  // usual name.
  reg.rowid_column[0] = 0;
  const VYRWCHAR* names[] = {u"OBJECTID"};
  EXPECT_EQ(db_insert_rowid_column(names, 1, u"GIS", reg), QO_LOG_NO_ROWID_COLUMN);
}

// A row with a large object goes by itself: db_insert_execute_row copies the plain columns, binds
// DOC at its actual size and executes. That is why the sizes in the script change from 3 to 0 to
// 1, while NAME stays at 22.
TEST_F(OraInsertTest, ARowOnItsOwnWithItsLargeObject) {
  ASSERT_EQ(DB_trans_set_autocommit(&inst, 2), 0);
  const char* sql = "INSERT INTO PARCELS (NAME,DOC) VALUES ( :a1, :a2)";
  script.expect(sql);
  script.binds({":a1 1/22=ROADS; :a2 24/3=x'010203'"});
  script.binds({":a1 1/22=LANES; :a2 24/0=<null>"});
  script.binds({":a1 1/22=DUP; :a2 24/1=x'ff'"});
  script.fail_execution(3, 1, "ORA-00001: unique constraint (GIS.PARCELS_PK) violated");
  DB_COLUMN_DEF cols[2] = {column("NAME", DB_CT_STRING, 10), column("DOC", DB_CT_BLOB)};
  const uint16_t dbms[2] = {1, kDbmsBlob};
  OraInsertValues v;
  ASSERT_EQ(db_insert_values_init(stream, &v, 2, cols, dbms), 0);
  vya.bind_count = 2;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(S_bind_insert_columns(stream, &vya, &v), 0);
  uint8_t bytes[3] = {1, 2, 3};
  DB_BLOB_VALUE doc{3, 3, bytes};
  std::u16string name = u"ROADS";
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &doc};
  OraInsertRowFollowUp after;
  ASSERT_EQ(db_insert_execute_row(stream, &vya, &v, ind, values, after), 0);
  // With an interval of 2 the first row must not commit.
  EXPECT_EQ(script.transactions(), "");
  name = u"LANES";
  ind[1] = DB_IND_NULL;
  ASSERT_EQ(db_insert_execute_row(stream, &vya, &v, ind, values, after), 0);
  // The second row falls on the interval.
  EXPECT_EQ(script.transactions(), "commit " + std::to_string(script.last_session()) + ";");
  name = u"DUP";
  ind[1] = DB_IND_VALUE;
  // The blob value points at this array, so changing the byte and the length is enough to give the
  // third row new content.
  bytes[0] = 0xff;
  doc.length = 1;
  EXPECT_EQ(db_insert_execute_row(stream, &vya, &v, ind, values, after), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  EXPECT_NE(log_text().find("DB_execute_insert_table OCI Execute Error (1)."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_insert_test
