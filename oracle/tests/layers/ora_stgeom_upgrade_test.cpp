// The upgrade of an older ST_Geometry type's operators: on a current schema only the
// steps that always run send anything; on an older one each missing change is made, a
// failure inside a step stopping only what depends on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "connection/ora_instance.h"
#include "layers/ora_stgeom_upgrade.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// rfind with position 0 can match only at the start, so the rest of a long statement is not
// searched.
bool begins_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// Unlike the tests that queue exact statements, these let a model answer whatever is sent and
// judge the log in sent afterwards. The model looks at the text alone and keeps no state, so a
// change made by the upgrade does not alter later probes.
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
    // Checked here for every test of the fixture, which is why the tests do not check it
    // themselves.
    EXPECT_EQ(script.faults(), "");
    // The model's callbacks write to members of the test, so the script is emptied before the base
    // class is taken down.
    script.discard();
    OraInstanceTest::TearDown();
  }
  // Probes whose text holds one of `found` answer 1; statements starting with one of
  // `fail` fail.
  void model(std::vector<std::string> found, std::vector<std::string> fail = {}) {
    // Every query is described as having one column, which is enough because the probes read a
    // single value.
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this, found, fail](vyr::oci::ScriptedCall& c) {
                   // Logged before the failure check, so a statement that fails is in sent too.
                   sent.push_back(c.sql);
                   for (const std::string& f : fail)
                     if (begins_with(c.sql, f)) {
                       c.error = 4043;
                       c.error_message = "object does not exist";
                       return;
                     }
                   // Rows are for probes; other statements just succeed.
                   if (!begins_with(c.sql, "select 1") && !begins_with(c.sql, "SELECT 1")) return;
                   // A name is matched anywhere in the probe, quotes included, so 'ST_X' would not
                   // match 'ST_XY'. One entry answers every probe that mentions it: 'ST_DISTANCE'
                   // is thus found both in the relation package and on the index type.
                   for (const std::string& f : found)
                     if (c.sql.find(f) != std::string::npos) c.rows.push_back({"1"});
                 });
  }
  // Position of a statement by its complete text, or sent.size() if it was not sent. A result
  // below the size therefore means "sent", one equal to it "not sent", and two positions can be
  // compared for order.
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
         "'ST_TRANSFORM'", "'ST_VERIFY'", "'ST_POINTFROMWKB'", "'DB_EV_RENAME_ST_METADATA'"});
  // The second run must send the same again: these steps repeat with each upgrade and do not
  // depend on an earlier one having been made.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    sent.clear();
    EXPECT_EQ(db_stgeom_upgrade_operators(&inst), 0);
    // Probes are left out, so that the comparison covers only statements that change something.
    std::vector<std::string> changes;
    for (const std::string& s : sent)
      if (!begins_with(s, "select 1") && !begins_with(s, "SELECT 1")) changes.push_back(s);
    std::vector<std::string> expected = kAlways;
    // Each operator is dropped and made again at once, before the next one is touched.
    // ST_GeometryN is the exception in its signature: it takes a number as well and returns a
    // geometry where the others return a number.
    for (const char* op : {"st_x", "st_y", "st_z", "st_m", "ST_NumGeometries", "ST_GeometryN"}) {
      expected.push_back("drop operator VYR." + std::string(op) + " FORCE");
      // The function of st_z is written with a lower-case owner. Oracle does not care, but the
      // comparison of texts does.
      const std::string fn = std::string(op) == "st_z" ? "vyr.st_geometry_operators.st_z_f"
                                                       : "VYR.st_geometry_operators." + std::string(op) + "_f";
      const std::string args = std::string(op) == "ST_GeometryN" ? "VYR.st_geometry,NUMBER" : "VYR.st_geometry";
      const std::string ret = std::string(op) == "ST_GeometryN" ? "VYR.st_geometry" : "NUMBER";
      expected.push_back("CREATE OPERATOR " + std::string(op) + " BINDING(" + args + ") RETURN " + ret + " USING " + fn);
    }
    // A loop of its own, because the grants follow after all six operators exist. They are needed
    // each time, since dropping an operator also drops the grants on it.
    for (const char* op : {"st_x", "st_y", "st_z", "st_m", "ST_NumGeometries", "ST_GeometryN"})
      expected.push_back("GRANT EXECUTE ON VYR." + std::string(op) + " TO PUBLIC");
    // The rename trigger that is there is made again in its current form.
    expected.push_back("rename trigger");
    // The old associations are removed before the new ones are made.
    for (const char* s : {"DISASSOCIATE STATISTICS FROM FUNCTIONS VYR.st_domain_operators",
                          "DISASSOCIATE STATISTICS FROM PACKAGES VYR.st_domain_operators",
                          "DISASSOCIATE STATISTICS FROM PACKAGES VYR.st_relation_operators",
                          "ASSOCIATE STATISTICS WITH TYPES VYR.ST_GEOMETRY USING VYR.st_domain_stats",
                          "ASSOCIATE STATISTICS WITH INDEXTYPES VYR.st_spatial_index USING VYR.st_domain_stats",
                          "ASSOCIATE STATISTICS WITH PACKAGES VYR.st_relation_operators USING VYR.st_domain_stats"})
      expected.push_back(s);
    // Stops the test on a difference in number, since the lines below index changes by a position
    // taken from expected. The total is 37: 12 fixed statements, 12 for the operators, 6 grants,
    // the trigger and 6 for the statistics.
    ASSERT_EQ(changes.size(), expected.size());
    // A placeholder marks the trigger's place, index 30. Its start is compared with the real
    // statement, which is then replaced by the placeholder so that the whole lists can be
    // compared, order included.
    const size_t trigger = std::find(expected.begin(), expected.end(), "rename trigger") - expected.begin();
    EXPECT_TRUE(begins_with(changes[trigger], "CREATE OR REPLACE TRIGGER VYR.db_ev_rename_st_metadata AFTER RENAME ON "
                                              "DATABASE"))
        << changes[trigger];
    changes[trigger] = "rename trigger";
    EXPECT_EQ(changes, expected);
  }
}

