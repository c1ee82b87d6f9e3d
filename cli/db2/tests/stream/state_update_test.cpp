// Updates in a version's state on DB2 over the scripted driver, with scripted state ids:
// each row of the versioned read of GIS.PARCELS (registration 12, state 5 of lineage 2)
// goes by the state it comes from: changed in place in A12 when state 5 wrote it, else
// copied into A12 under state 5 with its old version marked deleted in D12. The business
// table is never written; a condition is checked on A12 first; ordered updates check the
// caller's row ids; what is refused before any statement.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"

#include "connection/db2_instance.h"
#include "stream/db2_shape_value.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "db2_xml_catalogue.h"
#include "state_edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace db2_state_update_test {

using db2test::scripted_db2;

constexpr const char* kInPlace = "UPDATE GISDB.GIS.A12 SET NAME = ? WHERE OBJECTID = ? AND VYR_STATE_ID = ?";
constexpr const char* kUnpin =
    "DELETE FROM GISDB.GIS.D12 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?";
constexpr const char* kCopyFromBase =
    "INSERT INTO GISDB.GIS.A12 (OBJECTID,NAME,AREA,VYR_STATE_ID) SELECT OBJECTID,?,AREA,? FROM GIS.PARCELS WHERE "
    "OBJECTID = ?";
constexpr const char* kCopyFromAncestor =
    "INSERT INTO GISDB.GIS.A12 (OBJECTID,NAME,AREA,VYR_STATE_ID) SELECT OBJECTID,?,AREA,? FROM GISDB.GIS.A12 WHERE "
    "OBJECTID = ? AND VYR_STATE_ID = ?";
constexpr const char* kDeletesInsert =
    "INSERT INTO GISDB.GIS.D12 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";
constexpr const char* kLineage = db2test::kStateLineage;

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size) {
  DB_COLUMN_DEF d{};
  vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type;
  d.size = size;
  return d;
}

class Db2StateUpdate : public db2test::Db2StateEditTest {
 protected:
  // The business table's columns, described at the first execution.
  void expect_describe() {
    expect_primary("SELECT * FROM GIS.PARCELS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
    scripted_db2().column("AREA", SQL_DOUBLE, 15, 0, true);
  }
  // The versioned read of the row ids and states (a client's condition reads every
  // column), then `rest`.
  std::string rows_read(const std::string& rest, bool whole_rows = false) {
    std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"VYR_STATE_ID"};
    if (whole_rows) columns.insert(columns.end(), {u"NAME", u"AREA"});
    return versioned_read(columns) + rest;
  }
  void answer_rows(const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  std::vector<DB_COLUMN_DEF> name_only_ = {column(u"NAME", DB_CT_NSTRING, 20)};
  std::vector<DB_COLUMN_DEF> name_and_id_ = {column(u"NAME", DB_CT_NSTRING, 20), column(u"OBJECTID", DB_CT_INTEGER, 4)};
};

// A row state 5 wrote changes in place; a base row and an ancestor's row are copied into
// A12 under state 5, each with a D12 row from the state it came from. The condition is
// checked on A12 at set-up, then read through the version with its table names as the
// read's name, in parentheses.
TEST_F(Db2StateUpdate, RowsGoByTheirState) {
  expect_primary("SELECT NAME FROM GISDB.GIS.A12 WHERE (GISDB.GIS.A12.AREA > 2 OR ZONE = 1)");
  ASSERT_EQ(DB_stream_update_state_init(s_, &reg_, 1, name_only_.data(), u"where PARCELS.AREA > 2 OR ZONE = 1"), 0);
  next_case();
  expect_describe();
  expect_primary(rows_read(" WHERE (V__12.AREA > 2 OR ZONE = 1)", true));
  binds(kLineage);
  answer_rows({{"1", "5"}, {"2", "0"}, {"3", "3"}});
  expect_primary(kInPlace);
  scripted_db2().binds({"Main St", "1", "5"});
  scripted_db2().row_count(1);
  expect_primary(kUnpin);
  scripted_db2().binds({"1", "5"});
  expect_primary(kCopyFromBase);
  scripted_db2().binds({"Main St", "5", "2"});
  scripted_db2().row_count(1);
  expect_primary(kDeletesInsert);
  scripted_db2().binds({"2", "0", "5"});
  scripted_db2().binds({"3", "3", "5"});
  expect_primary(kCopyFromAncestor);
  scripted_db2().binds({"Main St", "5", "3", "3"});
  scripted_db2().row_count(1);
  std::u16string name = u"Main St";
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {name.data()};
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  EXPECT_EQ(scripted_db2().statements().find("UPDATE GIS.PARCELS"), std::string::npos)
      << "the business table is never written";
  // Outside a client's transaction each copied row and its deletes row count twice
  // against the commit interval (one edit here).
  EXPECT_EQ(scripted_db2().counts().commits, 2);
  next_case();
}

// One row by its id per execution: the read is prepared once and run again with each
// id; a row the version does not hold, and a row changed meanwhile, update nothing.
TEST_F(Db2StateUpdate, OneRowByItsIdEachExecution) {
  ASSERT_EQ(DB_stream_update_row_state_init(s_, &reg_, 2, name_and_id_.data()), 0);
  expect_describe();
  expect_primary(rows_read(" WHERE OBJECTID = ?"));
  binds(std::string(kLineage) + ";7");
  answer_rows({{"7", "3"}});
  scripted_db2().next_execution();
  binds(std::string(kLineage) + ";8");
  expect_primary(kCopyFromAncestor);
  scripted_db2().binds({"Elm", "5", "7", "3"});
  scripted_db2().row_count(1);
  expect_primary(kDeletesInsert);
  scripted_db2().binds({"7", "3", "5"});
  std::u16string name = u"Elm";
  int32_t id = 7;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {name.data(), &id};
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  id = 8;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), QO_NO_ROWS_UPDATED);
  next_case();
  // The version shows the row in state 5, but its adds row changed meanwhile.
  ASSERT_EQ(DB_stream_set_row_state_init(s_, &reg_, 1, name_only_.data(), 9), 0);
  expect_describe();
  expect_primary(rows_read(" WHERE OBJECTID = 9"));
  binds(kLineage);
  answer_rows({{"9", "5"}});
  expect_primary(kInPlace);
  scripted_db2().binds({"Elm", "9", "5"});
  scripted_db2().row_count(0);
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), QO_NO_ROWS_UPDATED);
  next_case();
}

