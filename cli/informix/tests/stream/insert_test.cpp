// Inserts through a stream on Informix: the INSERT of the described columns, the layer's
// shape constructor taking two markers (so every later column's marker moves on), a
// table archived in place given its two dates first, a state's rows going to the adds
// table with the state id last, long values written as objects, and what the insert
// refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "connection/ifx_large_objects.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_shape_transfer.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/feature.h"

namespace ifx_insert_test {

constexpr char kCurrent[] = "DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5)";

DB_REGINFO reg_of(int32_t id, int32_t flags, const char16_t* table) {
  DB_REGINFO r{};
  r.registration_id = id;
  r.object_flags = flags;
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(r.table_name, DB_REGINFO_NAME_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return r;
}

class InformixInsert : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    ifxtest::set_archive_time(stream_);
    layer_.layer_id = 7;
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"roads");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    layer_.privileges = QO_PRIV_SELECT | QO_PRIV_INSERT;
    layer_.eflags = 0x10;  // areas only
    layer_.coordref = ref_.ref;
    ref_.ref->srid = 4326;
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // The describe of the inserted columns: a text, an integer and the spatial column.
  void expect_described(const std::string& columns, const std::string& table) {
    expect("SELECT " + columns + " FROM " + table);
    for (size_t at = 0; at <= columns.size();) {
      const size_t comma = columns.find(", ", at);
      std::string name = columns.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      name = name.substr(name.rfind('.') + 1);
      if (name == "name") odbc_.column("name", SQL_VARCHAR, 40, 0, true);
      if (name == "kind" || name == "code") odbc_.column(name.c_str(), SQL_INTEGER, 10, 0, true);
      if (name == "shape") {
        odbc_.column("shape", SQL_LONGVARBINARY, 0, 0, true);
        odbc_.column_type_name("shape", "informix.st_polygon");
      }
      if (name == "notes") odbc_.column("notes", SQL_LONGVARBINARY, 0, 0, true);
      if (comma == std::string::npos) break;
      at = comma + 2;
    }
  }
  TestRef ref_;
  QO_LAYER layer_{};
};

// Each table's statement and the values its rows bind, in the text's order.
TEST_F(InformixInsert, EachTablesRowsBindInTheTextsOrder) {
  TestShape area(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(area.s, 0), 0);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(vyr::informix::db_shape_parameter_encode(area.s, &bytes), 0);
  const std::string shape(bytes.begin(), bytes.end());

  // The layer's table: the constructor's two markers (no annotation: NULL) shift kind.
  stream_->common.layer = &layer_;
  DB_REGINFO roads = reg_of(3, 0x4 | 1, u"roads");
  expect_described("name, ann.roads.shape, kind", "ann.roads");
  expect("INSERT INTO ann.roads (name, shape, kind) VALUES (?,QO_PolyFromVyr(?,?,4326),?)");
  odbc_.binds({"Main", shape, "<null>", "3"});
  odbc_.next_execution();
  odbc_.binds({"<null>", "<null>", "<null>", "4"});
  const VYRWCHAR* road_columns[] = {u"name", u"ann.roads.shape", u"kind"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"ann.roads", &roads, 0, 3, road_columns, nullptr), 0);
  VYRWCHAR name[41] = u"Main";
  int32_t kind = 3;
  void* values[] = {name, area.s, &kind};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, values, 1, 0), 0);
  kind = 4;
  int16_t nulls[] = {DB_IND_NULL, DB_IND_NULL, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, nulls, values, 1, 0), 0) << "a NULL text and shape stay NULL";
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);

  // Archived in place: the row's from-date (the stream's archive time) and the current
  // to-date first.
  DB_REGINFO parcels = reg_of(4, 0x40000 | 1, u"parcels");
  expect_described("code", "ann.parcels");
  expect(std::string("INSERT INTO ann.parcels (KWX_FROM_DATE, KWX_TO_DATE, code) VALUES (?, ") + kCurrent + ", ?)");
  odbc_.binds({"2026-03-29 02:30:00.0", "5"});
  const VYRWCHAR* parcel_columns[] = {u"code"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"ann.parcels", &parcels, 0, 1, parcel_columns, nullptr), 0);
  int32_t code = 5;
  void* parcel_values[] = {&code};
  int16_t one[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, one, parcel_values, 0, 0), 0);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);

  // A state's rows: the adds table, the state id last.
  DB_REGINFO versioned = reg_of(9, 0x8 | 1, u"rivers");
  expect_described("code", "ann.rivers");
  expect("INSERT INTO VYRSCRIPT:'ann'.a9 (code, VYR_STATE_ID) VALUES (?,?)");
  odbc_.binds({"5", "42"});
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"ann.rivers", &versioned, 42, 1, parcel_columns, nullptr), 0);
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, one, parcel_values, 0, 0), 0);
}

