// Oracle's trim and compress checked by the rows every state reads afterwards: the
// shared model's difference tree (vyr/testing/version_tree_model.h) is built on the
// PostgreSQL test bed, the operation runs against the scripted client, which records
// each statement with its bound values, and the statements then run on the bed in order
// (outer joins "(+)" as the LEFT JOINs they mean, ROWID as the bed's ctid, bound values
// written in). Each state that stays must read the same rows, by content, as before:
// nothing lost, nothing seen twice; the removed states own no delta row any more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_log_model.h"
#include "pq.h"
#include "logfile/ora_log.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/dbtune_keyword.h"
#include "stream/ora_cursor_cache.h"
#include "versioning/ora_states.h"
#include "versioning/ora_version_query.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

namespace vyr::ora {
namespace ora_state_tree_rows_pg_test {

using testing::OraInstanceTest;
using U = std::u16string;
namespace pgt = vyr::pg::testing;
namespace model = vyr::testing;

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.'; }

std::string strip_comments(const std::string& sql) {
  std::string out;
  for (size_t i = 0; i < sql.size(); ++i) {
    if (sql.compare(i, 2, "/*") == 0) {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? sql.size() : end + 1;
      out += ' ';
      continue;
    }
    out += sql[i];
  }
  return out;
}

std::vector<size_t> top_level(const std::string& s, const std::string& word) {
  std::vector<size_t> at;
  int depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')') --depth;
    if (depth == 0 && s.compare(i, word.size(), word) == 0 && (i == 0 || !word_char(s[i - 1]) || !word_char(word[0])) &&
        (i + word.size() >= s.size() || !word_char(s[i + word.size()]) || !word_char(word.back())))
      at.push_back(i);
  }
  return at;
}

std::vector<std::string> split_top(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at : top_level(s, sep)) {
    parts.push_back(s.substr(from, at - from));
    from = at + sep.size();
  }
  parts.push_back(s.substr(from));
  return parts;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// One SELECT without set operators: the items whose columns carry "(+)" join last.
std::string rewrite_select(const std::string& part) {
  const std::vector<size_t> from = top_level(part, "FROM"), where = top_level(part, "WHERE");
  if (part.find("(+)") == std::string::npos || from.empty() || where.empty()) return part;
  const std::string head = part.substr(0, from[0]);
  const std::vector<std::string> items = split_top(part.substr(from[0] + 4, where[0] - from[0] - 4), ",");
  std::vector<std::string> kept, conditions;
  std::map<std::string, std::vector<std::string>> outer;
  for (const std::string& c : split_top(part.substr(where[0] + 5), "AND")) {
    const size_t plus = c.find("(+)");
    if (plus == std::string::npos) {
      conditions.push_back(trim(c));
      continue;
    }
    size_t start = plus;
    while (start > 0 && word_char(c[start - 1])) --start;
    const std::string column = c.substr(start, plus - start);
    std::string cond = c;
    cond.erase(plus, 3);
    outer[column.substr(0, column.find('.'))].push_back(trim(cond));
  }
  std::string joins;
  for (const std::string& raw : items) {
    const std::string item = trim(raw);
    const size_t blank = item.find_last_of(' ');
    const std::string alias = blank == std::string::npos ? item : item.substr(blank + 1);
    auto o = outer.find(alias);
    if (o == outer.end()) kept.push_back(item);
    else joins += " LEFT JOIN " + item + " ON " + join(o->second, " AND ");
  }
  return head + "FROM " + join(kept, " CROSS JOIN ") + joins + " WHERE " + join(conditions, " AND ") + " ";
}

std::string rewrite(const std::string& text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '(') {
      s += text[i];
      continue;
    }
    int depth = 0;
    size_t j = i;
    for (; j < text.size(); ++j) {
      if (text[j] == '(') ++depth;
      if (text[j] == ')' && --depth == 0) break;
    }
    s += "(" + rewrite(text.substr(i + 1, j - i - 1)) + ")";
    i = j;
  }
  if (s.find("(+)") == std::string::npos) return s;
  std::vector<std::string> out;
  for (const std::string& a : split_top(s, "UNION ALL")) {
    std::vector<std::string> b;
    for (const std::string& p : split_top(a, "UNION")) b.push_back(rewrite_select(p));
    out.push_back(join(b, " UNION "));
  }
  return join(out, " UNION ALL ");
}

