// The z/OS installation of the engine's procedures: each made in a commit of its own
// with its grant, in creator order; a failure rolls the open procedure back (an earlier
// release's stays) and drops this run's by qualified name; the release check with the
// obsolete procedures dropped first; no functions or kwexstore routines on z/OS.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "instance/db2_routine_groups.h"
#include "instance/db2_routines.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kReleaseProc =
    "CREATE PROCEDURE VYR.vyr_release_proc ( OUT O_RELEASE INTEGER ) LANGUAGE SQL DISABLE DEBUG MODE PARAMETER "
    "CCSID UNICODE APPLICATION ENCODING SCHEME UNICODE P1: BEGIN SET O_RELEASE = 90; END P1";

class Db2ZosInstaller : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  std::string since(size_t mark) { return scripted_db2().transactions().substr(mark); }
  std::string primary(const char* what) { return std::string(what) + " " + std::to_string(primary_) + ";"; }

  // The run's statements up to the `stop`th CREATE (0: all), whose failure (at the CREATE,
  // or with `at_grant` at its GRANT) is scripted. Answers the names made before it, in
  // order, and the commits expected.
  std::vector<std::string> expect_run(size_t stop, bool at_grant, std::string* commits) {
    std::vector<std::string> made;
    size_t creates = 0;
    for (const auto& g : vyr::db2::db_stored_procedure_groups()) {
      for (const char16_t* t : g.retired)
        scripted_db2().expect(("DROP PROCEDURE VYR." + vyr::core::narrow(t)).c_str());
      for (const auto& r : g.routines) {
        const std::string name = r.resource;
        // A first installation: the drop finds nothing, which is no failure.
        scripted_db2().expect(("DROP PROCEDURE VYR." + name).c_str());
        scripted_db2().fail("42704", -204, (name + " is an undefined name").c_str());
        scripted_db2().expect(vyr::core::narrow(vyr::db2::db_routine_text(r.resource)).c_str());
        const bool last = ++creates == stop;
        if (last && !at_grant) {
          scripted_db2().fail("42502", -551, "no authority to create");
          return made;
        }
        if (!r.internal) {
          scripted_db2().expect(("GRANT EXECUTE ON PROCEDURE VYR." + name + " TO PUBLIC").c_str());
          if (last) {
            scripted_db2().fail("42502", -552, "no authority to grant");
            return made;
          }
        }
        *commits += primary("commit");
        made.push_back(name);
      }
    }
    return made;
  }
  // The functions' revision row: changed in place when there is one (`record`), else made
  // with an id from the metadata sequence; without the sequence, the sequence is made
  // from the table's largest id and the row waits for the next run.
  enum class Row { kNew, kFound, kNoSequence };
  void expect_functions_version(Row row = Row::kNew) {
    auto& odbc = scripted_db2();
    odbc.expect("SELECT record_id FROM GISDB.VYR.METADATA WHERE object_name = ? AND property = ?");
    odbc.binds({"VYR Functions Version", "VYRFunctionsVersion"});
    odbc.column("RECORD_ID", SQL_INTEGER, 10, 0, false);
    char suffix[DB_REV_LEN] = {}, date[DB_REV_LEN] = {}, build[DB_REV_LEN] = {}, release[DB_REV_LEN] = {};
    DB_dbms_get_rev(suffix, date, build, release);
    if (row == Row::kFound) {
      odbc.row({"41"});
      odbc.expect("UPDATE GISDB.VYR.METADATA SET prop_value = ?, creation_date = CURRENT TIMESTAMP WHERE record_id = ?");
      odbc.binds({std::string("Revision: 27, Date: ") + date, "41"});
      return;
    }
    odbc.expect("SELECT NEXTVAL FOR VYR.METADATA_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
    if (row == Row::kNoSequence) {
      odbc.fail_prepare("42704", -204, "VYR.METADATA_ID_GENERATOR is an undefined name");
      odbc.expect("SELECT MAX(record_id) FROM GISDB.VYR.METADATA");
      odbc.column("1", SQL_BIGINT, 19, 0, true);
      odbc.row({"40"});
      odbc.expect("CREATE SEQUENCE VYR.METADATA_ID_GENERATOR AS BIGINT INCREMENT BY 1 START WITH 41 NOCYCLE NOCACHE ");
      odbc.expect("GRANT USAGE ON SEQUENCE VYR.METADATA_ID_GENERATOR TO PUBLIC");
      return;
    }
    odbc.column("1", SQL_BIGINT, 19, 0, false);
    odbc.row({"41"});
    odbc.expect(
        "INSERT INTO GISDB.VYR.METADATA (record_id, object_name, object_database, object_owner, object_type, "
        "class_name, property, prop_value, creation_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, CURRENT TIMESTAMP)");
    odbc.binds({"41", "VYR Functions Version", "GISDB", "VYR", "2", "VYR internal", "VYRFunctionsVersion",
                std::string("Revision: 27, Date: ") + date});
  }
};

size_t procedure_count() {
  size_t n = 0;
  for (const auto& g : vyr::db2::db_stored_procedure_groups()) n += g.routines.size();
  return n;
}

