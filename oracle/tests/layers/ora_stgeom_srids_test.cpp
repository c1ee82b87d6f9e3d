// ST_SPATIAL_REFERENCES over the scripted client: the lookups, the search by coordinate
// system id, and the pure rules (the preferred srid among matches, new ids' ranges).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_stgeom_srids.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

// Prepares the instance for the tests that send statements. The two tests of pure rules use plain
// TEST, as they need no instance and no script.
class OraStgeomSridsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.st_release_read = 1;
    inst.st_owner = u"VYR";
  }
};

TEST(OraStgeomSridRules, ThePreferredSridAmongMatches) {
  // Twelve srids falling from 400012 to 400001, all above the preferred range. The fourth case
  // uses the first ten, 400012 to 400003, and expects the last of them.
  std::vector<int32_t> above(12);
  for (size_t i = 0; i < above.size(); ++i) above[i] = int32_t(400012 - i);
  struct Case {
    std::vector<int32_t> fetched;
    int32_t picked;
  } cases[] = {
      {{400000, 2500, 1500}, 2500},
      {{300000, 2000}, 300000},  // both ends of the range count
      {{300001, 1999}, 1999},    // none in the range: the last fetched
      {{std::vector<int32_t>(above.begin(), above.begin() + 10)}, 400003},
      {{}, kStgeomNoSrid},
  };
  // The rule behind the cases: the first fetched srid from 2000 to 300000 wins, otherwise the last
  // one fetched, and an empty list gives kStgeomNoSrid. In the first case 400000 is passed over
  // for 2500, and 1500 is not reached.
  for (const Case& k : cases) EXPECT_EQ(db_stgeom_pick_srid(k.fetched), k.picked);
}

// The ranges adjoin because the high end is excluded: 204000 belongs to GEOGRAPHIC and not to
// PROJECTED. The type is compared with regard to case, so "projected" lands in the same range as
// an unspecified system.
TEST(OraStgeomSridRules, NewCoordinateSystemIdsByType) {
  struct Case {
    const char16_t* type;
    int32_t low, high;
  } cases[] = {{u"PROJECTED", 202000, 204000},
               {u"GEOGRAPHIC", 204000, 500000},
               {u"UNSPECIFIED", 500000, 502000},
               {u"projected", 500000, 502000}};
  for (const Case& k : cases) {
    int32_t low = 0, high = 0;
    db_stgeom_cs_id_range(k.type, &low, &high);
    EXPECT_EQ(low, k.low) << vyr::core::narrow(k.type);
    EXPECT_EQ(high, k.high) << vyr::core::narrow(k.type);
  }
}

