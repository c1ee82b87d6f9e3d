// Updates through a DB2 stream over the scripted driver: the describe of the columns and
// the UPDATE text of each form (the rows a condition picks, one row by a given id or by
// the id each row carries, the no-registration key), every value each row binds (the
// shape through its constructor, the key's marker behind the shape's two), a row that
// changes nothing, a failing row, and what is refused before any statement runs.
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
#include "stream/db2_update_stream.h"
#include "vyr/backend/stream_edit.h"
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

// Copies the text with its terminator, so u"ID = 1" takes seven units. The buffer comes from
// malloc, and the fixture keeps no pointer to it: where() hands it to the stream's set-up call.
VYRWCHAR* owned(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* p = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(p, text, n * sizeof(VYRWCHAR));
  return p;
}

// A test that runs rows scripts the driver first, then sets the stream up with where() or
// by_row(), prepares with DB_stream_init_update_buffer and runs rows with an execute call. The
// describe has to be queued ahead of the UPDATE. Setting up with where() or by_row() sends
// nothing; the describe and the prepare belong to the buffer call.
class Db2UpdateStream : public db2test::Db2EditStreamTest {
 protected:
  int where(const std::vector<const VYRWCHAR*>& columns, const char16_t* condition) {
    return DB_stream_init_update_table(s_, &reg_, u"gis.parcels", int16_t(columns.size()), columns.data(),
                                       condition ? owned(condition) : nullptr);
  }
  // The names in slots the back-end may write, as the server's are.
  int by_row(std::vector<const VYRWCHAR*> columns, int64_t id) {
    // The slots live in the fixture, not in this call, since slot() reads back what the set-up
    // wrote in them. Each is a zeroed buffer of DB_REGINFO_NAME_LEN units, so even an empty name
    // leaves room for a full one.
    slots_.assign(columns.size(), std::vector<VYRWCHAR>(DB_REGINFO_NAME_LEN, 0));
    std::vector<VYRWCHAR*> names;
    for (size_t i = 0; i < columns.size(); ++i) {
      vyr::core::wcopy(slots_[i].data(), DB_REGINFO_NAME_LEN, columns[i]);
      names.push_back(slots_[i].data());
    }
    // With -1 as the id, the last name is the key's place and each row brings its own id; with an
    // id such as 42, the names are all columns to set.
    return DB_stream_init_set_row(s_, &reg_, id, int16_t(names.size()), names.data(), nullptr);
  }
  std::u16string slot(size_t i) const { return slots_.at(i).data(); }
  std::vector<std::vector<VYRWCHAR>> slots_;
  // Queues the SELECT that tells the stream its column types, then one result column per name. The
  // names have to repeat the SELECT's list in its order, because nothing here derives one from the
  // other.
  void describe(const char* sql, const std::vector<const char*>& names) {
    expect_primary(sql);
    for (const char* n : names) {
      if (!std::strcmp(n, "SHAPE")) {
        scripted_db2().column("SHAPE", -98, 1048576, 0, true);
        scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
      } else if (!std::strcmp(n, "NAME")) {
        scripted_db2().column("NAME", SQL_VARCHAR, 8, 0, true);
      } else if (!std::strcmp(n, "AREA")) {
        scripted_db2().column("AREA", SQL_DOUBLE, 15, 0, true);
      } else {
        scripted_db2().column(n, SQL_INTEGER, 10, 0, false);
      }
    }
  }
};

