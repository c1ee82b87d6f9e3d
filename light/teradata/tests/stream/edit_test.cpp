// Row editing over the scripted driver: the privilege lookup before any edit, the
// INSERT prepared and bound once with every row's values and shape text, updates by the
// key column, deletes by condition, by key batches and as one prepared statement, and
// the refusals that stop an edit before any SQL is sent.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../td_scripted.h"
#include "catalog/td_privileges.h"
#include "stream/td_stream.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

using tdtest::W;

// The privilege masks of the current user and of a named user.
constexpr const char* kMaskHead =
    " SELECT MAX (CASE AccessRight WHEN 'R' THEN 2 ELSE 0 END) +        MAX (CASE AccessRight WHEN 'I' THEN 8 ELSE 0 "
    "END) +        MAX (CASE AccessRight WHEN 'U' THEN 4 ELSE 0 END) +        MAX (CASE AccessRight WHEN 'D' THEN 16 "
    "ELSE 0 END) AS mask ";
const std::string kMaskSql = std::string(kMaskHead) +
                             " FROM   DBC.UserRightsV  WHERE  DatabaseName = ? AND         TableName = ? AND  "
                             "       ColumnName = 'All'  GROUP BY DatabaseName,TableName";
const std::string kUserMaskSql = std::string(kMaskHead) +
                                 " FROM   DBC.AllRightsV WHERE  UserName = ? AND         DatabaseName = ? AND   "
                                 "      TableName = ? AND         ColumnName = 'All'  GROUP BY DatabaseName,TableName";
constexpr const char* kGeomInfoSql =
    " SELECT    CASE geom_type    WHEN 'ST_POINT'           THEN 1    WHEN 'ST_LINESTRING'      THEN 3    WHEN "
    "'ST_POLYGON'         THEN 5    WHEN 'ST_MULTIPOINT'      THEN 7    WHEN 'ST_MULTILINESTRING' THEN 9    WHEN "
    "'ST_MULTIPOLYGON'    THEN 11    ELSE 0    END AS geometry_type,    coord_dimension  FROM "
    "SYSSPATIAL.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ? ";
constexpr const char* kInsertSql =
    "INSERT INTO GIS.PARCELS ( ID, NAME, SHAPE ) VALUES ( ? , ? ,  NEW ST_Geometry(CAST(? AS CLOB), ?) ) ";
constexpr const char* kUpdateSql =
    "UPDATE GIS.PARCELS SET  NAME = ?,  SHAPE = NEW ST_Geometry(CAST(? AS CLOB), ?) WHERE OBJECTID = ?";

DB_COLUMN_DEF def(const char* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF d{};
  for (size_t i = 0; name[i] && i + 1 < DB_COLUMN_NAME_LEN; ++i) d.name[i] = static_cast<VYRWCHAR>(name[i]);
  d.type = type;
  d.size = size;
  d.nullable = 1;
  return d;
}

class TdEdit : public tdtest::Scripted {
 protected:
  ~TdEdit() override {
    if (shape_) KxShapeFree(shape_);
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
  }
  void open_stream() {
    open_ready();
    DB_STREAM_OPTIONS o{};
    o.maxarraysize = 10;
    DB_STREAM_CALLER caller{u"EDITOR1", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &o), 0);
    new_params();
  }
  // The scripted driver answers a prepared statement's rows at every execution: a
  // lookup with a new answer needs the cached privilege query prepared again.
  void forget_mask() { vyr::teradata::db_get_access_info_clear(inst_); }
  // The privilege lookup of the current user on GIS.PARCELS, answering `mask`.
  void expect_mask(const char* mask) {
    odbc_.expect(kMaskSql.c_str());
    odbc_.binds({"GIS", "PARCELS"});
    if (mask) odbc_.row({mask});
  }
  // The description of the insert columns and the geometry catalogue's row.
  void expect_describe() {
    odbc_.expect("SELECT ID, NAME, SHAPE FROM GIS.PARCELS ");
    odbc_.column("ID", SQL_INTEGER, 10, 0, false);
    odbc_.column("NAME", SQL_VARCHAR, 8, 0, true);
    odbc_.column("SHAPE", SQL_LONGVARCHAR, 64000, 0, true);
    odbc_.expect(kGeomInfoSql);
    odbc_.binds({"GIS", "PARCELS", "SHAPE"});
    odbc_.row({"5", "2"});
  }
  int init_insert() {
    const VYRWCHAR* columns[] = {u"id", u"name", u"shape"};
    return DB_stream_init_insert_noreg_table(stream_, u"gis.parcels", 3, columns);
  }
  // A point in the stream layer's coordinate reference.
  COMPRESSED_FEATURE* point(double x, double y, const double* z = nullptr) {
    if (shape_) KxShapeFree(shape_);
    shape_ = nullptr;
    KxCoordRef* ref = stream_->common.layer->coordref;
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
    EXPECT_EQ(KxShapeCreate(ref, &shape_), 0);
    const double xy[] = {x, y};
    EXPECT_EQ(KxShapeGeneratePoint(1, xy, z, nullptr, shape_), 0);
    EXPECT_EQ(MUB_feature_compress(shape_, z ? MUB_COMP_Z : 0), 0) << "a client's shape comes in transfer form";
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
  size_t params_seen_ = 0;
};

