// Inserts through a DB2 stream over the scripted driver: the describe of the columns and
// the INSERT text, every value each row binds (the fixed columns bound once, the long and
// shape columns per row, the annotation text's marker behind the shape's), a failing row
// of a batch (the rows before it stay, the stream needs a new set-up), the prepare's
// SQLSTATEs, and what is refused before any statement runs.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "connection/db2_instance.h"
#include "db2_scripted.h"
#include "edit_stream_fixture.h"
#include "stream/db2_shape_value.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/feature.h"

namespace {

using db2test::scripted_db2;

// Tests script the describe and the INSERT in the order the stream sends them, then call init,
// optionally DB_stream_init_array_insert, and one execute per row. next_case at the end checks the
// script and clears it.
class Db2InsertStream : public db2test::Db2EditStreamTest {
 protected:
  void expect_describe(const char* sql) { expect_primary(sql); }
  // State 0 writes to the table itself, another state to its adds table. The default name is in
  // lower case while the expected statements say GIS.PARCELS, so each init also covers the folding
  // of the name. The registration passed is reg_, which tests change beforehand.
  int init(const std::vector<const VYRWCHAR*>& columns, int64_t state = 0, const VYRWCHAR* table = u"gis.parcels") {
    return DB_stream_init_insert_table(s_, table, &reg_, state, int16_t(columns.size()), columns.data(), nullptr);
  }
};

constexpr const char* kPlainDescribe = "SELECT ID,NAME,DOC FROM GIS.PARCELS";
constexpr const char* kPlainInsert = "INSERT INTO GIS.PARCELS (ID, NAME, DOC) VALUES (?,?,?)";

TEST_F(Db2InsertStream, RowsBindTheirValuesAndAFailingRowEndsTheStatement) {
  expect_describe(kPlainDescribe);
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 8, 0, true);
  scripted_db2().column("DOC", -99, 1048576, 0, true);
  scripted_db2().expect(kPlainInsert);
  scripted_db2().on_connection(primary_);
  // One binds call describes one execution, its values in marker order, with <null> for a marker
  // bound as NULL.
  scripted_db2().binds({"1", "north", "first note"});
  scripted_db2().binds({"2", "<null>", "<null>"});
  scripted_db2().binds({"3", "east", "third"});
  // The counter is that of executions, so the first two rows succeed and the third gets the
  // duplicate key error.
  scripted_db2().fail_execution(3, "23505", -803, "duplicate key");
  ASSERT_EQ(init({u"ID", u"NAME", u"DOC"}), 0);
  DB_COLUMN_DEF defs[3]{};
  ASSERT_EQ(DB_stream_init_array_insert(s_, 3, defs, 0), 0);
  ASSERT_EQ(DB_stream_init_array_insert(s_, 3, defs, 0), 0) << "bound once";

  const struct Row {
    int32_t id;
    const VYRWCHAR* name;
    std::u16string doc;
    int expected;
  } rows[] = {{1, u"north", u"first note", 0}, {2, nullptr, u"", 0}, {3, u"east", u"third", QO_DB_IO_ERROR}};
  for (const Row& r : rows) {
    int32_t id = r.id;
    std::u16string doc = r.doc;
    // Both lengths are in bytes, not characters: "first note" has 10 UTF-16 units and gives 20.
    DB_BLOB_VALUE clob{int32_t(doc.size() * 2), int32_t(doc.size() * 2), reinterpret_cast<uint8_t*>(doc.data())};
    void* values[] = {&id, const_cast<VYRWCHAR*>(r.name), &clob};
    // The indicator carries the NULL. An empty document is sent as NULL in this table of rows,
    // which is how row 2 gets <null> for DOC.
    const int16_t ind[] = {DB_IND_VALUE, int16_t(r.name ? DB_IND_VALUE : DB_IND_NULL),
                           int16_t(doc.empty() ? DB_IND_NULL : DB_IND_VALUE)};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), r.expected) << r.id;
  }
  EXPECT_EQ(s_->common.xerr.dbms_code, -803) << "the failing row's own error";
  // The rows before it ran; the statement ended with the failure.
  EXPECT_EQ(scripted_db2().counts().executes, 3);
  int32_t id = 4;
  void* values[] = {&id, nullptr, nullptr};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_NULL, DB_IND_NULL};
  // The failure dropped the set-up, so a further row is refused until the stream is initialised
  // again. No fourth execution is scripted.
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), QO_NOT_SET_UP);
  EXPECT_EQ(scripted_db2().counts().commits, 0) << "rows never end the caller's transaction";
  next_case();
}

