// Whether an installation must make the engine's routines again: the release routines'
// thresholds, the functions present and their revision, the kwexstore routines; the
// procedures' check sends nothing but its release call.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Finding this function marks an older release. A count of 1 leads to the drops and the answer 1,
// a count of 0 leads on to the count of the five functions.
constexpr const char* kGetAppId =
    "SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'VYR' AND FUNCNAME IN ('GETAPPID')";
// The count is held against the five names listed here, so a name added to or taken from the list
// moves the number the check must compare with.
constexpr const char* kFunctions =
    "SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'VYR' AND FUNCNAME IN ('VYR_V_IS_WRITABLE', "
    "'VYR_V_NOT_DEFAULT', 'VYR_CURRENT_STATE', 'CHECK_MV_RELEASE', 'RETRIEVE_GUID')";
constexpr const char* kRevision =
    "SELECT prop_value FROM GISDB.VYR.METADATA WHERE object_name = ? AND property = ?";
// Eleven functions and six procedures make the 17 the check wants. UNION ALL matters: with a plain
// UNION two equal counts would merge into one row, and 6 and 6 would sum to 6 instead of 12.
constexpr const char* kKwxCount =
    "SELECT SUM(n) FROM (SELECT COUNT(*) AS n FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'VYR' AND FUNCNAME IN "
    "('ROWID_NAME', 'IS_VERSIONED', 'VERSION_VIEW_NAME', 'IS_SIMPLE', 'IS_REPLICATED', 'GLOBALID_NAME', "
    "'NEXT_GLOBALID', 'IS_KWEXSTORE', 'GEOMETRY_COLUMN_TYPE', 'ARCHIVE_VIEW_NAME', 'IS_ARCHIVE_ENABLED') UNION ALL "
    "SELECT COUNT(*) AS n FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA = 'VYR' AND PROCNAME IN ('KWX_UTIL_REL_PROC', "
    "'NEXT_ROWID', 'GEOMETRY_COLUMNS', 'GEOMETRY_TYPE', 'SPATIAL_REF_INFO', 'GET_EXTENT')) t";

// The helpers each queue one expected statement with its answer. They must be called in the order
// in which the check under test sends its statements.
class Db2InstallChecks : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  void expect_count(const char* sql, const char* n) {
    scripted_db2().expect(sql);
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({n});
  }
  // The release comes back as text in output parameter 1, and the call is expected on the
  // autonomous connection, not on the primary one.
  void expect_release(const char* procedure, const char* release) {
    const std::string sql = std::string("CALL VYR.") + procedure + "(?)";
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(autonomous_);
    scripted_db2().output(1, release);
  }
  // A null value leaves a result set with its column but without a row, which is how a revision
  // never recorded looks to the check.
  void expect_revision(const char* value) {
    scripted_db2().expect(kRevision);
    scripted_db2().binds({"Vyr Functions Version", "VyrFunctionsVersion"});
    scripted_db2().column("PROP_VALUE", SQL_VARCHAR, 255, 0, true);
    if (value) scripted_db2().row({value});
  }
};

TEST_F(Db2InstallChecks, ProceduresAreCurrentFromRelease90AndTheCheckWritesNothing) {
  // The flag is read on entry: with 0, or with a null pointer, the answer is 0 and the procedures
  // are not looked at.
  int32_t check = 0;
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 0);
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, nullptr), 0);
  EXPECT_EQ(scripted_db2().statements(), before) << "flag 0 touches nothing";
  // Set once for all the calls below, so the check must leave it non-zero: each pass of the loop
  // counts on its release call being sent.
  check = 1;
  // 103 shows that releases compare as numbers. As text "103" sorts before "90" and would ask for
  // an installation that is not needed.
  for (const auto& [release, answer] : {std::pair{"89", 1}, std::pair{"90", 0}, std::pair{"103", 0}}) {
    SCOPED_TRACE(release);
    expect_release("vyr_release_proc", release);
    EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), answer);
  }
  scripted_db2().expect("CALL VYR.vyr_release_proc(?)");
  // The missing routine already fails at prepare. The check turns that failure into the answer 1
  // and does not return it as an error.
  scripted_db2().fail_prepare("42884", -440, "No routine VYR_RELEASE_PROC");
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 1) << "a missing procedure is installed";
}