// An ordered update reads its rows once in row-id order and steps one row per call: an
// id the read skips is out of sequence (-301), one past its end not found (-22).
TEST_F(Db2StateUpdate, OrderedIdsAreCheckedAgainstTheRead) {
  const int64_t ids[] = {3, 4, 6};
  ASSERT_EQ(DB_stream_update_ordered_state_init(s_, &reg_, ids, 3, 2, name_and_id_.data(), &state_), 0);
  expect_describe();
  expect_primary(rows_read(" WHERE OBJECTID IN (?,?,?) ORDER BY OBJECTID"));
  binds(std::string(kLineage) + ";3;4;6");
  answer_rows({{"3", "5"}, {"6", "5"}});
  expect_primary(kInPlace);
  scripted_db2().binds({"Oak", "3", "5"});
  scripted_db2().row_count(1);
  expect_primary(kUnpin);
  scripted_db2().binds({"3", "5"});
  std::u16string name = u"Oak";
  int32_t id = 3;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {name.data(), &id};
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  id = 4;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), QO_ROW_OUT_OF_SEQUENCE);
  next_case();

  // 151 ids: a read of the first 150, and of the 151st once an execution expects it.
  std::vector<int64_t> many;
  std::string markers;
  for (int64_t i = 1; i <= 151; ++i) many.push_back(i);
  for (int i = 1; i <= 150; ++i) markers += i > 1 ? ",?" : "?";
  std::string first_ids;
  for (int i = 1; i <= 150; ++i) first_ids += ";" + std::to_string(i);
  ASSERT_EQ(DB_stream_update_ordered_state_init(s_, &reg_, many.data(), 151, 2, name_and_id_.data(), &state_), 0);
  expect_describe();
  expect_primary(rows_read(" WHERE OBJECTID IN (" + markers + ") ORDER BY OBJECTID"));
  binds(std::string(kLineage) + first_ids);
  answer_rows({{"1", "5"}});
  expect_primary(kInPlace);
  scripted_db2().binds({"Oak", "1", "5"});
  scripted_db2().row_count(1);
  expect_primary(kUnpin);
  scripted_db2().binds({"1", "5"});
  expect_describe();
  expect_primary(rows_read(" WHERE OBJECTID IN (?) ORDER BY OBJECTID"));
  binds(std::string(kLineage) + ";151");
  answer_rows({{"151", "5"}});
  expect_primary(kInPlace);
  scripted_db2().binds({"Oak", "151", "5"});
  scripted_db2().row_count(1);
  expect_primary(kUnpin);
  scripted_db2().binds({"151", "5"});
  id = 1;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  id = 151;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  next_case();

  ASSERT_EQ(DB_stream_update_ordered_state_init(s_, &reg_, ids, 1, 2, name_and_id_.data(), &state_), 0);
  expect_describe();
  expect_primary(rows_read(" WHERE OBJECTID IN (?) ORDER BY OBJECTID"));
  binds(std::string(kLineage) + ";3");
  answer_rows({});
  id = 3;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), QO_ROW_NOEXIST);
  next_case();
}