TEST_F(TdEdit, InsertPreparesOnceAndSendsEveryRowWithItsShapeText) {
  open_stream();
  expect_mask("10");
  expect_describe();
  odbc_.expect(kInsertSql);
  odbc_.binds({"7", "Lot 7", "POINT (1 2)", "4326"});
  odbc_.binds({"8", "<null>", "<null>", "<null>"});
  ASSERT_EQ(init_insert(), 0);
  EXPECT_EQ(new_params(), "1=GIS;2=PARCELS;\n1=GIS;2=PARCELS;3=SHAPE;\n") << "owner and table bound, never written";
  ASSERT_NE(stream_->common.layer, nullptr);
  EXPECT_EQ(stream_->common.layer->eflags, 0x81 | 0x10) << "an ST_POLYGON column of two dimensions";
  EXPECT_EQ(stream_->spatial_column_index, 2);
  stream_->srid = 4326;

  std::vector<DB_COLUMN_DEF> defs = {def("ID", DB_CT_INTEGER), def("NAME", DB_CT_STRING, 8),
                                     def("SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0) << "bound once; the second call changes nothing";

  int32_t id = 7;
  const VYRWCHAR* name = u"Lot 7";
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {&id, const_cast<VYRWCHAR*>(name), point(1, 2)};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), 0);
  EXPECT_EQ(new_params(), "1=7;2=Lot 7;3=POINT (1 2);4=4326;\n");

  // The same statement for the next row; a NULL shape sends a NULL SRID as well.
  id = 8;
  ind = {DB_IND_VALUE, DB_IND_NULL, DB_IND_NULL};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), 0);
  EXPECT_EQ(new_params(), "1=8;2=<null>;3=<null>;4=<null>;\n");
  EXPECT_EQ(odbc_.statements().find(kInsertSql), odbc_.statements().rfind(kInsertSql)) << "prepared once";
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
}

// The client names the shape column's reference after the set-up: the rows carry its
// SRID (the stream's own -1 would put every shape out of its column's system).
TEST_F(TdEdit, AReferenceNamedAfterTheSetUpGivesTheRowsItsSrid) {
  open_stream();
  expect_mask("10");
  expect_describe();
  odbc_.expect(kInsertSql);
  odbc_.binds({"7", "Lot 7", "POINT (1 2)", "4326"});
  ASSERT_EQ(DB_stream_set_noreg_insert_mode(stream_, 1), 0);  // as the server sets up an insert
  ASSERT_EQ(init_insert(), 0);
  new_params();
  EXPECT_EQ(stream_->srid, -1) << "no reference yet";
  KxCoordRef* named = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&named), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(named, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  named->srid = 4326;
  EXPECT_EQ(DB_stream_set_coordref(stream_, 2, named), 0);
  KxCoordRefFree(named);
  EXPECT_EQ(stream_->srid, 4326);

  std::vector<DB_COLUMN_DEF> defs = {def("ID", DB_CT_INTEGER), def("NAME", DB_CT_STRING, 8),
                                     def("SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  int32_t id = 7;
  const VYRWCHAR* name = u"Lot 7";
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {&id, const_cast<VYRWCHAR*>(name), point(1, 2)};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), 0);
  EXPECT_EQ(new_params(), "1=7;2=Lot 7;3=POINT (1 2);4=4326;\n");
}

