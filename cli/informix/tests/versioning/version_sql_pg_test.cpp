// Informix's versioned-read and difference texts checked by the rows they select: the
// shared model's state trees (vyr/testing/version_tree_model.h) are built on the
// PostgreSQL test bed and each text runs there once Informix's name forms are rewritten
// ("<database>:'owner'.a7" to "owner.a7"); directives are comments to PostgreSQL. The
// markers take the values of the groups the generator recorded, in their order.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "connection/ifx_param_groups.h"
#include "pq.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace {

using U = std::u16string;
namespace ifx = vyr::informix;
namespace pgt = vyr::pg::testing;

// The search resumes after the text just put in, so a replacement that contains the searched text
// is not replaced again.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Informix's names as PostgreSQL reads them: no database part, the owner unquoted; and
// the insert-or-restore's Informix outer join as the standard join it stands for (the
// conditions on the OUTER table are its join's, the others filter the rows kept).
std::string rewrite(const std::string& informix) {
  // The names stripped here are the ones SetUp gives the instance, and the lineage texts below use
  // the same database; they have to change together.
  std::string s = replace_all(replace_all(informix, "IFXDB:", ""), "'vyr'.", "vyr.");
  // This and the next replacement work as a pair: the first opens the LEFT JOIN, the second closes
  // it with ON. Left in the WHERE, the two comparisons with dsec would drop the aa rows without a
  // match, whose dsec columns are NULL. Both match the generated text to the exact blank.
  s = replace_all(s, " aa, OUTER ( ", " aa LEFT JOIN ( ");
  return replace_all(s, ") dsec WHERE ( aa.lid = dsec.VYR_DELETES_ROW_ID AND aa.VYR_STATE_ID >= dsec.DELETED_AT AND ",
                     ") dsec ON aa.lid = dsec.VYR_DELETES_ROW_ID AND aa.VYR_STATE_ID >= dsec.DELETED_AT WHERE ( ");
}

// The lineage texts in Informix's form: the states of lineage `name` up to `upper`,
// above `lower` when given.
U lineage(int64_t name, int64_t upper, int64_t lower = -1) {
  std::string t = " SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id  FROM IFXDB:vyr.state_lineages "
                  "l  WHERE l.lineage_name = " +
                  std::to_string(name) + " AND  l.lineage_id <= " + std::to_string(upper);
  // The lower bound is exclusive and 0 is a real one, since two states may share no more than
  // state 0; hence -1 for none. For example lineage(7, 12, 4) selects the ids of lineage 7 above 4
  // and up to 12.
  if (lower >= 0) t += " AND  l.lineage_id > " + std::to_string(lower);
  return vyr::core::widen(t);
}
// The same text as lineage() gives without a lower bound, less its directive, with the lineage
// name marked first and the state id second. The generator may repeat it, so rows() counts the
// markers in the finished text.
const U kLineageMarkers = u" SELECT l.lineage_id  FROM IFXDB:vyr.state_lineages l  WHERE l.lineage_name = ? AND  "
                          u"l.lineage_id <= ?";

