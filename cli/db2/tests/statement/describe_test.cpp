// The result columns of statements prepared on DB2: the definitions, buffers and CLI
// types a describe gives (INT64TYPES on and off), the Spatial Extender's columns found by
// their type name, the refusals (a name too long, no result columns, a text that is more
// than one statement), the registration's row-id column, a stream's own layer for a
// geometry column, and the pseudo columns.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_describe.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace {

using db2test::scripted_db2;

// The table describe is given a table name and prepares this text itself; the last part of the
// refusals test passes the same text directly.
constexpr const char* kSelectAll = "SELECT * FROM EDITOR1.PARCELS";

// Lends the instance a server configuration owned by the fixture, so that a test can switch
// int64types between calls. Expected columns are scripted as the DBMS would describe them, and the
// tests check what the describe turns them into.
class Db2Describe : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    inst_->server_config = &config_;
  }
  void TearDown() override {
    // Taken back before the base class closes the instance, because config_ is a member of this
    // fixture and not the instance's to keep.
    inst_->server_config = nullptr;
    Db2OpenTest::TearDown();
  }
  // PARCELS as DB2 describes it: numbers of each precision, long values, a geometry
  // (with its structured type's name) and a plain BLOB.
  void expect_parcels() {
    scripted_db2().expect(kSelectAll);
    scripted_db2().on_connection(primary_);
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("CODE", SQL_DECIMAL, 9, 0, true);
    scripted_db2().column("AREA_ID", SQL_DECIMAL, 15, 0, true);
    scripted_db2().column("NOTES", -99, 1048576, 0, true);
    scripted_db2().column("DOC", -370, 0, 0, true);
    // SHAPE and PHOTO come with the same type, -98, so the type name set below is the one thing
    // that tells the geometry from the plain BLOB.
    scripted_db2().column("SHAPE", -98, 1048576, 0, true);
    scripted_db2().column("PHOTO", -98, 2048, 0, true);
    scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
  }
  DB_SERVER_CONFIG config_{};
};

TEST_F(Db2Describe, ATableDescribesAsTheClientsTypesWithTheGeometryFoundByItsTypeName) {
  struct Want {
    const char* name;
    int32_t type, size;
  };
  for (bool int64_types : {true, false}) {
    SCOPED_TRACE(int64_types);
    // Changes one column of the seven: AREA_ID, a DECIMAL of 15 digits, becomes INT64 when on and
    // DOUBLE when off. CODE has 9 digits, fits a 32-bit integer and stays INTEGER either way.
    config_.int64types = int64_types;
    expect_parcels();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"EDITOR1.PARCELS", nullptr, &count, &defs), 0);
    const Want want[] = {{"OBJECTID", DB_CT_INTEGER, 10},
                         {"CODE", DB_CT_INTEGER, 9},
                         {"AREA_ID", int64_types ? DB_CT_INT64 : DB_CT_DOUBLE, 15},
                         {"NOTES", DB_CT_CLOB, 1048576},
                         {"DOC", DB_CT_XML, 60000},
                         {"SHAPE", DB_CT_SHAPE, 1048576},
                         {"PHOTO", DB_CT_BLOB, 2048}};
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(vyr::core::narrow(defs[i].name), want[i].name);
      EXPECT_EQ(defs[i].type, want[i].type);
      EXPECT_EQ(defs[i].size, want[i].size);
      EXPECT_EQ(defs[i].rowid_kind, 3);
    }
    EXPECT_EQ(defs[0].nullable, 0);
    EXPECT_EQ(defs[1].nullable, 1);
    // The definitions are one block allocated by the describe and owned by the caller, here freed
    // in each pass.
    std::free(defs);
  }
}

