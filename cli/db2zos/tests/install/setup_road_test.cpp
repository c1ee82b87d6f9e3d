// The set-up driver's install against the DB2 for z/OS build through the scripted driver:
// from an empty database every step in order (data/setup_install.script), the routines
// made one by one with their commits, no functions, Java archive or Spatial Extender
// authorizations; then a second run over the installed instance
// (data/setup_rerun.script) that finds every step current and writes nothing.
#include <string>

#include <gtest/gtest.h>

#include "install/setup_road.h"

namespace {

using db2test::scripted_db2;
using Db2ZosSetupRoad = db2test::SetupRoad;

TEST_F(Db2ZosSetupRoad, AnInstallFromAnEmptyDatabaseRunsEveryStepInOrder) {
  ASSERT_NO_FATAL_FAILURE(install());
  // Every creator's procedures made, the inner quoting procedure among them; no function,
  // session variable, Java archive, Spatial Extender authorization or DB2 catalogue read.
  EXPECT_EQ(vyr::db2::db_stored_procedure_groups().size(), 24u);
  const std::string sent = scripted_db2().statements();
  size_t procedures = 0;
  for (size_t at = 0; (at = sent.find("CREATE PROCEDURE VYR.", at)) != std::string::npos; ++at) ++procedures;
  EXPECT_EQ(procedures, 115u);
  EXPECT_NE(sent.find("CREATE PROCEDURE VYR.S_quote_table_name "), std::string::npos);
  for (const char* absent : {"CREATE FUNCTION", "GSE_AUTHORIZATION", "sqlj.", "CREATE VARIABLE", "SYSCAT."})
    EXPECT_EQ(sent.find(absent), std::string::npos) << absent;
}

TEST_F(Db2ZosSetupRoad, ARerunOverTheInstalledInstanceWritesNothing) {
  std::string changes;
  ASSERT_NO_FATAL_FAILURE(rerun(&changes));
  // Nothing is created, altered or inserted; the release table's probe grants its SELECT
  // again, a grant held. The release check's drops of the obsolete procedures are
  // refused: there are none.
  EXPECT_EQ(changes,
            "DROP PROCEDURE VYR.VYR_PROCESS_COUNT\nDROP PROCEDURE VYR.VYR_TXTIDX_CMD\n"
            "GRANT SELECT ON GISDB.VYR.VERSION TO PUBLIC\n");
  EXPECT_EQ(scripted_db2().statements().find("CREATE PROCEDURE"), std::string::npos);
  // The upgrades read z/OS's catalogue, never DB2's.
  EXPECT_EQ(scripted_db2().statements().find("SYSCAT."), std::string::npos);
}

}  // namespace