TEST_F(OraStgeomUpgradeTest, AnOlderSchemaGetsEachMissingChange) {
  // st_distance and st_disjoint still in the relation package and on the index type,
  // ST_Contains on it too; nothing newer there.
  model({"'ST_DISTANCE'", "'ST_DISJOINT'", "'ST_CONTAINS'"});
  EXPECT_EQ(db_stgeom_upgrade_operators(&inst), 0);
  // st_distance moves to another package: its synonym and operator are dropped, the operator is
  // made again over st_geometry_operators and granted, and its entry is taken off the index type.
  // That last drop is sent with and without the owner in the argument types.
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
  // Nothing in this list is among the found names, so each probe comes back empty and the matching
  // change has to be sent.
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
  // Rights may be granted to PUBLIC, but not the right to pass them on.
  for (const std::string& s : sent) EXPECT_EQ(s.find("GRANT OPTION"), std::string::npos) << s;
}

// A failing first ordering binding stops its step (no index type change, no grants of
// that step); a failing creation is not granted; the other steps still run, and the
// upgrade answers the first failure, so that its flag stays for the next run.
TEST_F(OraStgeomUpgradeTest, AFailureStopsOnlyWhatDependsOnIt) {
  // 'ST_ENVINTERSECTS' is not among the found names, so its step is due and meets the failure. The
  // second failing text is one creation among several similar ones.
  model({"'ST_BUFFER_INTERSECTS'", "'ST_CENTROID'", "'VYRXMLTOTEXT'", "'FLT_ARRAY_TAB'", "'ST_TRANSFORM'",
         "'ST_VERIFY'"},
        {"ALTER OPERATOR ST_EnvIntersects", "CREATE OPERATOR ST_LineFromWkb"});
  EXPECT_NE(db_stgeom_upgrade_operators(&inst), 0);
  // Exactly one attempt: after the first binding fails, the step's further bindings are not tried.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [](const std::string& s) { return begins_with(s, "ALTER OPERATOR ST_EnvIntersects"); }),
            1);
  EXPECT_EQ(at("ALTER indextype st_spatial_index ADD ST_EnvIntersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,VARCHAR2)"),
            sent.size());
  // The missing grant for ST_LineFromWkb next to the one made for ST_PolyFromWkb shows that a
  // failed creation holds back its own grant and not those of its neighbours.
  EXPECT_EQ(at("GRANT EXECUTE ON ST_LineFromWkb TO PUBLIC"), sent.size());
  EXPECT_LT(at("GRANT EXECUTE ON ST_PolyFromWkb TO PUBLIC"), sent.size());
  // The last statement of a full run, so the upgrade went on to its end in spite of both failures.
  EXPECT_EQ(sent.back(), "ASSOCIATE STATISTICS WITH PACKAGES VYR.st_relation_operators USING VYR.st_domain_stats");
}

