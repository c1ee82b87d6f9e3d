// Spatial references over HANA's catalogue: SRID 4326 travels as 1000004326 and comes
// back as 4326, the SRS id is the projection library's code with the definition as the
// fallback, the unknown system stays the default, a reference is read once per
// connection; and a geometry column's SRID and shape type from the geometry-columns
// catalogue, names upper-cased unless quoted.
#include <cstdlib>
#include <string>
#include <vector>

#include "../hn_scripted.h"
#include "catalog/hn_sref.h"
#include "vyr/proj/rq.h"

namespace {

using hntest::N;
using namespace vyr::hana;

constexpr const char* kLookupSql =
    " SELECT    srs_id,    definition  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ";
constexpr const char* kGeocolSql =
    " SELECT SRS_ID, DATA_TYPE_NAME  FROM SYS.ST_GEOMETRY_COLUMNS  WHERE schema_name = ?  AND table_name = ?  AND "
    "column_name = ?  AND srs_id IS NOT NULL ";

struct Ref {
  KxCoordRef* ref = nullptr;
  Ref() {
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    ref->description = static_cast<char*>(std::calloc(1, 1024));
  }
  ~Ref() {
    std::free(ref->description);
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
};

std::string wkt_of(int32_t code) {
  RqObject* cs = rq_factory_coordsys(code);
  std::vector<char> text(8192);
  rq_coordsys_to_string(cs, text.data(), text.size());
  rq_coordsys_del(cs);
  return text.data();
}

class HnSref : public hntest::Scripted {
 protected:
  size_t params_before_ = 0;
  std::string new_params() {
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_before_);
    params_before_ = all.size();
    return out;
  }
};

TEST_F(HnSref, Srid4326TravelsAsThePlanarTwinAndIsReadOnce) {
  open_ready();
  new_params();
  odbc_.expect(kLookupSql);
  odbc_.binds({"1000004326"});
  odbc_.row({"1000004326", "ignored for a code the projection library knows"});
  Ref first;
  ASSERT_EQ(db_lookup_srid(inst_, 4326, first.ref), 0);
  EXPECT_EQ(new_params(), "1=1000004326;\n");
  EXPECT_EQ(first.ref->srid, 4326);
  EXPECT_NE(std::string(first.ref->description).find("WGS"), std::string::npos) << first.ref->description;
  // The second time from the connection's cache: no statement.
  Ref second;
  ASSERT_EQ(db_lookup_srid(inst_, 4326, second.ref), 0);
  EXPECT_EQ(std::string(second.ref->description), first.ref->description);
  EXPECT_EQ(new_params(), "");
}

TEST_F(HnSref, WhatEachCatalogueRowGives) {
  open_ready();
  const std::string mercator = wkt_of(3857);
  struct Case {
    int32_t srid;
    std::vector<const char*> row;  // empty: no row
    int rc;
    const char* has;  // in the definition, when it succeeds
  };
  const Case cases[] = {
      {0, {"0", "GEOGCS[\"whatever\"]"}, 0, "UNKNOWN"},                // SRID 0: the unknown system
      {77, {"2147483646", "ignored"}, 0, "UNKNOWN"},                   // the DBMS's unknown system
      {300001, {"300001", mercator.c_str()}, 0, "Mercator_Auxiliary_Sphere"},    // no code: the definition
      {300002, {nullptr, mercator.c_str()}, 0, "Mercator_Auxiliary_Sphere"},     // no SRS id: the definition
      {300003, {nullptr, "not a definition"}, QO_COORDSYS_UNREADABLE, nullptr},
      {300004, {"300004", "not a definition"}, QO_COORDSYS_UNKNOWN, nullptr},
      {55, {}, QO_SRID_UNKNOWN, nullptr},
  };
  for (const Case& c : cases) {
    odbc_.expect(kLookupSql);
    odbc_.binds({std::to_string(c.srid)});
    if (!c.row.empty()) odbc_.row(c.row);
    Ref r;
    EXPECT_EQ(db_lookup_srid(inst_, c.srid, r.ref), c.rc) << c.srid;
    if (c.rc != 0) continue;
    EXPECT_EQ(r.ref->srid, c.srid);
    EXPECT_NE(std::string(r.ref->description).find(c.has), std::string::npos) << c.srid << ": " << r.ref->description;
  }
}

TEST_F(HnSref, GeometryColumnsCatalogue) {
  open_ready();
  new_params();
  struct Case {
    const char16_t *owner, *table, *column;
    std::vector<const char*> row;
    const char* params;
    int32_t srid, shape_type;
    std::vector<std::string> bound;  // schema, table and column as they are bound
  };
  const Case cases[] = {
      {u"editor1", u"places", u"shape", {"1000004326", "ST_POINT"}, "1=EDITOR1;2=PLACES;3=SHAPE;\n", 4326, 1,
       {"EDITOR1", "PLACES", "SHAPE"}},
      // A quoted name keeps its case, and goes without its quotes: the catalogue holds none.
      {u"EDITOR1", u"\"Mixed\"", u"geom", {"3857", "ST_GEOMETRY"}, "1=EDITOR1;2=Mixed;3=GEOM;\n", 3857, 264,
       {"EDITOR1", "Mixed", "GEOM"}},
      {u"EDITOR1", u"ROADS", u"SHAPE", {"3857", "ST_MultiLineString"}, "1=EDITOR1;2=ROADS;3=SHAPE;\n", 3857, 258,
       {"EDITOR1", "ROADS", "SHAPE"}},
      {u"EDITOR1", u"PLAIN", u"SHAPE", {}, "1=EDITOR1;2=PLAIN;3=SHAPE;\n", kNoSrid, 0, {"EDITOR1", "PLAIN", "SHAPE"}},
  };
  for (const Case& c : cases) {
    odbc_.expect(kGeocolSql);
    odbc_.binds(c.bound);
    if (!c.row.empty()) odbc_.row(c.row);
    int32_t srid = 0, type = -1;
    EXPECT_EQ(S_get_srid_from_geom_cols(inst_, c.owner, c.table, c.column, &type, &srid), 0) << N(c.table);
    EXPECT_EQ(new_params(), c.params);
    EXPECT_EQ(srid, c.srid) << N(c.table);
    EXPECT_EQ(type, c.shape_type) << N(c.table);
  }
  odbc_.expect(kGeocolSql);
  odbc_.binds({"A", "B", "C"});
  odbc_.fail("HY000", 1, "no");
  int32_t srid = 0, type = 0;
  EXPECT_EQ(S_get_srid_from_geom_cols(inst_, u"A", u"B", u"C", &type, &srid), QO_DB_IO_ERROR);
}

TEST(HnGeometryTypeNames, ShapeTypeOfEachName) {
  struct Case {
    const char16_t* name;
    int32_t type;
  };
  const Case cases[] = {
      {u"ST_POINT", 1},          {u"point", 1},           {u"st_multipoint", 257}, {u"MultiPoint", 257},
      {u"ST_LineString", 2},     {u"line", 2},            {u"multiline", 258},     {u"ST_MULTILINESTRING", 258},
      {u"polygon", 8},           {u"ST_MULTIPOLYGON", 264}, {u"ST_GEOMETRY", 264}, {u"", 264},
  };
  for (const Case& c : cases) EXPECT_EQ(S_geometry_type_from_name(c.name), c.type) << N(c.name);
}

// The srid of a coordinate reference, and the text of an SRID for the caller.
TEST_F(HnSref, ValidSridAndText) {
  open_ready();
  new_params();
  Ref wgs;
  odbc_.expect(kLookupSql);
  odbc_.binds({"1000004326"});
  odbc_.row({"1000004326", ""});
  ASSERT_EQ(db_lookup_srid(inst_, 4326, wgs.ref), 0);
  new_params();
  odbc_.expect(
      " SELECT srs_id  FROM SYS.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE ( definition = ? OR         ( organization = ? "
      "AND           organization_coordsys_id = ? ) ) ");
  odbc_.binds({wkt_of(4326), "EPSG", "4326"});  // the catalogue keeps EPSG's own code
  odbc_.row({"1000004326"});
  int32_t srid = 0;
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, wgs.ref, &srid), 0);
  EXPECT_EQ(srid, 4326);
  EXPECT_NE(new_params().find("2=EPSG;3=4326;"), std::string::npos);

  VYRWCHAR text[DB_TEXT_OUT_LEN] = {};
  EXPECT_EQ(DB_connection_get_srtext(inst_, 4326, text), 0);  // from the cache
  EXPECT_NE(N(text).find("WGS"), std::string::npos);
}

}  // namespace
