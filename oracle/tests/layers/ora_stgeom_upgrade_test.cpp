// The upgrade of an older ST_Geometry type's operators: on a current schema only the
// steps that always run send anything; on an older one each missing change is made, a
// failure inside a step stopping only what depends on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_stgeom_upgrade.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

bool begins_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

class OraStgeomUpgradeTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.st_owner = u"VYR";
    inst.current_user = u"VYR";
    inst.dbms_release = 17;
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  // Probes whose text holds one of `found` answer 1; statements starting with one of
  // `fail` fail.
  void model(std::vector<std::string> found, std::vector<std::string> fail = {}) {
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this, found, fail](vyr::oci::ScriptedCall& c) {
                   sent.push_back(c.sql);
                   for (const std::string& f : fail)
                     if (begins_with(c.sql, f)) {
                       c.error = 4043;
                       c.error_message = "object does not exist";
                       return;
                     }
                   if (!begins_with(c.sql, "select 1") && !begins_with(c.sql, "SELECT 1")) return;
                   for (const std::string& f : found)
                     if (c.sql.find(f) != std::string::npos) c.rows.push_back({"1"});
                 });
  }
  size_t at(const std::string& s) const { return std::find(sent.begin(), sent.end(), s) - sent.begin(); }
  std::vector<std::string> sent;
};

// What always runs: the index type's operator list, its grants, the six remade
// operators and the statistics; nothing else on a current schema.
const std::vector<std::string> kAlways = {
    "ALTER indextype st_spatial_index ADD st_overlaps(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_intersects(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_crosses(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_equals(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_orderingequals(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_touches(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_within(VYR.st_geometry,VYR.st_geometry)",
    "ALTER indextype st_spatial_index ADD st_relate(VYR.st_geometry,VYR.st_geometry,varchar2)",
    "ALTER indextype st_spatial_index ADD st_buffer_intersects(VYR.st_geometry,VYR.st_geometry,number)",
    "alter indextype VYR.st_spatial_index using VYR.st_domain_methods",
    "GRANT EXECUTE ON VYR.st_spatial_index TO PUBLIC",
    "GRANT EXECUTE ON VYR.st_domain_methods TO PUBLIC",
};

TEST_F(OraStgeomUpgradeTest, ACurrentSchemaGetsOnlyTheStepsThatAlwaysRun) {
  // Everything there; st_distance and st_disjoint already out of the relation package.
  model({"'ST_ENVINTERSECTS'", "'ST_BUFFER_INTERSECTS'", "'ST_CENTROID'", "'VYRXMLTOTEXT'", "'FLT_ARRAY_TAB'",
         "'ST_TRANSFORM'", "'ST_VERIFY'", "'ST_POINTFROMWKB'"});
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    sent.clear();
    EXPECT_EQ(db_stgeom_upgrade_operators(&inst), 0);
    std::vector<std::string> changes;
    for (const std::string& s : sent)
      if (!begins_with(s, "select 1") && !begins_with(s, "SELECT 1")) changes.push_back(s);
    std::vector<std::string> expected = kAlways;
    for (const char* op : {"st_x", "st_y", "st_z", "st_m", "ST_NumGeometries", "ST_GeometryN"}) {
      expected.push_back("drop operator VYR." + std::string(op) + " FORCE");
      const std::string fn = std::string(op) == "st_z" ? "vyr.st_geometry_operators.st_z_f"
                                                       : "VYR.st_geometry_operators." + std::string(op) + "_f";
      const std::string args = std::string(op) == "ST_GeometryN" ? "VYR.st_geometry,NUMBER" : "VYR.st_geometry";
      const std::string ret = std::string(op) == "ST_GeometryN" ? "VYR.st_geometry" : "NUMBER";
      expected.push_back("CREATE OPERATOR " + std::string(op) + " BINDING(" + args + ") RETURN " + ret + " USING " + fn);
    }
    for (const char* op : {"st_x", "st_y", "st_z", "st_m", "ST_NumGeometries", "ST_GeometryN"})
      expected.push_back("GRANT EXECUTE ON VYR." + std::string(op) + " TO PUBLIC");
    for (const char* s : {"DISASSOCIATE STATISTICS FROM FUNCTIONS VYR.st_domain_operators",
                          "DISASSOCIATE STATISTICS FROM PACKAGES VYR.st_domain_operators",
                          "DISASSOCIATE STATISTICS FROM PACKAGES VYR.st_relation_operators",
                          "ASSOCIATE STATISTICS WITH TYPES VYR.ST_GEOMETRY USING VYR.st_domain_stats",
                          "ASSOCIATE STATISTICS WITH INDEXTYPES VYR.st_spatial_index USING VYR.st_domain_stats",
                          "ASSOCIATE STATISTICS WITH PACKAGES VYR.st_relation_operators USING VYR.st_domain_stats"})
      expected.push_back(s);
    EXPECT_EQ(changes, expected);
  }
}