// ROWID as the bed's ctid; the named values written in, the longest names first.
std::string for_the_bed(const std::string& sql, const std::map<std::string, std::string>& bound) {
  std::string s = rewrite(strip_comments(sql));
  for (size_t at = s.find("ROWID"); at != std::string::npos; at = s.find("ROWID", at + 4))
    if ((at == 0 || !word_char(s[at - 1]) || s[at - 1] == '.') && (at + 5 >= s.size() || !word_char(s[at + 5])))
      s.replace(at, 5, "ctid");
  std::vector<std::pair<std::string, std::string>> binds(bound.begin(), bound.end());
  std::sort(binds.begin(), binds.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [name, value] : binds) {
    if (name.empty() || name[0] != ':') continue;
    for (size_t at = 0;;) {
      std::string upper = s;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
      at = upper.find(name, at);
      if (at == std::string::npos) break;
      if (at + name.size() < s.size() && word_char(s[at + name.size()])) {
        at += name.size();
        continue;
      }
      // A text goes in quoted, a number as it is.
      const bool number = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
      std::string literal = value == "<null>" ? "NULL" : number ? value : "'" + value + "'";
      s.replace(at, name.size(), literal);
      at += literal.size();
    }
  }
  return s;
}

// LOTS is registered (8); its adds and deletes tables are not.
int32_t registration_of(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const std::u16string t = table ? table : u"LOTS";
  if (t.size() < 4 || t.compare(t.size() - 4, 4, u"LOTS") != 0) return QO_TABLE_NOREGISTERED;
  out->registration_id = 8;
  return 0;
}

// LOTS as its registered columns: LID, NAME.
int lot_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  const std::u16string t = table ? table : u"";
  *out = nullptr;
  *count = 0;
  if (t.size() < 4 || t.compare(t.size() - 4, 4, u"LOTS") != 0) return 0;  // the server knows no other
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  const char16_t* names[] = {u"LID", u"NAME"};
  for (int i = 0; i < 2; ++i) {
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, u"LOTS");
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    r[i].vyr_type = i ? DB_CT_STRING : DB_CT_INTEGER;
    r[i].column_size = i ? 40 : 0;
    r[i].object_flags = i ? DB_COLREG_NULLABLE : DB_COLREG_ROWID;
  }
  *out = r;
  *count = 2;
  return 0;
}
void release_columns(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

class OraStateTreeOnPostgres : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.hooks.registration_by_name_hook = registration_of;
    inst.common.hooks.column_defs_hook = lot_columns;
    inst.common.hooks.column_defs_release = release_columns;
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    unsetenv("VYRPRETTYSQL");
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    // The caches an open makes.
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
    for (const char* sql : model::difference_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"), "");
    reg.registration_id = 8;
    reg.object_flags = 0x1 | 0x2 | 0x8;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"VYR");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"LOTS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"LID");
    // The tree's states with their lineages: 0, 1, 2, 3 on lineage 1; 4, 5 on lineage 4.
    const std::map<int64_t, std::pair<int64_t, std::vector<int64_t>>> tree = {
        {0, {0, {}}}, {1, {1, {0}}}, {2, {1, {0, 1}}}, {3, {1, {0, 1, 2}}}, {4, {4, {0, 1}}}, {5, {4, {0, 1, 4}}}};
    for (const auto& [id, t] : tree) {
      DB_STATE_INFO s{};
      s.state_id = id;
      s.lineage_name = t.first;
      s.lineage_count = int32_t(t.second.size());
      vyr::common::db_lineage_encode(t.second.data(), s.lineage_count, &s.lineage_list);
      states_[id] = s;
    }
  }
  void TearDown() override {
    for (auto& [id, s] : states_) std::free(s.lineage_list);
    if (conn_) PQfinish(conn_);
    db_cache_free(&inst);
    OraInstanceTest::TearDown();
  }

  // The rows "lid:name" state s reads, sorted, through Oracle's standard view.
  std::string reads(int64_t id) {
    const DB_STATE_INFO& s = states_.at(id);
    VYRWCHAR* lineage = nullptr;
    EXPECT_EQ(DB_state_lineage_string(&inst, &s, nullptr, 0, &lineage, 0, 0, 4), 0);
    const U text = lineage ? lineage : u"";
    std::free(lineage);
    const U columns[] = {u"LID", u"NAME", u"VYR_STATE_ID"};
    const VYRWCHAR* ptrs[] = {columns[0].c_str(), columns[1].c_str(), columns[2].c_str()};
    DB_STATE_SELECT_TABLE e{};
    e.registration_id = 8;
    vyr::core::wcopy(e.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__8");
    vyr::core::wcopy(e.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"LID");
    e.column_count = 3;
    e.columns = ptrs;
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.state_id = id;
    ss.lineage_name = s.lineage_name;
    ss.lineage_text = text.c_str();
    ss.table_count = 1;
    ss.tables = &e;
    OraVersionedRead read;
    read.stream = true;
    VYRWCHAR* out = nullptr;
    EXPECT_EQ(db_state_select_generate_sql(&inst, &read, &ss, nullptr, u"VYR.LOTS", u"VYR", 0, 0, &out, 0, nullptr), 0);
    const std::string view = vyr::core::narrow(out);
    std::free(out);
    return query("SELECT lid || ':' || name FROM " + rewrite(strip_comments(view)) + " ORDER BY lid, name");
  }
  std::string query(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      out = std::string("error: ") + PQresultErrorMessage(r) + sql;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }
  // The operation against the scripted client, each statement kept with its values;
  // then the statements on the bed, in order.
  template <typename Fn>
  void run_on_bed(Fn operation) {
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> sent;
    script.model([](const std::string&, std::vector<std::string>*) { return true; },
                 [&](vyr::oci::ScriptedCall& c) { sent.push_back({c.sql, c.bound}); });
    ASSERT_EQ(operation(), 0);
    script.discard();
    ASSERT_FALSE(sent.empty());
    for (const auto& [sql, bound] : sent) {
      // The table's changes run on the bed; the connection's own reads and blocks (its
      // cursor budget) are not the table's.
      if (sql.rfind("UPDATE ", 0) != 0 && sql.rfind("DELETE ", 0) != 0 && sql.rfind("INSERT ", 0) != 0) continue;
      changes_ += sql.substr(0, 40) + "\n";
      const std::string bed = for_the_bed(sql, bound);
      PGresult* r = PQexec(conn_, bed.c_str());
      EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r) << bed;
      PQclear(r);
    }
  }
  DB_LINEAGE_SUBQUERY record(char k) {
    DB_LINEAGE_SUBQUERY q{};
    q.identifier = k;
    q.bind = 1;
    return q;
  }

  PGconn* conn_ = nullptr;
  DB_REGINFO reg{};
  std::map<int64_t, DB_STATE_INFO> states_;
  std::string changes_;
};

