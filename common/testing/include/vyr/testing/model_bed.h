// What a scripted server bed does alike on its model of the DBMS (vyr/testing/sql_model.h),
// whichever back-end it plays: the bed's plain SQL, tables and counts on the model, the
// spatial table of the query cases made there, and the statements and values a case
// sent, printed with its faults (or for every case with VYR_MODEL_TRACE).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "vyr/odbc/scripted.h"
#include "vyr/testing/scripted_server_test_bed.h"
#include "vyr/testing/server_test_bed.h"
#include "vyr/testing/sql_model.h"
#include "vyr/testing/sql_model_grants.h"

namespace vyr::testing {

class ModelBed {
 public:
  explicit ModelBed(SqlModel& model) : model_(model) {}

  std::string sql(const std::string& text, const std::string& user) { return model_.run(text, user); }
  std::string make_table(const std::string& owner, const std::string& table,
                         const std::vector<std::pair<std::string, std::string>>& columns) {
    return model_.make_table(owner + "." + table, columns);
  }
  // Rows of "owner.table" (a condition in the model's SQL), -1 when the model refuses.
  int64_t count_rows(const std::string& table, const std::string& condition, const std::string& user) {
    const std::string n =
        model_.run("SELECT count(*) FROM " + table + (condition.empty() ? "" : " WHERE " + condition), user);
    return n.empty() || n.rfind("ERROR", 0) == 0 ? -1 : std::stoll(n);
  }
  // The rows of a query (a text of the DBMS) as `user`, each value as text (NULL as ""),
  // a row's joined by `column_sep` and the rows by `row_sep`; "ERROR: ..." when the model
  // refuses it or cannot read it.
  std::string list(const std::string& text, const std::string& user, const std::string& column_sep,
                   const std::string& row_sep) {
    const vyr::odbc::ScriptedAnswer a = model_.execute(text, {}, user);
    if (!a.known) return "ERROR: " + a.why;
    if (a.fails) return "ERROR: " + a.message;
    std::string out;
    for (size_t r = 0; r < a.rows.size(); ++r) {
      if (r) out += row_sep;
      for (size_t c = 0; c < a.rows[r].size(); ++c) out += (c ? column_sep : "") + (a.nulls[r][c] ? "" : a.rows[r][c]);
    }
    return out;
  }
  // The query cases' table: objectid, name and shape, and doc when a row has bytes,
  // holding `rows`.
  std::string make_spatial_table(const std::string& owner, const std::string& table,
                                 const std::vector<ServerTestBed::SpatialRow>& rows) {
    const std::string name = owner + "." + table;
    bool docs = false;
    for (const ServerTestBed::SpatialRow& r : rows) docs = docs || !r.doc.empty();
    std::vector<std::pair<std::string, std::string>> columns = {
        {"objectid", "integer"}, {"name", "text"}, {"shape", "shape"}};
    if (docs) columns.push_back({"doc", "bytes"});
    if (std::string e = model_.make_table(name, columns); !e.empty()) return e;
    for (const ServerTestBed::SpatialRow& r : rows)
      if (std::string e = model_.insert_shape_row(name, r.id, r.name, r.wkt, docs ? &r.doc : nullptr); !e.empty())
        return "ERROR: " + e;
    return "";
  }
  // The statements and values a case on the model sent (bytes not printable as \xNN).
  static std::string sent(const vyr::odbc::ScriptedOdbc& odbc) {
    const std::string& log = odbc.params_log();
    std::string values;
    values.reserve(log.size());
    for (char ch : log) {
      if (ch == '\n' || (ch >= 32 && ch < 127)) {
        values += ch;
        continue;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(ch));
      values += hex;
    }
    return "statements sent:\n" + odbc.statements() + "values:\n" + values;
  }
  // At a case's end: what it sent joins its faults, and is printed when asked. Written
  // out only then: a load's values run to megabytes.
  static void report(const vyr::odbc::ScriptedOdbc& odbc, std::string* faults) {
    const bool trace = std::getenv("VYR_MODEL_TRACE") != nullptr;
    if (!trace && faults->empty()) return;
    const std::string what = sent(odbc);
    if (trace) std::fprintf(stderr, "%s", what.c_str());
    if (!faults->empty()) *faults += what;
  }
  // A table's exclusive lock on a model that keeps no locks: a lock lives in a session,
  // so one is taken at once while the driver holds no connection open; else the DBMS's
  // refusal (`refusal`, in its words, when the bed gives them) and the sessions open.
  static std::string lock_table_at_once(const vyr::odbc::ScriptedOdbc& odbc, const std::string& refusal = "") {
    const vyr::odbc::ScriptedCounts c = odbc.counts();
    const int64_t open = c.connects + c.driver_connects - c.disconnects;
    if (open == 0) return "";
    return "ERROR: " + (refusal.empty() ? "" : refusal + " (") + std::to_string(open) +
           " sessions are open, which may hold the lock" + (refusal.empty() ? "" : ")");
  }

