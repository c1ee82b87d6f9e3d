// Updates in a version's state on Informix, over the fixture of the versioned read the
// state delete tests use: a row of the base or of an ancestor state is copied into the
// adds table under the edited state with the new values and gets a deletes-table row; a
// row the state wrote changes in place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_lo_store.h"
#include "state_fixture.h"
#include "stream/ifx_shape_transfer.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx_state_update_test {

using ifxtest::kVersionedRead;

constexpr char kAdds[] = "VYRSCRIPT:'ann'.a3";

class InformixStateUpdate : public ifxtest::StateEditStream {
 protected:
  void SetUp() override {
    StateEditStream::SetUp();
    vyr::core::wcopy(def_.name, DB_COLUMN_NAME_LEN, u"kind");
    def_.type = DB_CT_INTEGER;
    def_.size = 4;
  }
  // The table's columns, then the versioned read of the update's rows.
  void expect_read(const std::string& where, const std::vector<std::pair<int, int>>& rows) {
    expect("SELECT * FROM ann.roads");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("kind", SQL_INTEGER, 10, 0, true);
    expect("SELECT objectid,VYR_STATE_ID FROM " + vyr::core::narrow(kVersionedRead) + where);
    odbc_.binds({"2", "5", "2", "5"});
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& [id, state] : rows) odbc_.row({std::to_string(id).c_str(), std::to_string(state).c_str()});
  }
  std::string copy_from_base() const {
    return std::string("INSERT INTO ") + kAdds + " (objectid,kind,VYR_STATE_ID) SELECT objectid,?,? FROM ann.roads "
           "WHERE objectid = ?";
  }
  std::string copy_from_adds() const {
    return std::string("INSERT INTO ") + kAdds + " (objectid,kind,VYR_STATE_ID) SELECT objectid,?,? FROM " + kAdds +
           " WHERE objectid = ? AND VYR_STATE_ID = ?";
  }
  void expect_deletes_rows(const std::vector<std::vector<std::string>>& rows) {
    expect("INSERT INTO VYRSCRIPT:'ann'.d3 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
    for (const auto& r : rows) odbc_.binds(r);
  }
  DB_COLUMN_DEF def_{};
};

// A base row and an ancestor's row are copied under the state with the new value and
// marked deleted for it; the state's own row changes in place and loses a pinned mark.
TEST_F(InformixStateUpdate, RowsAreRoutedByTheStateTheyComeFrom) {
  expect("SELECT kind FROM VYRSCRIPT:'ann'.a3 WHERE (VYRSCRIPT:'ann'.a3.kind = 1)");
  expect_read(" WHERE (V__3.kind = 1)", {{1002, 0}, {1001, 2}, {7, 5}});
  expect(copy_from_base());
  odbc_.binds({"9", "5", "1002"});
  odbc_.row_count(1);
  // Each copy's deletes row goes right after it, by the same statement.
  expect_deletes_rows({{"1002", "0", "5"}});
  odbc_.next_execution();
  odbc_.binds({"1001", "2", "5"});
  expect(copy_from_adds());
  odbc_.binds({"9", "5", "1001", "2"});
  odbc_.row_count(1);
  expect(std::string("UPDATE ") + kAdds + " SET kind = ? WHERE objectid = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"9", "7", "5"});
  odbc_.row_count(1);
  expect("DELETE FROM VYRSCRIPT:'ann'.d3 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg_, 1, &def_, u"where ann.roads.kind = 1"), 0);
  int32_t kind = 9;
  int16_t ind[] = {0};
  void* values[] = {&kind};
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg_, &state_, ind, values, 0), 0);
}

// A copy that fails answers its code; the deletes row of the row copied before it is
// still written, and no deletes row goes without its copy.
TEST_F(InformixStateUpdate, AFailedCopyKeepsOnlyTheWholeRows) {
  expect_read(" WHERE objectid = 1002", {{1001, 0}, {1002, 0}});
  expect(copy_from_base());
  odbc_.binds({"9", "5", "1001"});
  odbc_.row_count(1);
  odbc_.next_execution();
  odbc_.binds({"9", "5", "1002"});
  odbc_.fail("23000", -268, "Unique constraint violated.");
  expect_deletes_rows({{"1001", "0", "5"}});
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg_, 1, &def_, 1002), 0);
  int32_t kind = 9;
  int16_t ind[] = {0};
  void* values[] = {&kind};
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg_, &state_, ind, values, 0), QO_DB_IO_ERROR);
}

