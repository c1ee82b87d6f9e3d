// The ST_Geometry operators, index type and aggregates: their texts (checked with the
// grammar), the families dropped again when one of theirs fails, the objects made only
// where missing, and the removal of the whole type.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_stgeom_operators.h"
#include "statement/ora_sql_resources.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// The builders return UTF-16 texts while the scripted connection records narrow ones. Converting
// here lets a builder's whole list be compared with what was sent.
std::vector<std::string> texts_of(const std::vector<std::u16string>& all) {
  std::vector<std::string> out;
  for (const std::u16string& s : all) out.push_back(vyr::core::narrow(s.c_str()));
  return out;
}

// Searching backwards from position 0 can match only at the very start, so text further inside a
// statement doesn't count. The comparison is case-sensitive: "drop operator" and "DROP OPERATOR"
// are different heads, and the tests below rely on that to tell drops apart.
bool starts(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// Runs the operator functions against a scripted connection. model() decides how statements are
// answered, `sent` keeps their texts in order, and the tests compare that list with the texts from
// the statement builders.
class OraStgeomOperatorsTest : public OraInstanceTest {
 protected:
  // The base set-up has to run first, as it prepares the instance these fields are then set on.
  // Schema VYR is what appears as the qualifier in the expected texts; a test that needs another
  // schema overwrites admin_schema itself.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.dbms_release = 17;
  }
  void TearDown() override {
    // Faults are read before the script is discarded, so a complaint from the last model of a test
    // still fails that test.
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  // Every statement succeeds but those starting with `fail`; probes find their row when
  // `present`; a count answers `count`.
  void model(std::string fail = "", bool present = false, std::string count = "0", int error = 4043) {
    // The first callback describes a query's result as a single column, which fits both the probes
    // and the counts, whose rows hold one value. The second captures its settings by copy because
    // it runs long after model() has returned, when the parameters are gone.
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this, fail, present, count, error](vyr::oci::ScriptedCall& c) {
                   // Recorded before the outcome is decided, so a statement that fails is in the
                   // list too. The tests count on this when they look for the failing statement or
                   // expect it to be the last one.
                   sent.push_back(c.sql);
                   // The empty check is needed because every text starts with an empty head, so
                   // without it the default model would fail everything. Failure is tested before
                   // count and probe, which lets a test make those queries fail as well. A
                   // statement that matches no branch succeeds with no rows, and that is how a
                   // probe reports a missing object.
                   if (!fail.empty() && starts(c.sql, fail)) {
                     c.error = error;
                     c.error_message = error == 4043 ? "object does not exist" : "insufficient privileges";
                   } else if (c.sql.find("count(*)") != std::string::npos) {
                     c.rows.push_back({count});
                   } else if (present && (starts(c.sql, "select 1 from") || starts(c.sql, "SELECT 1 FROM"))) {
                     c.rows.push_back({"1"});
                   }
                 });
  }
  // Statements in the order they were executed. model() only appends through its callback, so a
  // test that runs a second scenario clears the list first; otherwise sizes and positions would
  // include the earlier run.
  std::vector<std::string> sent;
};

