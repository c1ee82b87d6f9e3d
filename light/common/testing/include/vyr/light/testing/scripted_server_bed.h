// The server suite's test bed of a light build over the scripted ODBC driver: no DBMS
// runs here. A case the build scripts by hand has the statements its server sends
// scripted in order, with their answers; every other case runs on the build's model of
// its DBMS (vyr/testing/sql_model.h), which holds the tables the case makes and answers
// the server's statements from them. The driver's faults (a statement neither scripted
// nor known to the model, a scripted one never sent, a marker left unbound) fail the
// case; the cases whose exports the manifest lists are skipped before they reach the bed.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/model_bed.h"
#include "vyr/testing/program_temp_dir.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/testing/sql_model.h"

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
  // What the driver answers of the DBMS before any statement (SQLGetInfo), for the
  // cases on the model.
  std::vector<std::pair<int, std::string>> infos;
  // How the build's statements read on the model.
  vyr::testing::SqlDialect dialect;
  // The shared cases' requests the build answers in its own way (own_answer, own_text).
  std::map<std::string, int32_t> own_answers;
  std::map<std::string, std::string> own_texts;
};

inline LightBed light_bed(std::string dbms, std::vector<std::string> driver_names, int32_t spatial_kind,
                          bool search_as_text, int32_t dbms_id, std::vector<std::pair<int, std::string>> infos,
                          vyr::testing::SqlDialect dialect) {
  LightBed b;
  b.dbms = std::move(dbms);
  b.driver_names = std::move(driver_names);
  b.spatial_kind = spatial_kind;
  b.search_as_text = search_as_text;
  b.dbms_id = dbms_id;
  b.infos = std::move(infos);
  b.dialect = std::move(dialect);
  return b;
}