// A row meant for a log file that is not open is not written: the log file is asked
// for before the INSERT runs.
TEST_F(Db2InsertStream, ARowForALogFileNotOpenIsNotWritten) {
  expect_describe(kPlainDescribe);
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 8, 0, true);
  scripted_db2().column("DOC", -99, 1048576, 0, true);
  scripted_db2().expect(kPlainInsert);
  scripted_db2().on_connection(primary_);
  ASSERT_EQ(init({u"ID", u"NAME", u"DOC"}), 0);
  DB_COLUMN_DEF defs[3]{};
  ASSERT_EQ(DB_stream_init_array_insert(s_, 3, defs, 0), 0);
  int32_t id = 1;
  void* values[] = {&id, nullptr, nullptr};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_NULL, DB_IND_NULL};
  // The last argument, 0 in the other tests, names the log file here. Any error will do; what
  // counts is that the check comes before the execution, as a row already inserted would stay
  // without its log entry.
  EXPECT_NE(DB_stream_execute_insert_table(s_, ind, values, 0, 7), 0);
  EXPECT_EQ(scripted_db2().counts().executes, 0) << "no row written";
  next_case();
}

TEST_F(Db2InsertStream, ATextWiderThanItsColumnIsRefusedNotCut) {
  expect_describe("SELECT ID,NAME FROM GIS.PARCELS");
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 4, 0, true);
  scripted_db2().expect("INSERT INTO GIS.PARCELS (ID, NAME) VALUES (?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1", "west"});
  ASSERT_EQ(init({u"ID", u"NAME"}), 0);
  int32_t id = 1;
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* wide[] = {&id, const_cast<VYRWCHAR*>(u"western")};
  // "western" has 7 characters for a column of 4. The refusal happens before the driver is called
  // and, unlike a failed execution, keeps the set-up: the next row runs without a new init.
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, wide, 0, 0), QO_NAME_TOO_LONG);
  void* fits[] = {&id, const_cast<VYRWCHAR*>(u"west")};
  // "west" fills the column exactly, so the limit itself is still accepted. No
  // DB_stream_init_array_insert was called, and the execute works without it.
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, fits, 0, 0), 0);
  EXPECT_EQ(scripted_db2().counts().executes, 1);
  next_case();
}

TEST_F(Db2InsertStream, PrepareFailuresAnswerTheirCodes) {
  for (const auto& c : db2test::kPrepareFailures) {
    expect_describe("SELECT ID FROM GIS.PARCELS");
    // The native code is -204 in every case, so the differing answers can come only from the
    // SQLSTATE: 42S02 gives QO_TABLE_NOEXIST, 42S22 gives QO_COLUMN_NOEXIST. The describe is what
    // fails, hence no INSERT is scripted.
    scripted_db2().fail_prepare(c.state, -204, "no such object");
    EXPECT_EQ(init({u"ID"}), c.expected) << c.state;
    EXPECT_EQ(s_->common.xerr.dbms_code, -204) << c.state;
    next_case();
  }
}