TEST_F(OraStgeomOperatorsTest, FunctionOperatorsCarryTheirBindingsAndDropTheirListFirst) {
  const std::vector<std::string> all = texts_of(db_stgeom_function_operator_statements(&inst));
  // 58 operators, the second binding of ST_Transform, 59 grants.
  ASSERT_EQ(all.size(), 58u + 1 + 59);
  // Compares whole statements, so a changed space, bracket or letter case in a text is enough to
  // fail.
  const auto has = [&](const std::string& s) { return std::find(all.begin(), all.end(), s) != all.end(); };
  // A sample chosen for its variety: one and two bindings in a single statement, results that are
  // numbers, CLOBs, the general geometry or a subtype, and a function spelled differently from its
  // operator (ST_X calls ST_x_f).
  for (const char* s :
       {"CREATE OR REPLACE OPERATOR ST_Boundary BINDING(VYR.ST_GEOMETRY) RETURN VYR.ST_GEOMETRY USING "
        "VYR.st_geometry_operators.ST_Boundary_f",
        "CREATE OR REPLACE OPERATOR ST_Area BINDING(VYR.ST_GEOMETRY) RETURN NUMBER USING "
        "VYR.st_geometry_operators.ST_Area_f, (VYR.ST_GEOMETRY,VARCHAR2) RETURN NUMBER USING "
        "VYR.st_geometry_operators.st_areaunits_f",
        "CREATE OR REPLACE OPERATOR ST_PointFromWkb BINDING(BLOB,NUMBER) RETURN VYR.ST_GEOMETRY USING "
        "VYR.st_geometry_operators.ST_PointFromWkb_f",
        "CREATE OR REPLACE OPERATOR ST_Envelope BINDING(VYR.ST_GEOMETRY) RETURN VYR.ST_POLYGON USING "
        "VYR.st_geometry_operators.ST_Envelope_f",
        "CREATE OR REPLACE OPERATOR ST_InteriorRingN BINDING(VYR.ST_GEOMETRY,NUMBER) RETURN VYR.ST_LINESTRING "
        "USING VYR.st_geometry_operators.ST_InteriorRingN_f",
        "CREATE OR REPLACE OPERATOR ST_AsText BINDING(VYR.ST_GEOMETRY) RETURN CLOB USING "
        "VYR.st_geometry_operators.ST_AsText_f",
        "CREATE OR REPLACE OPERATOR ST_Relate BINDING(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,VARCHAR2) RETURN NUMBER "
        "USING VYR.st_geometry_operators.ST_Relate_f",
        "CREATE OR REPLACE OPERATOR ST_X BINDING(VYR.ST_GEOMETRY) RETURN NUMBER USING "
        "VYR.st_geometry_operators.ST_x_f",
        "GRANT EXECUTE ON VYR.ST_Geometry TO PUBLIC", "GRANT EXECUTE ON VYR.ST_Verify TO PUBLIC"})
    EXPECT_TRUE(has(s)) << s;
  // The trailing space keeps the search to the operator with exactly this name, not one whose name
  // merely begins with it.
  const auto transform = std::find_if(all.begin(), all.end(), [](const std::string& s) {
    return starts(s, "CREATE OR REPLACE OPERATOR ST_Transform ");
  });
  ASSERT_NE(transform, all.end());
  // The second binding has to come straight after the creation, since ALTER OPERATOR needs the
  // operator to exist.
  EXPECT_EQ(*(transform + 1),
            "ALTER OPERATOR ST_TRANSFORM ADD BINDING (VYR.ST_GEOMETRY,NUMBER,NUMBER) RETURN VYR.ST_GEOMETRY USING "
            "st_geometry_operators.ST_Transform_geotranid_f");
  // PUBLIC calls them; it never passes the right on.
  for (const std::string& s : all) EXPECT_EQ(s.find("GRANT OPTION"), std::string::npos) << s;

  // A rerun over a partly made schema: the 59 drops go first, a missing operator is no failure.
  model("DROP OPERATOR");
  // The model fails every drop with 4043, as on a schema where none of the operators exists yet,
  // and the step still answers 0.
  EXPECT_EQ(db_stgeom_create_function_operators(&inst), 0);
  // 59 drops and the 118 statements counted above make 177, so nothing is skipped or repeated
  // after the failed drops.
  ASSERT_EQ(sent.size(), 59u + all.size());
  EXPECT_EQ(sent[0], "DROP OPERATOR VYR.ST_AsText FORCE");
  EXPECT_EQ(sent[58], "DROP OPERATOR VYR.ST_Verify FORCE");
  // Positions 0 to 58 hold the drops. From 59 on, the list must equal the builder's, order
  // included.
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 59, sent.end()), all);
}