class ScriptedLightServerBed : public vyr::testing::ScriptedModelServerTestBed {
 public:
  // `gaps`: the cases the bed cannot answer yet, each with why (skipped as gaps).
  ScriptedLightServerBed(const std::string& manifest_path, LightBed bed, const BedScripts& scripts,
                         std::map<std::string, std::string> gaps = {})
      : ScriptedModelServerTestBed(manifest_path, bed.dialect), bed_(std::move(bed)), scripts_(scripts),
        gaps_(std::move(gaps)) {}
  ~ScriptedLightServerBed() override {
    odbc_.reset();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  bool InstallEngine(std::string* why) override {
    if (!manifest_read(why)) return false;
    // A light build installs nothing in the DBMS: the driver is all there is to set up.
    dir_ = vyr::testing::program_temp_dir("vyrlightbed_");
    if (dir_.empty()) {
      *why = "no folder for the driver's files";
      return false;
    }
    odbc_ = std::make_unique<vyr::odbc::ScriptedOdbc>(dir_, bed_.driver_names);
    if (!odbc_->ok()) *why = odbc_->why();
    return odbc_->ok();
  }
  CaseStart StartCase(const std::string& suite_case, std::string* why) override {
    // The case before reported what it left at its end (EndCase).
    odbc_->discard();
    if (auto gap = gaps_.find(suite_case); gap != gaps_.end()) {
      modelled_ = false;
      *why = gap->second;
      return CaseStart::kNamedGap;
    }
    auto script = scripts_.find(suite_case);
    modelled_ = script == scripts_.end();
    if (!modelled_) {
      script->second(*odbc_);
      return CaseStart::kReady;
    }
    if (std::string e = model_.reset(); !e.empty()) {
      *why = "the " + bed_.dbms + " model: " + e;
      return CaseStart::kFailed;
    }
    for (const auto& [type, value] : bed_.infos) odbc_->info(type, value.c_str());
    odbc_->model(&model_);
    return CaseStart::kReady;
  }
  bool EndCase(std::string* why) override {
    *why = odbc_->faults();
    odbc_->model(nullptr);
    if (modelled_) vyr::testing::ModelBed::report(*odbc_, why);
    return why->empty();
  }

  // The light builds' DBMSs differ in what a refused row does to the transaction, and
  // their models word no refusal as the DBMS does: no case of refused rows runs here.
  RefusedRowRules refused_row_rules() const override {
    return {.error = "ERROR: the " + bed_.dbms + " bed tells no rules of refused rows"};
  }
  std::vector<std::string> check_refusal_marks(const std::string&, const std::string&, const std::string&, int64_t,
                                               const std::string&) const override {
    return {};
  }
  BatchRefusals batch_refusals() const override {
    return {.error = "ERROR: the " + bed_.dbms + " bed tells no refusals of the strict table"};
  }
  std::string narrow_text_sql(int32_t) const override { return ""; }
  std::string batch_refusal_mark(BatchFault, int64_t) const override { return ""; }

  // A case on the model: plain SQL and tables are the model's (the base's), and so are
  // counts; the rights on tables are not told here.
  std::string table_right(const std::string& user, const std::string& table, const std::string& right) override {
    return ScriptedServerTestBed::table_right(user, table, right);
  }
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    // The engine keeps no tables of its own on a light build.
    if (!modelled_ || table.find('.') == std::string::npos) return -1;
    return on_model_.count_rows(table, condition, admin_user());
  }
  // The rows of a table on the model: plain columns, and a binary one's bytes in hex.
  std::string list_rows(const RowList& l) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    std::string columns;
    for (const std::string& c : l.columns) {
      const ListedColumn f = listed_column(c);
      if (!f.form.empty() && f.form != "hex")
        return "ERROR: the " + bed_.dbms + " bed lists no " + f.form + " of shapes (" + c + ")";
      columns += (columns.empty() ? "" : ", ") + (f.form == "hex" ? "LOWER(HEX(" + f.column + "))" : f.column);
    }
    return on_model_.list("SELECT " + columns + " FROM " + l.table + (l.where.empty() ? "" : " WHERE " + l.where) +
                              (l.order.empty() ? "" : " ORDER BY " + l.order),
                          l.user.empty() ? admin_user() : l.user, l.column_sep, l.row_sep);
  }
  // The model and the driver, for a build's own cases on them.
  vyr::testing::SqlModel& model() { return model_; }
  vyr::odbc::ScriptedOdbc& odbc() { return *odbc_; }

  // The data source of the scripted driver; no database part.
  std::string nls() const override { return "VYRSCRIPT"; }
  std::string server_part() const override { return ""; }
  std::string database() const override { return "VYRSCRIPT"; }

  // A hand script answers the case's reads of the table; on the model the table is made.
  std::string make_spatial_table(const std::string& owner, const std::string& table, const std::vector<SpatialRow>& rows,
                                 int32_t* kind, bool* search_as_text) override {
    *kind = bed_.spatial_kind;
    *search_as_text = bed_.search_as_text;
    if (!modelled_) return "";
    return on_model_.make_spatial_table(owner, table, rows);
  }
  // The connections the driver still holds open: the server's, once it ended, none.
  int64_t server_sessions_after_wait(pid_t) override {
    const vyr::odbc::ScriptedCounts c = odbc_->counts();
    return c.connects + c.driver_connects - c.disconnects;
  }

  int32_t dbms_id() const override { return bed_.dbms_id; }
  int32_t own_answer(const std::string& request, int32_t shared) const override {
    const auto own = bed_.own_answers.find(request);
    return own == bed_.own_answers.end() ? shared : own->second;
  }
  std::string own_text(const std::string& request, const std::string& shared) const override {
    const auto own = bed_.own_texts.find(request);
    return own == bed_.own_texts.end() ? shared : own->second;
  }
  // A light build opens instances in direct-connect mode only.
  bool serves_server_processes() const override { return false; }

 private:
  LightBed bed_;
  const BedScripts& scripts_;
  const std::map<std::string, std::string> gaps_;
  std::string dir_;
  std::unique_ptr<vyr::odbc::ScriptedOdbc> odbc_;
};

}  // namespace lighttest