// The type declarations: each probe answers as `schema` says (a value per probe text,
// no row otherwise). On a current schema only the constructors and the map function
// (which always run) change anything; an older one gets each step whose change is
// missing; a failure of a probe or of such a step is the answer, those that always run
// are not counted. Nothing without the upgrade-needed flag.
TEST_F(OraStgeomUpgradeTest, TheTypeDeclarationsGetWhatTheirReleaseLacks) {
  // Pairs of a text to look for in a probe and the value it answers. Some probes count, so the
  // value matters and not just the presence of a row. The space after 'ODCIINDEXSTART' is part of
  // the text to match.
  const std::vector<std::pair<std::string, std::string>> current = {
      {"'ODCIINDEXTRUNCATE'", "1"}, {"'ODCISTATSSELECTIVITY'", "3"}, {"odciindexstart(sctx IN Out", "0"},
      {"'%orderby%'", "1"},         {"'ODCIINDEXSTART' ", "5"},      {"'CUR_DIST'", "1"},
      {"'FLT_ARRAY_TAB'", "1"},     {"'ST_PARTITION_INDEX'", "1"}};
  // Captured by reference together with fail, so the runs below change the answers by assigning to
  // them, without a new model.
  std::vector<std::pair<std::string, std::string>> schema;
  std::string fail;
  script.model([](const std::string&, std::vector<std::string>* columns) {
                 *columns = {"X"};
                 return true;
               },
               [&](vyr::oci::ScriptedCall& c) {
                 sent.push_back(c.sql);
                 // Tested before the rows are made, so a probe can be made to fail as well as a
                 // change.
                 if (!fail.empty() && begins_with(c.sql, fail)) {
                   c.error = 1031;
                   c.error_message = "insufficient privileges";
                   return;
                 }
                 // Any select may be answered here, not just "select 1" as in model(), because
                 // counts are read too. One that matches no entry gets no row.
                 for (const auto& [probe, value] : schema)
                   if (c.sql.find(probe) != std::string::npos && (begins_with(c.sql, "select") || begins_with(c.sql, "SELECT")))
                     c.rows.push_back({value});
               });
  const auto changes = [&] {
    std::vector<std::string> out;
    for (const std::string& s : sent)
      if (!begins_with(s, "select") && !begins_with(s, "SELECT")) out.push_back(s);
    return out;
  };

  // Without the flag not even a probe is sent, so the log itself is empty and not just the list of
  // changes.
  inst.st_flags = 0;
  EXPECT_EQ(db_stgeom_upgrade_types(&inst), 0);
  EXPECT_TRUE(sent.empty());

  inst.st_flags = kInstallStgeomUpgrade;
  schema = current;
  EXPECT_EQ(db_stgeom_upgrade_types(&inst), 0);
  const std::vector<std::string> always = changes();
  // Has to hold before the entries are read by index.
  ASSERT_EQ(always.size(), 9u);
  for (const std::string& s : always) EXPECT_TRUE(begins_with(s, "ALTER TYPE VYR.st_geometry ") || s == "grant execute on st_map to public") << s;
  // The first two entries form a pair: the constructor is dropped with "srid number" and added
  // with "srid integer". The old signature has to be named exactly in the drop.
  EXPECT_EQ(always[0], "ALTER TYPE VYR.st_geometry DROP CONSTRUCTOR FUNCTION st_geometry(center_x number, center_y "
                       "number, center_z number, center_m number, semiMajorAxis number, semiMinorAxis number, angle "
                       "number, numpts number, srid number) Return self AS result deterministic cascade");
  EXPECT_EQ(always[1], "ALTER TYPE VYR.st_geometry ADD CONSTRUCTOR FUNCTION st_geometry(center_x number, center_y "
                       "number, center_z number, center_m number, semiMajorAxis number, semiMinorAxis number, angle "
                       "number, numpts number, srid integer) Return self AS result deterministic cascade");
  EXPECT_EQ(always[6], "ALTER TYPE VYR.st_geometry ADD CONSTRUCTOR FUNCTION st_geometry(x number, y number, z number, "
                       "m number, srid integer) Return self AS result deterministic cascade");
  EXPECT_EQ(always[7], "ALTER TYPE VYR.st_geometry ADD MAP MEMBER FUNCTION st_map RETURN varchar2 cascade");
  // Harmless refusals of what always runs are no failure.
  sent.clear();
  // Makes each adding of a constructor fail. The answer is still 0, in contrast to the failures at
  // the end of this test.
  fail = "ALTER TYPE VYR.st_geometry ADD CONSTRUCTOR";
  EXPECT_EQ(db_stgeom_upgrade_types(&inst), 0);
  // Cleared at once, because the next run shares the model and would fail in the same way.
  fail.clear();

  // The oldest schema: every conditional step runs; two selectivity functions, not three,
  // repeat the statistics step; T11's grid attributes go again in T12.
  sent.clear();
  // Entries missing here give no row, so their changes count as not made. The others differ from
  // the current schema in their value: 2 selectivity functions where 3 are expected, 1 in place of
  // 0 and 6 in place of 5.
  schema = {{"'ODCISTATSSELECTIVITY'", "2"}, {"odciindexstart(sctx IN Out", "1"}, {"'ODCIINDEXSTART' ", "6"},
            {"'GRID1'", "1"}};
  EXPECT_EQ(db_stgeom_upgrade_types(&inst), 0);
  const std::vector<std::string> all = changes();
  // Hides the fixture's at() and searches the changes of this run alone; here all.size() means
  // "not sent".
  const auto at = [&](const std::string& s) { return std::find(all.begin(), all.end(), s) - all.begin(); };
  for (const char* s :
       {"ALTER TYPE VYR.st_domain_methods ADD STATIC FUNCTION odciindextruncate(ia sys.odciindexinfo, env "
        "sys.odcienv) RETURN NUMBER CASCADE",
        "ALTER TABLE VYR.st_geometry_index ADD (st_funcs st_funcs_array DEFAULT NULL)",
        "ALTER TABLE VYR.st_geometry_index ADD CONSTRAINT st_geom_idx_uk2 UNIQUE (owner,table_name,column_name)",
        "GRANT EXECUTE ON VYR.st_funcs_array TO PUBLIC",
        "ALTER TYPE VYR.st_domain_methods ADD ATTRIBUTE cur_geom VYR.st_geometry CASCADE",
        "ALTER TYPE VYR.st_domain_methods ADD ATTRIBUTE cur_dist number CASCADE",
        "create or replace type flt_array_tab as table of float(64)",
        "ALTER TABLE st_geometry_columns ADD CONSTRAINT geom_cols_pk PRIMARY KEY (owner,table_name,column_name) USING "
        "INDEX",
        "alter table vyr.st_geometry_index add (minx number,miny number,maxx number,maxy number)",
        "ALTER TYPE VYR.st_domain_methods ADD ATTRIBUTE grid1 number CASCADE",
        "alter type VYR.st_domain_methods drop attribute grid1 CASCADE",
        "ALTER TYPE VYR.st_domain_methods ADD MEMBER FUNCTION odciindexfetch(self IN OUT VYR.st_domain_methods, "
        "nrows number, rids OUT sys.odciridlist, env sys.odcienv) RETURN NUMBER CASCADE"})
    EXPECT_LT(at(s), all.size()) << s;
  EXPECT_LT(at("ALTER TYPE VYR.st_domain_methods ADD ATTRIBUTE grid1 number CASCADE"),
            at("alter type VYR.st_domain_methods drop attribute grid1 CASCADE"));
  // The old trigger goes before the new one is made. The new one is found by its start, as the
  // statement carries the whole trigger body.
  EXPECT_LT(at("DROP TRIGGER db_ev_rename_st_metadata"),
            std::find_if(all.begin(), all.end(), [](const std::string& s) {
              return begins_with(s, "CREATE OR REPLACE TRIGGER VYR.db_ev_rename_st_metadata");
            }) - all.begin());
  // No write right and no grant option for PUBLIC.
  for (const std::string& s : all) {
    EXPECT_EQ(s.find("GRANT OPTION"), std::string::npos) << s;
    EXPECT_EQ(s.find("grant all"), std::string::npos) << s;
  }

  // A failing step whose change was missing, or a probe that cannot run, is the answer.
  const struct {
    const char* fail;
    const char* what;
  } failures[] = {{"ALTER TYPE VYR.st_domain_methods ADD STATIC FUNCTION odciindextruncate", "a missing change"},
                  {"SELECT count(*) FROM user_type_methods", "a probe"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    sent.clear();
    schema = current;
    // Removes the answer for 'ODCIINDEXTRUNCATE', the first pair of the list, so that its step
    // becomes due; on a fully current schema the failing statement would not be sent at all.
    schema.erase(schema.begin());
    fail = f.fail;
    EXPECT_NE(db_stgeom_upgrade_types(&inst), 0);
  }
}

TEST_F(OraStgeomUpgradeTest, TheCheckMakesMissingEventTriggersAndAggregates) {
  // The trigger is there and the aggregate type is not, and creating that type fails.
  model({"'DB_EV_DROP_ST_METADATA'"}, {"CREATE OR REPLACE TYPE stgeom_aggr_union AS"});
  EXPECT_EQ(db_stgeom_check_objects(&inst), QO_DB_IO_ERROR);
  // Two probes and one creation. The failure ends the check at once, so nothing that builds on the
  // type follows it.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "SELECT 1 FROM user_triggers WHERE trigger_name = 'DB_EV_DROP_ST_METADATA'");
  EXPECT_EQ(sent[1], "select 1 from user_types where type_name = 'STGEOM_AGGR_UNION'");
  EXPECT_TRUE(begins_with(sent[2], "CREATE OR REPLACE TYPE stgeom_aggr_union AS OBJECT (")) << sent[2];
  sent.clear();
  // The first model is removed before the second is set up, and the log is cleared by hand because
  // model() only appends to it.
  script.discard();
  model({"'DB_EV_DROP_ST_METADATA'", "'STGEOM_AGGR_UNION'"});
  EXPECT_EQ(db_stgeom_check_objects(&inst), 0);
  // With both objects present the two probes are all that is sent.
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace vyr::ora