TEST_F(OraStgeomSridsTest, CsIdAndDefinitionOfAnSrid) {
  const char* kCsId = "SELECT cs_id FROM VYR.ST_SPATIAL_REFERENCES WHERE srid = :srid";
  const char* kDef = "SELECT definition from VYR.ST_SPATIAL_REFERENCES WHERE srid = :id";
  int32_t cs_id = -1;
  script.expect(kCsId);
  script.binds({":srid 3/4=3"});
  script.row({"26910"});
  EXPECT_EQ(db_stgeom_get_cs_id(&inst, 3, &cs_id), 0);
  EXPECT_EQ(cs_id, 26910);
  script.expect(kCsId);
  script.binds({":srid 3/4=4"});
  // Describes the column but adds no row, the way an srid that is not in the table looks to the
  // caller.
  script.column("CS_ID", SQLT_NUM, 22);
  EXPECT_EQ(db_stgeom_get_cs_id(&inst, 4, &cs_id), 0);
  EXPECT_EQ(cs_id, 0) << "an unknown srid has cs_id 0";
  script.expect(kCsId);
  // A failed statement is kept apart from an empty result: it is an error, and the database's own
  // code stays readable in xerr.
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(db_stgeom_get_cs_id(&inst, 4, &cs_id), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);

  // A preset text shows that the failed lookup leaves the caller's string alone. Unlike the cs_id
  // lookup, which succeeds with 0, this one reports an unknown srid as an error.
  std::string def = "kept";
  script.expect(kDef);
  script.binds({":id 3/4=4"});
  script.column("DEFINITION", SQLT_CHR, 2048);
  EXPECT_EQ(db_stgeom_get_srid_definition(&inst, 4, &def), QO_SRID_UNKNOWN);
  EXPECT_EQ(def, "kept");
  script.expect(kDef);
  script.binds({":id 3/4=3"});
  script.row({"PROJCS[\"NAD_1983_UTM_Zone_10N\"]"});
  EXPECT_EQ(db_stgeom_get_srid_definition(&inst, 3, &def), 0);
  EXPECT_EQ(def, "PROJCS[\"NAD_1983_UTM_Zone_10N\"]");
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStgeomSridsTest, TheParametersOfAnSrid) {
  const char* kParams =
      "SELECT cs_id,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,definition FROM "
      "VYR.st_spatial_references WHERE srid = :srid";
  // Used for both calls on purpose: the second one has to clear what the first one filled in.
  StSprefParams p;
  script.expect(kParams);
  script.binds({":srid 3/4=3"});
  // One value per column in the order of the select list; every number is different except the two
  // scales of 10000, so most mix-ups between fields would show.
  script.row({"26910", "-5120900", "-9998100", "10000", "-100000", "10000", "-1000", "1000", "PROJCS[\"x\"]"});
  EXPECT_EQ(db_stgeom_get_spref_params(&inst, 3, &p), 0);
  EXPECT_EQ(p.cs_id, 26910);
  EXPECT_EQ(p.x_offset, -5120900);
  EXPECT_EQ(p.y_offset, -9998100);
  EXPECT_EQ(p.xyunits, 10000);
  EXPECT_EQ(p.z_offset, -100000);
  EXPECT_EQ(p.z_scale, 10000);
  EXPECT_EQ(p.m_offset, -1000);
  EXPECT_EQ(p.m_scale, 1000);
  EXPECT_EQ(p.definition, "PROJCS[\"x\"]");
  // An unknown srid: -255 with everything emptied, not the last row's values.
  script.expect(kParams);
  script.binds({":srid 3/4=9"});
  script.column("CS_ID", SQLT_NUM, 22);
  EXPECT_EQ(db_stgeom_get_spref_params(&inst, 9, &p), QO_SRID_UNKNOWN);
  EXPECT_EQ(p.cs_id, 0);
  EXPECT_EQ(p.xyunits, 0);
  EXPECT_EQ(p.definition, "");
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStgeomSridsTest, EqualSridsAndUnsharedOnes) {
  // Joins two subqueries by srid and yields a row only if the compared columns agree. The z and m
  // columns are not among them, so references that differ just there count as equal. As NULL never
  // equals NULL in SQL, a NULL in a compared column makes the pair unequal.
  const char* kEqual =
      "SELECT 1 FROM (SELECT * FROM VYR.st_spatial_references WHERE srid = :id1) s1,(SELECT * FROM "
      "VYR.st_spatial_references WHERE srid = :id2) s2 WHERE s1.cs_id = s2.cs_id and s1.sr_name = s2.sr_name and "
      "s1.x_offset = s2.x_offset and s1.y_offset = s2.y_offset and s1.xyunits = s2.xyunits and s1.cs_type = "
      "s2.cs_type and s1.definition = s2.definition";
  // Searches for a reason against being unshared: a different layer with the same srid whose
  // 67108864 bit in eflags is clear. The layer asked about is left out by its id.
  const char* kUnshared =
      "select 1 FROM VYR.layers where srid = :lyr_srid and layer_id != :lyr_id and bitand(eflags,67108864) = 0";
  // Both queries get the same result in each round, yet the flags come out opposite: a row means
  // "equal" for the first query and "shared", so 0, for the second.
  for (bool row : {true, false}) {
    SCOPED_TRACE(row ? "a row" : "no row");
    int32_t flag = -1;
    script.expect(kEqual);
    script.binds({":id1 3/4=3", ":id2 3/4=300001"});
    if (row) script.row({"1"});
    else script.column("1", SQLT_NUM, 22);
    EXPECT_EQ(db_stgeom_srids_equal(&inst, 3, 300001, &flag), 0);
    EXPECT_EQ(flag, row ? 1 : 0);
    script.expect(kUnshared);
    script.binds({":lyr_srid 3/4=7", ":lyr_id 3/4=12"});
    if (row) script.row({"1"});
    else script.column("1", SQLT_NUM, 22);
    EXPECT_EQ(db_stgeom_srid_is_unshared(&inst, 7, 12, &flag), 0);
    EXPECT_EQ(flag, row ? 0 : 1) << "another layer without ST_Geometry storage shares it";
    EXPECT_EQ(script.faults(), "");
  }
}