// The instance is never opened here: it carries the names and the recorded groups the generator
// works with, while the texts run on conn_.
class IfxVersionSqlOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a configured test bed the test fails; it is not skipped.
    ASSERT_TRUE(pgt::testbed_configured());
    // A setting left in the caller's environment is removed before any text is generated, because
    // rewrite() depends on exact spacing.
    unsetenv("VYRPRETTYSQL");
    ASSERT_TRUE(pgt::ensure_process_database());
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst_ = std::make_unique<DB_INSTANCE>();
    vyr::core::wcopy(inst_->current_database, vyr::odbc::kCliNameLen, u"IFXDB");
    vyr::core::wcopy(inst_->current_user, IFX_NAME_LEN, u"vyr");
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so either member may still be
  // null. What the generator keeps for the instance is released before the instance itself goes.
  void TearDown() override {
    if (inst_) ifx::db_version_sql_free(inst_.get());
    if (conn_) PQfinish(conn_);
  }
  // A failed assertion in here leaves this helper, not the test that called it. A second call in
  // one test passes false for tree, as the view already exists by then.
  void build(const std::vector<const char*>& setup, bool tree = true) {
    for (const char* sql : setup) {
      const std::string answer = pgt::pq_first_value(conn_, sql);
      // A SELECT, such as the one that calls set_config, answers with a value and is exempt; the
      // other statements must answer with nothing.
      if (std::string(sql).rfind("SELECT", 0) != 0) ASSERT_EQ(answer, "") << sql;
    }
    // Informix's lineage table name over the model's.
    if (tree)
      ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
                "");
  }

  // The rows "rowid:state" the derived table selects, sorted, its markers bound with the
  // values of the groups recorded for registration n.
  std::string rows(const U& derived, const char* rowid, int32_t n) {
    // Sorted by row id and then state, so the result can be compared as one string with the
    // model's, for example "3:0 4:5". Failures come back as text too, which shows up in the
    // comparison as a mismatch.
    const std::string sql = "SELECT " + std::string(rowid) + " || ':' || vyr_state_id FROM " +
                            rewrite(vyr::core::narrow(derived)) + " ORDER BY " + rowid + ", vyr_state_id";
    std::string numbered;
    int markers = 0;
    // PostgreSQL wants numbered parameters: the first ? becomes $1, the next $2. Any question mark
    // counts, so the text may hold none inside a literal.
    for (char c : sql) numbered += c == '?' ? "$" + std::to_string(++markers) : std::string(1, c);
    std::vector<ifx::BoundParam> bound;
    int16_t first = 1;
    // The values come from what the generator recorded on the instance, not from the text, so
    // generate() has to run first for the same registration.
    const ifx::ParamGroupSource source = ifx::db_lineage_group_source(inst_.get());
    if (int rc = ifx::db_param_groups_values(ifx::db_param_list_find(inst_.get(), n), source, &first, &bound))
      return "groups " + std::to_string(rc);
    // Caught before the call, so that a marker without a recorded value is reported by the two
    // counts.
    if (size_t(markers) != bound.size())
      return std::to_string(markers) + " markers for " + std::to_string(bound.size()) + " values";
    std::vector<std::string> values;
    for (const ifx::BoundParam& p : bound) values.push_back(std::to_string(p.value));
    // The pointers are taken once values is complete; a later push_back could move the strings and
    // leave them dangling.
    std::vector<const char*> ptrs;
    for (const std::string& v : values) ptrs.push_back(v.c_str());
    // No types are given, so PostgreSQL infers them from the context; values and results travel as
    // text.
    PGresult* r = PQexecParams(conn_, numbered.c_str(), markers, nullptr, ptrs.data(), nullptr, nullptr, 0);
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      out = std::string("error: ") + PQresultErrorMessage(r) + numbered;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    // The message and the rows have been copied into out by now; the result owns the originals.
    PQclear(r);
    return out;
  }

  U generate(const DB_STATE_SELECT& ss, const char16_t* table, int* rc,
             const ifx::VersionReadExtras* extras = nullptr) {
    // The generator hands over a malloc'd text, copied and freed here. When none is set, the
    // result is empty and the caller goes by rc.
    VYRWCHAR* text = nullptr;
    *rc = ifx::db_state_select_generate_sql(inst_.get(), nullptr, &ss, extras, table, nullptr, 0, 0, &text);
    U out = text ? U(text) : U();
    std::free(text);
    return out;
  }

  PGconn* conn_ = nullptr;
  std::unique_ptr<DB_INSTANCE> inst_;
};

