// Spatial references over the scripted catalogue: an SRID read once per connection and
// then served from the cache, the unknown system, definition texts longer than any fixed
// buffer, the refusals, a column's SRID, the match of a coordinate reference and the
// registration of a new one (numbering, an empty catalogue, a duplicate taken by
// another session).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/light/testing/shapes.h"
#include "../td_scripted.h"
#include "catalog/td_sref.h"
#include "vyr/proj/rq.h"
#include "vyr/spatial_ref_record.h"
#include "vyr/shape/coordref.h"

namespace {

using lighttest::Ref;
using lighttest::wkb_point;
using lighttest::wkt_of;

using namespace vyr::teradata;

constexpr const char* kLookupSql = " SELECT    auth_srid,    srtext  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE srid = ? ";
constexpr const char* kGeomColsSql =
    " SELECT srid  FROM SYSSPATIAL.GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ?  AND srid IS NOT NULL ";
constexpr const char* kMatchSql =
    " SELECT srid  FROM SYSSPATIAL.SPATIAL_REF_SYS  WHERE ( srtext = ? OR         ( auth_name = ? AND           "
    "auth_srid = ? ) ) ";
constexpr const char* kMaxSql = " SELECT MAX(SRID) FROM SYSSPATIAL.SPATIAL_REF_SYS ";
constexpr const char* kInsertSql =
    " INSERT INTO SYSSPATIAL.SPATIAL_REF_SYS  (    srid,    auth_name,    auth_srid,    srtext  )  VALUES  (?, ?, ?, "
    "?) ";

class TdSref : public tdtest::Scripted {
 protected:
  size_t params_before_ = 0;
  // The parameters the driver received since the last call of this.
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_before_);
    params_before_ = all.size();
    return out;
  }
};

TEST_F(TdSref, AnSridIsReadOnceAndServedFromTheCache) {
  open_ready();
  new_params();
  odbc_.expect(kLookupSql);
  odbc_.binds({"4326"});
  odbc_.row({"4326", "ignored for an authority code"});
  Ref first;
  ASSERT_EQ(db_lookup_srid(inst_, 4326, first.ref), 0);
  EXPECT_EQ(new_params(), "1=4326;\n");
  EXPECT_EQ(first.ref->srid, 4326);
  EXPECT_EQ(std::string(first.ref->description), wkt_of(4326));
  EXPECT_DOUBLE_EQ(first.ref->falsex, -400);
  // The second lookup sends nothing (an unexpected statement would be a fault) and
  // gives the caller its own copy of the text.
  Ref second;
  ASSERT_EQ(db_lookup_srid(inst_, 4326, second.ref), 0);
  EXPECT_NE(second.ref->description, first.ref->description);
  EXPECT_EQ(std::string(second.ref->description), std::string(first.ref->description));
  EXPECT_EQ(second.ref->srid, 4326);
  EXPECT_EQ(KxCoordRefIsEqual(first.ref, second.ref), 1);
  EXPECT_EQ(inst_->coordref_count, 1);
  // The client's form of the same text, from the cache too.
  std::vector<VYRWCHAR> text(DB_SRTEXT_WIDE_LEN);
  ASSERT_EQ(DB_connection_get_srtext(inst_, 4326, text.data()), 0);
  EXPECT_EQ(tdtest::N(text.data()), wkt_of(4326));
}