// A failing operator leaves none of its family: the relation family's drops run, and a
// failing function operator also takes the relation operators with it.
TEST_F(OraStgeomOperatorsTest, AFailingOperatorTakesItsFamilyWithIt) {
  // One failure and the clean-up it must cause. The two families are told apart by how their drops
  // are written: the relation operators are dropped by bare name, the function operators with the
  // schema in front.
  struct Case {
    const char* fail;
    size_t relation_drops;  // DROP OPERATOR <relation> FORCE after the failure
    size_t function_drops;  // DROP OPERATOR VYR.<name> FORCE after the failure
  };
  // The first two cases fail inside the relation family, once at a creation and once at a grant,
  // and no function operator is dropped afterwards. The last two fail inside the function family
  // and must remove both: 8 relation and 59 function operators.
  for (const Case& k : {Case{"CREATE OR REPLACE OPERATOR ST_Touches", 8, 0},
                        Case{"GRANT EXECUTE ON VYR.st_buffer_intersects", 8, 0},
                        Case{"CREATE OR REPLACE OPERATOR ST_Union", 8, 59},
                        Case{"GRANT EXECUTE ON VYR.ST_Length", 8, 59}}) {
    SCOPED_TRACE(k.fail);
    sent.clear();
    script.discard();
    model(k.fail);
    // The DBMS error 4043 isn't passed on here; the caller gets the library's own I/O error.
    EXPECT_EQ(db_stgeom_create_operators(&inst), QO_DB_IO_ERROR);
    const auto failed = std::find_if(sent.begin(), sent.end(), [&](const std::string& s) { return starts(s, k.fail); });
    ASSERT_NE(failed, sent.end());
    size_t relations = 0, functions = 0;
    // Counting starts behind the failing statement, so drops sent earlier as preparation don't
    // count as clean-up. The check in the loop also proves that no further creation or grant is
    // attempted once something has failed.
    for (auto it = failed + 1; it != sent.end(); ++it) {
      relations += starts(*it, "DROP OPERATOR ST_");
      functions += starts(*it, "DROP OPERATOR VYR.");
      EXPECT_TRUE(starts(*it, "DROP OPERATOR")) << *it;
    }
    EXPECT_EQ(relations, k.relation_drops);
    EXPECT_EQ(functions, k.function_drops);
    // Whatever fails later, the grants on the types come first.
    EXPECT_EQ(sent.front(), "GRANT EXECUTE ON VYR.ST_Geometry TO PUBLIC");
  }
  // A failing type grant ends it before any operator.
  sent.clear();
  script.discard();
  model("GRANT EXECUTE ON VYR.ST_Polygon");
  EXPECT_EQ(db_stgeom_create_operators(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.back(), "GRANT EXECUTE ON VYR.ST_Polygon TO PUBLIC");
  // The failing grant is the seventh statement and also the last, so no operator is created and no
  // clean-up drop is sent.
  EXPECT_EQ(sent.size(), 7u);
}

TEST_F(OraStgeomOperatorsTest, TheXmlOperatorIsMadeOnlyWhenMissing) {
  // The default model gives the probe no row, which means the operator is missing, so probe,
  // creation and grant follow. The probe spells the name in upper case because Oracle stores
  // unquoted names that way.
  model();
  EXPECT_EQ(db_stgeom_create_xml_operator(&inst), 0);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "select 1 from user_operators where operator_name = 'VYRXMLTOTEXT'",
                      "CREATE OR REPLACE OPERATOR vyrxmltotext BINDING(BLOB) RETURN CLOB USING "
                      "VYR.st_geom_util.vyrxml_to_text_f",
                      "GRANT EXECUTE ON VYR.vyrxmltotext TO PUBLIC"}));
  sent.clear();
  script.discard();
  model("", true);
  EXPECT_EQ(db_stgeom_create_xml_operator(&inst), 0);
  // With a row found, the probe is all that is sent; an existing operator is neither replaced nor
  // granted again.
  EXPECT_EQ(sent.size(), 1u);
  // Its creation failing is not the step's failure, and nothing is granted.
  sent.clear();
  script.discard();
  model("CREATE OR REPLACE OPERATOR vyrxmltotext");
  EXPECT_EQ(db_stgeom_create_xml_operator(&inst), 0);
  // Probe and creation only: the grant is skipped because there is no operator to grant on.
  EXPECT_EQ(sent.size(), 2u);
  // A failing probe drops the operator and answers -51, its DBMS error kept.
  sent.clear();
  script.discard();
  model("select 1 from user_operators");
  EXPECT_EQ(db_stgeom_create_xml_operator(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.back(), "DROP OPERATOR vyrxmltotext FORCE");
  // The clean-up drop succeeds after the probe has failed, and it must not wipe the error recorded
  // for the probe.
  EXPECT_EQ(inst.common.xerr.dbms_code, 4043);
}

