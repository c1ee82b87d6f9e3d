// The server suite's test bed on SAP HANA, over the scripted ODBC driver: no DBMS runs
// here, so each case the bed runs has the statements its server sends scripted, with
// their answers, and the driver's faults (a statement not scripted, a scripted one never
// sent) fail the case. A case without a script is not run; the cases whose exports the
// manifest lists are skipped before they reach the bed.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/errors.h>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr_test_paths.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::hana::server_bed {

// The session query of every open.
void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(18, "2.00.045.00");  // SQL_DBMS_VER
  odbc.info(17, "HDB");          // SQL_DBMS_NAME
  odbc.info(16, "HXE");          // SQL_DATABASE_NAME
  odbc.expect("SELECT CURRENT_USER FROM DUMMY");
  odbc.row({user});
}

// A server thread of the administrator that is greeted, asked the server's time once
// and serves the request sequence of a connection.
void script_thread_session(vyr::odbc::ScriptedOdbc& odbc) {
  script_session(odbc, "VYR");
  odbc.expect("SELECT CURRENT_TIMESTAMP from dummy");
  odbc.row({"2026-03-04 05:06:07"});
}

// The cases the bed holds statements for, by "Suite.Case".
const std::map<std::string, std::function<void(vyr::odbc::ScriptedOdbc&)>>& scripts() {
  static const std::map<std::string, std::function<void(vyr::odbc::ScriptedOdbc&)>> table = {
      {"ServerOnHana.ThreadServesTheSequenceAndEndsItsSession", script_thread_session},
  };
  return table;
}

class HanaServerTestBed : public vyr::testing::ScriptedServerTestBed {
 public:
  HanaServerTestBed() : ScriptedServerTestBed(vyr_test_path(VYR_BACKEND_MANIFEST)) {}
  ~HanaServerTestBed() override {
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // A light build installs nothing in the DBMS: the driver is all there is to set up.
    char tmpl[] = "/tmp/vyrhnbed_XXXXXX";
    if (!mkdtemp(tmpl)) {
      *why = "no folder for the driver's files";
      return false;
    }
    dir_ = tmpl;
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(dir_, std::vector<std::string>{"HDBODBC32"});
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    auto script = scripts().find(suite_case);
    if (script == scripts().end()) {
      *why = "the scripted HANA bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    odbc_->reset();
    script->second(*odbc_);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    *why = odbc_->faults();
    return why->empty();
  }

  // The data source of the scripted driver; no database part.
  std::string nls() const override { return "VYRSCRIPT"; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return "VYRSCRIPT"; }

  // The script answers the case's reads of the table: the column's kind is HANA's
  // ST_GEOMETRY, the search shape travels as WKB.
  std::string make_spatial_table(const std::string&, const std::string&, const std::vector<SpatialRow>&, int32_t* kind,
                                 bool* search_as_text) override {
    *kind = 12;
    *search_as_text = false;
    return "";
  }
  // The connections the driver still holds open: the server's, once it ended, none.
  int64_t server_sessions_after_wait(pid_t) override {
    const vyr::odbc::ScriptedCounts c = odbc_->counts();
    return c.connects + c.driver_connects - c.disconnects;
  }

  int32_t dbms_id() const override { return VYR_DBMS_HANA; }

 private:
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
};

}  // namespace vyr::hana::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::hana::server_bed::HanaServerTestBed>();
}