// The forms of the text a stream prepares.
TEST(Db2UpdateSql, TheConditionOrTheKeyEndsTheSetList) {
  const std::vector<std::u16string> cols{u"NAME", u"SHAPE", u"AREA"};
  // The shape is found by its index in cols, not by its name: with -1 the SHAPE column gets a
  // plain marker, with 1 the constructor text. In the third case the markers number NAME 1, SHAPE
  // 2 and 3, AREA 4, key 5. The parentheses keep a condition such as A > 1 OR B > 1 whole; bare,
  // its second half would escape the AND with the key.
  const struct {
    int16_t shape;
    const char16_t* where;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {-1, u"", u"", u"UPDATE O.T SET NAME = ?, SHAPE = ?, AREA = ?"},
      {1, u"A > 1", u"", u"UPDATE O.T SET NAME = ?, SHAPE = F(?,?), AREA = ? WHERE (A > 1)"},
      // A row of a condition, updated alone, still has to match it.
      {1, u"A > 1", u"OBJECTID", u"UPDATE O.T SET NAME = ?, SHAPE = F(?,?), AREA = ? WHERE OBJECTID = ? AND (A > 1)"},
      {1, u"", u"OBJECTID", u"UPDATE O.T SET NAME = ?, SHAPE = F(?,?), AREA = ? WHERE OBJECTID = ?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vyr::db2::db_update_sql(u"O.T", cols, c.shape, u"F(?,?)", c.where, c.key), c.expected);
}

// One prepared UPDATE serves four rows, whose binds are queued in the order of the rows below.
// Executions count from one, so the failure at 3 hits "east", and the 0 among the row counts only
// holds that row's place.
TEST_F(Db2UpdateStream, RowsOfAConditionBindTheirValuesAndAFailingRowIsReported) {
  describe("SELECT NAME,AREA FROM GIS.PARCELS", {"NAME", "AREA"});
  scripted_db2().expect("UPDATE GIS.PARCELS SET NAME = ?, AREA = ? WHERE (AREA > 3)");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"north", "4.5"});
  scripted_db2().binds({"<null>", "<null>"});
  scripted_db2().binds({"east", "1"});
  scripted_db2().binds({"west", "2"});
  scripted_db2().row_counts({3, 2, 0, 1});
  scripted_db2().fail_execution(3, "23513", -545, "check constraint");
  // A leading blank and "where" are not the condition's.
  ASSERT_EQ(where({u"NAME", u"AREA"}, u"  where AREA > 3"), 0);
  DB_COLUMN_DEF defs[2]{};
  EXPECT_EQ(DB_stream_init_update_buffer(s_, 3, defs), QO_INVALID_PARAM_VALUE) << "two columns";
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, defs), 0);
  const struct Row {
    const VYRWCHAR* name;
    double area;
    int expected;
  } rows[] = {{u"north", 4.5, 0}, {nullptr, -1, 0}, {u"east", 1, QO_DB_IO_ERROR}, {u"west", 2, 0}};
  for (const Row& r : rows) {
    // The values array holds writable pointers, so the const row's area is copied to a local. A
    // negative area stands for null: the second row passes -1 with DB_IND_NULL and has to bind
    // "<null>", not "-1".
    double area = r.area;
    void* values[] = {const_cast<VYRWCHAR*>(r.name), &area};
    const int16_t ind[] = {int16_t(r.name ? DB_IND_VALUE : DB_IND_NULL),
                           int16_t(r.area < 0 ? DB_IND_NULL : DB_IND_VALUE)};
    EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), r.expected) << r.area;
    if (r.expected) EXPECT_EQ(s_->common.xerr.dbms_code, -545) << "the failing row's own error";
  }
  EXPECT_EQ(scripted_db2().counts().executes, 4) << "prepared once, the rows after a failure still run";
  EXPECT_EQ(scripted_db2().counts().commits, 0) << "rows never end the caller's transaction";
  next_case();
}

// An UPDATE that matches no row comes back from the driver as no data, not as an error, and the
// stream answers QO_NO_ROWS_UPDATED. The next test reaches the same code through a row count of 0.
TEST_F(Db2UpdateStream, ARowThatChangesNothingIsNoRowUpdated) {
  describe("SELECT NAME FROM GIS.PARCELS", {"NAME"});
  scripted_db2().expect("UPDATE GIS.PARCELS SET NAME = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"north"});
  scripted_db2().no_data();
  ASSERT_EQ(where({u"NAME"}, u"   "), 0) << "a blank condition: every row";
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  void* values[] = {const_cast<VYRWCHAR*>(u"north")};
  const int16_t ind[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 1, nullptr, 0), QO_NOT_SET_UP) << "not a one-row update";
  next_case();
}

