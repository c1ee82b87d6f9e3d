// The statements of the ST_Raster installation, as golden text: the types with their I/O
// functions, the function set and the release functions, in the order they run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instance/pg_st_raster_install.h"
#include "instance/pg_stgeom_objects.h"
#include "vyr_test_paths.h"

using namespace vyr::pg;

namespace {

std::string joined(const std::vector<StRasterStatement>& list) {
  std::string out;
  for (const StRasterStatement& s : list) out += s.sql + ";\n\n";
  return out;
}

TEST(StRasterInstallText, StatementsAreTheGoldenText) {
  std::string actual = "-- types\n" + joined(db_straster_type_statements("vyr", false)) + "-- type functions\n" +
                       joined(db_straster_type_statements("vyr", true)) + "-- function set\n" +
                       joined(db_straster_function_statements("vyr")) + "-- release functions\n" +
                       joined(db_straster_release_statements("vyr"));
  std::ifstream in(vyr_test_path(VYR_PG_TEST_DATA) + "/st_raster_install.sql");
  EXPECT_TRUE(in.good()) << "the golden text is missing";
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() != actual) {
    // Left beside the temporary files for a look at the difference.
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/st_raster_install.sql";
    std::ofstream(path) << actual;
    ADD_FAILURE() << "the statements differ from the golden text; they are in " << path;
  }
}

TEST(StRasterInstallText, EveryFunctionIsGrantedAndDroppedByItsSignature) {
  const std::vector<StRasterStatement> set = db_straster_function_statements("vyr");
  EXPECT_EQ(set.size(), 67u);
  for (const StRasterStatement& s : set) {
    EXPECT_FALSE(s.is_type);
    EXPECT_EQ(s.signature.rfind("vyr.", 0), 0u) << s.signature;
    EXPECT_NE(s.sql.find("CREATE OR REPLACE FUNCTION " + s.signature + " \n  RETURNS "), std::string::npos) << s.sql;
    EXPECT_NE(s.sql.find(" AS 'kemorvin_pg', '"), std::string::npos) << s.sql;
  }
  const std::vector<StRasterStatement> types = db_straster_type_statements("vyr", false);
  int type_statements = 0;
  for (const StRasterStatement& s : types) type_statements += s.is_type;
  EXPECT_EQ(type_statements, 8) << "a shell and a full CREATE TYPE per type";
  EXPECT_EQ(types.size(), 8u + 16u + 4u);
  for (const StRasterStatement& s : db_straster_type_statements("vyr", true)) EXPECT_FALSE(s.is_type);
}

// The statements a run sends, in order; every one succeeds.
std::vector<std::string> straster_sent;
int straster_recording_runner(DB_INSTANCE*, const std::string& sql, int, int) {
  straster_sent.push_back(sql);
  return 0;
}

int straster_count(const std::string& prefix, const char* part, bool cascade) {
  int n = 0;
  for (const std::string& sql : straster_sent)
    if (sql.rfind(prefix, 0) == 0 && sql.find(part) != std::string::npos &&
        (sql.find("CASCADE") != std::string::npos) == cascade)
      ++n;
  return n;
}

// Dropping and taking back go through the ST_Geometry installation's list and drops; no
// drop of a type's I/O function cascades, since that would take the type's columns, and
// the rasters in them, with it.
TEST(StRasterInstallText, DropsNeverCascadeIntoTheTypes) {
  DB_FUNCTION_LIST* list = nullptr;
  ASSERT_EQ(db_function_list_create(153, &list), 0);
  StgeomContext c{nullptr, straster_recording_runner, list};

  straster_sent.clear();
  db_straster_drop_all_functions(c, 1);
  EXPECT_EQ(straster_sent.size(), 67u + 3u + 16u + 3u) << "raster_id stays";
  EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.", "raster_id(", true) +
                straster_count("DROP FUNCTION IF EXISTS vyr.", "raster_id(", false),
            0);
  for (const char* io : {"_In(", "_Out(", "_Recv(", "_Send("}) {
    SCOPED_TRACE(io);
    EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.", io, false), 4);
    EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.", io, true), 0);
  }
  EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.st_raster_util_trigger_", "", true), 3);
  EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.getValue(", "", true), 4);

  // A failed upgrade takes back what it made, the type functions included, without CASCADE.
  straster_sent.clear();
  ASSERT_EQ(db_straster_create_type_functions(c), 0);
  EXPECT_EQ(list->count, 20);
  EXPECT_EQ(straster_count("GRANT  EXECUTE ON FUNCTION vyr.ST_Raster_In(cstring) TO PUBLIC", "", false), 1);
  straster_sent.clear();
  ASSERT_EQ(db_function_list_drop_all(c), 0);
  EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.", "", false), 20);
  EXPECT_EQ(straster_count("DROP FUNCTION IF EXISTS vyr.", "", true), 0);
  EXPECT_EQ(list->count, 0);
  db_function_list_free(list);
}

}  // namespace