// The row variant: the row id is the last of each call's values, bound after the
// lineage pairs; the state's own row changes in place.
TEST_F(InformixStateUpdate, TheRowVariantBindsTheRowIdAfterTheLineage) {
  expect("SELECT * FROM ann.roads");
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("kind", SQL_INTEGER, 10, 0, true);
  expect("SELECT objectid,VYR_STATE_ID FROM " + vyr::core::narrow(kVersionedRead) + " WHERE objectid = ?");
  odbc_.binds({"2", "5", "2", "5", "7"});
  odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.row({"7", "5"});
  expect(std::string("UPDATE ") + kAdds + " SET kind = ? WHERE objectid = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"9", "7", "5"});
  odbc_.row_count(1);
  expect("DELETE FROM VYRSCRIPT:'ann'.d3 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  DB_COLUMN_DEF defs[2] = {def_, def_};
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"objectid");
  ASSERT_EQ(DB_stream_update_row_state_init(stream_, &reg_, 2, defs), 0);
  int32_t kind = 9, id = 7;
  int16_t ind[] = {0, 0};
  void* values[] = {&kind, &id};
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg_, &state_, ind, values, 0), 0);
}

// A layer's shape is written by its constructor over two markers (the transfer form and
// the annotation text), both where a base row is copied into the state and where the
// state's own row changes in place; the stream's edit extent takes it.
TEST_F(InformixStateUpdate, AShapeIsWrittenByTheLayersConstructorInBothRoutes) {
  TestRef ref;
  ref.ref->srid = 4326;
  QO_LAYER layer{};
  layer.layer_id = 7;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"ann");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"roads");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  layer.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE;
  layer.eflags = 0x10;
  layer.coordref = ref.ref;
  stream_->common.layer = &layer;
  reg_.object_flags |= DB_REG_LAYER;
  TestShape area(ref.ref, "POLYGON ((1 2, 1 10, 10 10, 10 2, 1 2))");
  ASSERT_EQ(MUB_feature_compress(area.s, 0), 0);
  std::vector<unsigned char> encoded;
  ASSERT_EQ(vyr::informix::db_shape_parameter_encode(area.s, &encoded), 0);
  const std::string bytes(encoded.begin(), encoded.end());

  expect("SELECT shape FROM VYRSCRIPT:'ann'.a3 WHERE (VYRSCRIPT:'ann'.a3.kind = 1)");
  expect("SELECT * FROM ann.roads");
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("kind", SQL_INTEGER, 10, 0, true);
  odbc_.column("shape", SQL_LONGVARBINARY, 0, 0, true);
  expect("SELECT objectid,VYR_STATE_ID FROM " + vyr::core::narrow(kVersionedRead) + " WHERE (V__3.kind = 1)");
  odbc_.binds({"2", "5", "2", "5"});
  odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.row({"1002", "0"});
  odbc_.row({"7", "5"});
  expect(std::string("INSERT INTO ") + kAdds +
         " (objectid,kind,shape,VYR_STATE_ID) SELECT objectid,kind,QO_PolyFromVyr(?,?,4326),? FROM ann.roads WHERE "
         "objectid = ?");
  odbc_.binds({bytes, "<null>", "5", "1002"});
  odbc_.row_count(1);
  expect_deletes_rows({{"1002", "0", "5"}});
  expect(std::string("UPDATE ") + kAdds + " SET shape = QO_PolyFromVyr(?,?,4326) WHERE objectid = ? AND VYR_STATE_ID = ?");
  odbc_.binds({bytes, "<null>", "7", "5"});
  odbc_.row_count(1);
  expect("DELETE FROM VYRSCRIPT:'ann'.d3 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});

  DB_COLUMN_DEF shape{};
  vyr::core::wcopy(shape.name, DB_COLUMN_NAME_LEN, u"shape");
  shape.type = DB_CT_SHAPE;
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg_, 1, &shape, u"where ann.roads.kind = 1"), 0);
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {area.s};
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg_, &state_, ind, values, 0), 0);
  const double want[4] = {1, 2, 10, 10};
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(stream_->edit_extent[i], want[i]) << i;
  stream_->common.layer = nullptr;
}