// A trim of each leaf chain (2 into 3 on lineage 1, 4 into 5 on lineage 4): every state
// that stays reads what it read; the removed state owns no delta row.
TEST_F(OraStateTreeOnPostgres, ATrimKeepsWhatEveryStateReads) {
  const std::map<int64_t, std::string> before = {{0, reads(0)}, {1, reads(1)}, {3, reads(3)}, {5, reads(5)}};
  EXPECT_EQ(before.at(3), "1:base 1 2:base 2 3:s3b 4:s4 5:s5 9:s9 20:s20 21:c21 22:s22 23:c23 30:s30 31:s31b");
  for (const auto& chain : {std::pair<int64_t, int64_t>{2, 3}, {4, 5}}) {
    const int64_t low = chain.first, high = chain.second;
    SCOPED_TRACE(std::to_string(low) + " into " + std::to_string(high));
    const DB_STATE_INFO& h = states_.at(high);
    DB_LINEAGE_SUBQUERY k1 = record('1'), k2 = record('2'), k3 = record('3'), k4 = record('4');
    ASSERT_EQ(DB_state_partial_lineage_subquery(&inst, &h, low, &k1), 0);
    ASSERT_EQ(DB_state_partial_lineage_subquery(&inst, &h, low, &k2), 0);
    const int64_t removed[] = {low};
    ASSERT_EQ(DB_state_list_subquery(&inst, removed, 1, h.lineage_name, &k3), 0);
    ASSERT_EQ(DB_state_list_subquery(&inst, removed, 1, h.lineage_name, &k4), 0);
    const std::u16string list = vyr::core::widen(std::to_string(low));
    run_on_bed([&] {
      return DB_registered_table_trim_states(&inst, &reg, high, low, 0, list.c_str(), &k1, &k2, &k3, &k4, 1);
    });
    for (DB_LINEAGE_SUBQUERY* q : {&k1, &k2, &k3, &k4}) std::free(q->text);
    for (const auto& [state, rows] : before) EXPECT_EQ(reads(state), rows) << "state " << state;
    EXPECT_EQ(query("SELECT count(*) FROM vyr.a8 WHERE vyr_state_id = " + std::to_string(low)), "0");
    EXPECT_EQ(query("SELECT count(*) FROM vyr.d8 WHERE vyr_state_id = " + std::to_string(low) +
                    " OR deleted_at = " + std::to_string(low)),
              "0");
  }
}

