// The tables a user may see on z/OS: its own and those granted to it, its groups or
// PUBLIC with the rights asked (a DBADM asking for more than reading asks for reading),
// from SYSIBM with the user bound; never the engine's tables, the Spatial Extender's or
// a registration's side tables; every name in three parts.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_grantees.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Answers the same single group whoever is asked about. The vector is assigned, so names left in
// it by an earlier call go. The group is given in lower case, yet the statements below expect it
// bound as GIS.
int tl_groups(const std::string&, std::vector<std::string>* groups) {
  *groups = {"gis"};
  return 0;
}

// Builds the statement expected for one set of rights. The name and type filter is written once
// and put in both halves of the UNION, so owned and granted tables are held to the same rule. The
// conditions follow the grantee list and bring their own leading AND; the EXCEPT then takes the
// engine's tables out of the joined result.
std::string list_sql(const std::string& conditions) {
  const std::string engine =
      "tbls.NAME NOT LIKE 'KEYSET\\_%' ESCAPE '\\' AND    tbls.NAME NOT LIKE 'VYR\\_%' ESCAPE '\\' AND    "
      "tbls.NAME NOT LIKE '%\\_EVW' ESCAPE '\\' AND    (tbls.TYPE = 'T' OR tbls.TYPE = 'V')";
  return "SELECT tbls.CREATOR, tbls.NAME FROM SYSIBM.SYSTABLES tbls WHERE    tbls.CREATOR = ? AND    " + engine +
         " UNION SELECT RTRIM(tbls.CREATOR), tbls.NAME FROM SYSIBM.SYSTABLES tbls, SYSIBM.SYSTABAUTH auth WHERE "
         "tbls.NAME = auth.TTNAME AND    " +
         engine + " AND  auth.TCREATOR != 'SYSIBM' AND  tbls.CREATOR = auth.TCREATOR   AND auth.GRANTEE IN "
         "(?,?,'PUBLIC') " + conditions +
         " EXCEPT SELECT RTRIM(tbls.CREATOR), tbls.NAME FROM SYSIBM.SYSTABLES tbls WHERE tbls.CREATOR = 'VYR' AND "
         "tbls.NAME IN ('COLUMN_REGISTRY','CURRENT_STATE_LINEAGE','DBTUNE','GCDRULES','LAYERS','LAYER_LOCKS',"
         "'LINEAGES_MODIFIED','LOCATORS','METADATA','MVTABLES_MODIFIED','OBJECT_LOCKS','PROCESS_INFORMATION',"
         "'RASTER_COLUMNS','SERVER_CONFIG','STATES','STATE_LINEAGES','STATE_LOCKS','TABLES_MODIFIED','TABLE_LOCKS',"
         "'TABLE_REGISTRY','VERSION','VERSIONS','SPATIAL_REFERENCE_AUX')";
}

class Db2ZosTableList : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    // The lookup is set without naming an instance, so it would outlast this test; the one it
    // replaces is kept for TearDown to put back.
    before_ = vyr::db2::db_group_lookup_set(tl_groups);
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2ZosTableList, TheUsersTablesInThreePartsWithoutTheEnginesOrSideTables) {
  // Either letter counts: in SYSTABAUTH, G is a privilege held with the right to grant it on, Y
  // one held without it.
  const std::string select = " AND (SELECTAUTH = 'Y' OR SELECTAUTH = 'G') ",
                    update = " AND (UPDATEAUTH = 'Y' OR UPDATEAUTH = 'G') ";
  struct Case {
    const char* name;
    int32_t mask;
    const char* dba;  // the DBADM count read
    std::string conditions;
  } cases[] = {{"reading asked", 2, "0", select},
               {"updating asked", 4, "0", update},
               {"a DBADM asking for updating reads", 4, "1", select}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each pass, since each case scripts a DBADM count of its own and expects it to
    // be asked for again.
    inst_->registration_dba = 0;
    scripted_db2().expect(
        " SELECT COUNT ( * )  FROM SYSIBM.SYSDBAUTH  WHERE DBADMAUTH IN ('Y','G')  AND GRANTEE IN ( 'PUBLIC' , ? , ? ) ");
    // The group is bound before the user. The list statement has one marker more, in front, for
    // the user as creator.
    scripted_db2().binds({"GIS", "EDITOR1"});
    scripted_db2().on_connection(autonomous_);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({c.dba});
    scripted_db2().expect(list_sql(c.conditions).c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"EDITOR1", "GIS", "EDITOR1"});
    scripted_db2().column("CREATOR", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 160, 0, false);
    // Two of the four rows stay. The DB2GSE row and A12 go, while VYRDATA is kept because no
    // underscore follows its VYR.
    for (const auto& [creator, name] : std::vector<std::pair<const char*, const char*>>{
             {"EDITOR1", "PARCELS"}, {"DB2GSE", "ST_UNITS_OF_MEASURE"}, {"GIS", "A12"}, {"GIS", "VYRDATA"}})
      scripted_db2().row({creator, name});
    int32_t count = 0;
    VYRWCHAR** names = nullptr;
    ASSERT_EQ(DB_table_list(inst_, c.mask, nullptr, &count, &names), 0);
    std::vector<std::string> listed;
    // The caller owns the names as well as the array, and frees the names first because they are
    // reached through it.
    for (int32_t i = 0; i < count; ++i) {
      listed.push_back(vyr::core::narrow(names[i]));
      std::free(names[i]);
    }
    std::free(names);
    EXPECT_EQ(listed, (std::vector<std::string>{"GISDB.EDITOR1.PARCELS", "GISDB.GIS.VYRDATA"}));
  }
}

}  // namespace
