// Envelopes of a layer's shapes on Informix: the aggregate SELECT over the query's tables
// with the client's condition in parentheses, and the whole layer's R-tree box.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

constexpr const char* kRtreeBox = "{call VYRSCRIPT:vyr.vyr_rtree_box (?, ?, ?)}";

class InformixEnvelopes : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    std::memcpy(layer_.database_name, u"vyrscript", 20);
    std::memcpy(layer_.owner, u"ann", 8);
    std::memcpy(layer_.table_name, u"parcels", 16);
    std::memcpy(layer_.spatial_column, u"shape", 12);
  }
  void envelope_columns() {
    for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "maxz"}) odbc_.column(c, SQL_DOUBLE, 15, 0, true);
  }
  QO_LAYER layer_{};
  double env_[4] = {};
  double zmin_ = -1, zmax_ = -1;
};

TEST_F(InformixEnvelopes, TheRtreeBoxIsTheWholeLayersEnvelope) {
  struct Case {
    std::vector<const char*> box;  // minx, maxx, miny, maxy as the routine answers
    double env[4];
  } cases[] = {
      {{"0", "0", "0", "0"}, {9.223372036854775808e18, 9.223372036854775808e18, 0, 0}},  // no shapes
      {{"0", "7", "-3", "0"}, {0, -3, 7, 0}},                                             // as it is
  };
  for (const Case& c : cases) {
    expect(kRtreeBox);
    odbc_.binds({"ann", "parcels", "shape"});
    for (const char* n : {"xmin", "xmax", "ymin", "ymax"}) odbc_.column(n, SQL_DOUBLE, 15, 0, false);
    odbc_.row(c.box);
    ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, nullptr, nullptr, 1, env_, &zmin_, &zmax_), 0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(env_[i], c.env[i]) << i;
    EXPECT_EQ(zmin_, 0);
    EXPECT_EQ(zmax_, 0);
  }
}

TEST_F(InformixEnvelopes, AQuerysEnvelopeJoinsItsOtherTablesAndKeepsTheConditionInParentheses) {
  const VYRWCHAR* names[] = {u"ann.parcels", u"bob.owners"};
  DB_QUERYINFO q{};
  q.table_count = 2, q.tables = names, q.where = u"where parcels.owner_id = owners.id OR owners.id = 3";
  expect("SELECT min(QO_Xmin(parcels.shape)),min(QO_Ymin(parcels.shape)),max(QO_Xmax(parcels.shape)),"
         "max(QO_Ymax(parcels.shape)),min(QO_Zmin(parcels.shape)),max(QO_Zmax(parcels.shape)) FROM bob.owners, "
         "vyrscript:ann.parcels  where  (parcels.owner_id = owners.id OR owners.id = 3)");
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", nullptr, nullptr});
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_), 0);
  EXPECT_DOUBLE_EQ(env_[0], 1);
  EXPECT_DOUBLE_EQ(env_[3], 4);

  // What never reaches a text: a second statement, a table name that is no name; and the
  // forms that wait for the versioning and log files on Informix.
  q.where = u"1 = 1; DELETE FROM ann.parcels";
  EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_), QO_SQL_SYNTAX_ERROR);
  const VYRWCHAR* bad[] = {u"ann.parcels", u"bob.owners o, (SELECT 1)"};
  q.tables = bad, q.where = nullptr;
  EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_),
            QO_INVALID_PARAM_VALUE);
  DB_STATE_SELECT versioned{};
  versioned.filter_type = 1;
  EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, nullptr, &versioned, 0, env_, &zmin_, &zmax_),
            QO_OPERATION_NOT_AVAILABLE);
}

}  // namespace