// int64types is off in this test, so the 64-bit type of OBJECTID comes from the registration's
// flags and not from the configuration. The column is matched by the registered row-id name, and
// the other six keep the row-id kind of an unregistered table.
TEST_F(Db2Describe, ARegisteredTableWith64BitEngineIdsDescribesItsRowIdColumnSo) {
  DB_REGINFO reg{};
  reg.registration_id = 4;
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ROWID_INT64;
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  expect_parcels();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"EDITOR1.PARCELS", &reg, &count, &defs), 0);
  ASSERT_EQ(count, 7);
  EXPECT_EQ(defs[0].type, DB_CT_INT64);
  EXPECT_EQ(defs[0].rowid_kind, 4);
  for (int i = 1; i < count; ++i) EXPECT_EQ(defs[i].rowid_kind, 3) << i;
  std::free(defs);
}

TEST_F(Db2Describe, TheDescribesRefusalsAndTheDbmsAnswers) {
  // A name of 32 characters names the limit in the extended error.
  const std::string long_name(32, 'N');
  scripted_db2().expect("SELECT * FROM EDITOR1.WIDE");
  scripted_db2().column(long_name.c_str(), SQL_INTEGER, 10, 0, true);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  EXPECT_EQ(DB_table_describe_from_dbms(inst_, u"EDITOR1.WIDE", nullptr, &count, &defs), QO_NAME_TOO_LONG);
  EXPECT_EQ(inst_->common.xerr.code, QO_NAME_TOO_LONG);
  EXPECT_EQ(vyr::core::narrow(inst_->common.xerr.message),
            "Column name '" + long_name + "' exceeds 31 characters in length.");
  EXPECT_EQ(defs, nullptr);

  std::vector<vyr::common::DescColumn> described;
  // No columns are scripted, so the statement prepares well but has no result to describe.
  scripted_db2().expect("UPDATE EDITOR1.PARCELS SET CODE = 1");
  EXPECT_EQ(vyr::db2::db_describe_sql_text(inst_, u"UPDATE EDITOR1.PARCELS SET CODE = 1", &described),
            QO_NOTHING_TO_DESCRIBE);
  scripted_db2().expect("SELECT * FROM EDITOR1.GONE");
  // A failed prepare is told apart by the DBMS code: -204 becomes QO_TABLE_NOEXIST and -206,
  // below, QO_COLUMN_NOEXIST.
  scripted_db2().fail_prepare("42S02", -204, "SQL0204N  \"EDITOR1.GONE\" is an undefined name.");
  EXPECT_EQ(vyr::db2::db_describe_sql_text(inst_, u"SELECT * FROM EDITOR1.GONE", &described), QO_TABLE_NOEXIST);
  scripted_db2().expect("SELECT NOPE FROM EDITOR1.PARCELS");
  scripted_db2().fail_prepare("42S22", -206, "SQL0206N  \"NOPE\" is not valid in the context where it is used.");
  EXPECT_EQ(vyr::db2::db_describe_sql_text(inst_, u"SELECT NOPE FROM EDITOR1.PARCELS", &described),
            QO_COLUMN_NOEXIST);
  // A text that would run a second statement is never prepared.
  const std::string before = scripted_db2().statements();
  EXPECT_NE(vyr::db2::db_describe_sql_text(inst_, u"SELECT 1 FROM SYSIBM.SYSDUMMY1; DROP TABLE EDITOR1.PARCELS",
                                           &described),
            0);
  EXPECT_EQ(scripted_db2().statements(), before);

  expect_parcels();
  ASSERT_EQ(vyr::db2::db_describe_sql_text(inst_, vyr::core::widen(kSelectAll), &described), 0);
  ASSERT_EQ(described.size(), 7u);
  // NOTES is 1048576 long, but its bind buffer is held to 60000, so a long value does not fit into
  // it whole.
  EXPECT_EQ(described[3].bind_type, -8);
  EXPECT_EQ(described[3].bind_size, 60000);
  EXPECT_EQ(described[5].type, DB_CT_SHAPE);
  EXPECT_EQ(described[5].bind_type, -2);
}

