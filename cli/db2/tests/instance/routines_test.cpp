// The creation of the engine's routines: the resource texts checked as text (each file
// one routine of its own name, the parameter list its caller binds), the installation
// transcripts in one unit of work, and a failure that rolls the whole run back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "catalog/db2_kwx_util.h"
#include "catalog/db2_sql_texts.h"
#include "instance/db2_routine_groups.h"
#include "instance/db2_routines.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kReleaseProc =
    "CREATE PROCEDURE VYR.vyr_release_proc ( OUT O_RELEASE INTEGER ) LANGUAGE SQL P1: BEGIN SET O_RELEASE = 90; END "
    "P1";
constexpr const char* kGuidFunction =
    "CREATE FUNCTION VYR.retrieve_GUID ( ) RETURNS CHAR ( 38 ) LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL FENCED "
    "THREADSAFE NOT DETERMINISTIC NO EXTERNAL ACTION EXTERNAL NAME "
    "'VYR.VYR_JAR:com.tulo.vyr.server.ibm.VYR.retrieve_GUID'";

// The IN/OUT list of a routine's text: "IN|OUT|INOUT <name> <type>" by position.
std::vector<std::string> parameter_modes(const std::string& text) {
  std::vector<std::string> modes;
  const size_t open = text.find('('), close = text.find(')', open);
  const std::string list = text.substr(open + 1, close - open - 1);
  static const std::regex param(R"((INOUT|IN|OUT)\s+\w+\s+\w+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), param); it != std::sregex_iterator(); ++it)
    modes.push_back((*it)[1]);
  return modes;
}

TEST(Db2RoutineTexts, EachFileIsOneRoutineOfItsNameWithTheParametersItsCallerBinds) {
  // What each caller binds, marker by marker (vyr_release_proc: the installation's check,
  // "CALL VYR.vyr_release_proc(?)" with one output).
  const std::map<std::string, std::vector<std::string>> contracts = {
      {"vyr_release_proc", {"OUT"}},
      {"retrieve_GUID", {}},
  };
  // The installation's own routines; the shared-state routines have their contract test
  // beside their callers.
  const std::vector<std::string> names = vyr::db2::db_routine_resource_names();
  for (const auto& [name, modes] : contracts) {
    SCOPED_TRACE(name);
    ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << "ships";
    const std::string text = vyr::core::narrow(vyr::db2::db_routine_text(name.c_str()));
    const std::regex head("^CREATE (PROCEDURE|FUNCTION) VYR\\.(\\w+) \\(");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, head)) << text;
    EXPECT_EQ(m[2].str(), name) << "the file names its routine";
    EXPECT_EQ(text.find('{'), std::string::npos) << "every placeholder filled";
    EXPECT_EQ(text.find(';', text.find("END")), std::string::npos) << "nothing after the body";
    EXPECT_EQ(parameter_modes(text), modes);
  }
  EXPECT_EQ(vyr::core::narrow(vyr::db2::db_routine_text("vyr_release_proc")), kReleaseProc);
  EXPECT_EQ(vyr::core::narrow(vyr::db2::db_routine_text("retrieve_GUID")), kGuidFunction);
}

class Db2Routines : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  std::string ends(size_t mark) { return scripted_db2().transactions().substr(mark); }
  std::string on_primary(const char* what) { return std::string(what) + " " + std::to_string(primary_) + ";"; }
};

// The statements of one group: the drops of its routines and of its retired names, then
// each routine's CREATE and (but for an internal one) GRANT. With `stop` the script ends
// at that routine's CREATE, and its failure (at the CREATE, or at the GRANT with
// `at_grant`) is scripted.
bool expect_group(const vyr::db2::Db2RoutineGroup& g, const char* stop = nullptr, bool at_grant = false) {
  const std::string kind = !g.routines.empty() && g.routines.front().function ? "FUNCTION" : "PROCEDURE";
  for (const auto& r : g.routines) scripted_db2().expect(("DROP " + kind + " VYR." + std::string(r.resource)).c_str());
  for (const char16_t* t : g.retired) scripted_db2().expect(("DROP PROCEDURE VYR." + vyr::core::narrow(t)).c_str());
  for (const auto& r : g.routines) {
    scripted_db2().expect(vyr::core::narrow(vyr::db2::db_routine_text(r.resource)).c_str());
    const bool last = stop && std::string(r.resource) == stop;
    if (last && !at_grant) {
      scripted_db2().fail("42502", -551, "no authority");
      return true;
    }
    if (r.internal) continue;
    scripted_db2().expect(("GRANT EXECUTE ON " + kind + " VYR." + std::string(r.resource) + " TO PUBLIC").c_str());
    if (last) {
      scripted_db2().fail("42502", -552, "no authority to grant");
      return true;
    }
  }
  return false;
}