TEST_F(OraStgeomOperatorsTest, TheIndexTypeIsMadeAfreshAndStopsAtItsFirstFailure) {
  const std::vector<std::string> made = texts_of(db_stgeom_index_type_statements(&inst));
  // The order follows the dependencies. The index type names ST_EnvIntersects, so that operator is
  // created first, and statistics can be associated with the index type only once it exists.
  const std::vector<std::string> expected = {
      "CREATE OR REPLACE OPERATOR ST_EnvIntersects BINDING(VYR.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER) RETURN NUMBER "
      "USING VYR.st_domain_operators.ST_EnvIntersects_Env_f, (VYR.ST_GEOMETRY,VYR.ST_GEOMETRY) RETURN NUMBER USING "
      "VYR.st_domain_operators.ST_EnvIntersects_Shape_f, (VYR.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2) "
      "RETURN NUMBER USING VYR.st_domain_operators.ST_EnvIntersects_Env_Ord_f, "
      "(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,VARCHAR2) RETURN NUMBER USING "
      "VYR.st_domain_operators.ST_EnvIntersects_Shape_Ord_f",
      "GRANT EXECUTE ON VYR.ST_EnvIntersects TO PUBLIC",
      "CREATE OR REPLACE INDEXTYPE ST_Spatial_Index FOR ST_EnvIntersects(VYR.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER), "
      "ST_EnvIntersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), "
      "ST_EnvIntersects(VYR.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2), "
      "ST_EnvIntersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,VARCHAR2), ST_Overlaps(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), "
      "ST_Intersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), ST_Crosses(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), "
      "ST_Equals(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), ST_Orderingequals(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), "
      "ST_Touches(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), ST_Within(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY), "
      "ST_Relate(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,varchar2), ST_Buffer_Intersects(VYR.ST_GEOMETRY,VYR.ST_GEOMETRY,"
      "number) USING st_domain_methods WITH LOCAL RANGE PARTITION",
      "GRANT EXECUTE ON VYR.st_spatial_index TO PUBLIC",
      "GRANT EXECUTE ON VYR.st_domain_methods TO PUBLIC",
      "ASSOCIATE STATISTICS WITH TYPES VYR.ST_GEOMETRY USING VYR.st_domain_stats",
      "ASSOCIATE STATISTICS WITH INDEXTYPES VYR.st_spatial_index USING VYR.st_domain_stats",
      "ASSOCIATE STATISTICS WITH PACKAGES VYR.st_relation_operators USING VYR.st_domain_stats"};
  EXPECT_EQ(made, expected);
  // ST_Contains and the distance operators are not the index's.
  for (const char* op : {"ST_Contains", "st_distance", "st_disjoint"}) EXPECT_EQ(made[2].find(op), std::string::npos);

  const std::vector<std::string> drops = {"DROP PUBLIC SYNONYM ST_EnvIntersects", "DROP OPERATOR ST_EnvIntersects FORCE",
                                          "DROP INDEXTYPE VYR.ST_SPATIAL_INDEX FORCE"};
  // This head matches all three drops. Their failures are ignored, so the full list of eight
  // creating statements still follows and the answer is 0.
  model("DROP");
  EXPECT_EQ(db_stgeom_create_index_type(&inst), 0);
  std::vector<std::string> all = drops;
  all.insert(all.end(), expected.begin(), expected.end());
  EXPECT_EQ(sent, all);

  sent.clear();
  script.discard();
  model("CREATE OR REPLACE INDEXTYPE");
  EXPECT_EQ(db_stgeom_create_index_type(&inst), QO_DB_IO_ERROR);
  // Three drops, then the operator, its grant and the failing index type: six statements. Nothing
  // follows the failure, not even a drop of the operator just made.
  EXPECT_EQ(sent.size(), drops.size() + 3);
  // The drop answers its last statement's result.
  sent.clear();
  script.discard();
  model("DROP INDEXTYPE");
  // Unlike the creation, which answers QO_DB_IO_ERROR, the drop hands back the DBMS error number
  // itself. The index type's drop is the last of the three, so its result is the one returned.
  EXPECT_EQ(db_stgeom_drop_index_type(&inst), 4043);
}

