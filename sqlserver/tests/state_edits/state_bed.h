// The edits in a version's state checked on the PostgreSQL test bed: the shared model's
// read tree (vyr/testing/version_tree_model.h) built there, the rows a state sees read by
// the generator's own text, and the statements an edit sends run there as the bed takes
// them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pq.h"
#include "state_fixture.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace msstest_pg {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

inline int32_t tree_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[2] = {};
  std::copy_n(u"pid", 4, cols[0].column_name);
  cols[0].vyr_type = DB_CT_INTEGER;
  cols[0].column_size = 4;
  std::copy_n(u"name", 5, cols[1].column_name);
  cols[1].vyr_type = DB_CT_NSTRING;
  cols[1].column_size = 40;
  *out = cols;
  *count = 2;
  return 0;
}

// The statement as the bed runs it: names without brackets in the bed's schema, the
// markers replaced by the values bound ("1=a;2=5;"), texts quoted.
inline std::string on_bed(std::string sql, const std::string& bound) {
  for (const char* from : {"[gisdb].[EDITOR1].", "gisdb.EDITOR1."}) {
    for (size_t at; (at = sql.find(from)) != std::string::npos;) sql.replace(at, std::strlen(from), "vyr.");
  }
  std::string plain;
  for (char c : sql)
    if (c != '[' && c != ']') plain += c;
  std::vector<std::string> values;
  for (size_t at = 0; at < bound.size();) {
    const size_t eq = bound.find('=', at), end = bound.find(';', at);
    if (eq == std::string::npos || end == std::string::npos) break;
    values.push_back(bound.substr(eq + 1, end - eq - 1));
    at = end + 1;
  }
  std::string out;
  size_t next = 0;
  for (char c : plain) {
    if (c != '?' || next >= values.size()) {
      out += c;
      continue;
    }
    const std::string& v = values[next++];
    const bool number = !v.empty() && v.find_first_not_of("-0123456789") == std::string::npos;
    out += number ? v : "'" + v + "'";
  }
  return out;
}

class StateEditOnPostgres : public msstest::StateEditTest {
 protected:
  void SetUp() override {
    StateEditTest::SetUp();
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    db_name_ = std::getenv("PGDATABASE");
    conn_ = PQconnectdb(pgt::pq_conninfo(db_name_).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    bed_ = std::make_unique<DB_INSTANCE>();
    const U db = msstest::W(db_name_);
    for (VYRWCHAR* field : {bed_->admin_database, bed_->current_database}) std::copy(db.begin(), db.end(), field);
    std::copy_n(u"vyr", 3, bed_->admin_schema);
    entry_.registration_id = 7;
    std::copy_n(u"pid", 4, entry_.rowid_column);
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
    StateEditTest::TearDown();
  }
  std::string lineage(int64_t state, int64_t name) {
    return "SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = " + std::to_string(name) +
           " AND lineage_id <= " + std::to_string(state);
  }
  // "pid:state:name" of the rows a state sees on the bed, by row id.
  std::vector<std::vector<std::string>> seen(int64_t state, int64_t name) {
    const std::string text = lineage(state, name);
    const U lineage_text = msstest::W(text);
    std::vector<U> columns = {u"pid", u"name", u"VYR_STATE_ID"};
    std::vector<const VYRWCHAR*> ptrs;
    for (const U& c : columns) ptrs.push_back(c.c_str());
    DB_STATE_SELECT_TABLE t = entry_;
    t.column_count = int16_t(ptrs.size());
    t.columns = ptrs.data();
    DB_STATE_SELECT ss = ss_;
    ss.tables = &t;
    ss.state_id = state;
    ss.lineage_name = name;
    ss.lineage_text = lineage_text.c_str();
    VYRWCHAR* sql = nullptr;
    int64_t uses = 0;
    const U table = msstest::W(db_name_ + ".vyr.parcels");
    EXPECT_EQ(vyr::sqlserver::db_state_select_generate_sql(bed_.get(), nullptr, &ss, table.c_str(), 0, 0, false,
                                                           nullptr, &sql, &uses),
              0);
    const std::string derived = sql ? msstest::N(sql) : "";
    std::free(sql);
    PGresult* r = PQexec(conn_, ("SELECT pid, vyr_state_id, name FROM " + derived + " ORDER BY pid").c_str());
    std::vector<std::vector<std::string>> out;
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
      out.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), PQgetvalue(r, i, 2)});
    PQclear(r);
    return out;
  }
  static std::string listed(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r[0] + ":" + r[1] + ":" + r[2];
    return out;
  }
  std::string run(const std::string& sql) { return pgt::pq_first_value(conn_, sql.c_str()); }
  // An edit's read: the last statement a first run sent, which the driver refused, and
  // what it gives on the bed, its markers taking the lineage's name and the state in turn.
  struct BedRead {
    std::string text;
    std::vector<std::string> values;  // the markers' values, and as the driver logs them
    std::string bound;
    std::vector<std::vector<std::string>> rows;  // (row id, state) by row id
    std::string why;                             // empty, or why the bed refused the text
  };
  BedRead refused_read_on_bed(int64_t state, int64_t lineage_name) {
    BedRead out;
    out.text = odbc_.statements();
    while (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();
    out.text = out.text.substr(out.text.rfind('\n') == std::string::npos ? 0 : out.text.rfind('\n') + 1);
    odbc_.discard();  // that run only gave the read's text
    if (out.text.rfind("SELECT [pid],[VYR_STATE_ID] FROM ", 0) != 0) {
      out.why = "not the read: " + out.text;
      return out;
    }
    for (char ch : out.text)
      if (ch == '?') {
        out.values.push_back(std::to_string(out.values.size() % 2 == 0 ? lineage_name : state));
        out.bound += std::to_string(out.values.size()) + "=" + out.values.back() + ";";
      }
    const std::string on_the_bed = on_bed(out.text, out.bound) + " ORDER BY 1";
    PGresult* r = PQexec(conn_, on_the_bed.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) out.why = PQresultErrorMessage(r) + on_the_bed;
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
      out.rows.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1)});
    PQclear(r);
    return out;
  }
  // The stream, its columns answered by the bed's parcels.
  void open_bed_stream() {
    open_stream();
    inst_->common.hooks.column_defs_hook = &tree_column_cache;
    inst_->common.hooks.column_defs_release = nullptr;
  }
  // What every state but `state` sees, and the business table's rows.
  std::vector<std::string> other_states(int64_t state) {
    std::vector<std::string> out;
    for (const auto& v : vyr::testing::read_tree_views())
      if (v.state != state) out.push_back(listed(seen(v.state, v.lineage_name)));
    return out;
  }
  std::string base_rows() { return run("SELECT string_agg(pid || ':' || name, ' ' ORDER BY pid) FROM vyr.parcels"); }

  std::string db_name_;
  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> bed_;
};

}  // namespace msstest_pg