// The Spatial Extender's procedures the engine calls, authorized for its users where
// they are not yet (those named in `there` are already).
void expect_authorizations(const std::set<std::string>& there) {
  for (const char* p : {"ST_ALTER_COORDSYS", "ST_ALTER_SRS", "ST_CREATE_COORDSYS", "ST_CREATE_SRS", "ST_DROP_COORDSYS",
                        "ST_DROP_SRS", "ST_REGISTER_SPATIAL_COLUMN", "ST_UNREGISTER_SPATIAL_COLUMN"}) {
    auto& odbc = scripted_db2();
    odbc.expect("SELECT COUNT(*) FROM DB2GSE.GSE_AUTHORIZATION WHERE user_name = ? AND procedure_name = ?");
    odbc.binds({"PUBLIC", p});
    odbc.column("1", SQL_BIGINT, 19, 0, false);
    odbc.row({there.count(p) ? "1" : "0"});
    if (there.count(p)) continue;
    odbc.expect("INSERT INTO DB2GSE.GSE_AUTHORIZATION (user_name, procedure_name) VALUES (?, ?)");
    odbc.binds({"PUBLIC", p});
    // A row another installation wrote meanwhile counts as written.
    if (std::string(p) == "ST_DROP_SRS") odbc.fail("23505", -803, "duplicate row");
  }
}

// The functions' revision row: read by its names, then changed in place or (without
// one) made with an id from the metadata sequence.
void expect_functions_version(const char* record) {
  auto& odbc = scripted_db2();
  odbc.expect("SELECT record_id FROM GISDB.VYR.METADATA WHERE object_name = ? AND property = ?");
  odbc.binds({"Vyr Functions Version", "VyrFunctionsVersion"});
  odbc.column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  char suffix[DB_REV_LEN] = {}, date[DB_REV_LEN] = {}, build[DB_REV_LEN] = {}, release[DB_REV_LEN] = {};
  DB_dbms_get_rev(suffix, date, build, release);
  const std::string value = std::string("Revision: 27, Date: ") + date;
  if (record) {
    odbc.row({record});
    odbc.expect("UPDATE GISDB.VYR.METADATA SET prop_value = ?, creation_date = CURRENT TIMESTAMP WHERE record_id = ?");
    odbc.binds({value, record});
    return;
  }
  odbc.expect("SELECT NEXTVAL FOR VYR.METADATA_ID_GENERATOR FROM SYSIBM.SYSDUMMY1");
  odbc.column("1", SQL_BIGINT, 19, 0, false);
  odbc.row({"41"});
  odbc.expect(
      "INSERT INTO GISDB.VYR.METADATA (record_id, object_name, object_database, object_owner, object_type, "
      "class_name, property, prop_value, creation_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?, CURRENT TIMESTAMP)");
  odbc.binds({"41", "Vyr Functions Version", "GISDB", "VYR", "2", "VYR internal", "VyrFunctionsVersion", value});
}

TEST_F(Db2Routines, TheProceduresAreReplacedGrantedAndCommittedAsOneUnit) {
  // Every group in its order, the internal procedures first and the release procedure
  // second; a first installation's drops fail and are ignored.
  const auto& groups = vyr::db2::db_stored_procedure_groups();
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(std::string(groups[1].routines.at(0).resource), "vyr_release_proc");
  for (const auto& g : groups) expect_group(g);
  expect_authorizations({"ST_CREATE_SRS"});
  expect_functions_version(nullptr);
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0);
  EXPECT_EQ(ends(mark), on_primary("commit"));

  // A second run finds the authorizations and the revision row.
  for (const auto& g : groups) expect_group(g);
  expect_authorizations({"ST_ALTER_COORDSYS", "ST_ALTER_SRS", "ST_CREATE_COORDSYS", "ST_CREATE_SRS",
                         "ST_DROP_COORDSYS", "ST_DROP_SRS", "ST_REGISTER_SPATIAL_COLUMN",
                         "ST_UNREGISTER_SPATIAL_COLUMN"});
  expect_functions_version("41");
  ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0);
}