TEST_F(OraStgeomOperatorsTest, AggregatesAreMadeOnlyWithoutTheUnionType) {
  const std::vector<std::string> made = texts_of(db_stgeom_aggregate_statements(&inst));
  // Positions 0 to 5 hold declaration and body in turn for union, intersection and convex hull,
  // which puts the bodies at 1, 3 and 5. The functions and their grants fill 6 to 11.
  ASSERT_EQ(made.size(), 12u);
  EXPECT_EQ(made[0],
            "CREATE OR REPLACE TYPE stgeom_aggr_union AS OBJECT (cur_geom VYR.st_geometry, STATIC FUNCTION "
            "ODCIAggregateInitialize(sctx IN OUT stgeom_aggr_union) RETURN NUMBER, MEMBER FUNCTION "
            "ODCIAggregateIterate(self IN OUT stgeom_aggr_union, value IN VYR.st_geometry) RETURN NUMBER, MEMBER "
            "FUNCTION ODCIAggregateTerminate(self IN stgeom_aggr_union, returnValue OUT VYR.st_geometry, flags IN "
            "NUMBER) RETURN NUMBER, MEMBER FUNCTION ODCIAggregateMerge(self IN OUT stgeom_aggr_union, ctx2 IN "
            "stgeom_aggr_union) RETURN NUMBER)");
  // Each body: iteration, termination and the merge of two parallel states. The running
  // intersection keeps an empty result; the hull is taken at the end, so one row gives
  // its hull; the merge combines the states as an iteration does.
  const std::string ops = "VYR.st_geometry_operators.";
  // Pairs a position in the list with the fragments its body must contain. Only the fragments that
  // decide the result are pinned, not the whole body.
  const struct {
    size_t body;
    std::vector<std::string> parts;
  } bodies[] = {
      {1,
       {"IF self.cur_geom IS NULL THEN self.cur_geom := value; ELSE self.cur_geom := " + ops +
            "st_union_f(self.cur_geom, value); END IF;",
        "returnValue := self.cur_geom;",
        "IF ctx2.cur_geom IS NULL THEN NULL; ELSIF self.cur_geom IS NULL THEN self.cur_geom := ctx2.cur_geom; ELSE "
        "self.cur_geom := " + ops + "st_union_f(self.cur_geom, ctx2.cur_geom); END IF;"}},
      {3,
       {"ELSE self.current_geom := " + ops + "st_intersection_f(self.current_geom, value); END IF;",
        "returnValue := self.current_geom;",
        "ELSE self.current_geom := " + ops + "st_intersection_f(self.current_geom, ctx2.current_geom); END IF;"}},
      {5,
       {"ELSE self.cur_geom := " + ops + "st_convexhull_f(" + ops + "st_union_f(self.cur_geom, value)); END IF;",
        "returnValue := CASE WHEN self.cur_geom IS NULL THEN NULL ELSE " + ops + "st_convexhull_f(self.cur_geom) END;",
        "ELSE self.cur_geom := " + ops + "st_convexhull_f(" + ops +
            "st_union_f(self.cur_geom, ctx2.cur_geom)); END IF;"}},
  };
  for (const auto& b : bodies)
    for (const std::string& part : b.parts) EXPECT_NE(made[b.body].find(part), std::string::npos) << made[b.body];
  // A body that looked at the number of points could take an empty intermediate result for a
  // missing one and start again from the next row. For rows A, B and C with A and B disjoint, the
  // answer must stay empty rather than become C.
  EXPECT_EQ(made[3].find("numpts"), std::string::npos) << made[3];
  EXPECT_EQ(made[6],
            "CREATE OR REPLACE FUNCTION st_aggr_union (input VYR.st_geometry) return VYR.st_geometry AGGREGATE USING "
            "stgeom_aggr_union;");
  EXPECT_EQ(made[11], "GRANT EXECUTE ON VYR.st_aggr_convexhull TO PUBLIC");

  const std::string probe = "select 1 from user_types where type_name = 'STGEOM_AGGR_UNION'";
  // The union type alone decides. When the probe finds it, neither the other types nor the
  // functions are made.
  model("", true);
  EXPECT_EQ(db_stgeom_create_aggregates(&inst), 0);
  EXPECT_EQ(sent, std::vector<std::string>{probe});

  // A failing function or grant is not the step's failure; a failing body is, at once.
  sent.clear();
  script.discard();
  // The head matches the functions of all three aggregates, so each of them fails, yet the grants
  // are still sent and the list is complete.
  model("CREATE OR REPLACE FUNCTION");
  EXPECT_EQ(db_stgeom_create_aggregates(&inst), 0);
  std::vector<std::string> all{probe};
  all.insert(all.end(), made.begin(), made.end());
  EXPECT_EQ(sent, all);

  sent.clear();
  script.discard();
  model("CREATE OR REPLACE TYPE BODY stgeom_aggr_intersection");
  EXPECT_EQ(db_stgeom_create_aggregates(&inst), QO_DB_IO_ERROR);
  // With the probe in front, the intersection body moves from position 3 to 4, so exactly five
  // statements are sent and the convex hull is never begun.
  EXPECT_EQ(sent, std::vector<std::string>(all.begin(), all.begin() + 5));
}

