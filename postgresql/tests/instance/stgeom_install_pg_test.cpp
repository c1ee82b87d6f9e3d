// The ST_Geometry installation against the real server. Its statements go through a
// recorder that answers them (the native library is not here), which pins their texts
// and order by what the installed release lacks; then the real run, where the server
// cannot load the library: the installation answers the server's code and leaves
// nothing behind, so the instance still asks for it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "instance/pg_stgeom.h"
#include "statement/pg_session.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

// The statements an installation sent, and the statement (by its start) that fails.
std::vector<std::string> g_sent;
std::string g_fail_at;

int record(DB_INSTANCE*, const std::string& sql, int, int) {
  g_sent.push_back(sql);
  return !g_fail_at.empty() && sql.rfind(g_fail_at, 0) == 0 ? QO_DB_IO_ERROR : 0;
}

size_t count_starting(const std::string& start) {
  return size_t(std::count_if(g_sent.begin(), g_sent.end(), [&](const std::string& s) { return s.rfind(start, 0) == 0; }));
}

size_t index_of(const std::string& start) {
  for (size_t i = 0; i < g_sent.size(); ++i)
    if (g_sent[i].rfind(start, 0) == 0) return i;
  return g_sent.size();
}

class StgeomInstall : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    g_sent.clear();
    g_fail_at.clear();
  }
  // An installed release as the release function reports it.
  void installed(const std::string& release) {
    ASSERT_EQ("", q("CREATE FUNCTION vyr.st_geometry_release_installed() RETURNS text LANGUAGE sql AS $$ SELECT '" +
                    release + "'::text $$"));
  }
  std::string type_objects() {
    return q("SELECT coalesce(string_agg(x, ',' ORDER BY x), '') FROM (SELECT proname::text AS x FROM pg_proc p JOIN "
             "pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'vyr' AND (proname LIKE 'st\\_geo%' OR "
             "proname LIKE 'stf\\_%' OR proname LIKE '%\\_constraint') UNION ALL SELECT typname::text FROM pg_type t "
             "JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = 'vyr' AND typname IN ('st_geometry', "
             "'st_envelope', 'st_point', 'st_linestring', 'st_polygon', 'st_multipoint', 'st_multilinestring', "
             "'st_multipolygon', 'st_geomcollection')) o");
  }
};