TEST_F(TdEdit, InsertRefusalsStopTheRowOrTheSetUp) {
  open_stream();
  // SELECT alone: no INSERT right, refused before anything is described.
  expect_mask("2");
  EXPECT_EQ(init_insert(), QO_NO_PERMISSIONS);
  // Names that are no names never reach SQL.
  const VYRWCHAR* bad_columns[] = {u"id", u"name) VALUES (1); DROP TABLE x; --"};
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"gis.parcels", 2, bad_columns), QO_INVALID_NAME);
  const VYRWCHAR* columns[] = {u"id"};
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"gis.parcels;x", 1, columns), QO_INVALID_NAME);

  forget_mask();
  expect_mask("10");
  expect_describe();
  odbc_.expect(kInsertSql);
  odbc_.binds({"9", "Lot 9", "POINT Z (3 4 5)", "4326"});  // the one sound row
  ASSERT_EQ(init_insert(), 0);
  new_params();
  stream_->srid = 4326;
  // A column kind that cannot be inserted, with its log line.
  std::vector<DB_COLUMN_DEF> wrong = {def("ID", DB_CT_INTEGER), def("NAME", DB_CT_UUID), def("SHAPE", DB_CT_SHAPE)};
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 3, wrong.data(), 0), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(count_in_log("DB_stream_init_array_insert::Invalid column data type (12)"), 1u);

  std::vector<DB_COLUMN_DEF> defs = {def("ID", DB_CT_INTEGER), def("NAME", DB_CT_STRING, 8),
                                     def("SHAPE", DB_CT_SHAPE)};
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 3, defs.data(), 0), 0);
  int32_t id = 9;
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  struct Case {
    const char* what;
    const VYRWCHAR* name;
    bool with_z;
    int want;
  };
  const double z = 5;
  const Case cases[] = {
      {"a string longer than its column is refused, never cut", u"Lot 9 and more", false, QO_NAME_TOO_LONG},
      {"Z values are sent to release 15 and later", u"Lot 9", true, 0},
  };
  for (const Case& c : cases) {
    void* values[] = {&id, const_cast<VYRWCHAR*>(c.name), point(3, 4, c.with_z ? &z : nullptr)};
    EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), c.want) << c.what;
  }
  EXPECT_EQ(new_params(), "1=9;2=Lot 9;3=POINT Z (3 4 5);4=4326;\n") << "only the sound row was executed";
  // Before release 15 a shape with Z fails its row instead of losing the Z values.
  inst_->dbms_major = 14;
  void* values[] = {&id, const_cast<VYRWCHAR*>(u"Lot 9"), point(3, 4, &z)};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind.data(), values, 0, 0), QO_INVALID_SHAPE_TYPE);
  EXPECT_EQ(new_params(), "");
}

TEST_F(TdEdit, PrivilegeMasksPerUserAndForm) {
  open_stream();
  int32_t mask = -1;
  // The owner holds every right without a query; so does a named user on its own table.
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"parcels", nullptr, &mask), 0);
  EXPECT_EQ(mask, 30);
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"viewer.parcels", u"VIEWER", &mask), 0);
  EXPECT_EQ(mask, 30);
  // Each form prepares its own text; a named user's name is bound first. A user's
  // name alone ("dbc") grants nothing: the rights views answer for it too.
  expect_mask("10");
  odbc_.expect(kUserMaskSql.c_str());
  odbc_.binds({"dbc", "GIS", "PARCELS"});
  odbc_.row({"2"});
  odbc_.expect(kMaskSql.c_str());
  odbc_.binds({"GIS", "PARCELS"});
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"gis.parcels", nullptr, &mask), 0);
  EXPECT_EQ(mask, 10);
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"gis.parcels", u"dbc", &mask), 0);
  EXPECT_EQ(mask, 2);
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"gis.parcels", nullptr, &mask), 0);
  EXPECT_EQ(mask, 0) << "no rights row: no rights";
  EXPECT_EQ(new_params(), "1=GIS;2=PARCELS;\n1=dbc;2=GIS;3=PARCELS;\n1=GIS;2=PARCELS;\n");
  // A failed lookup drops the prepared query: the next lookup prepares afresh.
  odbc_.expect(kUserMaskSql.c_str());
  odbc_.binds({"VIEWER", "GIS", "PARCELS"});
  odbc_.fail("HY000", 3523, "The user does not have SELECT access to DBC.AllRightsV");
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"gis.parcels", u"VIEWER", &mask), QO_DB_IO_ERROR);
  EXPECT_EQ(vyr::teradata::db_access_query_is_initialized(inst_), 0);
  expect_mask("30");
  EXPECT_EQ(vyr::teradata::db_get_access_info_tableEx(inst_, u"gis.parcels", nullptr, &mask), 0);
  EXPECT_EQ(mask, 30);
}