// Every object goes, whatever fails on the way; the first failure of an object that was
// there is the answer, one that a partial installation never made is none. A schema
// name that is no plain name never reaches a statement.
TEST_F(OraStgeomOperatorsTest, TheRemovalDropsEverythingAndAnswersItsFirstFailure) {
  // One operator in the middle of the run is reported as not existing (4043). The removal has to
  // carry on to its last statement and still answer 0.
  model("drop operator VYR.ST_Geometry");
  EXPECT_EQ(db_stgeom_remove_schema(&inst), 0);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "drop trigger VYR.DB_EV_RENAME_ST_METADATA");
  EXPECT_EQ(sent.back(), "drop library VYR.vondrel");
  const auto at = [&](const std::string& s) { return std::find(sent.begin(), sent.end(), s) - sent.begin(); };
  // The partition index before the tables its foreign key holds; the types after the
  // tables that use them.
  EXPECT_LT(at("drop table VYR.st_partition_index"), at("drop table VYR.st_geometry_columns"));
  EXPECT_LT(at("drop table VYR.st_geometry_columns"), at("drop type VYR.st_geometry"));
  // The function operators go before the relation operators, and the XML operator after both.
  EXPECT_LT(at("drop operator VYR.ST_Verify"), at("drop operator VYR.ST_Buffer_Intersects"));
  EXPECT_LT(at("drop operator VYR.ST_Buffer_Intersects"), at("DROP OPERATOR vyrxmltotext FORCE"));
  // Oracle ignores the case of unquoted names, so ST_Relate and st_relate are one operator.
  // Dropping it under both spellings would make the second drop fail.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "drop operator VYR.st_relate"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "drop operator VYR.ST_Relate"), 0);
  // The two sides are compared as booleans: the XML operator's drop must carry FORCE and no other
  // statement may. Without FORCE, Oracle refuses to drop a type or operator that others still
  // depend on, which is why the order checked above matters.
  for (const std::string& s : sent) EXPECT_EQ(s.find("FORCE") != std::string::npos, s == "DROP OPERATOR vyrxmltotext FORCE") << s;

  // What a failure means depends on its DBMS number. 4043, and 29931 for the statistics, stand for
  // something that wasn't there and answer 0, while 1031 is a real failure and is returned as it
  // is. The same drop appears with both kinds, so the number decides and not the statement.
  const struct {
    const char* fail;
    int error;
    int32_t answer;
  } failures[] = {{"drop library", 4043, 0},
                  {"drop library", 1031, 1031},
                  {"drop table VYR.st_geometry_columns", 1031, 1031},
                  {"DISASSOCIATE STATISTICS FROM TYPES", 29931, 0}};
  for (const auto& f : failures) {
    SCOPED_TRACE(std::string(f.fail) + " " + std::to_string(f.error));
    // Taken before the list is cleared, this is the length of the previous run. Each failing run
    // must send just as many statements, which shows that no failure cuts the removal short.
    const size_t all = sent.size();
    sent.clear();
    script.discard();
    // The error record outlives a run. Clearing it makes the dbms_code check below speak of this
    // case and not of the 1031 left by the one before.
    vyr_xerr_clear(&inst.common.xerr);
    model(f.fail, false, "0", f.error);
    EXPECT_EQ(db_stgeom_remove_schema(&inst), f.answer);
    EXPECT_EQ(sent.size(), all);
    EXPECT_EQ(sent.back(), "drop library VYR.vondrel");
    // A tolerated failure must leave no trace in the error record either, or a caller reading it
    // after an answer of 0 would find an error.
    EXPECT_EQ(inst.common.xerr.dbms_code, f.answer == 0 ? 0 : f.error);
  }

  sent.clear();
  script.discard();
  model();
  // The schema name is pasted into the statements as text, so this one would add a second command.
  // Both removal and creation must reject it before anything is sent, hence the empty list.
  inst.admin_schema = u"VYR; drop user x";
  EXPECT_EQ(db_stgeom_remove_schema(&inst), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_stgeom_create_operators(&inst), QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sent.empty());
}