// A layer's shape in a state: the Spatial Extender's constructor over the shape's value
// and its annotation text takes two markers, and the markers after it move up one.
class Db2StateUpdateLayer : public Db2StateUpdate {
 protected:
  void SetUp() override {
    Db2StateUpdate::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    ref_.ref->srid = 2000000001;
    db2test::parcels_layer(&layer_, ref_.ref, QO_PRIV_SELECT | QO_PRIV_UPDATE);
    int16_t counter = 0;
    ASSERT_EQ(db_layer_cache_add_bulk(inst_, &layer_, &counter), 0);
    db_layer_cache_end_bulk(inst_);
    reg_.object_flags |= DB_REG_LAYER;
  }
  void expect_layer_describe() {
    expect_primary("SELECT * FROM GIS.PARCELS");
    scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("SHAPE", -98, 1048576, 0, true);
    scripted_db2().column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
    scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
  }
  std::string value_of(KxShape shape) {
    std::vector<unsigned char> v;
    EXPECT_EQ(vyr::db2::db_shape_value_encode(shape, layer_, &v), 0);
    return std::string(v.begin(), v.end());
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

TEST_F(Db2StateUpdateLayer, TheShapesConstructorTakesTwoMarkersInTheCopyAndInPlace) {
  const std::string constructor =
      "DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as varchar(255)),2000000001)";
  std::vector<DB_COLUMN_DEF> defs = {column(u"SHAPE", DB_CT_SHAPE, 0), column(u"NAME", DB_CT_NSTRING, 20),
                                     column(u"OBJECTID", DB_CT_INTEGER, 4)};
  ASSERT_EQ(DB_stream_update_row_state_init(s_, &reg_, 3, defs.data()), 0);
  // The set-up gives the stream the table's layer, with which the server describes the
  // shape column to its client.
  ASSERT_NE(s_->common.layer, nullptr);
  EXPECT_EQ(s_->common.layer->layer_id, layer_.layer_id);
  EXPECT_EQ(vyr::core::narrow(s_->spatial_column), vyr::core::narrow(layer_.spatial_column));
  TestShape square(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  MUB_ANNO anno{};
  vyr::core::wcopy(anno.text, MUB_ANNO_TEXT_LEN + 1, u"lot 4");
  expect_layer_describe();
  expect_primary(rows_read(" WHERE OBJECTID = ?"));
  binds(std::string(kLineage) + ";9");
  answer_rows({{"9", "0"}});
  scripted_db2().next_execution();
  binds(std::string(kLineage) + ";9");
  scripted_db2().row({"9", "5"});
  expect_primary("INSERT INTO GISDB.GIS.A12 (OBJECTID,SHAPE,NAME,VYR_STATE_ID) SELECT OBJECTID," + constructor +
                 ",?,? FROM GIS.PARCELS WHERE OBJECTID = ?");
  scripted_db2().binds({value_of(square.s), "<null>", "Elm", "5", "9"});
  scripted_db2().row_count(1);
  expect_primary(kDeletesInsert);
  scripted_db2().binds({"9", "0", "5"});
  expect_primary("UPDATE GISDB.GIS.A12 SET SHAPE = " + constructor +
                 ",NAME = ? WHERE OBJECTID = ? AND VYR_STATE_ID = ?");
  scripted_db2().binds({value_of(square.s), "lot 4", "Oak", "9", "5"});
  scripted_db2().row_count(1);
  expect_primary(kUnpin);
  scripted_db2().binds({"9", "5"});
  std::u16string name = u"Elm";
  int32_t id = 9;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {square.s, name.data(), &id};
  // The base row is copied into state 5 ...
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  // ... and then changed in place there, its annotation text with it.
  name = u"Oak";
  square.s->anno = &anno;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0);
  square.s->anno = nullptr;
  next_case();
}

// A row's document in a versioned update: the state's own row alone refers to 501, which
// is rewritten in place under its id once the row is; an ancestor's row shares 502 with
// its version, which keeps it, and the copy into the state refers to a new document.
TEST_F(Db2StateUpdate, ASharedDocumentStaysAndTheRowGetsANewOne) {
  reg_.object_flags |= DB_REG_XML;
  int64_t next_id = 601;
  inst_->common.hooks.server_context = &next_id;
  inst_->common.hooks.xml_id_range_get = [](void* ctx, int32_t, const VYRWCHAR*, int32_t count) -> int64_t {
    auto* next = static_cast<int64_t*>(ctx);
    const int64_t id = *next;
    *next += count;
    return id;
  };
  std::vector<DB_COLUMN_DEF> defs = {column(u"DOC", DB_CT_XML, 0), column(u"OBJECTID", DB_CT_INTEGER, 4)};
  ASSERT_EQ(DB_stream_update_row_state_init(s_, &reg_, 2, defs.data()), 0);
  // The business table's columns, DOC the XML column 5 (plain documents, no index).
  expect_primary("SELECT * FROM GIS.PARCELS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  db2test::expect_xml_column_marks({{"5", "DOC", nullptr, "130"}}, primary_);
  db2test::expect_xml_column_info("5", "DOC", nullptr, "130");
  const std::string read = versioned_read({u"OBJECTID", u"VYR_STATE_ID", u"DOC"});
  expect_primary("SELECT OBJECTID,VYR_STATE_ID,DOC" + read.substr(std::string("SELECT OBJECTID,VYR_STATE_ID").size()) +
                 " WHERE OBJECTID = ?");
  binds(std::string(kLineage) + ";9");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"9", "5", "501"});
  scripted_db2().next_execution();
  binds(std::string(kLineage) + ";10");
  scripted_db2().row({"10", "3", "502"});
  const std::string doc = "<parcel><name>North</name></parcel>";
  // Row 9: 501 is its alone.
  expect_primary(
      "SELECT DOC,0 as VYR_STATE_ID_W FROM GIS.PARCELS WHERE DOC = ? UNION ALL SELECT DOC,VYR_STATE_ID FROM "
      "GISDB.GIS.A12 WHERE DOC = ?");
  scripted_db2().binds({"501", "501"});
  scripted_db2().column("DOC", SQL_INTEGER, 10, 0, true);
  scripted_db2().column("VYR_STATE_ID_W", SQL_BIGINT, 19, 0, false);
  scripted_db2().row({"501", "5"});
  expect_primary("UPDATE GIS.VYR_XML_DOC5 SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (? )");
  scripted_db2().binds({doc, "<null>", " ; North", "501"});
  expect_primary("UPDATE GISDB.GIS.A12 SET DOC = ? WHERE OBJECTID = ? AND VYR_STATE_ID = ?");
  scripted_db2().binds({"501", "9", "5"});
  scripted_db2().row_count(1);
  expect_primary(kUnpin);
  scripted_db2().binds({"9", "5"});
  // Row 10: its version keeps 502; the copy into state 5 refers to 601.
  expect_primary("INSERT INTO GIS.VYR_XML_DOC5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)");
  scripted_db2().binds({"601", "<null>", doc, " ; North"});
  expect_primary("INSERT INTO GISDB.GIS.A12 (OBJECTID,DOC,VYR_STATE_ID) SELECT OBJECTID,?,? FROM GISDB.GIS.A12 WHERE "
                 "OBJECTID = ? AND VYR_STATE_ID = ?");
  scripted_db2().binds({"601", "5", "10", "3"});
  scripted_db2().row_count(1);
  expect_primary(kDeletesInsert);
  scripted_db2().binds({"10", "3", "5"});
  std::string bytes = doc;
  DB_BLOB_VALUE v{};
  v.length = int32_t(bytes.size());
  v.data = reinterpret_cast<uint8_t*>(bytes.data());
  int32_t id = 9;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {&v, &id};
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0)
      << vyr::core::narrow(s_->common.xerr.message);
  id = 10;
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), 0)
      << vyr::core::narrow(s_->common.xerr.message);
  EXPECT_EQ(next_id, 602) << "one new document";
  next_case();
}

