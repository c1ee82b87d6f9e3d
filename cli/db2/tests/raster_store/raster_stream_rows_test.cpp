// The raster column of a DB2 stream's rows: a layer query hands each fetched row's raster
// to the caller's raster value record with that raster's bands (none for a NULL column,
// no band query for it); inserts and updates bind their value's raster id (0 as NULL, a
// negative one refused before anything runs); the raster of the row an update
// selects, by its condition or by the row its values name, refused when the selection
// is not one row; and the rasters a delete's rows leave behind.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kBandSelect =
    "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM GIS.VYR_BND_4 WHERE "
    "raster_id IN (?) ORDER BY raster_id, sequence_nbr";

// GIS.IMAGES: a registered table with a row id and a raster column.
int32_t images(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const std::u16string t = vyr::core::wstr(table);
  if (t != u"GIS.IMAGES" && t != u"IMAGES") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_RASTER;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class Db2StreamRasterRows : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    inst_->common.hooks.registration_by_name_hook = images;
    images(nullptr, u"GIS.IMAGES", &reg_);
    log_.start(inst_, "vyrdb2_raster_rows");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 10;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
    next_case();
  }
  void TearDown() override {
    if (s_) DB_stream_close(s_, 1, 1), DB_stream_free(s_), std::free(s_);
    vyr::db2::db_group_lookup_set(before_);
    log_.stop();
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  void next_case() {
    std::string why;
    EXPECT_TRUE(vyr::cli::testing::db2_grammar_accepts(o().statements(), &why)) << why;
    EXPECT_EQ(o().faults(), "");
    o().reset();
  }
  std::string log_text() { return log_.text(); }
  // The catalogue row of IMAGES.RASTER, column 4 (read once, then cached).
  void expect_column() {
    db2test::expect_raster_column_select(o(), primary_, {"GISDB", "GIS", "IMAGES"});
    db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
  }
  void expect_primary(const std::string& sql) {
    o().expect(sql.c_str());
    o().on_connection(primary_);
  }
  void band_row(const char* id, const char* sequence, const char* raster) {
    o().row({id, sequence, raster, "131072", "1", "2", "3", "4", "1700000000", "1700000001", "256", "256", "128",
             "128", "0", "0", "16", nullptr});
  }
  // The update's describe of its columns and its UPDATE text.
  void expect_update(const std::string& text, bool with_key) {
    expect_primary(with_key ? "SELECT NAME,RASTER,OBJECTID FROM GIS.IMAGES" : "SELECT NAME,RASTER FROM GIS.IMAGES");
    o().column("NAME", SQL_VARCHAR, 20, 0, true);
    o().column("RASTER", SQL_INTEGER, 10, 0, true);
    if (with_key) o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
    expect_primary(text);
  }
  DB_STREAM* s_ = nullptr;
  DB_REGINFO reg_{};
  vyr::db2::Db2GroupLookup before_ = nullptr;
  db2test::LogCapture log_;
};

TEST_F(Db2StreamRasterRows, AQueriedRowCarriesItsRasterWithTheBandsOfThatRaster) {
  expect_column();
  expect_primary("select OBJECTID, RASTER from GISDB.GIS.IMAGES  ");
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  o().row({"1", "5"});
  o().row({"2", nullptr});
  o().row({"3", "6"});
  // One band query, prepared at the first raster and run again for each raster; a NULL
  // column asks nothing.
  o().expect(kBandSelect);
  db2test::band_columns(o());
  o().binds({"5"});
  band_row("11", "1", "5");
  band_row("12", "2", "5");
  band_row("13", "3", "5");
  o().next_execution();
  o().binds({"6"});
  std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"RASTER"};
  const VYRWCHAR* tables[] = {u"GIS.IMAGES"};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = tables;
  q.column_count = int32_t(columns.size());
  q.columns = columns.data();
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vyr::core::wstr(s_->raster_column_name), u"RASTER") << "the query's raster column by its name";
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, &reg_, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_RASTER);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
  int32_t id = 0;
  QO_RASTERATTR raster{};
  void* values[] = {&id, &raster};
  int16_t ind[2] = {};
  const struct Row {
    int32_t id, raster, bands;
    int16_t indicator;
  } rows[] = {{1, 5, 3, DB_IND_VALUE}, {2, 0, 0, DB_IND_NULL}, {3, 6, 0, DB_IND_VALUE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0);
    EXPECT_EQ(id, r.id);
    EXPECT_EQ(ind[1], r.indicator);
    EXPECT_EQ(raster.raster_id, r.raster);
    ASSERT_EQ(raster.band_count, r.bands) << "a raster without band rows has an empty list";
    for (int32_t b = 0; b < r.bands; ++b) {
      EXPECT_EQ(raster.bands[b].rasterband_id, 11 + b) << "by sequence number";
      EXPECT_EQ(raster.bands[b].sequence_nbr, 1 + b);
      EXPECT_EQ(raster.bands[b].rastercolumn_id, 4);
      EXPECT_EQ(raster.bands[b].raster_id, 5);
    }
  }
  EXPECT_EQ(raster.band_capacity, 3) << "the record's band array grew once and is kept";
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(raster.bands);
  std::free(defs);
  next_case();
}