// The table entry points into ptrs, and ptrs into the strings of columns. An Entry must outlive
// the selects that use it, and a copy would still point into the original.
struct Entry {
  std::vector<U> columns;
  std::vector<const VYRWCHAR*> ptrs;
  DB_STATE_SELECT_TABLE t{};
  Entry(int32_t registration, const char16_t* rowid, std::vector<U> cols) : columns(std::move(cols)) {
    for (const U& c : columns) ptrs.push_back(c.c_str());
    t.registration_id = registration;
    vyr::core::wcopy(t.alias, DB_STATE_SELECT_ALIAS_LEN, u"v");
    vyr::core::wcopy(t.rowid_column, DB_STATE_SELECT_ALIAS_LEN, rowid);
    t.column_count = int16_t(ptrs.size());
    t.columns = ptrs.data();
  }
};

TEST_F(IfxVersionSqlOnPostgres, EveryStateSeesItsOwnRows) {
  build(vyr::testing::read_tree_setup());
  Entry entry(7, u"pid", {u"pid", u"name", u"VYR_STATE_ID"});
  // Both kinds, with literals or with markers, must give the same rows for a state.
  for (int32_t kind : {2, 4}) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      for (bool markers : {false, true}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(v.state) +
                     (markers ? " with markers" : ""));
        const U L = markers ? kLineageMarkers : lineage(v.lineage_name, v.state);
        DB_STATE_SELECT ss{};
        ss.filter_type = kind;
        ss.table_count = 1;
        ss.tables = &entry.t;
        ss.state_id = v.state;
        ss.lineage_name = v.lineage_name;
        ss.lineage_text = L.c_str();
        int rc = -1;
        const U view = generate(ss, u"vyr.parcels", &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(rows(view, "pid", 7), v.rows);
      }
    }
  }
}