TEST_F(TdSref, CatalogueRowsByTheirAuthority) {
  open_ready();
  // A definition longer than the 1,024 bytes a fixed buffer would read, without an
  // authority code: read whole and parsed.
  std::string long_text = wkt_of(32633);
  const size_t quote = long_text.find('"');
  ASSERT_NE(quote, std::string::npos);
  long_text.insert(quote + 1, std::string(1200, 'n'));
  RqObject* parsed = rq_coordsys_from_string(long_text.c_str());
  ASSERT_NE(parsed, nullptr) << "a coordinate system with a long definition: " << long_text.substr(0, 60);
  rq_coordsys_del(parsed);
  struct Case {
    int32_t srid;
    const char* auth_srid;  // null: NULL
    std::string srtext;
    bool found;
    int rc;
    std::string description;
  };
  const Case cases[] = {
      {300001, "500000", "UNKNOWN", true, 0, "UNKNOWN"},
      {300002, nullptr, long_text, true, 0, long_text},
      {300003, nullptr, "no such coordinate system", true, QO_COORDSYS_UNREADABLE, ""},
      {300004, "999999", "", true, QO_COORDSYS_UNKNOWN, ""},
      {300005, nullptr, "", false, QO_SRID_UNKNOWN, ""},
  };
  for (const Case& c : cases) {
    odbc_.expect(kLookupSql);
    odbc_.binds({std::to_string(c.srid)});
    if (c.found) odbc_.row({c.auth_srid, c.srtext.c_str()});
    Ref ref;
    ASSERT_EQ(db_lookup_srid(inst_, c.srid, ref.ref), c.rc) << c.srid;
    if (c.rc != 0) continue;
    EXPECT_EQ(ref.ref->srid, c.srid);
    EXPECT_EQ(std::string(ref.ref->description), c.description) << c.srid;
  }
  // The unknown system keeps the default origin and units with its SRID.
  Ref unknown;
  ASSERT_EQ(db_lookup_srid(inst_, 300001, unknown.ref), 0);
  EXPECT_DOUBLE_EQ(unknown.ref->falsex, -45035996.0495);
  EXPECT_DOUBLE_EQ(unknown.ref->xyunits, 10000000.0);
  EXPECT_EQ(inst_->coordref_count, 2) << "failed lookups cache nothing";
  // A text too long for the client's buffer is refused, never cut.
  std::string huge = long_text;
  while (huge.size() < size_t(DB_SRTEXT_WIDE_LEN)) huge += " ";
  std::vector<VYRWCHAR> text(DB_SRTEXT_WIDE_LEN, u'x');
  if (long_text.size() >= size_t(DB_SRTEXT_WIDE_LEN)) {
    EXPECT_EQ(DB_connection_get_srtext(inst_, 300002, text.data()), QO_NAME_TOO_LONG);
    EXPECT_EQ(text[0], 0);
  }
}

TEST_F(TdSref, ColumnSridFromTheCatalogueOrItsData) {
  open_ready();
  new_params();
  // No GEOMETRY_COLUMNS row and no value: -255.
  odbc_.expect(kGeomColsSql);
  odbc_.binds({"GIS", "ROADS", "SHAPE"});
  odbc_.expect(" SELECT TOP 1 SHAPE.ST_SRID()  FROM GIS.ROADS  WHERE SHAPE IS NOT NULL  AND SHAPE.ST_IsEmpty() = 0");
  odbc_.expect(kLookupSql);
  odbc_.binds({"-999"});
  Ref ref;
  EXPECT_EQ(DB_table_get_coordref(inst_, u"editor1", u"gis.roads", u"shape", 0, ref.ref), QO_SRID_UNKNOWN);
  EXPECT_EQ(new_params(), "1=GIS;2=ROADS;3=SHAPE;\n\n1=-999;\n");
  // The catalogue row gives the SRID.
  odbc_.expect(kGeomColsSql);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.row({"300001"});
  odbc_.expect(kLookupSql);
  odbc_.binds({"300001"});
  odbc_.row({"500000", "UNKNOWN"});
  EXPECT_EQ(DB_table_get_coordref(inst_, nullptr, u"roads", u"shape", 0, ref.ref), 0);
  EXPECT_EQ(new_params(), "1=EDITOR1;2=ROADS;3=SHAPE;\n1=300001;\n");
  EXPECT_EQ(ref.ref->srid, 300001);
  // A quoted name keeps its case and goes to the catalogue without its quotes, which
  // the catalogue does not hold; one that is no name never reaches SQL.
  odbc_.expect(kGeomColsSql);
  odbc_.binds({"GIS", "Roads x", "SHAPE;DROP"});
  EXPECT_EQ(DB_table_get_coordref(inst_, nullptr, u"gis.\"Roads x\"", u"shape;drop", 0, ref.ref), QO_INVALID_NAME);
  EXPECT_EQ(new_params(), "1=GIS;2=Roads x;3=SHAPE;DROP;\n");
  // A catalogue failure keeps the DBMS's diagnostic.
  odbc_.expect(kGeomColsSql);
  odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
  odbc_.fail("42S02", 3807, "object does not exist");
  EXPECT_EQ(DB_table_get_coordref(inst_, nullptr, u"roads", u"shape", 0, ref.ref), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 3807);
}