TEST_F(Db2StateUpdate, WhatIsNotUpdatedHereIsRefusedUnsent) {
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, nullptr, nullptr, 0), QO_INVALID_POINTER);
  int16_t ind[] = {DB_IND_VALUE};
  std::u16string name = u"x";
  void* values[] = {name.data()};
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), QO_NOT_SET_UP);
  for (int32_t flags : {DB_REG_XML | 0x400000, DB_REG_RASTER | 0x400000}) {
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION | flags;
    EXPECT_EQ(DB_stream_set_row_state_init(s_, &reg_, 1, name_only_.data(), 1), QO_FUNCTION_NOT_SUPPORTED) << flags;
  }
  reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_stream_update_state_init(s_, &reg_, 1, name_only_.data(), u"NAME = 'a'; DROP TABLE GIS.PARCELS"),
            QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_stream_update_row_state_init(s_, &reg_, 1, name_only_.data()), QO_INVALID_PARAM_VALUE)
      << "the row id alone updates nothing";
  EXPECT_EQ(DB_stream_execute_update_state(s_, &reg_, &state_, ind, values, 0), QO_NOT_SET_UP)
      << "a refused set-up leaves none behind";
  EXPECT_EQ(scripted_db2().statements(), "");
  next_case();
}

}  // namespace db2_state_update_test