TEST_F(Db2Describe, AStreamGetsALayerOfItsOwnForTheGeometryOfATableThatIsNoLayer) {
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 100;
  const DB_STREAM_CALLER caller{u"EDITOR1", "1_1"};
  DB_STREAM* s = nullptr;
  ASSERT_EQ(DB_stream_init(&s, inst_, &caller, &options), 0);
  scripted_db2().expect("SELECT OBJECTID, SHAPE FROM EDITOR1.PARCELS");
  scripted_db2().on_connection(primary_);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("SHAPE", -98, 1048576, 0, true);
  scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POINT");
  const VYRWCHAR* columns[] = {u"OBJECTID", u"SHAPE"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  // The stream is passed without an instance, and the call also prepares the stream's own buffers,
  // types and spatial kinds, checked below by column index.
  ASSERT_EQ(DB_table_get_column_defs(nullptr, s, u"EDITOR1.PARCELS", nullptr, 2, columns, &defs, &layers), 0);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(s->shape_column, 1);
  ASSERT_NE(s->common.layer, nullptr);
  // An id of -1 marks a layer made up for this stream, and its coordinate reference has srid -1 as
  // well because no layer supplies one.
  EXPECT_EQ(s->common.layer->layer_id, -1);
  EXPECT_EQ(s->common.layer->eflags, 0x8400000) << "the DBMS's own geometry type";
  ASSERT_NE(s->common.layer->coordref, nullptr);
  EXPECT_EQ(s->common.layer->coordref->srid, -1);
  EXPECT_EQ(s->spatial_kinds[1], 5);
  EXPECT_EQ(s->spatial_kinds[0], 0);
  ASSERT_NE(s->buffer_lengths, nullptr);
  EXPECT_EQ(s->buffer_lengths[1], 60000);
  EXPECT_EQ(s->buffer_types[0], SQL_C_LONG);
  // Without a registration the stream's layer is not handed out as the column's.
  EXPECT_EQ(layers[1], nullptr);
  // Both arrays belong to the caller. The stream goes in two steps: DB_stream_free releases what
  // it holds, then std::free its own block.
  std::free(defs);
  std::free(layers);
  // The close frees the stream's own layer.
  DB_stream_free(s);
  std::free(s);
}

TEST_F(Db2Describe, ThePseudoColumnsHaveFixedDefinitions) {
  DB_COLUMN_DEF def{};
  int32_t length = 0;
  int16_t type = 0;
  config_.int64types = 1;
  // The name is given in lower case to show that case does not matter. No statement is scripted,
  // so the definition comes without asking the DBMS.
  ASSERT_TRUE(vyr::db2::db_describe_pseudo_column(inst_, u"qo_row_id", &def, &length, &type));
  EXPECT_EQ(def.type, DB_CT_INTEGER);
  EXPECT_EQ(def.size, 10);
  EXPECT_EQ(def.nullable, 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(type, SQL_C_LONG);
  ASSERT_TRUE(vyr::db2::db_describe_pseudo_column(inst_, u"VYR_STATE_ID", &def, &length, &type));
  EXPECT_EQ(def.type, DB_CT_INT64);
  EXPECT_EQ(length, 8);
  EXPECT_EQ(type, SQL_C_SBIGINT);
  // With int64types off the state id is described as DOUBLE, the same choice as for AREA_ID above.
  config_.int64types = 0;
  ASSERT_TRUE(vyr::db2::db_describe_pseudo_column(inst_, u"VYR_STATE_ID", &def, &length, &type));
  EXPECT_EQ(def.type, DB_CT_DOUBLE);
  // A marker value: for an ordinary column the function answers false and must leave the caller's
  // definition as it was.
  def.type = 77;
  EXPECT_FALSE(vyr::db2::db_describe_pseudo_column(inst_, u"OBJECTID", &def, &length, &type));
  EXPECT_EQ(def.type, 77);
}

}  // namespace