// The first half fixes id 42 at set-up, so a row passes NAME alone and the id is bound behind it.
// The second half sets the same stream up again with -1, and each row then passes two values, the
// id last.
TEST_F(Db2UpdateStream, OneRowIsAddressedByTheRegistrationsRowIdColumn) {
  // A given id, and the id each row carries as its last value.
  describe("SELECT NAME FROM GIS.PARCELS", {"NAME"});
  scripted_db2().expect("UPDATE GIS.PARCELS SET NAME = ? WHERE OBJECTID = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"west", "42"});
  scripted_db2().row_count(0);
  ASSERT_EQ(by_row({u"NAME"}, 42), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), 0);
  void* values[] = {const_cast<VYRWCHAR*>(u"west"), nullptr};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  // The column name passed with the row does not change the statement: its text still addresses
  // OBJECTID, and 42 is still bound.
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 1, const_cast<VYRWCHAR*>(u"OTHER"), 0),
            QO_NO_ROWS_UPDATED);
  next_case();

  describe("SELECT NAME,OBJECTID FROM GIS.PARCELS", {"NAME", "OBJECTID"});
  scripted_db2().expect("UPDATE GIS.PARCELS SET NAME = ? WHERE OBJECTID = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"west", "7"});
  scripted_db2().binds({"east", "8"});
  scripted_db2().row_counts({1});
  // The row id's slot comes empty from the server and takes the row-id column's name,
  // which the server's describe of the columns then reads.
  ASSERT_EQ(by_row({u"NAME", u""}, -1), 0);
  EXPECT_EQ(slot(1), u"OBJECTID");
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, nullptr), 0);
  // The array keeps the address of id, so the number assigned to it before each call is what has
  // to be bound: 7, then 8.
  int32_t id = 7;
  values[1] = &id;
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 1, nullptr, 0), 0);
  id = 8;
  values[0] = const_cast<VYRWCHAR*>(u"east");
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 1, nullptr, 0), 0);
  // Without an id the row cannot be addressed. It has to be refused before the driver is reached,
  // as only the two rows before it have scripted binds.
  ind[1] = DB_IND_NULL;
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 1, nullptr, 0), QO_INVALID_PARAM_VALUE) << "no id";
  EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), QO_NOT_SET_UP);
  next_case();
}

// The key comes from DB_stream_set_noreg_dml_mode instead of a registration, so that call has to
// precede the set-up: the same set-up call answers QO_NOT_SET_UP before it and 0 after it. The
// last name only marks the key's position, where the scripted texts carry PID.
TEST_F(Db2UpdateStream, ATableWithoutRegistrationNeedsItsKeyColumn) {
  VYRWCHAR* cols[] = {const_cast<VYRWCHAR*>(u"NAME"), const_cast<VYRWCHAR*>(u"ignored")};
  EXPECT_EQ(DB_stream_init_set_noreg_row(s_, u"gis.parcels", 2, cols), QO_NOT_SET_UP);
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(s_, u"gis.parcels", u"PID", 1), 0);
  // The user's right to update, read first: the owner holds every right.
  scripted_db2().expect("SELECT COUNT(*) FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"GIS", "PARCELS"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"1"});
  describe("SELECT NAME,PID FROM GIS.PARCELS", {"NAME", "PID"});
  scripted_db2().expect("UPDATE GIS.PARCELS SET NAME = ? WHERE PID = ?");
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({"west", "5"});
  scripted_db2().row_count(1);
  ASSERT_EQ(DB_stream_init_set_noreg_row(s_, u"gis.parcels", 2, cols), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, nullptr), 0);
  int32_t id = 5;
  void* values[] = {const_cast<VYRWCHAR*>(u"west"), &id};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), 0);
  next_case();
}

// where() succeeds for each state since it prepares nothing; the failure shows in the buffer call,
// as the state's own code with -206 kept in the stream's error. A row is then refused because no
// statement is ready. The loop reuses one stream, so a failed prepare must not block the next
// set-up.
TEST_F(Db2UpdateStream, PrepareFailuresAnswerTheirCodes) {
  for (const auto& c : db2test::kPrepareFailures) {
    describe("SELECT NAME FROM GIS.PARCELS", {"NAME"});
    scripted_db2().expect("UPDATE GIS.PARCELS SET NAME = ? WHERE (ID = 1)");
    scripted_db2().on_connection(primary_);
    scripted_db2().fail_prepare(c.state, -206, "not valid in the context");
    ASSERT_EQ(where({u"NAME"}, u"ID = 1"), 0);
    EXPECT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), c.expected) << c.state;
    EXPECT_EQ(s_->common.xerr.dbms_code, -206) << c.state;
    void* values[] = {const_cast<VYRWCHAR*>(u"x")};
    const int16_t ind[] = {DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), QO_NOT_SET_UP) << c.state;
    next_case();
  }
}

