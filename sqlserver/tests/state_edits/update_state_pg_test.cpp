// A versioned update's statements checked by the rows the states then see: the shared
// model's read tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test
// bed, the rows the edited state sees are answered to the update through the scripted
// driver, and the statements it sends (plain SQL apart from the bracketed names) run on
// the bed with the values they were bound. The edited state then sees every one of its
// rows changed; the other states and the business table see what they saw before.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pq.h"
#include "state_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace update_state_pg {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

int32_t tree_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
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
std::string on_bed(std::string sql, const std::string& bound) {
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

class MssUpdateStateOnPostgres : public msstest::StateEditTest {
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

  std::string db_name_;
  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> bed_;
};

constexpr const char* kInPlace = "UPDATE [gisdb].[EDITOR1].[a7] SET [name] = ? WHERE [pid] = ? AND VYR_STATE_ID = ?";
constexpr const char* kFromBase =
    "INSERT INTO [gisdb].[EDITOR1].[a7] ([pid],[name],VYR_STATE_ID) SELECT [pid],?,? FROM "
    "[gisdb].[EDITOR1].[PARCELS] WHERE [pid] = ?";
constexpr const char* kFromAncestor =
    "INSERT INTO [gisdb].[EDITOR1].[a7] ([pid],[name],VYR_STATE_ID) SELECT [pid],?,? FROM "
    "[gisdb].[EDITOR1].[a7] WHERE [pid] = ? AND VYR_STATE_ID = ?";
constexpr const char* kDeletes =
    "INSERT INTO [gisdb].[EDITOR1].[d7] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";
constexpr const char* kUnpin =
    "DELETE FROM [gisdb].[EDITOR1].[d7] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?";

// Every row a state sees updated in that state: its own rows in place, the base's and
// an ancestor's copied under it with their old versions deleted at it.
TEST_F(MssUpdateStateOnPostgres, EditedStateSeesEveryRowChanged) {
  struct Case {
    const char* why;
    int64_t state, lineage_name;
    const char* after;  // the rows the state sees after the update
  } cases[] = {
      {"leaf state 3: own rows and base rows", 3, 1, "1:3:upd 2:3:upd 3:3:upd 4:3:upd 5:3:upd 12:3:upd"},
      {"leaf state 4: own rows, base rows and one of state 1", 4, 4, "1:4:upd 2:4:upd 3:4:upd 10:4:upd 11:4:upd"},
  };
  open_stream();
  inst_->common.hooks.column_defs_hook = &tree_column_cache;
  inst_->common.hooks.column_defs_release = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(run(sql), "") << sql;
    std::vector<std::string> others;
    for (const auto& v : vyr::testing::read_tree_views())
      if (v.state != c.state) others.push_back(listed(seen(v.state, v.lineage_name)));
    const std::string base = run("SELECT string_agg(pid || ':' || name, ' ' ORDER BY pid) FROM vyr.parcels");
    const auto before = seen(c.state, c.lineage_name);
    ASSERT_FALSE(before.empty());

    // The update through the scripted driver, answered the rows the bed's state sees.
    DB_REGINFO reg = msstest::registration(7, DB_REG_MULTIVERSION);
    std::copy_n(u"pid", 4, reg.rowid_column);
    ss_.state_id = c.state;
    ss_.lineage_name = c.lineage_name;
    const std::vector<DB_COLUMN_DEF> defs = {msstest::column(u"name", DB_CT_NSTRING, 40)};
    odbc_.expect("SELECT [name] FROM [gisdb].[EDITOR1].[a7] WHERE (name IS NOT NULL)");
    ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, defs.data(), u"name IS NOT NULL"), 0);
    odbc_.expect(("SELECT [pid],[VYR_STATE_ID] FROM " + from({u"pid", u"VYR_STATE_ID"}) + " WHERE (name IS NOT NULL)")
                     .c_str());
    odbc_.column("pid", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : before) odbc_.row({r[0].c_str(), r[1].c_str()});
    // Each statement is prepared at its first use; the executions follow the rows, each
    // binding the new name and the row's keys: in place the row and the state, a copy
    // the state and the row (and the ancestor it comes from), a delete the old version
    // and the state it is deleted at; a row changed in place drops its mark as a kept copy.
    std::vector<const char*> executed;
    std::vector<const char*> prepared;  // in the order of their first use
    std::map<const char*, std::vector<std::vector<std::string>>> values_of;
    std::vector<std::vector<std::string>> deleted;
    const std::string at_state = std::to_string(c.state);
    for (const auto& r : before) {
      const int64_t state = std::stoll(r[1]);
      const char* sql = state == c.state ? kInPlace : state == 0 ? kFromBase : kFromAncestor;
      if (!values_of.count(sql)) {
        prepared.push_back(sql);
        if (sql == kInPlace) prepared.push_back(kUnpin);
        if (sql != kInPlace && deleted.empty()) prepared.push_back(kDeletes);
      }
      if (sql == kInPlace) values_of[sql].push_back({"upd", r[0], r[1]}), values_of[kUnpin].push_back({r[0], r[1]});
      else if (sql == kFromBase) values_of[sql].push_back({"upd", at_state, r[0]});
      else values_of[sql].push_back({"upd", at_state, r[0], r[1]});
      executed.push_back(sql);
      if (sql == kInPlace) executed.push_back(kUnpin);
      if (sql != kInPlace) deleted.push_back({r[0], r[1], at_state});
    }
    for (const char* sql : prepared) {
      odbc_.expect(sql);
      if (sql == kDeletes) {
        for (const auto& v : deleted) odbc_.binds(v);
        continue;
      }
      odbc_.row_count(1);
      for (const auto& v : values_of[sql]) odbc_.binds(v);
    }
    const size_t deletes = deleted.size();
    std::u16string name = u"upd";
    int16_t ind[] = {DB_IND_VALUE};
    void* values[] = {name.data()};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0) << odbc_.faults();
    for (size_t i = 0; i < deletes; ++i) executed.push_back(kDeletes);

    // The executions' values, one line each after the read's (which binds none).
    std::vector<std::string> lines;
    const std::string log = params_since(at);
    for (size_t from = 0; from <= log.size();) {
      size_t end = log.find('\n', from);
      if (end == std::string::npos) end = log.size();
      if (end > from) lines.push_back(log.substr(from, end - from));
      from = end + 1;
    }
    ASSERT_EQ(lines.size(), executed.size()) << log;
    for (size_t i = 0; i < executed.size(); ++i) {
      const std::string sql = on_bed(executed[i], lines[i]);
      EXPECT_EQ(run(sql), "") << sql;
    }
    EXPECT_EQ(listed(seen(c.state, c.lineage_name)), c.after);
    std::vector<std::string> others_after;
    for (const auto& v : vyr::testing::read_tree_views())
      if (v.state != c.state) others_after.push_back(listed(seen(v.state, v.lineage_name)));
    EXPECT_EQ(others_after, others) << "the other states see what they saw";
    EXPECT_EQ(run("SELECT string_agg(pid || ':' || name, ' ' ORDER BY pid) FROM vyr.parcels"), base)
        << "the business table is never written";
  }
}

}  // namespace update_state_pg
