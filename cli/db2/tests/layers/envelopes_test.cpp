// Envelopes of a layer's shapes on DB2: the whole layer's aggregate, a query's, a log
// file's rows, listed ids and a deleted row, each with the failures the readers map.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer_stats_fixture.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_edit.h"

namespace {

using db2test::scripted_db2;

using db2test::envelope_head;

constexpr const char* kWholeLayer =
    "SELECT MIN(DB2GSE.ST_MinX(SHAPE)), MAX(DB2GSE.ST_MaxX(SHAPE)), MIN(DB2GSE.ST_MinY(SHAPE)), "
    "MAX(DB2GSE.ST_MaxY(SHAPE)) FROM GIS.PARCELS ";

using db2test::double_columns;

bool empty(const double e[4]) { return e[0] > e[2] || e[1] > e[3]; }

class Db2Envelopes : public db2test::Db2LayerStatsTest {
 protected:
  double env_[4] = {};
  double zmin_ = -1, zmax_ = -1;
};

// The whole layer in one aggregate (min x, max x, min y, max y): shapes on the origin are
// an envelope; NULL aggregates (no shape) are the empty one.
TEST_F(Db2Envelopes, TheWholeLayerIsOneAggregateAndNoShapeIsEmpty) {
  struct Case {
    std::vector<const char*> row;
    bool empty;
    double want[4];
  } cases[] = {
      {{"0", "0", "0", "0"}, false, {0, 0, 0, 0}},
      {{"-1", "5", "2", "9"}, false, {-1, 2, 5, 9}},
      {{nullptr, nullptr, nullptr, nullptr}, true, {}},
  };
  for (const Case& c : cases) {
    scripted_db2().expect(kWholeLayer);
    double_columns(4);
    scripted_db2().row(c.row);
    ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, nullptr, nullptr, 1, env_, &zmin_, &zmax_), 0);
    EXPECT_EQ(empty(env_), c.empty);
    if (!c.empty)
      for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(env_[i], c.want[i]) << i;
    EXPECT_EQ(zmin_, 0);
    EXPECT_EQ(zmax_, 0);
    next_case();
  }
}

// A query's envelope with its z range, the client's condition in its own parentheses; a
// log file's rows by its data table, the data id tested in the WHERE part after the
// versioned derived table's markers.
TEST_F(Db2Envelopes, AQueryALogFileAndAVersionedReadTakeTheirMarkersInOrder) {
  const VYRWCHAR* one[] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = one, q.where = u"AREA > 5";
  scripted_db2().expect((envelope_head("GIS.PARCELS") + "GIS.PARCELS where (AREA > 5)").c_str());
  double_columns(6);
  scripted_db2().row({"1", "2", "3", "4", nullptr, "8"});
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_), 0);
  EXPECT_DOUBLE_EQ(env_[0], 1);
  EXPECT_DOUBLE_EQ(env_[3], 4);
  EXPECT_EQ(zmin_, 0) << "a NULL z keeps its 0";
  EXPECT_EQ(zmax_, 8);
  next_case();

  db2test::VersionedParcelsRead v(inst_);
  DB_LOGFILE_INFO roads = db2test::pooled_log(u"GIS.ROADS", 20);
  const std::string plain = v.derived(inst_, nullptr);
  std::vector<std::string> binds = db2test::VersionedParcelsRead::values(plain);
  binds.push_back("41");
  const VYRWCHAR* two[] = {u"GIS.PARCELS", u"GIS.ROADS"};
  DB_STATE_SELECT_TABLE entries[2] = {v.entry, DB_STATE_SELECT_TABLE{}};
  DB_STATE_SELECT select = v.select;
  select.table_count = 2, select.tables = entries;
  q.table_count = 2, q.tables = two, q.where = nullptr;
  scripted_db2().expect((envelope_head("V12") + "GISDB.VYR.VYR_LOGPOOL_5 LF_, GIS.ROADS, " + plain +
                         " where ( LF_.logfile_data_id = ? AND LF_.vyr_row_id = GIS.ROADS.OBJECTID )")
                            .c_str());
  double_columns(6);
  scripted_db2().binds(binds);
  scripted_db2().row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(DB_envelope_get_by_logfile(inst_, &layer_, &roads, &q, &select, env_, &zmin_, &zmax_), 0);
  EXPECT_TRUE(empty(env_)) << "no shape among the rows";
  next_case();
}

// What the readers answer for DB2's failures, the extended error kept for -51 only.
TEST_F(Db2Envelopes, TheReadersMapDb2sFailures) {
  const VYRWCHAR* one[] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = one;
  struct Case {
    bool whole;
    const char* state;
    int rc;
  } cases[] = {
      {false, "42S02", QO_LAYER_NOEXIST}, {false, "37000", QO_SQL_SYNTAX_ERROR}, {false, "42S22", QO_SQL_SYNTAX_ERROR}, {false, "57011", QO_DB_IO_ERROR},
      {true, "42S02", QO_LAYER_NOEXIST},  {true, "37000", QO_SQL_SYNTAX_ERROR},  {true, "57011", QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + (c.whole ? " whole" : " query"));
    scripted_db2().expect(c.whole ? kWholeLayer : (envelope_head("GIS.PARCELS") + "GIS.PARCELS").c_str());
    scripted_db2().fail(c.state, -904, "refused");
    EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, c.whole ? nullptr : &q, nullptr, c.whole ? 1 : 0, env_,
                                          &zmin_, &zmax_),
              c.rc);
    if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
    next_case();
  }
}

