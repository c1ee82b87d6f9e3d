// The server suite's bed of a light build over the scripted ODBC driver: each case's
// statements scripted before it runs, the driver's faults failing it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vyr/light/testing/light_bed.h"
#include "vyr/testing/scripted_server_test_bed.h"

namespace lighttest {

// The server suite's bed: a case runs only with a script of its statements, by
// "Suite.Case".
class LightServerTestBed : public vyr::testing::ScriptedServerTestBed {
 public:
  LightServerTestBed(LightBed bed, std::map<std::string, Script> scripts, const std::string& manifest)
      : ScriptedServerTestBed(manifest), bed_(std::move(bed)), scripts_(std::move(scripts)) {}
  ~LightServerTestBed() override { odbc_.reset(); }

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // A light build installs nothing in the DBMS: the driver is all there is to set up.
    if (!folder_.make(bed_.folder_prefix)) {
      *why = "no folder for the driver's files";
      return false;
    }
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(folder_.path, bed_.driver_names);
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    auto script = scripts_.find(suite_case);
    if (script == scripts_.end()) {
      *why = std::string("the scripted ") + bed_.name + " bed holds no statements for " + suite_case;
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

  // The script answers the case's reads of the table.
  std::string make_spatial_table(const std::string&, const std::string&, const std::vector<SpatialRow>&, int32_t* kind,
                                 bool* search_as_text) override {
    *kind = bed_.geometry_kind;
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
  std::map<std::string, Script> scripts_;
  BedFolder folder_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
};

}  // namespace lighttest