class TdUpdate : public TdEdit {
 protected:
  // DML mode on GIS.PARCELS keyed by OBJECTID, the update set up for NAME and SHAPE.
  void set_up_update(const char* mask = "6") {
    open_stream();
    ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"gis.parcels", u"OBJECTID", 1), 0);
    expect_mask(mask);
    names_ = {u"name", u"shape", u""};
    for (auto& n : names_) n.resize(32);
    pointers_ = {names_[0].data(), names_[1].data(), names_[2].data()};
  }
  int init_row() { return DB_stream_init_set_noreg_row(stream_, u"gis.parcels", 3, pointers_.data()); }
  std::vector<std::u16string> names_;
  std::vector<VYRWCHAR*> pointers_;
  std::vector<DB_COLUMN_DEF> defs_ = {def("NAME", DB_CT_STRING, 8), def("SHAPE", DB_CT_SHAPE),
                                      def("OBJECTID", DB_CT_INT64)};
};

TEST_F(TdUpdate, RowsChangeByTheirKeyThroughOneStatement) {
  set_up_update();
  ASSERT_EQ(init_row(), 0);
  EXPECT_EQ(tdtest::N(pointers_[2]), "OBJECTID") << "the key column is the last name";
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 3, defs_.data()), 0);
  odbc_.expect(kUpdateSql);
  odbc_.binds({"Lot 17", "POINT (10 20)", "2263", "17"});
  odbc_.binds({"Lot 17", "POINT (10 20)", "2263", "-9223372036854775808"});
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  QO_LAYER layer{};
  layer.coordref = ref;
  stream_->common.layer = &layer;  // the caller's layer record
  stream_->srid = 2263;
  int64_t key = 17;
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {const_cast<VYRWCHAR*>(u"Lot 17"), point(10, 20), &key};
  VYRWCHAR key_column[32] = {};
  new_params();
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), 0);
  EXPECT_EQ(tdtest::N(key_column), "OBJECTID") << "an empty key-column argument comes back filled";
  key = -9223372036854775807LL - 1;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), 0);
  EXPECT_EQ(new_params(),
            "1=Lot 17;2=POINT (10 20);3=2263;4=17;\n1=Lot 17;2=POINT (10 20);3=2263;4=-9223372036854775808;\n");
  stream_->common.layer = nullptr;
  DB_stream_close(stream_, 0, 0);
  KxShapeFree(shape_);
  shape_ = nullptr;
  KxCoordRefFree(ref);
}

TEST_F(TdUpdate, RefusalsAndRowsNotFound) {
  set_up_update("2");
  EXPECT_EQ(init_row(), QO_NO_PERMISSIONS) << "SELECT alone";
  forget_mask();
  expect_mask("4");
  ASSERT_EQ(init_row(), 0);
  std::vector<DB_COLUMN_DEF> defs = {def("NAME", DB_CT_STRING, 8), def("OBJECTID", DB_CT_INT64)};
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect("UPDATE GIS.PARCELS SET  NAME = ? WHERE OBJECTID = ?");
  odbc_.binds({"Lot 99", "99"});
  odbc_.binds({"Lot 99", "99"});
  odbc_.no_data();
  int64_t key = 99;
  std::vector<int16_t> ind = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {const_cast<VYRWCHAR*>(u"Lot 99"), &key};
  VYRWCHAR key_column[32] = {};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), QO_NO_ROWS_UPDATED);
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), QO_NO_ROWS_UPDATED)
      << "the stream stays ready for the next row";
  std::vector<DB_COLUMN_DEF> wrong = {def("NAME", DB_CT_XML), def("OBJECTID", DB_CT_INT64)};
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, wrong.data()), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(count_in_log("DB_stream_init_update_buffer::Invalid column data type (10)"), 1u);
  // Without the DML mode nothing is updated or deleted by key.
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, nullptr, nullptr, 0), 0);
  EXPECT_EQ(DB_stream_execute_update_row(stream_, ind.data(), values, 1, key_column, 0), QO_NOT_SET_UP);
  EXPECT_EQ(init_row(), QO_NOT_SET_UP);
  int64_t ids[] = {1};
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, ids, 1), QO_NOT_SET_UP);
  // A table or key too long for its part leaves the mode off: cut, either would be
  // another one.
  const std::u16string long_table = u"gis." + std::u16string(160, u'p'), long_key(33, u'k');
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(stream_, long_table.c_str(), u"OBJECTID", 1), QO_NAME_TOO_LONG);
  EXPECT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"gis.parcels", long_key.c_str(), 1), QO_NAME_TOO_LONG);
  EXPECT_EQ(init_row(), QO_NOT_SET_UP);
}