TEST_F(OraStgeomUpgradeTest, AnOlderSchemaGetsEachMissingChange) {
  // st_distance and st_disjoint still in the relation package and on the index type,
  // ST_Contains on it too; nothing newer there.
  model({"'ST_DISTANCE'", "'ST_DISJOINT'", "'ST_CONTAINS'"});
  EXPECT_EQ(db_stgeom_upgrade_operators(&inst), 0);
  for (const char* s :
       {"drop public synonym st_distance", "drop operator VYR.st_distance force",
        "CREATE OR REPLACE OPERATOR st_distance BINDING(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY) RETURN NUMBER USING "
        "VYR.st_geometry_operators.st_distance_f",
        "GRANT EXECUTE ON VYR.st_distance TO PUBLIC",
        "select 1 from user_indextype_operators where operator_name = 'ST_DISTANCE'",
        "alter indextype VYR.st_spatial_index drop st_distance(st_geometry,st_geometry)",
        "alter indextype VYR.st_spatial_index drop st_distance(VYR.st_geometry,VYR.st_geometry)"})
    EXPECT_LT(at(s), sent.size()) << s;
  EXPECT_LT(at("drop operator VYR.st_distance force"), at("drop operator VYR.st_disjoint force"));
  EXPECT_LT(at("alter indextype VYR.st_spatial_index drop st_disjoint(st_geometry,st_geometry)"), sent.size());
  EXPECT_LT(at("alter indextype VYR.st_spatial_index drop st_contains(VYR.st_geometry,VYR.st_geometry)"),
            sent.size());
  for (const char* s :
       {"ALTER OPERATOR ST_EnvIntersects ADD BINDING (VYR.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2) RETURN "
        "NUMBER USING VYR.st_domain_operators.ST_EnvIntersects_Env_Ord_f",
        "ALTER indextype st_spatial_index ADD ST_EnvIntersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,VARCHAR2)",
        "GRANT EXECUTE ON VYR.st_buffer_intersects TO PUBLIC", "drop operator VYR.ST_Centroid force",
        "CREATE OR REPLACE OPERATOR vyrxmltotext BINDING(BLOB) RETURN CLOB USING VYR.st_geom_util.vyrxml_to_text_f",
        "create or replace type flt_array_tab as table of float(64)",
        "ALTER OPERATOR ST_TRANSFORM ADD BINDING (VYR.ST_GEOMETRY,NUMBER,NUMBER) RETURN VYR.ST_GEOMETRY USING "
        "st_geometry_operators.ST_Transform_geotranid_f",
        "CREATE OPERATOR ST_Verify BINDING(VYR.ST_GEOMETRY) RETURN ST_GEOMETRY USING "
        "VYR.st_geometry_operators.ST_Verify_f",
        "CREATE OPERATOR ST_MPolyFromWkb BINDING(BLOB,NUMBER) RETURN VYR.ST_GEOMETRY USING "
        "VYR.st_geometry_operators.ST_MPolyFromWkb_f",
        "GRANT EXECUTE ON ST_MPolyFromWkb TO PUBLIC"})
    EXPECT_LT(at(s), sent.size()) << s;
  for (const std::string& s : sent) EXPECT_EQ(s.find("GRANT OPTION"), std::string::npos) << s;
}

// A failing first ordering binding stops its step (no index type change, no grants of
// that step); a failing creation is not granted; the upgrade still answers 0.
TEST_F(OraStgeomUpgradeTest, AFailureStopsOnlyWhatDependsOnIt) {
  model({"'ST_BUFFER_INTERSECTS'", "'ST_CENTROID'", "'VYRXMLTOTEXT'", "'FLT_ARRAY_TAB'", "'ST_TRANSFORM'",
         "'ST_VERIFY'"},
        {"ALTER OPERATOR ST_EnvIntersects", "CREATE OPERATOR ST_LineFromWkb"});
  EXPECT_EQ(db_stgeom_upgrade_operators(&inst), 0);
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [](const std::string& s) { return begins_with(s, "ALTER OPERATOR ST_EnvIntersects"); }),
            1);
  EXPECT_EQ(at("ALTER indextype st_spatial_index ADD ST_EnvIntersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,VARCHAR2)"),
            sent.size());
  EXPECT_EQ(at("GRANT EXECUTE ON ST_LineFromWkb TO PUBLIC"), sent.size());
  EXPECT_LT(at("GRANT EXECUTE ON ST_PolyFromWkb TO PUBLIC"), sent.size());
  EXPECT_EQ(sent.back(), "ASSOCIATE STATISTICS WITH PACKAGES VYR.st_relation_operators USING VYR.st_domain_stats");
}

TEST_F(OraStgeomUpgradeTest, TheCheckMakesMissingEventTriggersAndAggregates) {
  model({"'DB_EV_DROP_ST_METADATA'"}, {"CREATE OR REPLACE TYPE stgeom_aggr_union AS"});
  EXPECT_EQ(db_stgeom_check_objects(&inst), QO_DB_IO_ERROR);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "SELECT 1 FROM user_triggers WHERE trigger_name = 'DB_EV_DROP_ST_METADATA'");
  EXPECT_EQ(sent[1], "select 1 from user_types where type_name = 'STGEOM_AGGR_UNION'");
  EXPECT_TRUE(begins_with(sent[2], "CREATE OR REPLACE TYPE stgeom_aggr_union AS OBJECT (")) << sent[2];
  sent.clear();
  script.discard();
  model({"'DB_EV_DROP_ST_METADATA'", "'STGEOM_AGGR_UNION'"});
  EXPECT_EQ(db_stgeom_check_objects(&inst), 0);
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace vyr::ora