TEST_F(Db2ZosInstaller, EachProcedureIsMadeAndGrantedInACommitOfItsOwnInCreatorOrder) {
  const auto& groups = vyr::db2::db_stored_procedure_groups();
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(std::string(groups[0].routines.at(0).resource), "S_pinfo_user_can_modify") << "the inner ones first";
  EXPECT_EQ(std::string(groups[1].routines.at(0).resource), "vyr_release_proc");
  std::string commits;
  const std::vector<std::string> made = expect_run(0, false, &commits);
  EXPECT_EQ(made.size(), procedure_count());
  expect_functions_version();
  const size_t mark = scripted_db2().transactions().size();
  const size_t sent = scripted_db2().statements().size();
  ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0) << scripted_db2().faults();
  EXPECT_EQ(since(mark), commits + primary("commit")) << "a commit a procedure, then the revision row's";
  const std::string texts = scripted_db2().statements().substr(sent);
  size_t creates = 0;
  for (size_t at = texts.find("CREATE PROCEDURE "); at != std::string::npos; at = texts.find("CREATE PROCEDURE ", at + 1))
    ++creates;
  EXPECT_EQ(creates, procedure_count());
  // The multiversioned views' routines of an earlier release go and are not made again.
  for (const char* gone : {"SetCurrentVersion", "edit_version", "vyr_new_branch_state", "set_default"}) {
    EXPECT_NE(texts.find(std::string("DROP PROCEDURE VYR.") + gone + "\n"), std::string::npos) << gone;
    EXPECT_EQ(texts.find(std::string("CREATE PROCEDURE VYR.") + gone + " "), std::string::npos) << gone;
  }
}

TEST_F(Db2ZosInstaller, ARunWithoutTheMetadataSequenceMakesItAndARerunUpdatesTheRevisionRow) {
  for (const Row row : {Row::kNoSequence, Row::kFound}) {
    std::string commits;
    expect_run(0, false, &commits);
    expect_functions_version(row);
    ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0) << scripted_db2().faults();
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

TEST_F(Db2ZosInstaller, AFailurePartWayDropsThisRunsProceduresByQualifiedNameAndKeepsTheEarlierReleases) {
  ASSERT_GE(procedure_count(), 30u);
  struct Case {
    bool at_grant;
    int code;  // the failure's product code
    int dbms;
  } cases[] = {{false, QO_NO_PERMISSIONS, -551}, {true, QO_DB_IO_ERROR, -552}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_grant ? "grant" : "create");
    std::string commits;
    const std::vector<std::string> made = expect_run(30, c.at_grant, &commits);
    ASSERT_EQ(made.size(), 29u);
    // The failed procedure's drop and create are rolled back; then the 29 made go, each
    // drop committed, by the name qualified with the admin schema.
    std::string undo = primary("rollback");
    for (const std::string& name : made) {
      scripted_db2().expect(("DROP PROCEDURE VYR." + name).c_str());
      undo += primary("commit");
    }
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), c.code);
    EXPECT_EQ(since(mark), commits + undo);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms) << "the failure's error, not the undo's";
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

TEST_F(Db2ZosInstaller, TheReleaseCheckDropsTheObsoleteProceduresAndAsksForRelease90) {
  int32_t check = 0;
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 0);
  EXPECT_EQ(scripted_db2().statements(), before) << "flag 0 touches nothing";
  check = 1;
  auto expect_drops = [] {
    scripted_db2().expect("DROP PROCEDURE VYR.VYR_PROCESS_COUNT");
    scripted_db2().fail("42704", -204, "VYR.VYR_PROCESS_COUNT is an undefined name");
    scripted_db2().expect("DROP PROCEDURE VYR.VYR_TXTIDX_CMD");
  };
  for (const auto& [release, answer] : {std::pair{"89", 1}, std::pair{"90", 0}}) {
    SCOPED_TRACE(release);
    expect_drops();
    scripted_db2().expect("CALL VYR.vyr_release_proc(?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().output(1, release);
    EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), answer);
  }
  expect_drops();
  scripted_db2().expect("CALL VYR.vyr_release_proc(?)");
  scripted_db2().fail_prepare("42884", -440, "No routine VYR_RELEASE_PROC");
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst_, &check), 1) << "a missing procedure is installed";
}

TEST_F(Db2ZosInstaller, NoFunctionsOrKwexstoreRoutinesAreMadeOrAskedFor) {
  const std::string before = scripted_db2().statements();
  const std::string ends = scripted_db2().transactions();
  EXPECT_EQ(DB_instance_functions_exists(inst_), 0);
  EXPECT_EQ(DB_instance_functions_create(inst_, nullptr), 0);
  EXPECT_EQ(DB_kwx_util_functions_exists(inst_), 0);
  EXPECT_EQ(DB_kwx_util_functions_create(inst_), 0);
  EXPECT_EQ(scripted_db2().statements(), before);
  EXPECT_EQ(scripted_db2().transactions(), ends);
}

TEST(Db2ZosInstallerTexts, TheReleaseProcedureCarriesTheOptionsClause) {
  EXPECT_EQ(vyr::core::narrow(vyr::db2::db_routine_text("vyr_release_proc")), kReleaseProc);
}

}  // namespace