TEST_F(TdSref, ACoordinateReferenceFindsItsSrid) {
  open_ready();
  new_params();
  const std::string wgs = wkt_of(4326);
  struct Case {
    std::string text;
    bool active;
    bool asks;
    const char* answer;  // null: no row
    int rc;
    int32_t srid;
    std::string params;
    std::vector<std::string> bound;  // the text, its authority and code
  };
  const Case cases[] = {
      {wgs, true, true, "4326", 0, 4326, "1=" + wgs + ";2=EPSG;3=4326;\n", {wgs, "EPSG", "4326"}},
      {"UNKNOWN", true, true, "300001", 0, 300001, "1=UNKNOWN;2=TULO;3=500000;\n", {"UNKNOWN", "TULO", "500000"}},
      {"UNKNOWN", true, true, nullptr, QO_SRID_UNKNOWN, -999, "1=UNKNOWN;2=TULO;3=500000;\n",
       {"UNKNOWN", "TULO", "500000"}},
      {"unknown", true, false, nullptr, QO_COORDSYS_UNKNOWN, -999, "", {}},
      {"", true, false, nullptr, QO_COORDSYS_UNKNOWN, -999, "", {}},
      {"UNKNOWN", false, false, nullptr, QO_COORDREF_INACTIVE, -999, "", {}},
  };
  for (const Case& c : cases) {
    Ref ref(c.text.c_str());
    if (c.active) KxCoordRefSetOriginsUnits(ref.ref, -400, -400, 1e9, -100000, 10000, -100000, 10000);
    if (c.asks) {
      odbc_.expect(kMatchSql);
      odbc_.binds(c.bound);
      if (c.answer) odbc_.row({c.answer});
    }
    int32_t srid = 7;
    EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, ref.ref, &srid), c.rc) << c.text.substr(0, 20);
    EXPECT_EQ(srid, c.srid) << c.text.substr(0, 20);
    EXPECT_EQ(new_params(), c.params) << c.text.substr(0, 20);
  }
}

TEST_F(TdSref, RegistrationNumbersNewSridsAndRetriesADuplicate) {
  open_ready();
  new_params();
  const std::string wgs = wkt_of(4326);
  struct Case {
    std::vector<const char*> maxima;  // MAX(SRID) answers, one per attempt; null: NULL
    int duplicates;                   // inserts refused as duplicates before one succeeds
    std::string text;
    int32_t srid;
    std::string params;
    std::vector<const char*> tried;  // the SRID each insert binds
    const char* auth;                // the authority and code it binds
    const char* code;
  };
  const Case cases[] = {
      {{"4326"}, 0, wgs, 300001, "\n1=300001;2=EPSG;3=4326;4=" + wgs + ";\n", {"300001"}, "EPSG", "4326"},
      {{"300005"}, 0, wgs, 300006, "\n1=300006;2=EPSG;3=4326;4=" + wgs + ";\n", {"300006"}, "EPSG", "4326"},
      // An empty catalogue: MAX is NULL, numbering starts.
      {{nullptr}, 0, "UNKNOWN", 300001, "\n1=300001;2=TULO;3=500000;4=UNKNOWN;\n", {"300001"}, "TULO", "500000"},
      // Another session took 300008 between the read and the insert.
      {{"300007", "300008"}, 1, "UNKNOWN", 300009,
       "\n1=300008;2=TULO;3=500000;4=UNKNOWN;\n\n1=300009;2=TULO;3=500000;4=UNKNOWN;\n", {"300008", "300009"},
       "TULO", "500000"},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.maxima.size(); ++i) {
      odbc_.expect(kMaxSql);
      odbc_.row({c.maxima[i]});
      odbc_.expect(kInsertSql);
      odbc_.binds({c.tried[i], c.auth, c.code, c.text});
      if (int(i) < c.duplicates) odbc_.fail("23505", 2801, "Duplicate unique prime key error");
    }
    Ref ref(c.text.c_str());
    int32_t srid = -999;
    ASSERT_EQ(S_table_insert_spatial_reference(inst_, ref.ref, &srid), 0) << c.srid;
    EXPECT_EQ(srid, c.srid);
    EXPECT_EQ(new_params(), c.params) << c.srid;
  }
  // A failure other than a duplicate is the answer at once.
  odbc_.expect(kMaxSql);
  odbc_.row({"300010"});
  odbc_.expect(kInsertSql);
  odbc_.binds({"300011", "TULO", "500000", "UNKNOWN"});
  odbc_.fail("42000", -5315, "no insert access");
  Ref ref("UNKNOWN");
  int32_t srid = -999;
  EXPECT_EQ(S_table_insert_spatial_reference(inst_, ref.ref, &srid), QO_NO_PERMISSIONS);
  EXPECT_EQ(srid, -999);
}

}  // namespace