// The shapes a stream inserts widen the extent the layer takes at the stream's close; a
// NULL shape widens nothing, and a stream without a layer has no extent to give.
TEST_F(InformixInsert, InsertedShapesWidenTheLayersExtent) {
  TestShape area(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(area.s, 0), 0);
  std::vector<unsigned char> bytes;
  ASSERT_EQ(vyr::informix::db_shape_parameter_encode(area.s, &bytes), 0);
  QO_LAYER out{};
  EXPECT_EQ(DB_layer_update_extent(stream_, &out), QO_FAILURE) << "no layer";
  layer_.minx = 2, layer_.miny = 3, layer_.maxx = 4, layer_.maxy = 5;
  layer_.minz = layer_.minm = 1, layer_.maxz = layer_.maxm = 0;  // none
  stream_->common.layer = &layer_;
  DB_REGINFO roads = reg_of(3, 0x4 | 1, u"roads");
  expect_described("name, shape", "ann.roads");
  expect("INSERT INTO ann.roads (name, shape) VALUES (?,QO_PolyFromVyr(?,?,4326))");
  odbc_.binds({"<null>", "<null>", "<null>"});
  odbc_.next_execution();
  odbc_.binds({"<null>", std::string(bytes.begin(), bytes.end()), "<null>"});
  const VYRWCHAR* columns[] = {u"name", u"shape"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"ann.roads", &roads, 0, 2, columns, nullptr), 0);
  VYRWCHAR name[41] = u"Main";
  void* values[] = {name, area.s};
  int16_t no_shape[] = {DB_IND_NULL, DB_IND_NULL};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, no_shape, values, 1, 0), 0);
  ASSERT_EQ(DB_layer_update_extent(stream_, &out), 0);
  EXPECT_EQ(std::to_string(out.minx) + " " + std::to_string(out.maxy), "2.000000 5.000000") << "nothing written yet";
  int16_t shape[] = {DB_IND_NULL, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, shape, values, 1, 0), 0);
  ASSERT_EQ(DB_layer_update_extent(stream_, &out), 0);
  EXPECT_EQ(out.layer_id, 7);
  EXPECT_DOUBLE_EQ(out.minx, 0);
  EXPECT_DOUBLE_EQ(out.miny, 0);
  EXPECT_DOUBLE_EQ(out.maxx, 10);
  EXPECT_DOUBLE_EQ(out.maxy, 10);
  EXPECT_GT(out.minz, out.maxz) << "a layer without z keeps none";
  EXPECT_DOUBLE_EQ(layer_.maxx, 4) << "the layer's own record is the cache's";
  stream_->common.layer = nullptr;
}

TEST_F(InformixInsert, WhatAnInsertCannotWriteIsRefusedBeforeItsStatement) {
  DB_REGINFO roads = reg_of(3, 0x4 | 1, u"roads");
  const VYRWCHAR* names[] = {u"name"};
  const VYRWCHAR* bad[] = {u"name; DROP TABLE x"};
  EXPECT_EQ(DB_stream_init_insert_table(stream_, u"ann.roads", &roads, 0, 1, bad, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(DB_stream_init_insert_table(stream_, u"ann.roads x", &roads, 0, 1, names, nullptr),
            QO_INVALID_LAYER_NAME);
  // A layer that refuses inserts.
  layer_.privileges = QO_PRIV_SELECT;
  stream_->common.layer = &layer_;
  EXPECT_EQ(DB_stream_init_insert_table(stream_, u"ann.roads", &roads, 0, 1, names, nullptr), QO_NO_PERMISSIONS);
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {nullptr};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), QO_NOT_SET_UP) << "nothing was set up";
  stream_->common.layer = nullptr;
}

// A long value goes into a new smart large object through the column's writer; the
// statement's marker takes the object's pointer, and a NULL value makes no object.
TEST_F(InformixInsert, ALongValueIsWrittenAsAnObjectWhosePointerTheRowTakes) {
  ifxtest::LoStore store;
  ifxtest::use_lo_store(odbc_, &store);
  expect("SELECT name, body FROM ann.docs");
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.column("body", SQL_LONGVARBINARY, 0, 0, true);
  expect("INSERT INTO ann.docs (name, body) VALUES (?,?)");
  odbc_.binds({"first", "lo1"});
  odbc_.next_execution();
  odbc_.binds({"second", "<null>"});
  const VYRWCHAR* columns[] = {u"name", u"body"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"ann.docs", nullptr, 0, 2, columns, nullptr), 0);
  VYRWCHAR name[41] = u"first";
  std::string body = "the body";
  DB_BLOB_VALUE blob{int32_t(body.size()), int32_t(body.size()), reinterpret_cast<uint8_t*>(body.data())};
  void* values[] = {name, &blob};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0);
  EXPECT_EQ(store.objects["lo1"], "the body");
  vyr::core::wcopy(name, 41, u"second");
  given[1] = DB_IND_NULL;
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0);
  EXPECT_EQ(store.objects.size(), 1u) << "a NULL value makes no object";
  // A refused object is the row's failure, before its statement runs.
  store.refuse = "ifx_lo_write";
  given[1] = DB_IND_VALUE;
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), QO_DB_IO_ERROR);
  DB_XERR x{};
  DB_stream_get_xerr(stream_, &x);
  EXPECT_EQ(x.dbms_code, -9810);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  odbc_.model(nullptr);
}

}  // namespace ifx_insert_test