// A versioned table whose edits move to the base table is updated there as a plain table
// when no state comes with the update; not in schema-edit mode, nor without the flag.
TEST_F(Db2UpdateStream, AVersionedTableWhoseEditsGoToTheBaseIsUpdatedThereAlone) {
  const struct {
    const char* what;
    int32_t flags, schema_edit_mode;
    int expected;
  } cases[] = {
      {"edits to the base", DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 0, 0},
      {"schema-edit mode", DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 1, QO_FUNCTION_NOT_SUPPORTED},
      {"edits kept in states", DB_REG_MULTIVERSION, 0, QO_FUNCTION_NOT_SUPPORTED},
      {"a versioned table archived into its history table", DB_REG_ARCHIVING | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reg_.object_flags = DB_REG_ROWID_COLUMN | c.flags;
    s_->schema_edit_mode = c.schema_edit_mode;
    EXPECT_EQ(where({u"NAME"}, u"ID = 1"), c.expected);
    EXPECT_EQ(by_row({u"NAME"}, 3), c.expected);
  }
  s_->schema_edit_mode = 0;
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

TEST_F(Db2UpdateStream, WhatIsNotWrittenHereIsRefusedBeforeAnyStatement) {
  // A marker inside the condition would need a value that no row supplies, as rows bring one per
  // column. A trailing comment would swallow the closing parenthesis in WHERE (ID = 1 -- rest),
  // and a semicolon would end the UPDATE early.
  const struct {
    int32_t flags;
    const char16_t* condition;
    int expected;
  } cases[] = {
      {DB_REG_MULTIVERSION, nullptr, QO_FUNCTION_NOT_SUPPORTED},
      {DB_REG_ARCHIVING | DB_REG_MULTIVERSION, nullptr, QO_FUNCTION_NOT_SUPPORTED},
      {DB_REG_ROWID_COLUMN, u"ID = ?", QO_FUNCTION_NOT_SUPPORTED},
      {DB_REG_ROWID_COLUMN, u"ID = 1; DROP TABLE GIS.PARCELS", QO_SQL_SYNTAX_ERROR},
      {DB_REG_ROWID_COLUMN, u"ID = 1 -- rest", QO_SQL_SYNTAX_ERROR},
  };
  for (const auto& c : cases) {
    reg_.object_flags = c.flags;
    EXPECT_EQ(where({u"NAME"}, c.condition), c.expected) << c.flags;
    if (c.flags != DB_REG_ROWID_COLUMN) EXPECT_EQ(by_row({u"NAME"}, 3), c.expected) << c.flags;
  }
  reg_.object_flags = DB_REG_ROWID_COLUMN;
  EXPECT_EQ(where({u"OTHER.T.NAME"}, nullptr), QO_INVALID_NAME) << "a column of another table";
  EXPECT_EQ(by_row({u"ignored"}, -1), QO_INVALID_PARAM_VALUE) << "no column to set";
  // The emptied name stays for the rest of the test. The document case below depends on it, as its
  // refusal comes from there being no row-id column.
  reg_.rowid_column[0] = 0;
  EXPECT_EQ(by_row({u"NAME"}, 3), QO_NO_VYR_ROWID_COLUMN);
  // A condition's rows with documents go by their row ids: none, no such update.
  reg_.object_flags = DB_REG_XML;
  EXPECT_EQ(where({u"NAME"}, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  reg_.object_flags = DB_REG_ROWID_COLUMN;
  EXPECT_EQ(DB_stream_init_update_buffer(s_, 1, nullptr), QO_NOT_SET_UP);
  int32_t id = 1;
  void* values[] = {&id};
  const int16_t ind[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), QO_NOT_SET_UP);
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

// Puts a shape layer for the table in the instance's cache, so the scripts below need no catalogue
// statements for it. The reference id set here has to be the one spelled in kConstructor, where it
// is a literal and not a marker.
class Db2UpdateLayer : public Db2UpdateStream {
 protected:
  void SetUp() override {
    Db2UpdateStream::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    ref_.ref->srid = 2000000001;
    db2test::parcels_layer(&layer_, ref_.ref, QO_PRIV_SELECT | QO_PRIV_UPDATE);
    reg_.object_flags |= DB_REG_LAYER;
    int16_t counter = 0;
    ASSERT_EQ(db_layer_cache_add_bulk(inst_, &layer_, &counter), 0);
    db_layer_cache_end_bulk(inst_);
  }
  // Encodes the shape with the back-end's own encoder, so the tests check that these bytes reach
  // the driver, not that the encoding is right. The string is built from the whole range because
  // the bytes may hold zeros.
  std::string value_of(const TestShape& s) {
    QO_LAYER layer = layer_;
    std::vector<unsigned char> v;
    EXPECT_EQ(vyr::db2::db_shape_value_encode(s.s, layer, &v), 0);
    return std::string(v.begin(), v.end());
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

constexpr const char* kConstructor =
    "DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as varchar(255)),2000000001)";

TEST_F(Db2UpdateLayer, ShapesGoThroughTheConstructorANullShapeWritesNone) {
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  describe("SELECT SHAPE,AREA FROM GIS.PARCELS", {"SHAPE", "AREA"});
  scripted_db2().expect(("UPDATE GIS.PARCELS SET SHAPE = " + std::string(kConstructor) + ", AREA = ? WHERE (AREA < 5)")
                            .c_str());
  scripted_db2().on_connection(primary_);
  // Two columns bind three values: the shape's bytes, a null for the constructor's second marker,
  // then the area. A null shape still fills both of its markers, so the second row has three
  // nulls.
  scripted_db2().binds({value_of(square), "<null>", "100"});
  scripted_db2().binds({"<null>", "<null>", "<null>"});
  scripted_db2().row_counts({4});
  ASSERT_EQ(where({u"SHAPE", u"AREA"}, u"AREA < 5"), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, nullptr), 0);
  double area = 100;
  void* values[] = {square.s, &area};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), 0);
  ind[0] = ind[1] = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_update_table(s_, ind, values, 0), 0);
  // The stream's written extent is the square's alone.
  EXPECT_DOUBLE_EQ(s_->edit_extent[0], 0);
  EXPECT_DOUBLE_EQ(s_->edit_extent[2], 10);
  EXPECT_DOUBLE_EQ(s_->edit_extent[3], 10);
  next_case();
}

// The id is the row's second value but the statement's third marker: SHAPE takes 1 and 2, OBJECTID
// takes 3. Binding by column position would put 9 in the constructor's second marker.
TEST_F(Db2UpdateLayer, TheKeysMarkerFollowsTheShapesTwo) {
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  describe("SELECT SHAPE,OBJECTID FROM GIS.PARCELS", {"SHAPE", "OBJECTID"});
  scripted_db2().expect(
      ("UPDATE GIS.PARCELS SET SHAPE = " + std::string(kConstructor) + " WHERE OBJECTID = ?").c_str());
  scripted_db2().on_connection(primary_);
  scripted_db2().binds({value_of(square), "<null>", "9"});
  scripted_db2().row_count(1);
  ASSERT_EQ(by_row({u"SHAPE", u"ignored"}, -1), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, nullptr), 0);
  int32_t id = 9;
  void* values[] = {square.s, &id};
  const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_update_row(s_, ind, values, 0, nullptr, 0), 0);
  next_case();
}

TEST_F(Db2UpdateLayer, ALayerThatRefusesUpdatesRefusesTheRows) {
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(inst_, s_, u"GIS.PARCELS", nullptr, u"GIS", &cached), 0);
  ASSERT_NE(cached, nullptr);
  // The pointer leads to the cache's own entry, so the change is what the set-ups below see. With
  // select and insert left but no update, both forms have to be refused.
  cached->privileges = QO_PRIV_SELECT | QO_PRIV_INSERT;
  EXPECT_EQ(where({u"SHAPE"}, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(by_row({u"SHAPE"}, 3), QO_NO_PERMISSIONS);
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

}  // namespace