class Db2EditEnvelopes : public db2test::Db2EditStreamTest {
 protected:
  void SetUp() override {
    Db2EditStreamTest::SetUp();
    db2test::cache_parcels_layer(inst_, &layer_, ref_.ref, QO_PRIV_SELECT);
    inst_->common.hooks.registration_by_name_hook = db2test::parcels_registration;
  }
  // The layer's (x, y) in system units (origins -1000, units 1000).
  static int64_t sys(double v) { return int64_t((v + 1000) * 1000); }
  TestRef ref_;
  QO_LAYER layer_{};
  int64_t env_[4] = {};
};

// Listed ids select the registration's row ids of the layer's table in one IN list.
TEST_F(Db2EditEnvelopes, ListedIdsAreTheRegisteredRowIds) {
  scripted_db2().expect((envelope_head("GIS.PARCELS") + "GIS.PARCELS where  GIS.PARCELS.OBJECTID in (3,4)").c_str());
  double_columns(6);
  scripted_db2().row({"0", "0", "10", "10", nullptr, nullptr});
  const int64_t ids[] = {3, 4};
  ASSERT_EQ(DB_envelope_get_by_fids(s_, &layer_, 2, ids, env_), 0);
  EXPECT_EQ(env_[0], sys(0));
  EXPECT_EQ(env_[2], sys(10));
  next_case();
}

// A deleted row's envelope, by its id and by the condition of a delete set up on the
// stream: a failed query is returned as it failed, before a missing row (-22); a row
// with a shape gives its envelope and the layer.
TEST_F(Db2EditEnvelopes, ADeletedRowsQueryFailureComesBeforeAMissingRow) {
  ASSERT_EQ(DB_stream_init_delete_table(s_, u"gis.parcels", u"AREA < 5"), 0);
  const struct Form {
    bool by_id;
    std::string sql;
  } forms[] = {
      {true, envelope_head("GIS.PARCELS") + "GIS.PARCELS where (GIS.PARCELS.OBJECTID = 9)"},
      {false, envelope_head("GIS.PARCELS") + "GIS.PARCELS where (AREA < 5)"},
  };
  struct Case {
    const char* state;
    std::vector<const char*> row;
    int rc;
  } cases[] = {
      {"57011", {}, QO_DB_IO_ERROR},
      {nullptr, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, QO_ROW_NOEXIST},
      {nullptr, {"1", "2", "3", "4", nullptr, nullptr}, 0},
  };
  for (const Form& f : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.rc) + (f.by_id ? " by id" : " by condition"));
      scripted_db2().expect(f.sql.c_str());
      double_columns(6);
      if (c.state) scripted_db2().fail(c.state, -904, "refused");
      else scripted_db2().row(c.row);
      int32_t layer_id = 0;
      EXPECT_EQ(f.by_id ? DB_envelope_get_delete_by_id(s_, &reg_, 9, env_, &layer_id)
                        : DB_envelope_get_delete(s_, &reg_, env_, &layer_id),
                c.rc);
      EXPECT_EQ(layer_id, c.rc == 0 ? 7 : 0);
      if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(s_->common.xerr.dbms_code, -904);
      if (c.rc == 0) EXPECT_EQ(env_[1], sys(2));
      if (c.rc == 0) EXPECT_EQ(env_[3], sys(4));
      next_case();
    }
  }
}

// A row's envelope: its key bound as BIGINT at the marker of the caller's condition (an
// update's row by its key column: edit_envelopes_test); a condition without that one
// marker has no place for the key.
TEST_F(Db2EditEnvelopes, ARowsKeyIsBoundAtItsConditionsMarker) {
  const int64_t key = 9;
  double env[4] = {};
  const VYRWCHAR* one[] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = one, q.where = u"KIND = 2 AND OBJECTID = ?";
  scripted_db2().expect(
      (envelope_head("GIS.PARCELS") + "GIS.PARCELS where (KIND = 2 AND OBJECTID = ?)").c_str());
  double_columns(6);
  scripted_db2().binds({"9"});
  scripted_db2().row({"1", "2", "3", "4", "5", "6"});
  double zmin = 0, zmax = 0;
  EXPECT_EQ(DB_layer_calculate_row_envelope(s_, &layer_, &q, 0, env, &zmin, &zmax, &key), 0);
  EXPECT_EQ(zmax, 6);
  next_case();
  q.where = u"KIND = 2";
  EXPECT_EQ(DB_layer_calculate_row_envelope(s_, &layer_, &q, 0, env, &zmin, &zmax, &key), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(scripted_db2().statements(), "");
}

}  // namespace