TEST_F(IfxVersionSqlOnPostgres, EveryDifferenceKindSelectsTheRowsThatChangedThatWay) {
  build(vyr::testing::difference_tree_setup());
  // A stand-in shape and the spatial type's envelope functions over it: a point at ten
  // times the row id on both axes.
  build({"ALTER TABLE vyr.lots ADD shape bigint", "UPDATE vyr.lots SET shape = lid * 10",
         "ALTER TABLE vyr.a8 ADD shape bigint", "UPDATE vyr.a8 SET shape = lid * 10",
         "CREATE FUNCTION vyr.qo_xmin(bigint) RETURNS bigint AS 'SELECT $1' LANGUAGE sql IMMUTABLE",
         "CREATE FUNCTION vyr.qo_ymin(bigint) RETURNS bigint AS 'SELECT $1' LANGUAGE sql IMMUTABLE",
         "CREATE FUNCTION vyr.qo_xmax(bigint) RETURNS bigint AS 'SELECT $1' LANGUAGE sql IMMUTABLE",
         "CREATE FUNCTION vyr.qo_ymax(bigint) RETURNS bigint AS 'SELECT $1' LANGUAGE sql IMMUTABLE",
         "SELECT set_config('search_path', 'vyr,' || current_setting('search_path'), false)"}, false);
  const auto& states = vyr::testing::difference_tree_states();
  auto by_id = [&](int64_t id) -> const vyr::testing::DifferenceTreeState& {
    for (const auto& s : states)
      if (s.id == id) return s;
    return states.front();
  };
  // The state itself ends its path, so a state that is an ancestor of the other is their common
  // state. With 5 above 9, common is 5, own is false for 5 and other is true for 9.
  auto path = [](const vyr::testing::DifferenceTreeState& s) {
    std::vector<int64_t> p = s.ancestors;
    p.push_back(s.id);
    return p;
  };
  Entry entry(8, u"lid", {u"lid", u"name", u"VYR_STATE_ID"});
  for (const auto& c : vyr::testing::difference_tree_cases()) {
    SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(c.kind) + ", state " + std::to_string(c.a) +
                 " against " + std::to_string(c.b));
    const auto &a = by_id(c.a), &b = by_id(c.b);
    const std::vector<int64_t> pa = path(a), pb = path(b);
    // Ids grow from the root down a lineage, so the highest shared id is the nearest common
    // ancestor.
    int64_t common = 0;
    for (int64_t id : pa)
      if (std::find(pb.begin(), pb.end(), id) != pb.end()) common = std::max(common, id);
    const bool own = a.id > common, other = b.id > common;
    const U ls = own ? lineage(a.lineage_name, a.id, common) : U();
    const U lx = other ? lineage(b.lineage_name, b.id, common) : U();
    const U past = own ? lineage(a.lineage_name, common) : U();
    const U la = lineage(a.lineage_name, a.id), lb = lineage(b.lineage_name, b.id);
    int32_t kind = c.kind;
    // A side with no states past the common one has no text of its own, and the kinds listed for
    // that side are asked as 17. The rows expected stay those of the case.
    if (!own && kind >= 8 && kind <= 16) kind = 17;
    if (!other && (kind == 6 || kind == 7 || kind == 9 || kind == 10)) kind = 17;
    // The sublineage slots, as the lineage texts fill them.
    ifx::db_lineage_slots_clear(inst_.get());
    // The three values follow the order of the conditions in the text: lineage name, upper state,
    // exclusive lower state. The slots live on the instance, hence the clearing above: a case
    // without one side would otherwise keep the previous case's.
    auto slot = [&](ifx::LineageSlot which, const vyr::testing::DifferenceTreeState& s) {
      ifx::db_lineage_slot_set(inst_.get(), which,
                               vyr::core::widen(" SL.lineage_name = " + std::to_string(s.lineage_name) +
                                                " AND SL.lineage_id <= " + std::to_string(s.id) +
                                                " AND SL.lineage_id > " + std::to_string(common)),
                               s.lineage_name, s.id, common);
    };
    if (own) slot(ifx::kFirstSublineageSlot, a);
    if (other) slot(ifx::kSecondSublineageSlot, b);
    DB_STATE_SELECT ss{};
    ss.filter_type = kind;
    ss.table_count = 1;
    ss.tables = &entry.t;
    ss.state_id = a.id;
    ss.lineage_name = a.lineage_name;
    ss.lineage_text = la.c_str();
    ss.difference_state_id = b.id;
    ss.difference_lineage_name = b.lineage_name;
    ss.difference_lineage_text = lb.c_str();
    // A missing side goes as null, not as an empty text. The strings behind these pointers must
    // live until the second generate below.
    ss.source_only_text = own ? ls.c_str() : nullptr;
    ss.difference_only_text = other ? lx.c_str() : nullptr;
    ss.past_text = own ? past.c_str() : nullptr;
    int rc = -1;
    const U view = generate(ss, u"vyr.lots", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(rows(view, "lid", 8), c.rows);
    // With a spatial filter every branch keeps the rows whose shape's envelope meets the
    // filter's: here the rows below 21, whose stand-in shape is ten times their id.
    if (kind == 12 || kind == 13 || kind == 15) continue;
    // The limit 205 decides: row 20 lies at 200 and is kept, row 21 at 210 is not. The kinds
    // skipped above are compared after the change to 17.
    ifx::VersionSpatialFilter filter{8, u"vyr.lots.shape", 0, 0, 205, 300};
    ifx::VersionReadExtras extras;
    extras.spatial = &filter;
    const U spatial = generate(ss, u"vyr.lots", &rc, &extras);
    ASSERT_EQ(rc, 0);
    std::string kept;
    // Cuts the expected list at its blanks and keeps the entries whose row id is at most 20, in
    // order: "3:0 21:5" leaves "3:0".
    for (size_t from = 0; from < std::string(c.rows).size();) {
      const std::string all(c.rows);
      size_t to = all.find(' ', from);
      if (to == std::string::npos) to = all.size();
      const std::string e = all.substr(from, to - from);
      if (std::stoi(e.substr(0, e.find(':'))) <= 20) kept += (kept.empty() ? "" : " ") + e;
      from = to + 1;
    }
    // Run after the second generate, so the groups bound are those of the filtered text.
    EXPECT_EQ(rows(spatial, "lid", 8), kept);
  }
}

}  // namespace