// An XML column in a state: each row's documents read with it. A row of another state
// keeps its version's document: the new value is a new document under a new id, written
// before the row refers to it. The state's own row changes a document no other row refers
// to in place under its id (a NULL value deletes it); one it shares stays, and the new
// value is a new document.
class InformixStateUpdateXml : public InformixStateUpdate {
 protected:
  void SetUp() override {
    InformixStateUpdate::SetUp();
    ifxtest::use_lo_store(odbc_, &store_);
    next_id() = 9;
    inst_->common.hooks.xml_id_range_get = [](void*, int32_t registration, const VYRWCHAR*, int32_t) -> int64_t {
      return registration == 3 ? next_id()++ : -1;
    };
    reg_.object_flags |= DB_REG_XML;
    vyr::core::wcopy(def_.name, DB_COLUMN_NAME_LEN, u"doc");
    def_.type = DB_CT_XML;
    def_.size = 0;
  }
  void TearDown() override {
    odbc_.model(nullptr);
    InformixStateUpdate::TearDown();
  }
  static int64_t& next_id() {
    static int64_t id = 9;
    return id;
  }
  // The table's columns, the catalogue's XML column, then the read with each row's document.
  void expect_read(const std::vector<std::vector<const char*>>& rows) {
    expect("SELECT * FROM ann.roads");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("kind", SQL_INTEGER, 10, 0, true);
    odbc_.column("doc", SQL_INTEGER, 10, 0, true);
    // The describe tells the column of document ids as the XML column it is.
    expect("SELECT column_id, column_name, index_id, xflags FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE "
           "registration_id = ? ORDER BY column_id");
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
    odbc_.binds({"3"});
    odbc_.row({"5", "doc", "0", "2"});
    expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
           "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ?");
    odbc_.binds({"3"});
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("config_keyword", SQL_VARCHAR, 32, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
    odbc_.row({"5", "doc", nullptr, "1", "", "2"});
    expect("SELECT objectid,VYR_STATE_ID,doc FROM " + vyr::core::narrow(kVersionedRead) + " WHERE objectid = 7");
    odbc_.binds({"2", "5", "2", "5"});
    odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("doc", SQL_INTEGER, 10, 0, true);
    for (const auto& r : rows) odbc_.row(r);
  }
  int run(int16_t indicator) {
    blob_ = DB_BLOB_VALUE{int32_t(doc_.size()), int32_t(doc_.size()), reinterpret_cast<uint8_t*>(doc_.data())};
    void* values[] = {&blob_};
    int16_t ind[] = {indicator};
    if (int rc = DB_stream_set_row_state_init(stream_, &reg_, 1, &def_, 7)) return rc;
    return DB_stream_execute_update_state(stream_, &reg_, &state_, ind, values, 0);
  }
  static constexpr const char* kDocInsert =
      "INSERT INTO ann.vyr_xml_doc5 (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)";
  // How many rows of the table and of the adds table hold document 6.
  void holders(const char* business, const char* adds) {
    expect(std::string("SELECT COUNT(*) FROM ann.roads WHERE doc = ? UNION ALL SELECT COUNT(*) FROM ") + kAdds +
           " WHERE doc = ? ");
    odbc_.binds({"6", "6"});
    odbc_.column("count", SQL_BIGINT, 19, 0, false);
    odbc_.row({business});
    odbc_.row({adds});
  }
  void in_place(const char* doc) {
    expect(std::string("UPDATE ") + kAdds + " SET doc = ? WHERE objectid = ? AND VYR_STATE_ID = ?");
    odbc_.binds({doc, "7", "5"});
    odbc_.row_count(1);
    expect("DELETE FROM VYRSCRIPT:'ann'.d3 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
    odbc_.binds({"7", "5"});
  }
  ifxtest::LoStore store_;
  std::string doc_ = "<doc><title>sea</title></doc>";
  DB_BLOB_VALUE blob_{};
};

TEST_F(InformixStateUpdateXml, ABaseRowsNewValueIsANewDocumentAndTheStatesOwnIsChangedInPlace) {
  expect_read({{"1002", "0", "4"}, {"7", "5", "6"}});
  expect(kDocInsert);
  odbc_.binds({"9", "<null>", "lo1", "lo2"});
  expect(std::string("INSERT INTO ") + kAdds +
         " (objectid,kind,doc,VYR_STATE_ID) SELECT objectid,kind,?,? FROM ann.roads WHERE objectid = ?");
  odbc_.binds({"9", "5", "1002"});
  odbc_.row_count(1);
  expect_deletes_rows({{"1002", "0", "5"}});
  holders("0", "1");
  in_place("6");
  expect("UPDATE ann.vyr_xml_doc5 SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (?)");
  odbc_.binds({"lo3", "<null>", "lo4", "6"});
  ASSERT_EQ(run(DB_IND_VALUE), 0) << odbc_.faults();
  EXPECT_EQ(store_.objects["lo1"], doc_);
  EXPECT_EQ(store_.objects["lo3"], doc_);
}

TEST_F(InformixStateUpdateXml, ASharedDocumentStaysAndANullValueDeletesOnlyTheStatesOwn) {
  {
    SCOPED_TRACE("a document another row refers to");
    expect_read({{"7", "5", "6"}});
    holders("1", "1");
    expect(kDocInsert);
    odbc_.binds({"9", "<null>", "lo1", "lo2"});
    in_place("9");
    ASSERT_EQ(run(DB_IND_VALUE), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
  }
  odbc_.reset();
  ifxtest::use_lo_store(odbc_, &store_);
  store_.objects.clear();
  {
    SCOPED_TRACE("a NULL value");
    expect_read({{"7", "5", "6"}});
    holders("0", "1");
    in_place("<null>");
    expect("DELETE FROM ann.vyr_xml_doc5 WHERE vyr_xml_id IN (?)");
    odbc_.binds({"6"});
    ASSERT_EQ(run(DB_IND_NULL), 0) << odbc_.faults();
    EXPECT_TRUE(store_.objects.empty()) << "no document written";
  }
}

// A row that fails after its new document was written takes the document back with it:
// inside the user's transaction to the row's savepoint, outside one with the row's own
// unit of work. The user's earlier work stays.
TEST_F(InformixStateUpdateXml, AFailedRowTakesBackTheDocumentWrittenForIt) {
  for (const bool user_transaction : {true, false}) {
    SCOPED_TRACE(user_transaction ? "in the user's transaction" : "outside a user transaction");
    odbc_.reset();
    ifxtest::use_lo_store(odbc_, &store_);
    if (user_transaction) ASSERT_EQ(DB_trans_user_start(inst_), 0);
    expect_read({{"1002", "0", "4"}});
    if (user_transaction) expect("SAVEPOINT vyr_state_row");
    expect(kDocInsert);
    // The large-object store numbers its objects on through both cases.
    odbc_.binds({"9", "<null>", user_transaction ? "lo1" : "lo3", user_transaction ? "lo2" : "lo4"});
    expect(std::string("INSERT INTO ") + kAdds +
           " (objectid,kind,doc,VYR_STATE_ID) SELECT objectid,kind,?,? FROM ann.roads WHERE objectid = ?");
    odbc_.binds({"9", "5", "1002"});
    odbc_.fail("23000", -268, "Unique constraint violated.");
    if (user_transaction) expect("ROLLBACK TO SAVEPOINT vyr_state_row");
    EXPECT_EQ(run(DB_IND_VALUE), QO_DB_IO_ERROR);
    EXPECT_EQ(odbc_.faults(), "");
    if (user_transaction) {
      EXPECT_EQ(odbc_.transactions(), "") << "the user's transaction stays open";
      ASSERT_EQ(DB_trans_user_rollback(inst_), 0);
    } else {
      const std::string ended = odbc_.transactions();
      EXPECT_NE(ended.find("rollback"), std::string::npos) << ended;
    }
    next_id() = 9;
  }
}

TEST_F(InformixStateUpdate, WhatTheSetUpRefuses) {
  int32_t kind = 9;
  int16_t ind[] = {0};
  void* values[] = {&kind};
  EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg_, &state_, ind, values, 0), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_update_state_init(stream_, &reg_, 0, &def_, u""), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_update_row_state_init(stream_, &reg_, 1, &def_), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_update_state_init(stream_, &reg_, 1, &def_, u"kind = 1; DROP TABLE x"), QO_SQL_SYNTAX_ERROR);
}

}  // namespace ifx_state_update_test