TEST_F(OraStgeomSridsTest, TheSridsAColumnsValuesCarry) {
  // The alias x is required, since Oracle reads an attribute of an object column only through a
  // table alias. Without an ORDER BY the database is free to return the srids in any order.
  const char* kStored =
      "SELECT DISTINCT x.SHAPE.srid FROM GIS.ROADS x where x.SHAPE is not null and x.SHAPE.points is not null";
  // At most two srids are reported. With three rows the third is ignored, and a missing one is
  // given as kStgeomNoSrid: the single row "3" gives 3 and kStgeomNoSrid.
  struct Case {
    std::vector<const char*> rows;
    int32_t first, second;
  } cases[] = {{{"3", "300001", "300002"}, 3, 300001}, {{"3"}, 3, kStgeomNoSrid}, {{}, kStgeomNoSrid, kStgeomNoSrid}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rows.size());
    script.expect(kStored);
    if (k.rows.empty()) script.column("SRID", SQLT_NUM, 22);
    for (const char* r : k.rows) script.row({r});
    int32_t first = 0, second = 0;
    EXPECT_EQ(db_stgeom_get_stored_srids(&inst, u"GIS", u"ROADS", u"SHAPE", &first, &second), 0);
    EXPECT_EQ(first, k.first);
    EXPECT_EQ(second, k.second);
    EXPECT_EQ(script.faults(), "");
  }
  // A name that is no identifier never reaches the text.
  const std::string sent = script.statements();
  int32_t first = 0, second = 0;
  // Table and column names cannot be bound and become part of the statement text, so they are
  // checked first. The comparison with the earlier statements shows that the call ended before
  // anything was sent.
  EXPECT_NE(db_stgeom_get_stored_srids(&inst, u"GIS", u"ROADS x;--", u"SHAPE", &first, &second), 0);
  EXPECT_EQ(script.statements(), sent);
}

// Three results are told apart: a row with NULL leaves the caller's text, a row with a value
// replaces it, and no row empties it. The order of the calls matters, because the last one needs a
// non-empty text to clear.
TEST_F(OraStgeomSridsTest, TheDescriptionOfCoordinateSystemZero) {
  const char* kCs0 = "SELECT description from ST_COORDINATE_SYSTEMS WHERE ID = 0";
  std::u16string d = u"kept";
  script.expect(kCs0);
  script.row({nullptr});
  EXPECT_EQ(db_stgeom_get_cs0_description(&inst, &d), 0);
  EXPECT_EQ(d, u"kept") << "a NULL description leaves the text";
  script.expect(kCs0);
  script.row({"Coordinate systems 2026.1"});
  EXPECT_EQ(db_stgeom_get_cs0_description(&inst, &d), 0);
  EXPECT_EQ(d, u"Coordinate systems 2026.1");
  script.expect(kCs0);
  script.column("DESCRIPTION", SQLT_CHR, 256);
  EXPECT_EQ(db_stgeom_get_cs0_description(&inst, &d), 0);
  EXPECT_EQ(d, u"");
  EXPECT_EQ(script.faults(), "");
}

// z and m are compared only where the reference uses them (not 0 and 1).
TEST_F(OraStgeomSridsTest, TheSearchByCoordinateSystemId) {
  // Ends in a space, and each tail begins with one, so a statement with a tail has two spaces
  // before AND. The expected text has to keep them.
  const std::string base =
      "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES WHERE x_offset = :falsex AND y_offset = :falsey AND xyunits = "
      ":xyunits AND definition = :srtext AND cs_id = :csid AND srid >= :min_id AND srid <= :max_id ";
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);  // no definition text: "UNKNOWN" is bound
  // An offset of 0 with a unit of 1 means that the dimension is not used. The first case uses
  // neither z nor m, the second only z, the third only m; the tail and the extra binds follow from
  // that.
  struct Case {
    double falsez, zunits, falsem, munits;
    std::string tail;
    std::vector<std::string> extra;
    const char* row;
    int32_t srid;
  } cases[] = {
      {0, 1, 0, 1, "", {}, "2500", 2500},
      {-100000, 10000, 0, 1, " AND z_offset = :falsez AND z_scale = :zunits ",
       {":falsez 4/8=-1e+05", ":zunits 4/8=10000"}, nullptr, kStgeomNoSrid},
      {0, 1, -1000, 1000, " AND m_offset = :falsem AND m_scale = :munits ", {":falsem 4/8=-1000", ":munits 4/8=1000"},
       "2501", 2501},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tail);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, k.falsez, k.zunits, k.falsem, k.munits), 0);
    std::vector<std::string> binds = {":falsex 4/8=-400",   ":falsey 4/8=-400",   ":xyunits 4/8=1e+09",
                                      ":srtext 1/14=UNKNOWN", ":csid 3/4=26910",  ":min_id 3/4=2000",
                                      ":max_id 3/4=300000"};
    // The extra binds go last because their conditions are appended after the fixed ones.
    binds.insert(binds.end(), k.extra.begin(), k.extra.end());
    const std::string sql = base + k.tail;
    script.expect(sql.c_str());
    script.binds(binds);
    if (k.row) script.row({k.row});
    else script.column("SRID", SQLT_NUM, 22);
    int32_t srid = 0;
    EXPECT_EQ(db_stgeom_find_srid_by_cs_id(&inst, ref, 26910, &srid), 0);
    // The second case has no row and ends with success and kStgeomNoSrid: finding nothing is an
    // answer here, not a failure.
    EXPECT_EQ(srid, k.srid);
    EXPECT_EQ(script.faults(), "");
  }
  KxCoordRefFree(ref);
}

}  // namespace
