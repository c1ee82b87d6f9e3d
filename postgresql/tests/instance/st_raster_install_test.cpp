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

}  // namespace