// The type goes only from the master schema and only while no column uses it.
TEST_F(OraStgeomOperatorsTest, TheTypeIsRemovedOnlyWhenNoColumnUsesIt) {
  // Two columns still use the type, so the count is the only statement and nothing is dropped.
  model("", false, "2");
  EXPECT_EQ(DB_instance_st_geometry_remove(&inst), QO_STGEOMETRY_COLUMNS_IN_USE);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(starts(sent[0], "Select count(*) from All_Tab_Columns where data_type in ('ST_GEOMETRY', ")) << sent[0];

  sent.clear();
  script.discard();
  model();
  EXPECT_EQ(DB_instance_st_geometry_remove(&inst), 0);
  // A count of 0 lets the whole removal run. The exact number of statements is left open here; the
  // last one shows that the run reached its end.
  EXPECT_GT(sent.size(), 100u);
  EXPECT_EQ(sent.back(), "drop library VYR.vondrel");

  sent.clear();
  script.discard();
  // When the count itself fails, it is unknown whether columns use the type, so the removal
  // doesn't start. Even 4043, forgiven for a drop, is an error here.
  model("Select count(*)");
  EXPECT_EQ(DB_instance_st_geometry_remove(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.size(), 1u);

  sent.clear();
  script.discard();
  model();
  // From any schema but the master one the call is a successful no-op: it answers 0 without even
  // counting columns.
  inst.admin_schema = u"PROJ1";
  EXPECT_EQ(DB_instance_st_geometry_remove(&inst), 0);
  EXPECT_TRUE(sent.empty());
}


// The cast to unsigned char is required: std::toupper is undefined for negative values, which a
// plain char can hold.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The resource that creates an operator, by the operator's name in any case.
const std::string* operator_text(const std::string& name) {
  // The lookup goes through the list of names because the callers' spelling may differ in case
  // from the resource's. The text is then fetched under the resource's own spelling.
  for (const std::string& file : db_sql_resource_names())
    if (upper(file) == upper(name)) {
      const std::string* text = db_sql_resource(file.c_str());
      // A resource can share the name and yet create something else, so a text with another
      // beginning is passed over and the search goes on.
      if (text->rfind("CREATE OR REPLACE OPERATOR ", 0) == 0) return text;
    }
  return nullptr;
}

// Every argument list an operator's text binds, in upper case.
std::vector<std::string> bindings_of(const std::string& text) {
  std::vector<std::string> out;
  // A list follows either the word BINDING or the comma and space between two bindings, and stands
  // before RETURN. For ST_Area this yields VYR.ST_GEOMETRY and then VYR.ST_GEOMETRY,VARCHAR2.
  static const std::regex list("(?:BINDING|, )\\(([^)]*)\\) RETURN");
  for (std::sregex_iterator it(text.begin(), text.end(), list), end; it != end; ++it) out.push_back(upper((*it)[1]));
  return out;
}

// The objects that name others by text: each operator the callers make or drop has its
// file; the index type's operators are bound with the argument lists it names; an
// aggregate's body implements its type's methods on the type's state, and its function
// takes and returns what the type iterates and terminates with.
TEST(OraStgeomResources, ObjectsMatchWhatTheyName) {
  for (const std::u16string& op : db_stgeom_operator_names())
    EXPECT_NE(operator_text(vyr::core::narrow(op)), nullptr) << vyr::core::narrow(op);

  const std::string* index = db_sql_resource("ST_Spatial_Index");
  ASSERT_NE(index, nullptr);
  // Members are separated by a comma and a space, while the arguments inside the brackets have a
  // comma alone, so an argument is never taken for an operator's name.
  static const std::regex member("(?:FOR |, )(\\w+)\\(([^)]*)\\)");
  size_t members = 0;
  for (std::sregex_iterator it(index->begin(), index->end(), member), end; it != end; ++it, ++members) {
    // The index type writes varchar2 and number in lower case for some members where the operator
    // has VARCHAR2. SQL treats them alike, so both sides are compared in upper case.
    const std::string name = (*it)[1], args = upper((*it)[2]);
    const std::string* op = operator_text(name);
    ASSERT_NE(op, nullptr) << name;
    const std::vector<std::string> bound = bindings_of(*op);
    EXPECT_NE(std::find(bound.begin(), bound.end(), args), bound.end()) << name << "(" << args << ") in " << *op;
  }
  // Four forms of ST_EnvIntersects and nine other operators. The count also guards the loop: if
  // the pattern stopped matching, the checks inside would pass without having run.
  EXPECT_EQ(members, 13u);

  // Captures the complete signature, parameters and result included, so declaration and body are
  // compared on more than the method's name.
  static const std::regex method("((?:STATIC|MEMBER) FUNCTION \\w+\\([^)]*\\) RETURN \\w+)");
  // Takes the first attribute of the object type, its running state: cur_geom for the union,
  // current_geom for the intersection.
  static const std::regex state("AS OBJECT \\((\\w+) ");
  static const std::regex self_attr("\\b(?:self|ctx2)\\.(\\w+)");
  for (const char* type : {"stgeom_aggr_union", "stgeom_aggr_intersection", "stgeom_aggr_convexhull"}) {
    const std::string* decl = db_sql_resource(type);
    const std::string* body = db_sql_resource((std::string(type) + "_body").c_str());
    ASSERT_TRUE(decl && body) << type;
    std::vector<std::string> declared, defined;
    for (std::sregex_iterator it(decl->begin(), decl->end(), method), end; it != end; ++it) declared.push_back((*it)[1]);
    for (std::sregex_iterator it(body->begin(), body->end(), method), end; it != end; ++it) defined.push_back((*it)[1]);
    EXPECT_EQ(declared.size(), 4u) << type;
    // The lists must agree in order as well as in text. The count of four before it (initialize,
    // iterate, terminate, merge) keeps two empty lists from passing as equal.
    EXPECT_EQ(declared, defined) << type;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*decl, m, state)) << *decl;
    const std::string attribute = m[1];
    // Every attribute the body reads or sets through self or ctx2 must be the declared one. A body
    // copied from another aggregate with its old attribute name would be caught here and not first
    // by the database.
    for (std::sregex_iterator it(body->begin(), body->end(), self_attr), end; it != end; ++it)
      EXPECT_EQ((*it)[1], attribute) << type;
  }
  const std::map<std::string, std::string> functions = {{"st_aggr_union", "stgeom_aggr_union"},
                                                        {"st_aggr_intersection", "stgeom_aggr_intersection"},
                                                        {"st_aggr_convexhull", "stgeom_aggr_convexhull"}};
  // Captures the input type, the result type and the implementing type, in that order. Braces are
  // allowed in the type names, so a name with a part still in braces is matched whole.
  static const std::regex aggregate("\\(input ([\\w{}.]+)\\) return ([\\w{}.]+) AGGREGATE USING (\\w+);$");
  static const std::regex iterate("value IN ([\\w{}.]+)\\)");
  static const std::regex terminate("returnValue OUT ([\\w{}.]+),");
  for (const auto& [function, type] : functions) {
    const std::string* text = db_sql_resource(function.c_str());
    ASSERT_NE(text, nullptr) << function;
    std::smatch f, i, t;
    ASSERT_TRUE(std::regex_search(*text, f, aggregate)) << *text;
    EXPECT_EQ(f[3], type);
    const std::string* decl = db_sql_resource(type.c_str());
    // Both patterns are searched in the type's declaration: the value it iterates over and the
    // value it returns at the end. The matches point into the resource text, so that text has to
    // stay in place while they are compared.
    ASSERT_TRUE(std::regex_search(*decl, i, iterate) && std::regex_search(*decl, t, terminate)) << *decl;
    EXPECT_EQ(f[1], i[1]) << function;
    EXPECT_EQ(f[2], t[1]) << function;
  }
}

}  // namespace
}  // namespace vyr::ora