TEST_F(StgeomInstall, AFirstInstallationMakesTypesFunctionsAndOperatorsInOrder) {
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(0, db_stgeom_install(s.get(), nullptr, record));
  ASSERT_FALSE(g_sent.empty());
  EXPECT_EQ("SET SEARCH_PATH TO vyr", g_sent.front());
  EXPECT_EQ("RESET SEARCH_PATH", g_sent.back());
  // The release function first, then the old base functions go with what hangs on them.
  const size_t release = index_of("CREATE OR REPLACE FUNCTION vyr.st_geometry_release_installed()");
  EXPECT_LT(release, index_of("DROP FUNCTION IF EXISTS vyr.ST_Geometry_Out(st_geometry) CASCADE "));
  EXPECT_NE(std::string::npos, g_sent[release].find("l_release := '1.8.1';"));
  EXPECT_NE(std::string::npos, g_sent[release].find("SECURITY DEFINER SET search_path = pg_catalog"));
  // Shell types, then the I/O functions that return them, then the types themselves.
  EXPECT_LT(index_of("CREATE TYPE vyr.st_geometry"), index_of("CREATE OR REPLACE FUNCTION vyr.ST_GEOMETRY_IN(cstring)"));
  EXPECT_EQ(1u, count_starting("CREATE OR REPLACE FUNCTION vyr.ST_GEOMETRY_IN(cstring) \n  RETURNS st_geometry AS "
                               "'st_geometry', 'ST_Geometry_In' \n  LANGUAGE 'c' IMMUTABLE STRICT "));
  EXPECT_EQ(1u, count_starting("Create TYPE vyr.st_envelope (INPUT=vyr.ST_ENVELOPE_IN, OUTPUT=vyr.ST_ENVELOPE_OUT, "
                               "INTERNALLENGTH=32)"));
  EXPECT_EQ(1u, count_starting("Create TYPE vyr.st_geometry (INPUT=vyr.ST_GEOMETRY_IN, OUTPUT=vyr.ST_GEOMETRY_OUT, "
                               "RECEIVE=vyr.ST_Geometry_Recv, SEND=vyr.ST_Geometry_Send, INTERNALLENGTH=VARIABLE, "
                               "ANALYZE = st_geo_analyze, STORAGE=MAIN)"));
  EXPECT_EQ(1u, count_starting("CREATE DOMAIN vyr.ST_Geomcollection AS vyr.st_geometry CHECK "
                               "(geomcollection_constraint(VALUE)=TRUE)"));
  EXPECT_EQ(7u, count_starting("CREATE DOMAIN "));
  // Every native function and wrapper granted to PUBLIC, execute only.
  const size_t functions = count_starting("CREATE OR REPLACE FUNCTION ");
  EXPECT_EQ(1u + 7 + 7 + 126 + 12 + 8 + 5 + 7 + 9, functions);
  EXPECT_EQ(functions, count_starting("GRANT  EXECUTE ON FUNCTION "));
  EXPECT_EQ(1u, count_starting("CREATE OR REPLACE FUNCTION vyr.ST_Geometry(center_pt_x double precision,center_pt_y "
                               "double precision,center_pt_z double precision,center_pt_m double precision,radius "
                               "double precision,numpoints integer,srid integer) \n  RETURNS st_geometry AS "
                               "'st_geometry', 'ST_Geometry_Circle' \n  LANGUAGE 'c' STABLE "));
  EXPECT_EQ(20u, count_starting("Create OPERATOR "));
  EXPECT_EQ(1u, count_starting("Create OPERATOR << (LEFTARG = st_geometry, RIGHTARG = st_geometry, \n"
                               "                    PROCEDURE = st_geo_left, COMMUTATOR = '>>', \n"
                               "                      RESTRICT = positionsel, JOIN = positionjoinsel) "));
  EXPECT_EQ(1u, count_starting("CREATE OPERATOR CLASS  st_geometry_ops  DEFAULT \n FOR TYPE st_geometry USING gist AS"));
  EXPECT_EQ(1u, count_starting("CREATE OR REPLACE FUNCTION vyr.ST_Disjoint(st_geometry, st_geometry) \n  RETURNS bool "
                               "AS 'Select NOT ($1 ^! $2);' LANGUAGE SQL IMMUTABLE RETURNS NULL ON NULL INPUT; \n"));
  // The operators are made after the old class and operators went.
  EXPECT_LT(index_of("DROP OPERATOR CLASS st_geometry_ops USING gist CASCADE"), index_of("Create OPERATOR "));
  EXPECT_EQ(20u, count_starting("Drop OPERATOR  "));
  // Last the class's key type.
  EXPECT_EQ(g_sent.size() - 2, index_of("UPDATE pg_opclass \n   SET opckeytype="));
}

TEST_F(StgeomInstall, WhatTheInstalledReleaseLacksDecidesTheSteps) {
  struct Case {
    const char* release;
    size_t types, functions, operators;
  };
  const Case cases[] = {
      {"1.8.0", 0, 0, 20},   // an older patch: the operators again
      {"1.7.5", 0, 126, 0},  // an older minor: the function set
      {"1.8.1", 0, 0, 0},    // current
      {"2.0.0", 0, 0, 0},    // newer: nothing is made older
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.release);
    q("DROP FUNCTION IF EXISTS vyr.st_geometry_release_installed()");
    installed(k.release);
    g_sent.clear();
    Session s(db_->name());
    ASSERT_EQ(0, db_stgeom_install(s.get(), nullptr, record));
    EXPECT_EQ(k.types, count_starting("Create TYPE "));
    EXPECT_EQ(k.functions, count_starting("CREATE OR REPLACE FUNCTION vyr.ST_") - (k.operators ? 9 : 0));
    EXPECT_EQ(k.operators, count_starting("Create OPERATOR "));
    EXPECT_EQ(k.functions + k.operators == 0 ? 0u : 1u,
              count_starting("CREATE OR REPLACE FUNCTION vyr.st_geometry_release_installed()"));
  }
}

