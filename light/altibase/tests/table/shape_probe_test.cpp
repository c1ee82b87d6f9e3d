// Geometry column properties of the Altibase build through the scripted driver: the
// kind a column's comment records, else the highest kind over the data; the registered
// SRID; a query's column; and a column's extent.
#include <cstdlib>
#include <string>

#include "../ab_scripted.h"
#include "stream/ab_stream.h"
#include "vyr/light/testing/shapes.h"

namespace {

using abtest::N;

// The dictionary's columns are compared as stored with UPPER(?), so the lookup relies on the
// catalogue holding upper-case names; the registered-SRID query below folds both sides instead.
constexpr const char* kCommentSql =
    " SELECT comments FROM   system_.sys_comments_ WHERE  user_name = UPPER(?) AND        table_name = UPPER(?) AND "
    "       column_name = UPPER(?)";
constexpr const char* kSridSql =
    " SELECT srid  FROM GEOMETRY_COLUMNS  WHERE UPPER(f_table_schema) = UPPER(?)  AND UPPER(f_table_name) = "
    "UPPER(?)  AND UPPER(f_geometry_column) = UPPER(?) ";
// Each multi kind's code is its single kind's plus 256 (POLYGON 8, MULTIPOLYGON 264), so MAX ranks
// any multi kind above every single one: polygons mixed with one multipoint give 257, not 8. An
// unlisted kind counts as 0, and a column with no non-empty value gives NULL.
constexpr const char* kTypeProbe =
    " SELECT MAX  (CASE GEOMETRYTYPE(SHAPE)   WHEN 'POINT'           THEN 1   WHEN 'LINESTRING'      THEN 2   WHEN "
    "'POLYGON'         THEN 8   WHEN 'MULTIPOINT'      THEN 257   WHEN 'MULTILINESTRING' THEN 258   WHEN "
    "'MULTIPOLYGON'    THEN 264   ELSE 0   END) FROM OWNER2.PARCELS WHERE SHAPE IS NOT NULL AND ISEMPTY(SHAPE) = 0 "
    "LIMIT 1";

class AbShapeProbe : public abtest::Scripted {
 protected:
  // The instance is opened here, so a test scripts only the statements of its own calls.
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  // Passes the table as one lower-case "owner.table" name, while the scripts expect OWNER2 and
  // PARCELS as separate upper-case binds, so the split and the folding are exercised too. Only the
  // type and the SRID go back to the test.
  int shape_type(int32_t* type, int32_t* srid) {
    int32_t flags = -1, kind = -1, dims = -1;
    double env[4], env2[4];
    return DB_table_get_shape_type(inst_, nullptr, u"owner2.parcels", u"SHAPE", type, srid, &kind, &flags, &dims, env,
                                   env2);
  }
  size_t mark_ = 0;
};

// The comment decides when it names a kind; otherwise the data's highest kind does.
TEST_F(AbShapeProbe, CommentNamesTheKindElseTheDataDoes) {
  // The rows cover a comment that settles the kind in either letter case, one that names only the
  // general GEOMETRY, a blank one and no comment row at all. The last three need the data probe.
  // No SRID row gives 0, and a NULL probe gives type 0.
  struct Case {
    const char* comment;  // null: no comment row
    const char* probed;   // the data probe's answer; null: not asked, "" a NULL
    const char* srid;     // the catalogue's answer; null: no row
    int32_t type, expected_srid;
  } cases[] = {
      {"multipolygon", nullptr, "4326", 264, 4326},
      {"POINT", nullptr, nullptr, 1, 0},
      {"GEOMETRY", "8", "3857", 8, 3857},
      {" ", "264", "3857", 264, 3857},
      {nullptr, "", nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment ? c.comment : "(none)");
    odbc_.expect(kCommentSql);
    odbc_.binds({"OWNER2", "PARCELS", "SHAPE"});
    odbc_.column("COMMENTS", SQL_VARCHAR, 4000, 0, true);
    if (c.comment) odbc_.row({c.comment});
    // Scripted only where the comment leaves the kind open, and between the other two statements
    // because that is the order they are sent in.
    if (c.probed) {
      odbc_.expect(kTypeProbe);
      odbc_.column("T", SQL_INTEGER, 10, 0, true);
      // An empty string becomes a null value here, the answer MAX gives over no rows.
      odbc_.row({c.probed[0] ? c.probed : nullptr});
    }
    odbc_.expect(kSridSql);
    odbc_.binds({"OWNER2", "PARCELS", "SHAPE"});
    odbc_.column("SRID", SQL_INTEGER, 10, 0, true);
    if (c.srid) odbc_.row({c.srid});
    // The parameter log grows over the whole loop, so its length now marks where this case's
    // entries begin; the first line after it holds the comment lookup's binds.
    const size_t before = odbc_.params_log().size();
    int32_t type = -1, srid = -1;
    ASSERT_EQ(shape_type(&type, &srid), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(srid, c.expected_srid);
    const std::string sent = odbc_.params_log().substr(before);
    EXPECT_EQ(sent.substr(0, sent.find('\n')), "1=OWNER2;2=PARCELS;3=SHAPE;");
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// The two failures part ways: a GEOMETRY_COLUMNS table that does not exist still lets the call
// succeed, with the type from the comment and SRID -999, whereas a lost link on the first
// statement ends the call with its error code and leaves the driver's message in the instance.
TEST_F(AbShapeProbe, MissingCatalogueGivesNoSridAndAFailingLookupIsReturned) {
  odbc_.expect(kCommentSql);
  odbc_.binds({"OWNER2", "PARCELS", "SHAPE"});
  odbc_.row({"POLYGON"});
  odbc_.expect(kSridSql);
  odbc_.binds({"OWNER2", "PARCELS", "SHAPE"});
  odbc_.fail("42S02", 2031, "GEOMETRY_COLUMNS not found");
  // Starts at 0, the value an unregistered column gets, so -999 can only come from the call.
  int32_t type = -1, srid = 0;
  ASSERT_EQ(shape_type(&type, &srid), 0);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(srid, -999);

  odbc_.expect(kCommentSql);
  odbc_.binds({"OWNER2", "PARCELS", "SHAPE"});
  odbc_.fail("08S01", 0, "link down");
  EXPECT_EQ(shape_type(&type, &srid), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(N(inst_->common.xerr.message), "link down");
}

TEST_F(AbShapeProbe, QueryColumnHasTheDefaultReferenceOfSridZero) {
  const char* query = "SELECT ID, SHAPE FROM PARCELS";
  odbc_.expect(query);
  odbc_.column("ID", SQL_INTEGER, 10, 0, false);
  odbc_.column("SHAPE", AB_SQL_GEOMETRY, 0, 0, true);
  // The query is wrapped as a derived table, with the probe's column qualified by its alias. No
  // SRID lookup is scripted, since a query has no registered column to look up.
  odbc_.expect(
      " SELECT MAX  (CASE GEOMETRYTYPE(SHAPE)   WHEN 'POINT'           THEN 1   WHEN 'LINESTRING'      THEN 2   WHEN "
      "'POLYGON'         THEN 8   WHEN 'MULTIPOINT'      THEN 257   WHEN 'MULTILINESTRING' THEN 258   WHEN "
      "'MULTIPOLYGON'    THEN 264   ELSE 0   END) FROM ( SELECT ID, SHAPE FROM PARCELS ) ql WHERE ql.SHAPE IS NOT NULL "
      "AND ISEMPTY(ql.SHAPE) = 0 LIMIT 1");
  odbc_.column("T", SQL_INTEGER, 10, 0, true);
  odbc_.row({"8"});
  lighttest::Ref ref;
  // A value other than the expected 0 shows that the call overwrites the caller's reference.
  ref.ref->srid = 77;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t srid = -1, kind = -1, ref_id = -1, flags = -1;
  ASSERT_EQ(DB_query_get_shape_type(inst_, nullptr, abtest::W(query).c_str(), &count, &defs, &srid, &kind, &ref_id,
                                    &flags, ref.ref),
            0);
  // The column array is allocated by the call and is the caller's to free.
  std::free(defs);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(srid, 0);
  EXPECT_EQ(ref.ref->srid, 0);
  EXPECT_STREQ(ref.ref->description, "UNKNOWN");
  // This is the kind of the GEOMETRY column itself, not the 8 the probe answered.
  EXPECT_EQ(kind, 13);
  EXPECT_EQ(flags, 0) << "no dimension probe";
}

TEST_F(AbShapeProbe, ExtentOverTheNonEmptyValues) {
  odbc_.expect(
      " SELECT MIN(MINX(SHAPE)),         MIN(MINY(SHAPE)),         MAX(MAXX(SHAPE)),         MAX(MAXY(SHAPE))  FROM "
      "OWNER2.PARCELS  WHERE SHAPE IS NOT NULL AND ISEMPTY(SHAPE) = 0 ");
  // The four results come back as min x, min y, max x, max y, the same order as env[0] to env[3].
  for (const char* c : {"A", "B", "C", "D"}) odbc_.column(c, SQL_DOUBLE, 15, 0, true);
  odbc_.row({"1.5", "-2", "30", "40.25"});
  double env[4] = {}, zm[4] = {};
  ASSERT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"owner2.parcels", u"SHAPE", 0, 0, env, zm), 0);
  EXPECT_EQ(env[0], 1.5);
  EXPECT_EQ(env[1], -2);
  EXPECT_EQ(env[2], 30);
  EXPECT_EQ(env[3], 40.25);
  // A column name becomes part of the statement's text and cannot be bound, so one that is no
  // plain identifier is refused; nothing is scripted for this call.
  EXPECT_EQ(DB_table_get_spatial_extent(inst_, nullptr, u"owner2.parcels", u"SHAPE; DROP", 0, 0, env, zm),
            QO_INVALID_NAME);
}

}  // namespace