TEST_F(Db2InstallChecks, FunctionsAreCurrentWithAllFiveAndRevision27) {
  struct Case {
    const char* name;
    const char* getappid;
    const char* functions;
    const char* revision;  // null: no row
    int answer;
  };
  // The number after "Revision: " decides: 27 and 31 are current, 26 is not. A missing row counts
  // as out of date, and the date in the text has no part in the expected answers.
  const Case cases[] = {
      {"current", "0", "5", "Revision: 27, Date: 2027-01-01", 0},
      {"newer", "0", "5", "Revision: 31, Date: 2027-01-01", 0},
      {"revision 26", "0", "5", "Revision: 26, Date: 2026-01-01", 1},
      {"no revision row", "0", "5", nullptr, 1},
      {"four of five", "0", "4", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_count(kGetAppId, c.getappid);
    expect_count(kFunctions, c.functions);
    // With four of five functions the answer is already 1 and the revision is not asked for, so it
    // must not be scripted for that case.
    if (std::string(c.functions) == "5") expect_revision(c.revision);
    EXPECT_EQ(DB_instance_functions_exists(inst_), c.answer);
  }
}

TEST_F(Db2InstallChecks, AnOlderReleasesFunctionIsDroppedWithItsCompanions) {
  expect_count(kGetAppId, "1");
  scripted_db2().expect("DROP FUNCTION VYR.vyr_v_is_writable");
  scripted_db2().expect("DROP FUNCTION VYR.vyr_current_state");
  // A companion that is not there does not stop the work: after this failure the drop of getappid
  // is still expected. It comes last, so the mark of the older release stays until the others have
  // been tried.
  scripted_db2().fail("42704", -204, "VYR_CURRENT_STATE is an undefined name");
  scripted_db2().expect("DROP FUNCTION VYR.getappid");
  const size_t mark = scripted_db2().transactions().size();
  // The answer 1 follows straight from the drops; neither the count of the five functions nor the
  // revision is scripted after them.
  EXPECT_EQ(DB_instance_functions_exists(inst_), 1);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "the installation's unit of work decides";
  scripted_db2().expect(kGetAppId);
  // A count that fails is not taken for missing functions. The caller gets the error code, not a 1
  // that would start an installation.
  scripted_db2().fail("57011", -904, "resource unavailable");
  EXPECT_EQ(DB_instance_functions_exists(inst_), QO_DB_IO_ERROR);
}

TEST_F(Db2InstallChecks, KwexstoreRoutinesAreCurrentWithAllSeventeenFromRelease7) {
  // One routine short settles the answer, so no release call is scripted for this case. It is made
  // when all 17 are counted, and then release 6 gives 1 and release 7 gives 0.
  expect_count(kKwxCount, "16");
  EXPECT_EQ(DB_kwx_util_functions_exists(inst_), 1);
  for (const auto& [release, answer] : {std::pair{"6", 1}, std::pair{"7", 0}}) {
    SCOPED_TRACE(release);
    expect_count(kKwxCount, "17");
    expect_release("kwx_util_rel_proc", release);
    EXPECT_EQ(DB_kwx_util_functions_exists(inst_), answer);
  }
}

// The client's question whether the routines need installing again: the check's 1 or 0
// is the flag; a failed check is the answer and the flag stays as it was.
TEST_F(Db2InstallChecks, TheKwexstoreUpgradeQuestionIsTheRoutinesCheck) {
  int32_t flag = 7;
  expect_count(kKwxCount, "16");
  ASSERT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
  EXPECT_EQ(flag, 1);
  expect_count(kKwxCount, "17");
  expect_release("kwx_util_rel_proc", "7");
  ASSERT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
  EXPECT_EQ(flag, 0);
  scripted_db2().expect(kKwxCount);
  scripted_db2().fail("57011", -904, "resource unavailable");
  flag = 7;
  EXPECT_LT(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
  EXPECT_EQ(flag, 7);
}

}  // namespace