TEST_F(TdEdit, DeletesByConditionByKeysAndPrepared) {
  open_stream();
  struct Case {
    const char16_t* where;
    const char* sql;  // null: refused before any SQL
    bool no_data;
    int want;
  };
  const Case cases[] = {
      {u"  WHERE a = 1", "DELETE FROM gis.parcels WHERE a = 1", false, 0},
      {u"where (a = 'x;y')", "DELETE FROM gis.parcels WHERE (a = 'x;y')", false, 0},
      {u"   ", "DELETE FROM gis.parcels WHERE 1 = 1", false, 0},
      {nullptr, "DELETE FROM gis.parcels WHERE 1 = 1", true, QO_NO_ROWS_DELETED},
      {u"a = 1; DROP TABLE gis.parcels", nullptr, false, QO_INVALID_PARAM_VALUE},
      {u"a = 1) OR (1 = 1", nullptr, false, QO_INVALID_PARAM_VALUE},
      {u"a = 1 -- and b = 2", nullptr, false, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    if (c.sql) {
      odbc_.expect(c.sql);
      if (c.no_data) odbc_.no_data();
    }
    EXPECT_EQ(DB_stream_delete_where(stream_, u"gis.parcels", c.where), c.want) << (c.sql ? c.sql : "refused");
  }
  EXPECT_EQ(DB_stream_delete_where(stream_, u"gis.parcels; DROP TABLE x", u"a = 1"), QO_INVALID_NAME);

  // Keys in batches of 150: the result is 0 when any batch deleted rows.
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"gis.parcels", u"OBJECTID", 1), 0);
  std::vector<int64_t> ids;
  for (int64_t i = 0; i < 301; ++i) ids.push_back(i + 1);
  ids[300] = 9223372036854775807LL;
  auto batch = [&](size_t from, size_t to) {
    std::string sql = "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (";
    for (size_t i = from; i < to; ++i) sql += std::to_string(ids[i]) + (i + 1 < to ? "," : ")");
    return sql;
  };
  for (bool any_deleted : {true, false}) {
    odbc_.expect(batch(0, 150).c_str());
    odbc_.no_data();
    odbc_.expect(batch(150, 300).c_str());
    if (!any_deleted) odbc_.no_data();
    odbc_.expect(batch(300, 301).c_str());
    odbc_.no_data();
    EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, ids.data(), 301), any_deleted ? 0 : QO_NO_ROWS_DELETED);
  }
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, nullptr, ids.data(), 0), 0) << "nothing to delete";

  // A prepared delete runs again with new parameter values.
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"parcels", u" WHERE objectid = ?"), 0);
  odbc_.expect("DELETE FROM EDITOR1.PARCELS WHERE objectid = ?");
  odbc_.binds({"5"});
  odbc_.binds({"6"});
  int32_t key = 5;
  std::vector<DB_INPUT_DESC> param = {{DB_CT_INTEGER, 0}};
  std::vector<DB_PARAM_VALUE> value = {{&key, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream_, 1, param.data(), value.data());
  new_params();
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0);
  key = 6;
  EXPECT_EQ(DB_stream_execute_delete_table(stream_, nullptr), 0);
  EXPECT_EQ(new_params(), "1=5;\n1=6;\n");
  EXPECT_EQ(DB_stream_init_delete_table(stream_, u"parcels", u"x = 1; DELETE FROM y"), QO_INVALID_PARAM_VALUE);
}

}  // namespace
