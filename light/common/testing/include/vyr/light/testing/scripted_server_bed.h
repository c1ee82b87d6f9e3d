// The server suite's test bed of a light build over the scripted ODBC driver: no DBMS
// runs here, so each case the bed runs has the statements its server sends scripted,
// with their answers, and the driver's faults (a statement not scripted, a scripted one
// never sent) fail the case. A case without a script is not run; the cases whose
// exports the manifest lists are skipped before they reach the bed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"

namespace lighttest {

// The statements of the cases a bed holds, by "Suite.Case".
using BedScripts = std::map<std::string, std::function<void(vyr::odbc::ScriptedOdbc&)>>;

// What a build's bed says of itself.
struct LightBed {
  std::string dbms;                        // in the messages
  std::vector<std::string> driver_names;   // the names its connect string uses
  int32_t spatial_kind = 0;                // the storage kind of its geometry columns
  bool search_as_text = false;             // the search shape travels as text
  int32_t dbms_id = 0;
};

class ScriptedLightServerBed : public vyr::testing::ScriptedServerTestBed {
 public:
  ScriptedLightServerBed(const std::string& manifest_path, LightBed bed, const BedScripts& scripts)
      : ScriptedServerTestBed(manifest_path), bed_(std::move(bed)), scripts_(scripts) {}
  ~ScriptedLightServerBed() override {
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // A light build installs nothing in the DBMS: the driver is all there is to set up.
    char tmpl[] = "/tmp/vyrlightbed_XXXXXX";
    if (!mkdtemp(tmpl)) {
      *why = "no folder for the driver's files";
      return false;
    }
    dir_ = tmpl;
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(dir_, bed_.driver_names);
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    auto script = scripts_.find(suite_case);
    if (script == scripts_.end()) {
      *why = "the scripted " + bed_.dbms + " bed holds no statements for " + suite_case;
      return CaseStart::kNotScripted;
    }
    // The case before reported what it left at its end (EndCase).
    odbc_->discard();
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

  // The script answers the case's reads of the table.
  std::string make_spatial_table(const std::string&, const std::string&, const std::vector<SpatialRow>&, int32_t* kind,
                                 bool* search_as_text) override {
    *kind = bed_.spatial_kind;
    *search_as_text = bed_.search_as_text;
    return "";
  }
  // The connections the driver still holds open: the server's, once it ended, none.
  int64_t server_sessions_after_wait(pid_t) override {
    const vyr::odbc::ScriptedCounts c = odbc_->counts();
    return c.connects + c.driver_connects - c.disconnects;
  }

  int32_t dbms_id() const override { return bed_.dbms_id; }

 private:
  LightBed bed_;
  const BedScripts& scripts_;
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
};

}  // namespace lighttest