TEST_F(StgeomInstall, AnUpgradeTakesTheMinorOrPatchPathAndAMajorOneOnlyWhenAsked) {
  struct Case {
    const char* release;
    int32_t reinstall;
    int answer;
    size_t functions, operators;
  };
  const Case cases[] = {
      {"1.7.5", 0, 0, 16 + 1, 0},  // the sixteen of a minor upgrade and the release function
      {"1.8.0", 0, 0, 12 + 8 + 5 + 7 + 9 + 1, 20},
      {"0.9.0", 0, 3, 0, 0},  // a major upgrade needs the reinstall flag; nothing changes
      {"1.8.1", 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.release);
    q("DROP FUNCTION IF EXISTS vyr.st_geometry_release_installed()");
    installed(k.release);
    g_sent.clear();
    Session s(db_->name());
    EXPECT_EQ(k.answer, db_stgeom_upgrade(s.get(), nullptr, k.reinstall, record));
    EXPECT_EQ(k.functions, count_starting("CREATE OR REPLACE FUNCTION "));
    EXPECT_EQ(k.operators, count_starting("Create OPERATOR "));
  }
}

TEST_F(StgeomInstall, AFailedStepTakesAwayWhatTheInstallationMade) {
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  g_fail_at = "Create OPERATOR &&";
  EXPECT_EQ(QO_DB_IO_ERROR, db_stgeom_install(s.get(), nullptr, record));
  // Every function made so far is dropped again, the release function among them, and
  // the types this run made go with their domains.
  const size_t failed = index_of("Create OPERATOR &&");
  ASSERT_LT(failed, g_sent.size());
  std::vector<std::string> after(g_sent.begin() + long(failed) + 1, g_sent.end());
  auto dropped = [&](const std::string& text) { return std::find(after.begin(), after.end(), text) != after.end(); };
  EXPECT_TRUE(dropped("DROP FUNCTION IF EXISTS vyr.st_geometry_release_installed()"));
  EXPECT_TRUE(dropped("DROP FUNCTION IF EXISTS vyr.ST_Transform(st_geometry, integer)"));
  EXPECT_TRUE(dropped("DROP TYPE IF EXISTS vyr.st_geometry CASCADE"));
  EXPECT_EQ("RESET SEARCH_PATH", g_sent.back());
}

TEST_F(StgeomInstall, ColumnsOfTheTypeAreNeverDroppedByAnInstallation) {
  // A type of that name with a column and no release function: a whole installation
  // would drop the column with the type.
  ASSERT_EQ("", q("CREATE TYPE vyr.st_geometry AS (x int); CREATE TABLE vyr.keep_me (g vyr.st_geometry)"));
  Session s(db_->name());
  EXPECT_EQ(QO_NAME_IN_USE, db_stgeom_install(s.get(), nullptr, record));
  EXPECT_EQ(0u, count_starting("DROP FUNCTION"));
  EXPECT_EQ(0u, count_starting("CREATE"));
  EXPECT_EQ("1", q("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'vyr' AND table_name = "
                   "'keep_me'"));
}

TEST_F(StgeomInstall, WithoutTheTypeLibraryTheServersRefusalIsTheAnswerAndNothingStays) {
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  char before[512] = {};
  ASSERT_EQ(db_get_search_path(s.get(), before, sizeof before), 0);
  const int rc = DB_instance_st_geometry_create(s.get(), nullptr, nullptr);
  EXPECT_NE(0, rc);
  EXPECT_LT(rc, 0);
  EXPECT_EQ("", type_objects());
  EXPECT_EQ(1, DB_instance_st_geometry_exists(s.get(), nullptr)) << "the instance still asks for the installation";
  char after[512] = {};
  ASSERT_EQ(db_get_search_path(s.get(), after, sizeof after), 0);
  EXPECT_STREQ(after, before);
  // The engine's administrator is no superuser: the server refuses functions of
  // language c before it would look for the library.
  EXPECT_EQ(QO_NO_PERMISSIONS, rc);
  std::vector<std::string> lines = s.log_lines({"ST_GEOMETRY support"});
  ASSERT_EQ(lines.size(), 1u) << "never reported installed";
  EXPECT_NE(lines[0].find("ST_GEOMETRY support being installed..."), std::string::npos);
}

}  // namespace
}  // namespace vyr::pg::testing