TEST_F(Db2InsertStream, WhatIsNotWrittenHereIsRefusedBeforeAnyStatement) {
  // The fixture's registration lacks DB_REG_MULTIVERSION, so a state other than 0 has no adds
  // table to write to.
  EXPECT_EQ(init({u"ID"}, 5), QO_TABLE_NOT_VERSIONED) << "a state's rows in a table that is not versioned";
  EXPECT_EQ(init({u"ID"}, -1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_init_insert_table(s_, u"gis.parcels", nullptr, 5, 1, std::vector<const VYRWCHAR*>{u"ID"}.data(),
                                        nullptr),
            QO_INVALID_POINTER)
      << "a state's rows without the registration of their adds table";
  reg_.object_flags = DB_REG_ARCHIVING | DB_REG_RASTER;
  EXPECT_EQ(init({u"ID"}), QO_FUNCTION_NOT_SUPPORTED) << "an archived table with rasters its versions share";
  // The flags are cleared so that the next two calls get past the archive check and reach the
  // checks of the names.
  reg_.object_flags = 0;
  EXPECT_EQ(init({u"OTHER.T.ID"}), QO_INVALID_NAME) << "a column of another table";
  EXPECT_EQ(init({u"ID"}, 0, u""), QO_INVALID_LAYER_NAME);
  int32_t id = 1;
  void* values[] = {&id};
  const int16_t ind[] = {DB_IND_VALUE};
  // Every init above was refused, so nothing was left prepared and both the execute and the array
  // set-up answer that the stream is not set up.
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_init_array_insert(s_, 1, nullptr, 0), QO_NOT_SET_UP);
  // The empty text is a valid comparison because the fixture's SetUp ends with next_case, which
  // clears the statements of the open.
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

// Adds a layer on SHAPE to the registered table. The layer is filled in but not cached by SetUp,
// so a test can first change its extent, or leave it out of the cache altogether.
class Db2InsertLayer : public Db2InsertStream {
 protected:
  void SetUp() override {
    Db2InsertStream::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    ref_.ref->srid = srid_;
    db2test::parcels_layer(&layer_, ref_.ref, QO_PRIV_SELECT | QO_PRIV_INSERT);
    reg_.object_flags |= DB_REG_LAYER;
  }
  void cache_layer() {
    int16_t counter = 0;
    ASSERT_EQ(db_layer_cache_add_bulk(inst_, &layer_, &counter), 0);
    db_layer_cache_end_bulk(inst_);
  }
  // The describe names the table the rows will go to, so tests in a state pass the adds table
  // instead of the default.
  void expect_shape_describe(const std::string& table = "GIS.PARCELS") {
    expect_describe(("SELECT ID,SHAPE,AREA FROM " + table).c_str());
    scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("SHAPE", -98, 1048576, 0, true);
    scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
    scripted_db2().column("AREA", SQL_DOUBLE, 15, 0, true);
  }
  // The expected bytes come from the same encoder family the stream uses, so these tests pin which
  // value reaches which marker, not the encoding itself. The shape has to be compressed before
  // this is called.
  std::string value_of(const TestShape& s) {
    QO_LAYER layer = layer_;
    std::vector<unsigned char> v;
    EXPECT_EQ(vyr::db2::db_shape_value_encode(s.s, layer, &v), 0);
    return std::string(v.begin(), v.end());
  }
  // Row 1: the shape and area 100.5; row 2: both NULL.
  void insert_two_rows(KxShape shape, int32_t* id, double* area, void* (&values)[3], int16_t (&ind)[3]) {
    *id = 1;
    *area = 100.5;
    // The arrays keep pointing at the caller's id and area, so the caller can change those
    // variables afterwards and execute a third row with the same arrays.
    values[0] = id, values[1] = shape, values[2] = area;
    ind[0] = ind[1] = ind[2] = DB_IND_VALUE;
    ASSERT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
    *id = 2;
    // The pointers stay set while the indicators say NULL, which shows that the indicator decides
    // and the value behind it is ignored.
    ind[1] = ind[2] = DB_IND_NULL;
    ASSERT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  }
  // This number appears as a literal in the expected INSERT texts, as the constructor's last
  // argument, and must be changed there too.
  int32_t srid_ = 2000000001;
  TestRef ref_;
  QO_LAYER layer_{};
};

TEST_F(Db2InsertLayer, ShapesGoThroughTheConstructorAndTheNextMarkerMovesUpTwo) {
  // Before its set-up the stream has no layer to widen.
  QO_LAYER grown{};
  EXPECT_EQ(DB_layer_update_extent(s_, &grown), QO_FAILURE);
  // A stored extent the square reaches past on three sides.
  layer_.minx = -5, layer_.miny = 2, layer_.maxx = 4, layer_.maxy = 20;
  // Caching comes after the extent is set, since the widening at the end starts from the cached
  // record.
  cache_layer();
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  MUB_ANNO anno{};
  vyr::core::wcopy(anno.text, MUB_ANNO_TEXT_LEN + 1, u"lot 4");
  expect_shape_describe();
  // The shape column takes two markers, its value and its annotation text, so AREA is the third
  // column but the fourth marker.
  scripted_db2().expect(
      "INSERT INTO GIS.PARCELS (ID, SHAPE, AREA) VALUES (?, DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as "
      "varchar(255)),2000000001),?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1", value_of(square), "<null>", "100.5"});
  scripted_db2().binds({"2", "<null>", "<null>", "<null>"});
  scripted_db2().binds({"3", value_of(square), "lot 4", "7"});
  ASSERT_EQ(init({u"ID", u"SHAPE", u"AREA"}), 0);
  // A wrong column count is refused without losing the set-up, as the correct call right after it
  // succeeds.
  ASSERT_EQ(DB_stream_init_array_insert(s_, 2, nullptr, 0), QO_INVALID_PARAM_VALUE) << "three columns";
  ASSERT_EQ(DB_stream_init_array_insert(s_, 3, nullptr, 0), 0);
  int32_t id = 0;
  double area = 0;
  void* values[3];
  int16_t ind[3];
  insert_two_rows(square.s, &id, &area, values, ind);
  id = 3, area = 7;
  ind[1] = ind[2] = DB_IND_VALUE;
  // Only the annotation differs from row 1: the shape's value is bound as before and the second
  // marker changes from <null> to the text.
  square.s->anno = &anno;
  ASSERT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  // The annotation is a local declared after the shape and so destroyed first. It is detached to
  // keep the shape from pointing at it when the shape is released.
  square.s->anno = nullptr;
  // The stream's written extent is the square's.
  EXPECT_DOUBLE_EQ(s_->edit_extent[0], 0);
  EXPECT_DOUBLE_EQ(s_->edit_extent[1], 0);
  EXPECT_DOUBLE_EQ(s_->edit_extent[2], 10);
  EXPECT_DOUBLE_EQ(s_->edit_extent[3], 10);
  // The layer record the server writes at the close: the stored extent widened by it.
  ASSERT_EQ(DB_layer_update_extent(s_, &grown), 0);
  EXPECT_EQ(grown.layer_id, 7);
  // Each side takes the wider value: min(-5, 0) = -5, min(2, 0) = 0, max(4, 10) = 10 and max(20,
  // 10) = 20. The stored minimum x and maximum y therefore survive.
  EXPECT_EQ((std::vector<double>{grown.minx, grown.miny, grown.maxx, grown.maxy}), (std::vector<double>{-5, 0, 10, 20}));
  EXPECT_EQ(DB_stream_flush_buffered_inserts(s_), 0);
  next_case();
}

