// The installation of the stored procedures as one transcript: every family dropped and
// created in the driver's order, each object granted, then the id-generator release;
// a second run over a complete set the same; a failed create in a late family dropping
// every object of the run by its kind and ending the run there.
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "procedure_script.h"
#include "../versioning/version_util_names.h"
#include "catalog/mss_procedures.h"
#include "versioning/mss_version_procedures.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;
using namespace msstest;
using namespace vyr::sqlserver;

class MssInstall : public Scripted {};

constexpr size_t kFamilies = 25;
constexpr int kXmlFamily = 20;  // step 21

TEST_F(MssInstall, EveryFamilyInOrderThenTheGeneratorRelease) {
  open_ready();
  ASSERT_EQ(families().size(), kFamilies);
  for (int run = 0; run < 2; ++run) {
    const std::vector<std::string> created = script_run(odbc_, inst_, -1);
    // the id-generator release exists already: only its grant
    odbc_.expect("{ call gisdb.vyr.VYR_generator_release }");
    odbc_.row({"3"});
    odbc_.expect("GRANT EXECUTE ON vyr.VYR_generator_release TO PUBLIC");
    EXPECT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0) << "run " << run;
    EXPECT_EQ(created.size(), 117u);  // well below the list's 200 slots
    EXPECT_EQ(odbc_.faults(), "") << "run " << run;
  }
}

// A missing id-generator release procedure is made after the creators.
TEST_F(MssInstall, AMissingGeneratorReleaseIsMade) {
  open_ready();
  script_run(odbc_, inst_, -1);
  odbc_.expect("{ call gisdb.vyr.VYR_generator_release }");
  odbc_.fail("42000", 2812, "Could not find stored procedure 'gisdb.vyr.VYR_generator_release'.");
  odbc_.expect("CREATE PROCEDURE vyr.VYR_generator_release AS SELECT 3 FROM gisdb.vyr.VYR_version");
  odbc_.expect("GRANT EXECUTE ON vyr.VYR_generator_release TO PUBLIC");
  EXPECT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0);
}

// A failed create in step 21 drops every object of steps 1 to 20 by its kind, in
// creation order; no later step runs and the generator release is not asked for.
TEST_F(MssInstall, AFailureInTheXmlStepUndoesTheRun) {
  open_ready();
  const std::vector<std::string> created = script_run(odbc_, inst_, kXmlFamily);
  ASSERT_FALSE(created.empty());
  for (const std::string& n : created) {
    const char* kind = n == "VYR_generate_guid" ? "drop view vyr." : is_function(n) ? "drop function vyr." : "drop procedure vyr.";
    odbc_.expect((kind + n).c_str());
  }
  EXPECT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("Failed SQL:'CREATE PROCEDURE vyr.VYR_xml_index_tags_def_insert"), std::string::npos);
}

// The first step failing (no server level) ends the run before any object is made.
TEST_F(MssInstall, NoServerLevelNoObjects) {
  open_ready();
  inst_->server_version_level = 0;
  odbc_.expect("DROP PROCEDURE vyr.VYR_procedure_release");
  odbc_.expect(msstest::kVersionSql);
  odbc_.fail("08S01", 0, "Communication link failure");
  EXPECT_NE(DB_instance_stored_procedures_create(inst_, nullptr), 0);
  EXPECT_EQ(DB_instance_stored_procedures_create(nullptr, nullptr), QO_INVALID_POINTER);
}

}  // namespace