TEST_F(Db2StreamRasterRows, AFailedBandReadIsTheFetchsAndTheRowHoldsNoBands) {
  expect_column();
  expect_primary("select RASTER from GISDB.GIS.IMAGES  ");
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  o().row({"5"});
  o().expect(kBandSelect);
  db2test::band_columns(o());
  o().binds({"5"});
  o().fail_execution(1, "57011", -904, "resource unavailable");
  std::vector<const VYRWCHAR*> columns = {u"RASTER"};
  const VYRWCHAR* tables[] = {u"GIS.IMAGES"};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = tables;
  q.column_count = 1;
  q.columns = columns.data();
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, nullptr), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, &reg_, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
  QO_RASTERATTR raster{};
  raster.band_count = 9;
  void* values[] = {&raster};
  int16_t ind[1] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(raster.band_count, 0);
  EXPECT_EQ(ind[0], DB_IND_NULL);
  EXPECT_EQ(s_->common.xerr.dbms_code, -904) << "the band read's own error";
  EXPECT_NE(log_text().find("RasterBandQuery::getBands()"), std::string::npos);
  std::free(defs);
  next_case();
}

TEST_F(Db2StreamRasterRows, AnInsertBindsItsValuesRasterIdAndRefusesANegativeOne) {
  expect_column();
  expect_primary("SELECT OBJECTID,RASTER FROM GIS.IMAGES");
  o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  expect_primary("INSERT INTO GIS.IMAGES (OBJECTID, RASTER) VALUES (?,?)");
  o().binds({"1", "42"});
  o().binds({"2", "<null>"});
  const VYRWCHAR* columns[] = {u"OBJECTID", u"RASTER"};
  ASSERT_EQ(DB_stream_init_insert_table(s_, u"gis.images", &reg_, 0, 2, columns, nullptr), 0);
  DB_COLUMN_DEF defs[2]{};
  ASSERT_EQ(DB_stream_init_array_insert(s_, 2, defs, 0), 0);
  const int before = o().counts().executes;
  const struct Row {
    int32_t id, raster;
    int expected;
  } rows[] = {{1, 42, 0}, {2, 0, 0}, {3, -7, QO_INVALID_PARAM_VALUE}};
  for (const Row& r : rows) {
    int32_t id = r.id;
    QO_RASTERATTR raster{};
    raster.band_capacity = 99;  // what stands before the raster id is not bound
    raster.raster_id = r.raster;
    void* values[] = {&id, &raster};
    const int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_insert_table(s_, ind, values, 0, 0), r.expected) << r.id;
  }
  EXPECT_EQ(o().counts().executes - before, 2) << "the refused row is not written";
  int32_t id = 0;
  ASSERT_EQ(DB_stream_get_rastercolumn_id(s_, &id), 0);
  EXPECT_EQ(id, 4) << "the insert's tiles go to its raster column";
  next_case();
}

