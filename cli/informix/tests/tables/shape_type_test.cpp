// The shape type of a table's spatial column and of a client's query's one spatial
// column (a binary column of the extension's types), its reference, and the answers
// without one or with several.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace {

// This text is repeated inside kShapeQuerySample and, as UTF-16, in query(). All three have to
// change together, or the scripted statements no longer match what the client asks.
constexpr const char* kShapeQuery = "SELECT id, shape FROM ann.parcels WHERE id < 10";
// The client's query becomes the derived table ql, so its own WHERE stays inside the parentheses
// and the filter on null and empty shapes is applied to its result. The dimensions are a sum of
// two masks: a shape with measures but no z gives 0 + 524288.
constexpr const char* kShapeQuerySample =
    " SELECT FIRST 1    QO_VyrEntity ( ql.shape ) AS kx_type ,    ST_SRID ( ql.shape ) AS qo_srid ,    ( CASE QO_Is3D "
    "( ql.shape )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE QO_IsMeasured ( "
    "ql.shape )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM ( "
    "SELECT id, shape FROM ann.parcels WHERE id < 10 ) ql  WHERE ql.shape IS NOT NULL  AND NOT ST_IsEmpty ( ql.shape ) ";

class InformixShapeType : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  void TearDown() override {
    // Frees the array of the last query() call. A test that never calls query() leaves the pointer
    // null, which free accepts.
    std::free(defs_);
    Scripted::TearDown();
  }
  // The query's describe: an id and binary columns of the type names given.
  void expect_describe(std::vector<std::pair<const char*, const char*>> binaries) {
    odbc_.expect(kShapeQuery);
    odbc_.on_connection(first_);
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    for (const auto& [name, type] : binaries) {
      odbc_.column(name, SQL_LONGVARBINARY, 2048, 0, true);
      odbc_.column_type_name(name, type);
    }
  }
  void expect_sample(std::vector<const char*> row) {
    odbc_.expect(kShapeQuerySample);
    odbc_.on_connection(first_);
    for (const char* c : {"kx_type", "qo_srid", "shape_dims"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    // An empty vector scripts a result set that has its three columns but no row, which is how a
    // query with only null or empty shapes looks.
    if (!row.empty()) odbc_.row(row);
  }
  int query() {
    // Each call hands over a new array, so the former one is released first. The pointer is nulled
    // as well, because a call that left it untouched would otherwise make TearDown free it twice.
    std::free(defs_);
    defs_ = nullptr;
    return DB_query_get_shape_type(inst_, nullptr, u"SELECT id, shape FROM ann.parcels WHERE id < 10", &count_, &defs_,
                                   &values_[0], &values_[1], &values_[2], &values_[3], ref_);
  }
  // Has to stay above ref_ and text_: members are initialised in the order of their declaration,
  // and both copy pointers out of it.
  ifxtest::TextCoordRef cr_;
  KxCoordRef* const ref_ = cr_.ref;
  char* const text_ = cr_.text;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  // Not reset between query() calls, so an expectation after a second call also proves that the
  // call overwrote the value, as when the entity goes from 11 to 0.
  int32_t values_[4] = {};
};

TEST_F(InformixShapeType, ATablesFirstShapeGivesItsTypeSridAndDimensions) {
  odbc_.expect(
      " SELECT FIRST 1    QO_VyrEntity ( shape ) AS kx_type ,    ST_SRID ( shape ) AS qo_srid ,    ( CASE QO_Is3D ( "
      "shape )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE QO_IsMeasured ( "
      "shape )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM "
      "ann.parcels  WHERE shape IS NOT NULL  AND NOT ST_IsEmpty ( shape ) ");
  for (const char* c : {"kx_type", "qo_srid", "shape_dims"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.row({"8", "4326", "65536"});
  // kind starts at -1 so that the 0 expected below can only come from the call.
  int32_t type = 0, srid = 0, kind = -1, flags = 0, dims = 0;
  double env[4] = {}, env2[4] = {};
  ASSERT_EQ(DB_table_get_shape_type(inst_, u"ann", u"parcels", u"shape", &type, &srid, &kind, &flags, &dims, env, env2),
            0);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(srid, 4326);
  EXPECT_EQ(flags, 65536);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(dims, 2);
  // The arrays start as zeros, for which this strict comparison fails, so the call must have
  // written a minimum above its maximum.
  EXPECT_GT(env[0], env[2]) << "the envelopes hold nothing";
  // The column name is pasted into the sample's text and cannot be bound, so a name carrying a
  // second statement is refused. Nothing is scripted for this call.
  EXPECT_EQ(DB_table_get_shape_type(inst_, u"ann", u"parcels", u"shape; DROP TABLE x", &type, &srid, &kind, &flags,
                                    &dims, env, env2),
            QO_INVALID_PARAM_VALUE);
}

TEST_F(InformixShapeType, AQuerysOneSpatialColumnIsSampledAndItsReferenceRead) {
  expect_describe({{"shape", "informix.st_multipolygon"}});
  expect_sample({"11", "4326", "524288"});
  // Scripted after the sample because the reference is looked up by the SRID the sample returned,
  // here 4326.
  ifxtest::expect_srid_params(odbc_, first_, "4326", "4326", "x");
  ASSERT_EQ(query(), 0);
  ASSERT_EQ(count_, 2);
  EXPECT_EQ(defs_[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs_[1].type, DB_CT_SHAPE);
  EXPECT_EQ(values_[0], 11);
  EXPECT_EQ(values_[1], 2);
  EXPECT_EQ(values_[2], 4326);
  EXPECT_EQ(values_[3], 524288);
  EXPECT_EQ(ref_->srid, 4326);
  EXPECT_NE(ref_->coordsys, nullptr);

  // Every shape empty: SRID -998 with the default reference.
  expect_describe({{"shape", "ST_Point"}});
  expect_sample({});
  // No read of reference parameters is scripted: without a sampled SRID the default reference is
  // filled in without asking the DBMS.
  ASSERT_EQ(query(), 0);
  EXPECT_EQ(values_[0], 0);
  EXPECT_EQ(values_[2], -998);
  EXPECT_EQ(ref_->srid, -998);
  EXPECT_STREQ(text_, "UNKNOWN");
}

TEST_F(InformixShapeType, NoneOrSeveralSpatialColumnsAndTextsThatAreNotOneSelect) {
  // A binary column of another type is no shape.
  expect_describe({{"shape", "blob"}});
  // The error does not stop the description from being returned: the count and the definitions are
  // filled, so the caller has an array to free even on this code. No sample is scripted, as there
  // is no column to sample.
  EXPECT_EQ(query(), QO_NO_SPATIAL_COLUMN);
  EXPECT_EQ(count_, 2);
  EXPECT_EQ(defs_[1].type, DB_CT_BLOB);
  EXPECT_EQ(values_[2], -998);
  EXPECT_EQ(ref_->srid, -998);

  expect_describe({{"shape", "ST_Point"}, {"other", "ST_LineString"}});
  EXPECT_EQ(query(), QO_MULTIPLE_SPATIAL_COLUMNS);
  EXPECT_EQ(values_[2], -998);

  // A statement that is no SELECT, two statements in one text, and a blank text are each refused
  // before a describe. The outputs are locals, so defs_ still holds the earlier array for
  // TearDown.
  for (const char16_t* sql : {u"DELETE FROM ann.parcels", u"SELECT 1 FROM t; DROP TABLE t", u"  "}) {
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t v[4] = {};
    EXPECT_EQ(DB_query_get_shape_type(inst_, nullptr, sql, &count, &defs, &v[0], &v[1], &v[2], &v[3], ref_),
              QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(defs, nullptr);
  }
}

}  // namespace