// In a state the rows go to the adds table A12 in the registration owner's schema, the
// state id after the columns: behind the shape's two markers it is the fifth marker of
// three columns.
TEST_F(Db2InsertLayer, InAStateTheRowsGoToTheAddsTableWithTheStateIdLast) {
  cache_layer();
  reg_.object_flags |= DB_REG_MULTIVERSION;
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  // The 12 in the table name is the registration id set by the fixture.
  expect_shape_describe("GISDB.GIS.A12");
  scripted_db2().expect(
      "INSERT INTO GISDB.GIS.A12 (ID, SHAPE, AREA, VYR_STATE_ID) VALUES (?, DB2GSE.PolyFromVyr(cast (? as blob(4M)),"
      "cast (? as varchar(255)),2000000001),?,?)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"1", value_of(square), "<null>", "100.5", "9000000000"});
  scripted_db2().binds({"2", "<null>", "<null>", "<null>", "9000000000"});
  // The state id is larger than 32 bits can hold, so the test fails if it is narrowed on its way
  // to the marker.
  ASSERT_EQ(init({u"ID", u"SHAPE", u"AREA"}, 9000000000LL), 0);
  ASSERT_EQ(DB_stream_init_array_insert(s_, 3, nullptr, 0), 0);
  int32_t id = 0;
  double area = 0;
  void* values[3];
  int16_t ind[3];
  insert_two_rows(square.s, &id, &area, values, ind);
  next_case();
  // Without a shape the state id is the marker after the columns.
  expect_describe("SELECT ID FROM GISDB.GIS.A12");
  scripted_db2().column("ID", SQL_INTEGER, 10, 0, false);
  expect_primary("INSERT INTO GISDB.GIS.A12 (ID, VYR_STATE_ID) VALUES (?,?)");
  scripted_db2().binds({"3", "5"});
  // The same stream is initialised a second time, and the new statement takes the place of the one
  // prepared above.
  ASSERT_EQ(init({u"ID"}, 5), 0);
  id = 3;
  // The arrays are reused from the rows above: with one column only their first entries count, and
  // values[0] still points at id.
  EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), 0);
  next_case();
}

TEST_F(Db2InsertLayer, ALayerThatRefusesInsertsRefusesTheRows) {
  cache_layer();
  // The cached record as the layer's grants would leave it: select only.
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(inst_, s_, u"GIS.PARCELS", nullptr, u"GIS", &cached), 0);
  ASSERT_NE(cached, nullptr);
  // The lookup returns the cache's own record, so this change is what the next init finds.
  cached->privileges = QO_PRIV_SELECT;
  EXPECT_EQ(init({u"ID", u"SHAPE", u"AREA"}), QO_NO_PERMISSIONS);
  // The privilege is tested ahead of the describe, so a refused caller causes no traffic to the
  // database.
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

TEST_F(Db2InsertLayer, AShapeColumnOfNoLayerHasNoConstructor) {
  // The layer was not cached here, so init looks it up in the database first. The script declares
  // the columns but no row, which means no layer was found.
  scripted_db2().expect((std::string(db2test::kLayerColumns) + db2test::kLayerJoins +
                         "WHERE ly.srid = sr.srs_id AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?")
                            .c_str());
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GISDB", "PARCELS", "GIS"});
  db2test::declare_layer_columns(scripted_db2());
  expect_shape_describe();
  // The describe still runs, and the shape column it reports is what causes the refusal, before an
  // INSERT is prepared.
  EXPECT_EQ(init({u"ID", u"SHAPE", u"AREA"}), QO_FUNCTION_NOT_SUPPORTED) << "no layer cached for the table";
  next_case();
}

}  // namespace