// EXECUTE goes to PUBLIC only on what clients and users' triggers call. The internal
// procedures run only inside the engine's other routines, with the owner's rights, and
// stay the owner's: no client calls them around their callers' checks. S_lock_table is
// also called by the multiversioned views' triggers, which run with their owner's
// rights, and keeps its grant; every other group's routines are called by clients.
TEST_F(Db2Routines, OnlyWhatClientsCallIsGrantedToPublic) {
  const auto& groups = vyr::db2::db_stored_procedure_groups();
  for (const auto& g : groups) expect_group(g);
  expect_authorizations({});
  expect_functions_version(nullptr);
  const size_t sent_before = scripted_db2().statements().size();
  ASSERT_EQ(DB_instance_stored_procedures_create(inst_, nullptr), 0) << scripted_db2().faults();
  const std::string sent = scripted_db2().statements().substr(sent_before);
  std::string texts;
  for (const auto& g : groups)
    for (const auto& r : g.routines) texts += vyr::core::narrow(vyr::db2::db_routine_text(r.resource)) + "\n";
  ASSERT_EQ(std::string(groups[0].routines.at(0).resource), "S_pinfo_user_can_modify") << "the internal group first";
  for (size_t i = 0; i < groups.size(); ++i)
    for (const auto& r : groups[i].routines) {
      const std::string name = r.resource;
      SCOPED_TRACE(name);
      const bool granted = i > 0 || name == "S_lock_table";
      const std::string kind = r.function ? "FUNCTION" : "PROCEDURE";
      EXPECT_EQ(sent.find("GRANT EXECUTE ON " + kind + " VYR." + name + " TO PUBLIC") != std::string::npos, granted);
      // What PUBLIC may not run is reached through a routine that runs as the owner.
      if (!granted) EXPECT_NE(texts.find("CALL VYR." + name + "("), std::string::npos);
    }
}

TEST_F(Db2Routines, AFailedCreationOrGrantRollsTheRunBackAndKeepsTheEarlierInstall) {
  for (const bool at_grant : {false, true}) {
    SCOPED_TRACE(at_grant ? "grant" : "create");
    for (const auto& g : vyr::db2::db_stored_procedure_groups())
      if (expect_group(g, "vyr_release_proc", at_grant)) break;
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_NE(DB_instance_stored_procedures_create(inst_, nullptr), 0);
    EXPECT_EQ(ends(mark), on_primary("rollback")) << "the drops and the internal procedures are undone with the rest";
    EXPECT_EQ(inst_->common.xerr.dbms_code, at_grant ? -552 : -551);
  }
}

// The groups are those the routines' list gives, in its order.
TEST(Db2RoutineTexts, TheGroupsFollowTheRoutinesList) {
  std::ifstream list(VYR_DB2_SQL_DIR "/instance/routines.list");
  ASSERT_TRUE(list.good());
  std::vector<std::string> from_list, from_groups;
  int last_step = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int step = 0;
    std::string creator, name;
    words >> step >> creator >> name;
    if (step != last_step) from_list.push_back("|");
    last_step = step;
    if (name == "retired") {
      words >> name;
      name = "-" + name;
    }
    from_list.push_back(name);
  }
  for (const auto& g : vyr::db2::db_stored_procedure_groups()) {
    from_groups.push_back("|");
    for (const auto& r : g.routines) from_groups.push_back(r.resource);
    for (const char16_t* t : g.retired) from_groups.push_back("-" + vyr::core::narrow(t));
  }
  // The release procedure's group is the installation's own, not in the list.
  from_groups.erase(std::find(from_groups.begin(), from_groups.end(), "vyr_release_proc") - 1,
                    std::find(from_groups.begin(), from_groups.end(), "vyr_release_proc") + 1);
  // Within a group the list names retired names where their creator drops them; compare
  // each group's names as a set of creations and drops.
  auto by_group = [](const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> out;
    for (const auto& n : names) {
      if (n == "|") out.emplace_back();
      else out.back().push_back(n);
    }
    for (auto& g : out) std::stable_partition(g.begin(), g.end(), [](const std::string& n) { return n[0] != '-'; });
    return out;
  };
  EXPECT_EQ(by_group(from_groups), by_group(from_list));
  // The version functions as their list gives them.
  std::ifstream functions(VYR_DB2_SQL_DIR "/instance/functions.list");
  std::vector<std::string> listed_functions, grouped_functions;
  for (std::string line; std::getline(functions, line);) {
    if (line.empty() || line[0] == '#') continue;
    listed_functions.push_back(line.substr(line.rfind(' ') + 1));
  }
  for (const auto& r : vyr::db2::db_version_function_group().routines) {
    EXPECT_TRUE(r.function) << r.resource;
    grouped_functions.push_back(r.resource);
  }
  EXPECT_EQ(grouped_functions, listed_functions);
  // Every procedure the groups make ships as a resource.
  const std::vector<std::string> names = vyr::db2::db_routine_resource_names();
  for (const auto& g : vyr::db2::db_stored_procedure_groups())
    for (const auto& r : g.routines)
      EXPECT_NE(std::find(names.begin(), names.end(), r.resource), names.end()) << r.resource;
}