// A compress of state 1, whose children lie on both lineages: the base table then reads
// what state 1 read, and every state reads what it read before.
TEST_F(OraStateTreeOnPostgres, ACompressMakesTheStatesViewTheBase) {
  const std::map<int64_t, std::string> before = {{1, reads(1)}, {2, reads(2)}, {3, reads(3)}, {4, reads(4)}, {5, reads(5)}};
  VYRWCHAR* lineage = nullptr;
  ASSERT_EQ(DB_state_lineage_string(&inst, &states_.at(1), nullptr, 0, &lineage, 0, 0, 4), 0);
  const U M = lineage;
  std::free(lineage);
  run_on_bed([&] { return DB_registered_table_make_state_base(&inst, &reg, 1, 0, M.c_str(), u"0"); });
  for (const auto& [state, rows] : before) EXPECT_EQ(reads(state), rows) << "state " << state;
  EXPECT_EQ(reads(0), before.at(1));
  EXPECT_EQ(query("SELECT count(*) FROM vyr.a8 WHERE vyr_state_id IN (0, 1)"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM vyr.d8 WHERE deleted_at IN (0, 1) OR vyr_state_id = 1"), "0");
}

// The merge of state 3 into 5: a new state 6 under 5 takes the changes 3's lineage made
// after their common ancestor 1, those changes winning over 5's; every other state reads
// what it read.
TEST_F(OraStateTreeOnPostgres, AMergeCopiesTheSourcesChangesOntoTheNewState) {
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.vyr_state_lineages VALUES (4,6)"), "");
  DB_STATE_INFO six{};
  six.state_id = 6;
  six.lineage_name = 4;
  const int64_t ancestors[] = {0, 1, 4, 5};
  six.lineage_count = 4;
  vyr::common::db_lineage_encode(ancestors, 4, &six.lineage_list);
  states_[6] = six;
  const std::map<int64_t, std::string> before = {{1, reads(1)}, {3, reads(3)}, {5, reads(5)}};
  run_on_bed([&] { return DB_registered_table_copy_changes(&inst, &reg, 6, 0, u"0,1,4,5,6", u"2,3", u"0,1,4,5"); });
  for (const auto& [state, rows] : before) EXPECT_EQ(reads(state), rows) << "state " << state;
  EXPECT_EQ(reads(6), "1:d1 3:s3b 4:s4 5:s5 9:s9 20:s20 21:d21 22:s22 30:s30 31:s31b 40:d40");
}

// Save to base of state 3 runs on the bed, its reads answered by the bed too: rows
// updated twice in the lineage, updated and then deleted, inserted and then deleted, and
// a deleted row added again all reach the base table as state 3 read them, and the
// lineage's delta rows are gone. (No other version has modified the table here.)
TEST_F(OraStateTreeOnPostgres, ASaveWritesTheStatesViewIntoTheBase) {
  for (const char* sql : {"CREATE TABLE vyr.states (state_id bigint, lineage_name bigint)",
                          "CREATE TABLE vyr.versions (state_id bigint)",
                          "CREATE TABLE vyr.mvtables_modified (state_id bigint, registration_id integer)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  const std::string three = reads(3);
  // Every statement on the bed; a query's rows are the bed's.
  std::string failures;
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        if (sql.rfind("SELECT * FROM VYR.LOTS", 0) == 0) {
          *columns = {"LID", "NAME"};
        } else if (sql.rfind("SELECT ", 0) == 0) {
          const std::string list = sql.substr(7, sql.find(" FROM ") - 7);
          for (const std::string& item : split_top(list, ",")) columns->push_back(trim(item));
        }
        return true;
      },
      [&](vyr::oci::ScriptedCall& c) {
        if (c.sql.rfind("SELECT * FROM VYR.LOTS", 0) == 0 || c.sql.rfind("BEGIN", 0) == 0) return;
        const std::string bed = for_the_bed(c.sql, c.bound);
        PGresult* r = PQexec(conn_, bed.c_str());
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK) {
          for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<std::string> row;
            for (int k = 0; k < PQnfields(r); ++k) row.push_back(PQgetisnull(r, i, k) ? "<null>" : PQgetvalue(r, i, k));
            c.rows.push_back(row);
          }
        } else if (status != PGRES_COMMAND_OK) {
          failures += std::string(PQresultErrorMessage(r)) + bed + "\n";
        }
        PQclear(r);
      });
  // The base table as Oracle describes it.
  script.expect("SELECT * FROM VYR.LOTS");
  script.column("LID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  DB_LINEAGE_SUBQUERY a = record('1');
  ASSERT_EQ(DB_state_lineage_subquery(&inst, &states_.at(3), &a), 0);
  EXPECT_EQ(DB_registered_table_save_to_base(&inst, &reg, 3, 0, &a, u"", 0), 0) << vyr::core::narrow(inst.common.xerr.message) << log_text();
  std::free(a.text);
  script.discard();
  EXPECT_EQ(failures, "");
  EXPECT_EQ(query("SELECT lid || ':' || name FROM vyr.lots ORDER BY lid, name"), three);
  EXPECT_EQ(query("SELECT count(*) FROM vyr.a8 WHERE vyr_state_id IN (0, 1, 2, 3)"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM vyr.d8 WHERE deleted_at IN (0, 1, 2, 3)"), "0");
}

// Chosen rows: the log files' catalogue is the small model's, their ids go to the bed's
// data table, and the rows' statements run on the bed.
class OraStateRowsOnPostgres : public OraStateTreeOnPostgres {
 protected:
  void SetUp() override {
    OraStateTreeOnPostgres::SetUp();
    inst.own_vyr_id = inst.vyr_id_in_effect = 1234;
    config = DB_SERVER_CONFIG{};
    inst.config = &config;
    inst.common.hooks.registration_by_id_hook = [](void*, int64_t, DB_REGINFO* out) {
      return registration_of(nullptr, nullptr, out);
    };
    ASSERT_EQ(DB_log_init(&inst), 0);
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE TABLE vyr.vyr_logfile_data (logfile_data_id integer, vyr_row_id "
                                         "bigint)"),
              "");
  }
  void TearDown() override {
    db_versioning_free(&inst);
    db_log_state_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    OraStateTreeOnPostgres::TearDown();
  }
  // The operation with the log files modelled and everything else on the bed.
  template <typename Fn>
  void rows_on_bed(Fn operation) {
    logs.owner = "VYR";
    logs.on_data = [&](vyr::oci::ScriptedCall& c) {
      if (c.sql.find("FORALL") != std::string::npos) {
        const auto list = [](std::string v) {
          std::vector<std::string> out;
          v = v.substr(1, v.size() - 2);
          for (size_t from = 0; from <= v.size();) {
            const size_t comma = v.find(',', from);
            out.push_back(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
          }
          return out;
        };
        const std::vector<std::string> data = list(c.value(":data_id")), rows = list(c.value(":row_id"));
        for (size_t i = 0; i < rows.size(); ++i)
          failures += pgt::pq_first_value(conn_, "INSERT INTO vyr.vyr_logfile_data VALUES (" + data[i] + "," + rows[i] + ")");
        return;
      }
      bed(c);
    };
    logs.install(script);
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (sql.rfind("SELECT ", 0) == 0) {
            const std::string list = sql.substr(7, sql.find(" FROM ") - 7);
            for (const std::string& item : split_top(list, ",")) columns->push_back(trim(item));
          }
          return true;
        },
        [&](vyr::oci::ScriptedCall& c) {
          if (c.sql.rfind("BEGIN", 0) != 0) bed(c);
        });
    EXPECT_EQ(operation(), 0) << script.faults();
    script.discard();
    EXPECT_EQ(failures, "");
    EXPECT_TRUE(logs.catalogue.empty());
  }
  // One execution on the bed, each row of an array execution on its own; a query's rows
  // are the answer.
  void bed(vyr::oci::ScriptedCall& c) {
    const std::vector<std::map<std::string, std::string>> rows =
        c.bound_rows.size() > 1 ? c.bound_rows : std::vector<std::map<std::string, std::string>>{c.bound};
    for (const auto& values : rows) {
      const std::string sql = for_the_bed(c.sql, values);
      PGresult* r = PQexec(conn_, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
          std::vector<std::string> row;
          for (int k = 0; k < PQnfields(r); ++k) row.push_back(PQgetisnull(r, i, k) ? "<null>" : PQgetvalue(r, i, k));
          c.rows.push_back(row);
        }
      } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        failures += std::string(PQresultErrorMessage(r)) + sql + "\n";
      }
      PQclear(r);
    }
  }
  DB_SERVER_CONFIG config;
  testing::LogModel logs;
  std::string failures;
};