 private:
  SqlModel& model_;
};

// A case's drop of PostgreSQL's key from the modification rows to the states
// (mvtables_modified_fk1), by the shared cases' name of the table or the engine's: a bed
// whose DBMS's install makes no such key has nothing for it to drop.
inline bool drops_modified_rows_key(const std::string& text) {
  static const std::regex key(R"(^\s*ALTER\s+TABLE\s+vyr\.(vyr_)?mvtables_modified\s+DROP\s+CONSTRAINT\s+)"
                              R"(mvtables_modified_fk1\s*$)",
                              std::regex::icase);
  return std::regex_match(text, key);
}

// A scripted server bed some of whose cases run on its model: while such a case runs
// (modelled_), plain SQL, the tables it makes and the rights on them are the model's;
// the other cases have none. The process rows a case holds are written as the DBMS's
// engine writes them, under ids drawn from its generator (the bed's two hooks below).
class ScriptedModelServerTestBed : public ScriptedServerTestBed {
 public:
  ScriptedModelServerTestBed(const std::string& manifest_path, const SqlDialect& dialect)
      : ScriptedServerTestBed(manifest_path), model_(dialect) {}

  // A second connection of a case on the model: its user's statements on the model. The
  // model keeps no connections, so what it holds lives as long as the case.
  std::unique_ptr<BedSession> open_session(const std::string& user) override {
    if (!modelled_) return ScriptedServerTestBed::open_session(user);
    return std::make_unique<Session>(*this, user);
  }
  std::string hold_connection_id(int64_t id) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return model_process_row(admin_user(), id);
  }

  std::string admin_sql(const std::string& text) override {
    return modelled_ ? on_model_.sql(text, admin_user()) : ScriptedServerTestBed::admin_sql(text);
  }
  std::string user_sql(const std::string& user, const std::string& text) override {
    return modelled_ ? on_model_.sql(text, user) : ScriptedServerTestBed::user_sql(user, text);
  }
  std::string make_table(const std::string& owner, const std::string& table,
                         const std::vector<std::pair<std::string, std::string>>& columns) override {
    return modelled_ ? on_model_.make_table(owner, table, columns)
                     : ScriptedServerTestBed::make_table(owner, table, columns);
  }
  std::string table_right(const std::string& user, const std::string& table, const std::string& right) override {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    return on_model_.sql(model_table_right_sql(user, table, right), admin_user());
  }

 protected:
  // The edit runs in a transaction of a session of its own, lost before its commit: the
  // model undoes it as the DBMS undoes a lost session's work.
  std::string model_lost_uncommitted_edit(const std::string& user, const std::string& insert) {
    if (!modelled_) return "ERROR: the case's statements are scripted by hand";
    constexpr int kLostSession = -1;  // no driver connection's number
    model_.connection(kLostSession, true);
    const std::string e = on_model_.sql(insert, user);
    model_.connection(0, false);
    model_.end_transaction(kLostSession, false);
    return e;
  }

  // The next connection id of the DBMS's generator, drawn as a server draws its own (the
  // generator moves past it), as text; "ERROR: ..." when it cannot be drawn.
  virtual std::string model_draw_connection_id() { return "ERROR: this bed draws no connection ids"; }
  // A process row of `user` under connection id `id` in the model, as the engine's
  // procedure writes one; "" when written, else "ERROR: ...".
  virtual std::string model_process_row(const std::string& user, int64_t id) {
    (void)user, (void)id;
    return "ERROR: this bed writes no process rows";
  }

  bool modelled_ = false;
  SqlModel model_;
  ModelBed on_model_{model_};

 private:
  class Session : public BedSession {
   public:
    Session(ScriptedModelServerTestBed& bed, std::string user) : bed_(bed), user_(std::move(user)) {}
    bool ok() const override { return true; }
    std::string error() const override { return ""; }
    std::string sql(const std::string& text) override { return bed_.on_model_.sql(text, user_); }
    std::string hold_connection_ids(int count) override {
      for (int i = 0; i < count; ++i) {
        const std::string id = bed_.model_draw_connection_id();
        if (std::atoll(id.c_str()) <= 0) return "ERROR: no connection id drawn: " + id;
        if (std::string e = bed_.model_process_row(user_, std::atoll(id.c_str())); !e.empty()) return e;
      }
      return "";
    }

   private:
    ScriptedModelServerTestBed& bed_;
    std::string user_;
  };
};

}  // namespace vyr::testing