TEST_F(Db2Routines, TheFunctionsRunWithTheirVariablesAndWithoutAnArchiveStillSucceed) {
  unsetenv("DIZUVEV");
  db2test::expect_global_variables(scripted_db2());
  expect_group(vyr::db2::db_version_function_group());
  size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_instance_functions_create(inst_, nullptr), 0) << "no retrieve_GUID without its archive";
  EXPECT_EQ(ends(mark), on_primary("commit"));

  // With the archive in the installation folder the function is made over it.
  char tmpl[] = "/tmp/vyrdb2home_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  ASSERT_EQ(mkdir((home + "/lib").c_str(), 0755), 0);
  std::ofstream(home + "/lib/vyr103db2.jar") << "PK fixture";
  chmod((home + "/lib/vyr103db2.jar").c_str(), 0644);
  setenv("DIZUVEV", home.c_str(), 1);
  char real[PATH_MAX];
  ASSERT_NE(realpath((home + "/lib/vyr103db2.jar").c_str(), real), nullptr);
  db2test::expect_global_variables(scripted_db2(), "G_CONNECTION_ID");
  expect_group(vyr::db2::db_version_function_group());
  scripted_db2().expect("CALL sqlj.replace_jar(?, ?)");
  scripted_db2().binds({std::string("file:") + real, "VYR_JAR"});
  scripted_db2().expect("CALL sqlj.refresh_classes()");
  scripted_db2().expect("DROP FUNCTION VYR.retrieve_GUID");
  scripted_db2().expect(kGuidFunction);
  scripted_db2().expect("GRANT EXECUTE ON FUNCTION VYR.retrieve_GUID TO PUBLIC");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_instance_functions_create(inst_, nullptr), 0);
  EXPECT_EQ(ends(mark), on_primary("commit"));
  unsetenv("DIZUVEV");
  std::system(("rm -rf " + home).c_str());
}

// The kwexstore utility routines: all seventeen in their list's order, each created or
// replaced in place (nothing dropped) and granted, in one unit of work; a failure rolls
// the whole run back, so the routines an earlier run made stay as they were.
TEST_F(Db2Routines, TheKwexstoreRoutinesAreReplacedInPlaceAsOneUnit) {
  std::ifstream list(VYR_DB2_SQL_DIR "/kwexstore/routines.list");
  std::vector<std::string> listed;
  for (std::string line; std::getline(list, line);)
    if (!line.empty() && line[0] != '#') listed.push_back(line.substr(line.rfind(' ') + 1));
  const std::vector<std::string> names = vyr::db2::db_kwx_util_routine_names();
  ASSERT_EQ(names, listed);
  ASSERT_EQ(names.size(), 17u);
  auto expect_run = [&](const std::string& stop, bool at_grant) {
    for (const std::string& name : names) {
      const std::string text = vyr::core::narrow(vyr::db2::db_sql_text(name.c_str()));
      ASSERT_FALSE(text.empty()) << name;
      scripted_db2().expect(text.c_str());
      if (name == stop && !at_grant) {
        scripted_db2().fail("42502", -551, "no authority");
        return;
      }
      const bool function = text.find("FUNCTION VYR.") < text.find('(');
      scripted_db2().expect(
          ("GRANT EXECUTE ON " + std::string(function ? "FUNCTION" : "PROCEDURE") + " VYR." + name + " TO PUBLIC")
              .c_str());
      if (name == stop) {
        scripted_db2().fail("42502", -552, "no authority to grant");
        return;
      }
    }
  };
  expect_run("", false);
  size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_kwx_util_functions_create(inst_), 0);
  EXPECT_EQ(ends(mark), on_primary("commit") + on_primary("commit")) << "the run's start, then its end";
  for (const auto& [stop, at_grant, code] : {std::tuple{"is_simple", false, -551}, std::tuple{"get_extent", true, -552}}) {
    SCOPED_TRACE(stop);
    expect_run(stop, at_grant);
    mark = scripted_db2().transactions().size();
    EXPECT_NE(DB_kwx_util_functions_create(inst_), 0);
    EXPECT_EQ(ends(mark), on_primary("commit") + on_primary("rollback"));
    EXPECT_EQ(inst_->common.xerr.dbms_code, code);
  }
}

}  // namespace