// Restoring rows in state 3 undoes its edits of them: an update shows the parent's
// version again, a delete brings the row back, a row it added again after a delete is
// gone again, a row it deleted after its parent added it is back; other rows and other
// states stay as they were.
TEST_F(OraStateRowsOnPostgres, RestoredRowsLookAsInTheParent) {
  const std::map<int64_t, std::string> before = {{1, reads(1)}, {2, reads(2)}, {5, reads(5)}};
  const int64_t ids[] = {3, 7, 9, 32};
  rows_on_bed([&] { return DB_registered_table_restore_rows(&inst, &reg, 3, ids, 4); });
  EXPECT_EQ(reads(3), "1:base 1 2:base 2 3:s3 4:s4 5:s5 7:base 7 20:s20 21:c21 22:s22 23:c23 30:s30 31:s31b 32:s32");
  for (const auto& [state, rows] : before) EXPECT_EQ(reads(state), rows) << "state " << state;
}

// Copying rows from state 5 into state 3: each given row the source has reads in the
// target exactly as in the source, once; a given id the source lacks is not touched.
TEST_F(OraStateRowsOnPostgres, CopiedRowsReadInTheTargetAsInTheSource) {
  const std::map<int64_t, std::string> before = {{1, reads(1)}, {2, reads(2)}, {5, reads(5)}};
  VYRWCHAR *source = nullptr, *target = nullptr;
  ASSERT_EQ(DB_state_lineage_string(&inst, &states_.at(5), nullptr, 0, &source, 0, 0, 4), 0);
  ASSERT_EQ(DB_state_lineage_string(&inst, &states_.at(3), nullptr, 0, &target, 0, 0, 4), 0);
  const int64_t ids[] = {1, 3, 6, 40, 99};
  // The adds table as Oracle describes it.
  script.expect("SELECT * FROM \"VYR\".\"A8\"");
  script.column("LID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  script.column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
  rows_on_bed([&] {
    return DB_registered_table_copy_state_rows(&inst, &reg, 5, source, 4, 3, target, 1, ids, 5);
  });
  std::free(source);
  std::free(target);
  EXPECT_EQ(reads(3),
            "1:d1 2:base 2 3:base 3 4:s4 5:s5 6:d6 9:s9 20:s20 21:c21 22:s22 23:c23 30:s30 31:s31b 40:d40");
  for (const auto& [state, rows] : before) EXPECT_EQ(reads(state), rows) << "state " << state;
}

// A save of state 3 while the version at state 5 has modified the table: the base then
// reads as state 3 did, and state 5 reads what it read before, each row once, its own
// edits among them (the rows the save changed under it kept as it saw them).
TEST_F(OraStateRowsOnPostgres, ASaveLeavesAnotherVersionEachRowOnce) {
  for (const char* sql : {"CREATE TABLE vyr.states (state_id bigint, lineage_name bigint)",
                          "INSERT INTO vyr.states VALUES (0,0),(1,1),(2,1),(3,1),(4,4),(5,4)",
                          "CREATE TABLE vyr.versions (state_id bigint)", "INSERT INTO vyr.versions VALUES (3),(5)",
                          "CREATE TABLE vyr.mvtables_modified (state_id bigint, registration_id integer)",
                          "INSERT INTO vyr.mvtables_modified VALUES (1,8),(2,8),(3,8),(4,8),(5,8)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  const std::string three = reads(3), five_before = reads(5);
  script.expect("SELECT * FROM VYR.LOTS");
  script.column("LID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  DB_LINEAGE_SUBQUERY a = record('1');
  ASSERT_EQ(DB_state_lineage_subquery(&inst, &states_.at(3), &a), 0);
  rows_on_bed([&] { return DB_registered_table_save_to_base(&inst, &reg, 3, 0, &a, u"", 0); });
  std::free(a.text);
  EXPECT_EQ(query("SELECT lid || ':' || name FROM vyr.lots ORDER BY lid, name"), three);
  const std::string five = reads(5);
  EXPECT_EQ(five, five_before);
  // Each entry is "lid:name", a name may hold blanks.
  std::map<std::string, int> seen;
  static const std::regex lid(R"((?:^| )(\d+):)");
  for (auto it = std::sregex_iterator(five.begin(), five.end(), lid); it != std::sregex_iterator(); ++it)
    ++seen[(*it)[1]];
  for (const auto& [id, n] : seen) EXPECT_EQ(n, 1) << "row " << id << " in " << five;
  for (const char* own : {"1:d1", "4:d4", "6:d6", "21:d21", "40:d40"}) EXPECT_NE(five.find(own), std::string::npos) << five;
}

// After a save of state 3, state 5 holds copies of the rows the save changed under it
// (3 and 22 among them), each marked as a copy. State 6 then edits the copy of row 3,
// and a trim folds 5 into 6: the edit is 6's own, so a save of 6 writes it into the
// base, while the copy of row 22 that nothing replaced stays a copy the save leaves out.
TEST_F(OraStateRowsOnPostgres, AnEditOfAKeptCopyTrimmedIntoItsStateReachesTheBase) {
  for (const char* sql : {"CREATE TABLE vyr.states (state_id bigint, lineage_name bigint)",
                          "INSERT INTO vyr.states VALUES (0,0),(1,1),(2,1),(3,1),(4,4),(5,4),(6,4)",
                          "CREATE TABLE vyr.versions (state_id bigint)", "INSERT INTO vyr.versions VALUES (3),(5)",
                          "CREATE TABLE vyr.mvtables_modified (state_id bigint, registration_id integer)",
                          "INSERT INTO vyr.mvtables_modified VALUES (1,8),(2,8),(3,8),(4,8),(5,8)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  const auto save = [&](int64_t state) {
    script.expect("SELECT * FROM VYR.LOTS");
    script.column("LID", SQLT_NUM, 22, 38, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    DB_LINEAGE_SUBQUERY a = record('1');
    ASSERT_EQ(DB_state_lineage_subquery(&inst, &states_.at(state), &a), 0);
    rows_on_bed([&] { return DB_registered_table_save_to_base(&inst, &reg, state, 0, &a, u"", 0); });
    std::free(a.text);
  };
  ASSERT_NO_FATAL_FAILURE(save(3));
  ASSERT_EQ(query("SELECT lid || ':' || name FROM vyr.lots WHERE lid IN (3, 22) ORDER BY lid"), "3:s3b 22:s22");
  ASSERT_EQ(query("SELECT count(*) FROM vyr.d8 WHERE vyr_state_id = -1 AND vyr_deletes_row_id IN (3, 22) AND "
                  "deleted_at = 5"),
            "2")
      << "the save marks the copies it keeps in 5";
  // State 6 under 5, where the version goes on, replaces 5's copy of row 3.
  DB_STATE_INFO six{};
  six.state_id = 6;
  six.lineage_name = 4;
  const int64_t ancestors[] = {0, 1, 4, 5};
  six.lineage_count = 4;
  vyr::common::db_lineage_encode(ancestors, 4, &six.lineage_list);
  states_[6] = six;
  for (const char* sql : {"INSERT INTO vyr.vyr_state_lineages VALUES (4,6)", "INSERT INTO vyr.a8 VALUES (3,'e6',6)",
                          "INSERT INTO vyr.d8 VALUES (5,3,6)", "UPDATE vyr.versions SET state_id = 6 WHERE state_id = 5",
                          "INSERT INTO vyr.mvtables_modified VALUES (6,8)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  const std::string six_reads = reads(6);
  ASSERT_NE(six_reads.find("3:e6"), std::string::npos) << six_reads;
  DB_LINEAGE_SUBQUERY k1 = record('1'), k2 = record('2'), k3 = record('3'), k4 = record('4');
  ASSERT_EQ(DB_state_partial_lineage_subquery(&inst, &states_.at(6), 5, &k1), 0);
  ASSERT_EQ(DB_state_partial_lineage_subquery(&inst, &states_.at(6), 5, &k2), 0);
  const int64_t removed[] = {5};
  ASSERT_EQ(DB_state_list_subquery(&inst, removed, 1, 4, &k3), 0);
  ASSERT_EQ(DB_state_list_subquery(&inst, removed, 1, 4, &k4), 0);
  run_on_bed([&] { return DB_registered_table_trim_states(&inst, &reg, 6, 5, 0, u"5", &k1, &k2, &k3, &k4, 1); });
  for (DB_LINEAGE_SUBQUERY* q : {&k1, &k2, &k3, &k4}) std::free(q->text);
  EXPECT_EQ(reads(6), six_reads);
  // The state tree without 5, as the server's trim of the lineage leaves it.
  for (const char* sql : {"DELETE FROM vyr.vyr_state_lineages WHERE lineage_name = 4 AND lineage_id = 5",
                          "DELETE FROM vyr.states WHERE state_id = 5"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  ASSERT_NO_FATAL_FAILURE(save(6));
  EXPECT_EQ(query("SELECT lid || ':' || name FROM vyr.lots WHERE lid IN (3, 22) ORDER BY lid"), "3:e6 22:s22")
      << "6's edit of row 3 is saved; the copy of row 22 is not";
}

// After a save of state 3, state 5 holds copies of rows the save changed under it and
// marks of rows it never saw. Merging 5's branch (4 and 5) into a new state 7 under 3
// brings over only what 4 and 5 changed themselves: the copies and marks are no edits of
// theirs, and taken over they would undo 3's save in 7.
TEST_F(OraStateRowsOnPostgres, AMergeTakesOverOnlyTheMergedStatesOwnEdits) {
  for (const char* sql : {"CREATE TABLE vyr.states (state_id bigint, lineage_name bigint)",
                          "INSERT INTO vyr.states VALUES (0,0),(1,1),(2,1),(3,1),(4,4),(5,4)",
                          "CREATE TABLE vyr.versions (state_id bigint)", "INSERT INTO vyr.versions VALUES (3),(5)",
                          "CREATE TABLE vyr.mvtables_modified (state_id bigint, registration_id integer)",
                          "INSERT INTO vyr.mvtables_modified VALUES (1,8),(2,8),(3,8),(4,8),(5,8)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  script.expect("SELECT * FROM VYR.LOTS");
  script.column("LID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  DB_LINEAGE_SUBQUERY a = record('1');
  ASSERT_EQ(DB_state_lineage_subquery(&inst, &states_.at(3), &a), 0);
  rows_on_bed([&] { return DB_registered_table_save_to_base(&inst, &reg, 3, 0, &a, u"", 0); });
  std::free(a.text);
  ASSERT_NE(query("SELECT count(*) FROM vyr.d8 WHERE vyr_state_id = -1 AND deleted_at = 5"), "0")
      << "the save keeps copies in 5";
  DB_STATE_INFO seven{};
  seven.state_id = 7;
  seven.lineage_name = 1;
  const int64_t ancestors[] = {0, 1, 2, 3};
  seven.lineage_count = 4;
  vyr::common::db_lineage_encode(ancestors, 4, &seven.lineage_list);
  states_[7] = seven;
  ASSERT_EQ(pgt::pq_first_value(conn_, "INSERT INTO vyr.vyr_state_lineages VALUES (1,7)"), "");
  const std::map<int64_t, std::string> before = {{3, reads(3)}, {5, reads(5)}};
  run_on_bed([&] { return DB_registered_table_copy_changes(&inst, &reg, 7, 0, u"0,1,2,3,7", u"4,5", u"0,1,2,3"); });
  for (const auto& [state, rows] : before) EXPECT_EQ(reads(state), rows) << "state " << state;
  // 4's and 5's edits come over; the rows 3 saved stay as 3 saved them (not as 5's copies
  // of them, 3:base 3 and 22:c22, nor gone where 5 never saw them, 30 and 31). (Row 9,
  // which 1 deleted and 3 restored, is hidden from 5 by the save without a mark, so it
  // counts as 5's delete here.)
  const std::string seven_reads = reads(7);
  for (const char* row : {"1:d1", "4:d4", "6:d6", "21:d21", "40:d40", "3:s3b", "22:s22", "30:s30", "31:s31b"})
    EXPECT_NE((" " + seven_reads + " ").find(std::string(" ") + row + " "), std::string::npos) << row << " in " << seven_reads;
  for (const char* row : {"3:base 3", "22:c22", "7:base 7", "10:base 10"})
    EXPECT_EQ(seven_reads.find(row), std::string::npos) << row << " in " << seven_reads;
}

}  // namespace ora_state_tree_rows_pg_test
}  // namespace vyr::ora