TEST_F(Db2StreamRasterRows, AnUpdatesRasterIsTheOneRowItsConditionSelects) {
  expect_column();
  expect_update("UPDATE GIS.IMAGES SET NAME = ?, RASTER = ? WHERE (NAME = 'north')", false);
  // The lookup's statement is prepared once and run again.
  expect_primary("SELECT RASTER FROM GIS.IMAGES WHERE (NAME = 'north')");
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  o().row({"8"});
  o().next_execution();
  o().row({"8"});
  o().row({"9"});
  o().next_execution();
  o().next_execution();
  o().row({nullptr});
  o().next_execution();
  o().fail("40001", -911, "deadlock");
  const VYRWCHAR* columns[] = {u"NAME", u"RASTER"};
  ASSERT_EQ(DB_stream_init_update_table(s_, &reg_, u"GIS.IMAGES", 2, columns, vyr::core::wdup(u"NAME = 'north'")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 2, nullptr), 0);
  const struct Case {
    const char* what;
    int expected;
    int32_t raster;
  } cases[] = {
      {"one row", 0, 8},
      {"two rows", QO_FUNCTION_NOT_SUPPORTED, 0},
      {"no row", QO_RASTER_NOEXIST, 0},
      {"a NULL raster", 0, 0},
      {"a failure", QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t raster = -1;
    QO_RASTERBAND* bands = reinterpret_cast<QO_RASTERBAND*>(&raster);
    int32_t count = -1;
    EXPECT_EQ(DB_stream_query_raster_id(s_, &reg_, nullptr, nullptr, nullptr, 0, &raster, &count, &bands),
              c.expected);
    EXPECT_EQ(raster, c.raster);
    EXPECT_EQ(count, 0) << "the bands stay with the band table";
    EXPECT_EQ(bands, nullptr);
  }
  EXPECT_EQ(s_->common.xerr.dbms_code, -911);
  const std::string log = log_text();
  EXPECT_NE(log.find("DB_stream_query_raster_id()"), std::string::npos);
  EXPECT_NE(log.find(" selection not unique. (0)"), std::string::npos);
  // The raster column itself names the raster the caller holds: nothing runs.
  const int64_t value = 31;
  int32_t raster = 0;
  EXPECT_EQ(DB_stream_query_raster_id(s_, &reg_, nullptr, u"raster", &value, 1, &raster, nullptr, nullptr), 0);
  EXPECT_EQ(raster, 31);
  const int64_t wide = int64_t(INT32_MAX) + 1;
  EXPECT_EQ(DB_stream_query_raster_id(s_, &reg_, nullptr, u"RASTER", &wide, 1, &raster, nullptr, nullptr),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_query_raster_id(s_, &reg_, nullptr, u"RASTER", nullptr, 0, &raster, nullptr, nullptr), 0);
  EXPECT_EQ(raster, 0) << "no tile query has served a raster";
  EXPECT_EQ(DB_stream_query_raster_id(nullptr, &reg_, nullptr, nullptr, nullptr, 0, &raster, nullptr, nullptr),
            QO_INVALID_POINTER);
  next_case();
}

TEST_F(Db2StreamRasterRows, ARowUpdateReadsTheRowItsValuesNameAndAStatesRowNeedsAnUpdateInTheState) {
  expect_column();
  expect_update("UPDATE GIS.IMAGES SET NAME = ?, RASTER = ? WHERE OBJECTID = ?", true);
  expect_primary("SELECT RASTER FROM GIS.IMAGES WHERE OBJECTID = ?");
  o().column("RASTER", SQL_INTEGER, 10, 0, true);
  o().binds({"17"});
  o().row({"3"});
  VYRWCHAR name[] = u"NAME", raster_column[] = u"RASTER", key[] = u"OBJECTID";
  VYRWCHAR* columns[] = {name, raster_column, key};
  ASSERT_EQ(DB_stream_init_set_row(s_, &reg_, -1, 3, columns, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(s_, 3, nullptr), 0);
  int32_t raster = 0;
  EXPECT_EQ(DB_stream_query_raster_id(s_, &reg_, nullptr, nullptr, nullptr, 0, &raster, nullptr, nullptr),
            QO_INVALID_POINTER)
      << "the row's id is the caller's";
  const int64_t row = 17;
  EXPECT_EQ(DB_stream_query_raster_id(s_, &reg_, nullptr, nullptr, &row, 1, &raster, nullptr, nullptr), 0);
  EXPECT_EQ(raster, 3);
  DB_REGINFO versioned = reg_;
  versioned.object_flags |= DB_REG_MULTIVERSION;
  DB_STATE_SELECT state{};
  state.state_id = 5;
  EXPECT_EQ(DB_stream_query_raster_id(s_, &versioned, &state, nullptr, &row, 1, &raster, nullptr, nullptr),
            QO_NOT_SET_UP)
      << "the stream's update is not one in a state";
  EXPECT_EQ(raster, 0);
  next_case();
}

// A delete of rows of a table with a raster column deletes after them the rasters their
// column's triggers marked; a failing deletion is the delete's answer, with its error.
TEST_F(Db2StreamRasterRows, ADeleteTakesTheRastersNoRowHoldsAnyMore) {
  const struct Case {
    const char* what;
    bool by_row, fails;
  } cases[] = {{"one row", true, false}, {"a condition", false, false}, {"a failed deletion", true, true}};
  bool column_read = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.by_row) {
      expect_primary("DELETE FROM GIS.IMAGES WHERE OBJECTID = ?");
      o().binds({"3"});
    } else {
      expect_primary("DELETE FROM GIS.IMAGES WHERE (NAME = 'north')");
    }
    o().row_count(1);
    if (!column_read) expect_column();
    column_read = true;
    expect_primary("SELECT raster_id FROM GIS.VYR_RAS_4 WHERE raster_flags is NOT NULL");
    o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
    o().row({"5"});
    db2test::expect_bandless_raster_deleted(o(), primary_, "GIS", "5");
    if (c.fails) o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    const int rc = c.by_row ? DB_stream_delete_row(s_, &reg_, 3)
                            : DB_stream_delete_where(s_, u"GIS.IMAGES", u"NAME = 'north'");
    EXPECT_EQ(rc, c.fails ? QO_DB_IO_ERROR : 0);
    EXPECT_EQ(s_->common.xerr.dbms_code, c.fails ? -904 : 0);
    next_case();
  }
}

}  // namespace
