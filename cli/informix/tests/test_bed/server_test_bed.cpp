// The server suite's test bed on Informix, over the scripted ODBC driver: a case the bed
// scripts runs every statement of its server's start-up, requests and end through the
// driver; a case it does not script is a gap, and one that reaches an export the
// build's manifest lists is skipped before the bed is asked.
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ifx_scripted.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/types.h"
#include "vyr_test_paths.h"

namespace vyr::informix::server_bed {

using Script = std::function<void(vyr::odbc::ScriptedOdbc&)>;

// The admin database a server opens without one named: the build's default data
// source, which the bed registers over the scripted driver.
constexpr const char* kDatabase = "vyr";

vyr::odbc::ScriptedOdbc& scripted_ifx() {
  static vyr::odbc::ScriptedOdbc odbc(ifxtest::odbc_dir(), ifxtest::registered_drivers());
  static const bool registered = [] {
    std::ofstream ini(ifxtest::odbc_dir() + "/odbc.ini", std::ios::app);
    ini << "[" << kDatabase << "]\nDriver = VyrScripted\n";
    return bool(ini);
  }();
  (void)registered;
  return odbc;
}

// The cases this bed cannot answer yet, each with why: they are skipped as not
// scripted (gaps, reported as such); a case neither here nor scripted fails. Each of
// these starts a server, whose start-up (the open, the release and status, the settings,
// the shared state and the log files) the bed does not script yet.
constexpr const char* kStatusGap = "the Informix bed scripts no server start-up yet";

const std::map<std::string, std::string>& named_gaps() {
  static const std::map<std::string, std::string> gaps = {
      {"EditOnInformix.AFaultyShapeIsNamedByItsRowInTheBuffer", kStatusGap},
      {"EditOnInformix.ALayerBeingEditedByTheConnectionsStreamStaysUntilTheStreamIsFreed", kStatusGap},
      {"EditOnInformix.ARowOverOneBufferTravelsOutOfBand", kStatusGap},
      {"EditOnInformix.BufferedRowsInAnotherUsersLockedAreaAreRefusedUnderAutomaticLocking", kStatusGap},
      {"EditOnInformix.ExecuteWithNothingPreparedLeavesTheChannelInStep", kStatusGap},
      {"EditOnInformix.LoadUpdateAndDeleteAreSeenByASecondConnection", kStatusGap},
      {"EditOnInformix.UnregisteredTableIsEditedByItsKey", kStatusGap},
      {"EditOnInformix.UpdatesByIdLockTheRowsOldAndNewShapeAgainstAnotherUsersArea", kStatusGap},
      {"PluginOnInformix.AQueryPlugInMakesTheRowsAndAsksItsOwnConnection", kStatusGap},
      {"PluginOnInformix.AQuerysRowsGoThroughThePlugInOnTheirWayToTheClient", kStatusGap},
      {"PluginOnInformix.AnInsertPlugInTakesEachRowAloneAndInBuffers", kStatusGap},
      {"PluginOnInformix.LibrariesOutsideTheInstallationOrIncompleteAreRefused", kStatusGap},
      {"QueryOnInformix.SqlQueryDeliversALongValueInPieces", kStatusGap},
      {"ServerOnInformix.LostClientLeavesNoProcessRowNorTransaction", kStatusGap},
      {"ServerOnInformix.ThreadServesTheSequenceAndEndsItsSession", kStatusGap},
      {"TablesOnInformix.DbmsMetadataOfATableWithAPostgisColumn", kStatusGap},
      {"TablesOnInformix.TableCreateInsideAUserTransactionIsRefused", kStatusGap},
  };
  return gaps;
}

// The cases the bed scripts whole (none yet: every case reachable waits on a gap above).
const std::map<std::string, Script>& scripts() {
  static const std::map<std::string, Script> table = {};
  return table;
}

class InformixServerBed final : public vyr::testing::ScriptedServerTestBed {
 public:
  using ScriptedServerTestBed::ScriptedServerTestBed;

  // The driver is registered before any server reads the driver manager's folder.
  bool InstallEngine(std::string* why) override {
    if (!scripted_ifx().ok()) {
      *why = scripted_ifx().why();
      return false;
    }
    return manifest_read(why);
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    if (auto gap = named_gaps().find(suite_case); gap != named_gaps().end()) {
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    auto script = scripts().find(suite_case);
    if (script == scripts().end()) {
      *why = "the Informix bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    vyr::odbc::ScriptedOdbc& odbc = scripted_ifx();
    if (!odbc.ok()) {
      *why = odbc.why();
      return CaseStart::kFailed;
    }
    odbc.discard();
    script->second(odbc);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    vyr::odbc::ScriptedOdbc& odbc = scripted_ifx();
    *why = odbc.faults();
    if (!why->empty()) *why += "the statements sent:\n" + odbc.statements() + "the values bound:\n" + odbc.params_log();
    odbc.discard();
    return why->empty();
  }

  std::string nls() const override { return ""; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return kDatabase; }
  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the Informix bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the Informix bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }
  int64_t server_sessions_after_wait(pid_t) override { return 0; }
  int32_t dbms_id() const override { return VYR_DBMS_INFORMIX; }
  // The script lives in this program: a forked server process would play a copy of it
  // that nobody checks, so the bed serves direct-connect sessions only.
  bool serves_server_processes() const override { return false; }
};

}  // namespace vyr::informix::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::informix::server_bed::InformixServerBed>(vyr_test_path(VYR_BACKEND_MANIFEST));
}
