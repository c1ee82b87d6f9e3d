// The state tree and versions on the real server: a tree built through the exports and
// checked against the lineage table, difference reads of its sublineages as ranges and
// as id lists after trims and a delete, version names with the unique-suffix rule, two
// connections moving one version at once, and another user's refusals.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine_db.h"
#include "round_trips.h"
#include "registry/pg_column_registry.h"
#include "registry/pg_registration.h"
#include "versioning/pg_states.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "versioning/pg_versioning_util.h"
#include "versioning/pg_versions.h"
#include "versioning/pg_version_sql.h"
#include "statement/pg_dbms.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/core/bitmap.h"

namespace vyr::pg::testing {
namespace {

using U = std::u16string;

std::string narrow(const VYRWCHAR* w) {
  std::string s;
  s = vyr::core::narrow(w);
  return s;
}

class StateTree : public EngineDbTest<1> {
 protected:
  std::unique_ptr<Session> as(const char* user, int32_t vyr_id) {
    std::string pw = user[0] == 'v' ? role_password("vyr") : editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    s->get()->open.system_tables = 1;
    std::u16string who = from_utf8(user);
    db_instance_set_session_user(s->get(), who.c_str());  // as the instance open does
    s->get()->vyr_id = vyr_id;
    // The connection id as this login's connection drew it.
    if (user[0] != 'v') {
      EXPECT_EQ(give_drawn_id(db_->name(), user, 12, vyr_id), "");
    }
    return s;
  }
  // A new state of `owner` below parent (lineage of the parent as its record has it).
  int64_t child(DB_INSTANCE* inst, const DB_STATE_INFO& parent, bool edit = false) {
    DB_STATE_INFO st = parent;
    std::vector<int64_t> ids(size_t(parent.lineage_count) + 1);
    EXPECT_EQ(db_lineage_decode(parent.lineage_list, parent.lineage_count, ids.data()), 0);
    ids.back() = parent.state_id;
    st.lineage_count = int32_t(ids.size());
    EXPECT_EQ(db_lineage_encode(ids.data(), st.lineage_count, &st.lineage_list), 0);
    wcopy(st.owner, DB_STATE_OWNER_LEN, inst->user_name);
    st.closing_time = 1;
    int64_t id = 0, lineage = 0, created = 0;
    int rc = edit ? DB_sp_states_new_edit(inst, &st, &id, &lineage, &created)
                  : DB_sp_states_def_insert(inst, &st, &id, &lineage, &created);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(created, 0);
    free(st.lineage_list);
    return id;
  }
  DB_STATE_INFO state(DB_INSTANCE* inst, int64_t id) {
    DB_STATE_INFO st;
    EXPECT_EQ(DB_state_get_by_id(inst, id, 1, &st), 0) << id;
    return st;
  }
  // Ancestors of a state as the record's list holds them, and as the lineage table does.
  std::string ancestors(const DB_STATE_INFO& st) {
    std::vector<int64_t> ids(size_t(st.lineage_count));
    EXPECT_EQ(db_lineage_decode(st.lineage_list, st.lineage_count, ids.data()), 0);
    std::string out;
    for (int64_t i : ids) out += std::to_string(i) + ",";
    return out;
  }
  std::string table_ancestors(int64_t id) {
    return q("SELECT string_agg(l.lineage_id::text || ',', '' ORDER BY l.lineage_id) FROM vyr.vyr_state_lineages l "
             "JOIN vyr.vyr_states s ON s.lineage_name = l.lineage_name WHERE s.state_id = " +
             std::to_string(id) + " AND l.lineage_id < " + std::to_string(id));
  }
  DB_VERSION_INFO version(const char* name, int64_t state, uint32_t status = 0) {
    DB_VERSION_INFO v = {};
    wcopy_utf8(v.name, DB_VERSION_NAME_LEN, name);
    wcopy_utf8(v.owner, DB_VERSION_OWNER_LEN, "editor1");
    v.status = status;
    v.state_id = state;
    v.version_id = next_version_++;
    wcopy_utf8(v.parent_name, DB_VERSION_NAME_LEN, "DEFAULT");
    wcopy_utf8(v.parent_owner, DB_VERSION_OWNER_LEN, "vyr");
    v.parent_version_id = 1;
    return v;
  }
  int32_t next_version_ = 100;
};

TEST_F(StateTree, TreeBuiltThroughExportsMatchesLineageTable) {
  auto ed = as("editor1", 901);
  ASSERT_TRUE(ed->ok());
  DB_INSTANCE* i = ed->get();
  DB_STATE_INFO base = state(i, 0);
  int64_t a = child(i, base);
  DB_STATE_INFO sa = state(i, a);
  int64_t b = child(i, sa, true);  // first child: same lineage, and closes a
  int64_t c = child(i, sa);        // second child: a lineage of its own
  DB_STATE_INFO sb = state(i, b), sc = state(i, c);
  int64_t d = child(i, sb);
  DB_STATE_INFO sd = state(i, d);

  EXPECT_EQ(sb.lineage_name, sa.lineage_name);
  EXPECT_EQ(sc.lineage_name, c);
  EXPECT_EQ(ancestors(sa), "0,");
  EXPECT_EQ(ancestors(sb), "0," + std::to_string(a) + ",");
  EXPECT_EQ(ancestors(sc), "0," + std::to_string(a) + ",");
  EXPECT_EQ(ancestors(sd), "0," + std::to_string(a) + "," + std::to_string(b) + ",");
  for (const DB_STATE_INFO* s : {&sa, &sb, &sc, &sd}) EXPECT_EQ(ancestors(*s), table_ancestors(s->state_id));
  EXPECT_EQ(narrow(sb.owner), "editor1");
  EXPECT_EQ(sb.closing_time, 0);  // an edit state is open
  EXPECT_EQ(q("SELECT closing_time IS NOT NULL FROM vyr.vyr_states WHERE state_id = " + std::to_string(a)), "t");

  int32_t flag = -1;
  EXPECT_EQ(DB_state_has_children(i, a, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(DB_state_has_children(i, d, &flag), 0);
  EXPECT_EQ(flag, 0);

  // Scans: where texts through the grammar, rows in state order, lineages with them.
  DB_STATE_INFO row;
  std::vector<int64_t> seen;
  int rc = DB_state_scan(i, 1, u"owner = 'editor1' AND state_id > 0", 1, &row);
  for (; rc == 0; rc = DB_state_scan(i, 2, nullptr, 1, &row)) {
    seen.push_back(row.state_id);
    EXPECT_EQ(ancestors(row), table_ancestors(row.state_id));
  }
  EXPECT_EQ(rc, -4);
  EXPECT_EQ(seen, (std::vector<int64_t>{a, b, c, d}));
  EXPECT_EQ(DB_state_scan(i, 2, nullptr, 0, &row), -14);
  EXPECT_EQ(DB_state_scan(i, 1, u"state_id = 1; DELETE FROM vyr.vyr_states", 0, &row), -42);
  EXPECT_EQ(DB_state_range_scan(i, 1, a, d + 1, sa.lineage_name, 0, &row), 0);
  EXPECT_EQ(row.state_id, b);
  EXPECT_EQ(DB_state_range_scan(i, 2, 0, 0, 0, 0, &row), 0);
  EXPECT_EQ(row.state_id, d);
  EXPECT_EQ(DB_state_range_scan(i, 2, 0, 0, 0, 0, &row), -4);
  int64_t sid = -1, pid = -1;
  ASSERT_EQ(DB_state_parentage_scan(i, 1, &sid, &pid), 0);
  EXPECT_EQ(sid, 0);
  EXPECT_EQ(DB_state_parentage_scan(i, 3, &sid, &pid), 0);

  // Deletes: a state with children stays; a leaf goes with its own lineage.
  EXPECT_EQ(DB_state_range_delete_ok(i, b, d), 0);     // b -> d, d a leaf
  EXPECT_EQ(DB_state_range_delete_ok(i, a, d), -175);  // a has two children
  EXPECT_EQ(DB_state_range_delete_ok(i, 0, a), -175);  // the chain must end in a leaf
  EXPECT_EQ(DB_state_range_delete_ok(i, d, b), -172);  // high not below low
  const int64_t one[] = {a};
  EXPECT_EQ(DB_sp_states_def_delete(i, one, 1), -175);
  const int64_t leaf[] = {c};
  EXPECT_EQ(DB_sp_states_def_delete(i, leaf, 1), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_state_lineages WHERE lineage_name = " + std::to_string(c)), "0");
  EXPECT_EQ(DB_state_get_by_id(i, c, 0, &row), -172);

  // A version on b blocks deleting the range, and the flag shows it.
  auto admin = as("vyr", 902);
  DB_VERSION_INFO v = version("work", b);
  VYRWCHAR stored[DB_VERSION_NAME_LEN];
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 9, v.version_id), "");
  ASSERT_EQ(DB_sp_versions_def_insert(i, &v, 0, stored, 0), 0);
  EXPECT_EQ(DB_state_has_versions(i, b, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(DB_state_range_delete_ok(i, a, d), -179);
  free(sa.lineage_list);
  free(sb.lineage_list);
  free(sc.lineage_list);
  free(sd.lineage_list);
  free(base.lineage_list);
}

// The difference kinds read a sublineage as the range of its least and greatest id on its
// lineage where they once read the id list. Both must read the same rows for every pair
// of states, on a tree whose ids interleave its branches and whose lineages a chain trim,
// a trim into the base state and a delete have rewritten, with new states made after
// them. Rows sit in every state ever made, the removed ones included.
TEST_F(StateTree, SublineageRangesReadWhatTheirIdListsRead) {
  auto ed = as("editor1", 901);
  ASSERT_TRUE(ed->ok());
  DB_INSTANCE* i = ed->get();
  std::vector<int64_t> made;
  auto add = [&](int64_t parent) {
    DB_STATE_INFO p = state(i, parent);
    int64_t id = child(i, p);
    free(p.lineage_list);
    made.push_back(id);
    return id;
  };
  const int64_t a = add(0), b = add(a), c = add(a), d = add(b), e = add(c), f = add(a), g = add(d);
  const int64_t h = add(e), k = add(b), j = add(g);
  add(f);
  const int64_t x = add(0), y = add(x);
  add(y);
  add(x);
  auto admin = as("vyr", 902);
  ASSERT_TRUE(admin->ok());
  // d and g fold into j, which takes b for its parent.
  const int64_t chain[] = {d, g};
  ASSERT_EQ(DB_sp_states_def_trim_lineage(admin->get(), chain, 2, d, j), 0);
  // x folds into the base state: its children hang from state 0.
  const int64_t base[] = {0};
  ASSERT_EQ(DB_sp_states_def_trim_lineage(admin->get(), base, 1, 0, x), 0);
  const int64_t leaf[] = {h};
  ASSERT_EQ(DB_sp_states_def_delete(i, leaf, 1), 0);
  add(j), add(e), add(0), add(k), add(c);

  std::string rows;
  for (int64_t s : made)
    for (int n = 0; n < 3; ++n) {
      const std::string v = std::to_string(s);
      rows += "INSERT INTO vyr.a8 VALUES (" + std::to_string((s * 7 + n * 3) % 20 + 1) + ",'s" + v + "'," + v + ");";
      if (n < 2)
        rows += "INSERT INTO vyr.d8 VALUES (" + std::to_string(n ? s - 1 : 0) + "," + std::to_string((s * 5 + n) % 20 + 1) +
                "," + v + ");";
    }
  ASSERT_EQ(q("CREATE TABLE vyr.lots (lid integer, name text);"
              "INSERT INTO vyr.lots SELECT g, 'base ' || g FROM generate_series(1,20) g;"
              "CREATE TABLE vyr.a8 (lid integer, name text, vyr_state_id bigint);"
              "CREATE TABLE vyr.d8 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint);" +
              rows + "ANALYZE vyr.a8; ANALYZE vyr.d8"),
            "");

  std::vector<DB_STATE_INFO> states;
  for (const std::string& id : [&] {
         std::vector<std::string> ids;
         std::string all = q("SELECT string_agg(state_id::text, ',' ORDER BY state_id) FROM vyr.vyr_states");
         for (size_t at = 0; at <= all.size();) {
           size_t end = std::min(all.find(',', at), all.size());
           ids.push_back(all.substr(at, end - at));
           at = end + 1;
         }
         return ids;
       }())
    states.push_back(state(i, std::stoll(id)));
  ASSERT_EQ(states.size(), made.size() - 4 + 1);  // d, g, x and h are gone; state 0 is there

  // The lineage ids between a list's ends, as the lineage table holds them.
  auto between = [&](int64_t lineage, const std::vector<int64_t>& ids) {
    return q("SELECT string_agg(lineage_id::text, ',' ORDER BY lineage_id) FROM vyr.vyr_state_lineages WHERE "
             "lineage_name = " + std::to_string(lineage) + " AND lineage_id BETWEEN " + std::to_string(ids.front()) +
             " AND " + std::to_string(ids.back()));
  };
  auto parse = [](const VYRWCHAR* t) {
    std::vector<int64_t> ids;
    std::string n = t ? vyr::core::narrow(t) : "";
    for (size_t at = 0; at < n.size();) {
      size_t end = std::min(n.find(',', at), n.size());
      ids.push_back(std::stoll(n.substr(at, end - at)));
      at = end + 1;
    }
    return ids;
  };
  auto joined = [](const std::vector<int64_t>& ids) {
    std::string out;
    for (int64_t v : ids) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  };
  // Every sublineage in a text as a range, or (with lists) as its id list.
  auto rewrite = [](std::string t, const std::map<std::string, std::string>& lists, bool as_list) {
    const std::string in = "l.lineage_id IN (", range = "l.lineage_id BETWEEN ";
    for (size_t at = t.find(as_list ? range : in); at != std::string::npos; at = t.find(as_list ? range : in, at + 1)) {
      if (as_list) {
        size_t sep = t.find(" AND ", at + range.size());
        size_t end = t.find_first_not_of("0123456789", sep + 5);
        std::string ends = t.substr(at + range.size(), sep - at - range.size()) + ":" + t.substr(sep + 5, end - sep - 5);
        auto it = lists.find(ends);
        if (it == lists.end()) return std::string("no list for ") + ends;
        t.replace(at, end - at, in + it->second + ")");
      } else {
        size_t end = t.find(')', at);
        std::string list = t.substr(at + in.size(), end - at - in.size());
        if (list.find_first_not_of("0123456789,") != std::string::npos) continue;
        std::string lo = list.substr(0, list.find(',')), hi = list.substr(list.rfind(',') + 1);
        t.replace(at, end + 1 - at, range + lo + " AND " + hi);
      }
    }
    return t;
  };

  std::vector<U> columns{u"lid", u"name", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs;
  for (const U& col : columns) ptrs.push_back(col.c_str());
  DB_STATE_SELECT_TABLE t{};
  t.registration_id = 8;
  std::copy_n(u"v", 2, t.alias);
  std::copy_n(u"lid", 4, t.rowid_column);
  t.column_count = int16_t(ptrs.size());
  t.columns = ptrs.data();
  int ranges = 0, read = 0;
  for (const DB_STATE_INFO& sa : states)
    for (const DB_STATE_INFO& sb : states) {
      if (sa.state_id == sb.state_id) continue;
      VYRWCHAR *ls = nullptr, *lx = nullptr, *lp = nullptr;
      int64_t common = 0;
      ASSERT_EQ(DB_state_sublineage_string(i, &sa, &sb, nullptr, 8, &common, &ls, 0, 0), 0);
      ASSERT_EQ(DB_state_sublineage_string(i, &sb, &sa, nullptr, 8, &common, &lx, 1, 2), 0);
      ASSERT_EQ(DB_state_past_sublineage_string(i, &sa, &sb, nullptr, 8, &common, &lp), 0);
      std::map<std::string, std::string> lists;
      for (auto [text, lineage] : {std::pair{ls, sa.lineage_name}, std::pair{lx, sb.lineage_name}, std::pair{lp, sa.lineage_name}}) {
        if (!text) continue;
        std::vector<int64_t> ids = parse(text);
        ASSERT_FALSE(ids.empty());
        // The argument itself: the lineage holds the list's ids between its ends, no more.
        EXPECT_EQ(between(lineage, ids), joined(ids)) << "state " << sa.state_id << " against " << sb.state_id;
        lists[std::to_string(ids.front()) + ":" + std::to_string(ids.back())] = joined(ids);
      }
      for (int32_t kind = 6; kind <= 15; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind) + ", state " + std::to_string(sa.state_id) + " against " +
                     std::to_string(sb.state_id));
        int32_t run = kind;
        if (!ls && kind >= 8) run = 17;
        if (!lx && (kind == 6 || kind == 7 || kind == 9 || kind == 10)) run = 17;
        if (!lp && kind == 14) run = 17;
        DB_STATE_SELECT ss{};
        ss.filter_type = run;
        ss.table_count = 1;
        ss.tables = &t;
        ss.state_id = sa.state_id, ss.lineage_name = sa.lineage_name;
        ss.difference_state_id = sb.state_id, ss.difference_lineage_name = sb.lineage_name;
        ss.source_only_text = ls, ss.difference_only_text = lx, ss.past_text = lp;
        U view;
        ASSERT_EQ(db_state_select_table_sql(i, &ss, u"vyr.lots", 0, nullptr, &view, nullptr), 0);
        const std::string text = narrow(view.c_str());
        if (text.find("l.lineage_id BETWEEN") != std::string::npos) ++ranges;
        auto rows_of = [&](const std::string& v) {
          return q("SELECT coalesce(string_agg(lid || ':' || vyr_state_id, ' ' ORDER BY lid, vyr_state_id), '') FROM " +
                   v);
        };
        const std::string as_list = rows_of(rewrite(text, lists, true));
        EXPECT_EQ(as_list, rows_of(rewrite(text, lists, false)));
        if (!as_list.empty()) ++read;
      }
      for (VYRWCHAR* text : {ls, lx, lp}) DB_state_list_string_free(i, text);
    }
  EXPECT_GT(ranges, 0);
  EXPECT_GT(read, 200);
  for (DB_STATE_INFO& s : states) free(s.lineage_list);
}

TEST_F(StateTree, ScanOfAllStatesReadsLineagesOnceAndSkipsVanishedOnes) {
  auto ed = as("editor1", 903);
  ASSERT_TRUE(ed->ok());
  DB_INSTANCE* i = ed->get();
  DB_STATE_INFO base = state(i, 0);
  int64_t a = child(i, base);
  DB_STATE_INFO sa = state(i, a);
  int64_t b = child(i, sa, true);
  int64_t c = child(i, sa);
  DB_STATE_INFO sc = state(i, c);
  int64_t d = child(i, sc);
  // c's lineage goes (with d in it): the scans skip both instead of failing.
  ASSERT_EQ(q("DELETE FROM vyr.vyr_state_lineages WHERE lineage_name = " + std::to_string(c)), "");

  for (const char16_t* where : {u"1 = 1 ORDER BY state_id", u"state_id >= 0"}) {
    DB_STATE_INFO row;
    std::vector<int64_t> seen;
    int rc = S_state_scan_with_lineage(i, 1, where, &row);
    while (rc == -172) rc = S_state_scan_with_lineage(i, 2, where, &row);
    // Only the scan of every state loads the cache.
    EXPECT_EQ(i->versioning_scans->cache.valid, where[0] == u'1') << narrow(where);
    for (; rc == 0; rc = DB_state_scan(i, 2, nullptr, 1, &row)) {
      seen.push_back(row.state_id);
      EXPECT_EQ(ancestors(row), table_ancestors(row.state_id)) << row.state_id;
    }
    EXPECT_EQ(rc, -4);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, a, b})) << narrow(where);
    S_lineage_cache_free(i);
  }

  // One state's lineage without a parent cut, replacing the list the record held.
  DB_STATE_INFO sb = state(i, b);
  ASSERT_EQ(DB_state_lineage_get(i, &sb), 0);
  EXPECT_EQ(ancestors(sb), "0," + std::to_string(a) + ",");
  DB_STATE_INFO gone = sb;
  gone.lineage_list = nullptr;
  gone.state_id = d;
  gone.lineage_name = c;
  EXPECT_EQ(DB_state_lineage_get(i, &gone), -172);

  ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (registration_id, database_name, owner, table_name, object_flags, "
              "registration_date) VALUES (3, 'db', 'editor1', 't3', 8, 1), (5, 'db', 'editor1', 't5', 8, 1)"),
            "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + std::to_string(b) +
              ", 3), (" + std::to_string(c) + ", 5)"),
            "");
  MUB_BITMAP* bits = MUB_Bitmap_Create(64, 0);
  ASSERT_NE(bits, nullptr);
  ASSERT_EQ(DB_state_get_modified_mvtables(i, &sb, bits), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 2);  // registration 3 only
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 3, 1), -1);
  MUB_Bitmap_Destroy(bits);
  free(sa.lineage_list);
  free(sb.lineage_list);
  free(sc.lineage_list);
  free(base.lineage_list);
}

// A state read by id without its lineage (as every versioned query asks for its state)
// takes one round trip and ends the bookkeeping transaction in it: its parse goes with its
// execution, its COMMIT and the next BEGIN follow, the read holds no lock on the states table afterwards (a
// missing state too), and nothing it prepared is left after the next commit. With its
// lineage the read still ends its transaction, after the lineage's rows; a read that
// fails answers its failure and the next one goes on in a new transaction.
TEST_F(StateTree, AStateReadEndsTheBookkeepingTransactionInItsRoundTrip) {
  auto ed = as("editor1", 904);
  ASSERT_TRUE(ed->ok());
  DB_INSTANCE* i = ed->get();
  DB_STATE_INFO base = state(i, 0);
  const int64_t a = child(i, base);
  struct Seen {
    PGconn* secondary;
    std::vector<std::string> texts;
  } seen{i->secondary, {}};
  i->exec_observer = [](void* ctx, PGconn* c, const char* sql) {
    auto* o = static_cast<Seen*>(ctx);
    if (c == o->secondary) o->texts.push_back(sql);
  };
  i->exec_observer_ctx = &seen;
  const std::string locks = "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE l.pid = " +
                            std::to_string(PQbackendPID(i->secondary)) + " AND c.relname = 'vyr_states'";
  const struct {
    const char* what;
    int64_t id;
    int32_t with_lineage;
    int rc;
    size_t sent;  // statements on the secondary: the read, its COMMIT and the BEGIN
    int round_trips;
  } cases[] = {
      {"the base state", 0, 0, 0, 3, 1},
      {"a child", a, 0, 0, 3, 1},
      {"missing", a + 1000, 0, -172, 3, 1},
      {"a child with its lineage", a, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seen.texts.clear();
    DB_STATE_INFO st;
    db_fetch_ahead_settle(i, i->secondary);  // an end sent ahead is answered before the count
    // Round trips: each Sync the client sent is one.
    const size_t syncs = vyr::pg::testing::syncs_sent(
        i->secondary, [&] { EXPECT_EQ(DB_state_get_by_id(i, c.id, c.with_lineage, &st), c.rc); });
    if (c.round_trips) EXPECT_EQ(syncs, size_t(c.round_trips));
    if (c.rc == 0) EXPECT_EQ(st.state_id, c.id);
    if (c.with_lineage) EXPECT_EQ(ancestors(st), table_ancestors(c.id));
    free(st.lineage_list);
    ASSERT_GE(seen.texts.size(), 2u) << ::testing::PrintToString(seen.texts);
    if (c.sent) {
      EXPECT_EQ(seen.texts.size(), c.sent) << ::testing::PrintToString(seen.texts);
      EXPECT_EQ(seen.texts[seen.texts.size() - 2], "COMMIT");
      EXPECT_EQ(seen.texts.back(), "BEGIN");
    }
    EXPECT_EQ(PQtransactionStatus(i->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(i->in_trans_secondary, 1);
    EXPECT_EQ(q(locks), "0");
  }
  i->exec_observer = nullptr;
  // A read that fails still answers its failure, and the secondary goes on in a new
  // transaction: the next read finds the state.
  ASSERT_EQ(q("ALTER TABLE vyr.vyr_states RENAME TO vyr_states_away"), "");
  DB_STATE_INFO st;
  const int failed = DB_state_get_by_id(i, a, 0, &st);
  ASSERT_EQ(q("ALTER TABLE vyr.vyr_states_away RENAME TO vyr_states"), "");
  EXPECT_NE(failed, 0);
  EXPECT_NE(failed, -172);
  EXPECT_EQ(DB_state_get_by_id(i, a, 0, &st), 0);
  EXPECT_EQ(st.state_id, a);
  free(st.lineage_list);
  EXPECT_EQ(PQtransactionStatus(i->secondary), PQTRANS_INTRANS);
  ASSERT_EQ(db_trans_commit_secondary(i), 0);
  db_fetch_ahead_settle(i, i->secondary);
  PGresult* left = PQexec(i->secondary, "SELECT count(*) FROM pg_prepared_statements");
  ASSERT_EQ(PQresultStatus(left), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(left, 0, 0), "0");
  PQclear(left);
  free(base.lineage_list);
}

// A read in a version reads its state when the stream's state is chosen and again when
// the query is set up, after the table's registration: the row of the state read last
// goes in the next registration read's round trip (after its COMMIT and BEGIN), and the
// next read of that state takes it with no statement or round trip of its own, with or
// without its lineage, as its own read would have answered. Anything on the secondary
// after the registration read, a read of another state, or (for a read with its lineage,
// whose rows follow the state's in one transaction) the end of the transaction the row
// was read in, and the read runs as before;
// the base state's row (the server keeps its record) and a row already asked for once
// are not asked for. The registry's rows asked for beside it still serve their read.
TEST_F(StateTree, TheStateReadLastGoesWithTheNextRegistrationReadAndServesItsReadOnce) {
  auto ed = as("editor1", 905);
  ASSERT_TRUE(ed->ok());
  DB_INSTANCE* i = ed->get();
  DB_STATE_INFO base = state(i, 0);
  const int64_t a = child(i, base), b = child(i, base);
  std::vector<std::string> sent;
  i->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  i->exec_observer_ctx = &sent;
  auto reads_of = [&](const char* what) {
    return size_t(std::count_if(sent.begin(), sent.end(),
                                [&](const std::string& t) { return t.find(what) != std::string::npos; }));
  };
  const char* const kStateRead = "vyr_states WHERE state_id";
  const struct {
    const char* what;
    int64_t read_first, read_again;
    int32_t with_lineage;
    const char* between;  // after the registration read: "secondary", a statement there;
                          // "commit", the secondary's transaction ended
    bool asked;           // the row went with the registration read
    size_t own_reads;     // the second read's own statements of the row
  } cases[] = {
      {"the same state", a, a, 0, "", true, 0},
      {"the same state with its lineage", a, a, 1, "", true, 0},
      {"a statement on the secondary between", a, a, 0, "secondary", true, 1},
      {"a commit between", a, a, 0, "commit", true, 0},
      {"a commit between, with its lineage", a, a, 1, "commit", true, 1},
      {"another state", a, b, 0, "", true, 1},
      {"the base state", 0, 0, 0, "", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DB_STATE_INFO fresh{}, first{}, again{};
    ASSERT_EQ(DB_state_get_by_id(i, c.read_again, c.with_lineage, &fresh), 0);
    ASSERT_EQ(DB_state_get_by_id(i, c.read_first, 0, &first), 0);
    sent.clear();
    DB_REGINFO reg{};
    EXPECT_EQ(db_registry_get_by_name(i, u"editor1.no_such_table", &reg, true), QO_TABLE_NOREGISTERED);
    EXPECT_EQ(i->state_row_ahead.sent, c.asked);
    EXPECT_EQ(reads_of(kStateRead), c.asked ? 1u : 0u) << "in the registration read's round trip";
    if (std::string(c.between) == "secondary") ASSERT_EQ(db_execute_direct_secondary(i, u"SELECT 1", 0, 2), 0);
    if (std::string(c.between) == "commit") ASSERT_EQ(db_trans_commit_secondary(i), 0);
    sent.clear();
    db_fetch_ahead_settle(i, i->secondary);
    const size_t syncs = syncs_sent(
        i->secondary, [&] { EXPECT_EQ(DB_state_get_by_id(i, c.read_again, c.with_lineage, &again), 0); });
    EXPECT_EQ(reads_of(kStateRead), c.own_reads);
    if (c.own_reads == 0 && !c.with_lineage) EXPECT_EQ(syncs, 0u) << ::testing::PrintToString(sent);
    EXPECT_EQ(again.state_id, fresh.state_id);
    EXPECT_EQ(narrow(again.owner), narrow(fresh.owner));
    EXPECT_EQ(again.lineage_name, fresh.lineage_name);
    EXPECT_EQ(again.parent_state_id, fresh.parent_state_id);
    EXPECT_EQ(again.creation_time, fresh.creation_time);
    EXPECT_EQ(again.closing_time, fresh.closing_time);
    if (c.with_lineage) EXPECT_EQ(ancestors(again), ancestors(fresh));
    EXPECT_FALSE(i->state_row_ahead.sent) << "served or dropped";
    if (c.own_reads == 0) {
      // The registry's rows asked for beside it still serve their read.
      std::vector<PgColumnEntry> rows;
      sent.clear();
      ASSERT_EQ(db_column_registry_read(i, u"editor1.no_such_table", &rows), 0);
      EXPECT_EQ(reads_of("vyr_column_registry"), 0u);
      // Asked for once: the next registration read takes no state's row along.
      EXPECT_EQ(db_registry_get_by_name(i, u"editor1.no_such_table", &reg, true), QO_TABLE_NOREGISTERED);
      EXPECT_FALSE(i->state_row_ahead.sent);
    }
    // Nothing was left behind: the secondary takes the next read in a transaction.
    int64_t one = 0;
    EXPECT_EQ(db_select_int64_secondary(i, u"SELECT 1", &one), 0);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(PQtransactionStatus(i->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(i->in_trans_secondary, 1);
    for (DB_STATE_INFO* st : {&fresh, &first, &again}) free(st->lineage_list);
  }
  i->exec_observer = nullptr;
  free(base.lineage_list);
}

TEST_F(StateTree, VersionNamesTakeSuffixesUpToTheLimit) {
  auto admin = as("vyr", 903);
  ASSERT_TRUE(admin->ok());
  VYRWCHAR stored[DB_VERSION_NAME_LEN];
  DB_VERSION_INFO v = version("work", 0);
  ASSERT_EQ(DB_versions_def_insert(admin->get(), &v, 0, stored, 0), 0);
  v.version_id = next_version_++;
  EXPECT_EQ(DB_versions_def_insert(admin->get(), &v, 0, stored, 0), -177);
  // Names taken by other means: each insert tries the suffixes in order from 01.
  auto take = [&](int from, int to) {
    std::string values;
    for (int k = from; k <= to; ++k)
      values += std::string(values.empty() ? "" : ", ") + "('work" + db_version_name_suffix(k) + "', 'editor1', " +
                std::to_string(1000 + k) + ", 0, 0, LOCALTIMESTAMP)";
    ASSERT_EQ(q("INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, creation_time) VALUES " +
                values),
              "");
  };
  take(1, 99);
  v.version_id = next_version_++;
  ASSERT_EQ(DB_versions_def_insert(admin->get(), &v, 1, stored, 0), 0);
  EXPECT_EQ(narrow(stored), "work0a");
  take(101, 159);
  v.version_id = next_version_++;
  ASSERT_EQ(DB_versions_def_insert(admin->get(), &v, 1, stored, 0), 0);
  EXPECT_EQ(narrow(stored), "worka0");
  take(161, 255);
  v.version_id = next_version_++;
  ASSERT_EQ(DB_versions_def_insert(admin->get(), &v, 1, stored, 0), 0);
  EXPECT_EQ(narrow(stored), "work00");
  v.version_id = next_version_++;
  EXPECT_EQ(DB_versions_def_insert(admin->get(), &v, 1, stored, 0), -177);  // all 256 suffixes taken
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_versions WHERE owner = 'editor1' AND name LIKE 'work%'"), "257");
  // An empty description is NULL in the plain insert.
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_versions WHERE name = 'work' AND description IS NULL"), "1");

  // The engine insert numbers without leading zeros, and refuses a taken name without
  // the option.
  auto ed = as("editor1", 904);
  DB_VERSION_INFO e = version("edits", 0);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 9, e.version_id), "");
  ASSERT_EQ(DB_sp_versions_def_insert(ed->get(), &e, 0, stored, 0), 0);
  e.version_id = next_version_++;
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 9, e.version_id), "");
  EXPECT_EQ(DB_sp_versions_def_insert(ed->get(), &e, 0, stored, 0), -177);
  EXPECT_EQ(DB_sp_versions_def_insert(ed->get(), &e, 1, stored, 0), 0);
  EXPECT_EQ(narrow(stored), "edits1");
  DB_VERSION_INFO got;
  ASSERT_EQ(DB_version_get_by_name(ed->get(), u"EDITOR1", u"edits1", &got), 0);
  EXPECT_EQ(got.version_id, e.version_id);
  EXPECT_EQ(narrow(got.parent_name), "DEFAULT");
  EXPECT_EQ(DB_version_get_by_id(ed->get(), 99999, &got), -126);
}

TEST_F(StateTree, VersionNamesSplitAtTheirLastDotOutsideQuotes) {
  auto ed = as("editor1", 905);
  struct Case {
    const char16_t* text;
    int rc;
    const char* owner;
    const char* name;
  } cases[] = {
      {u"EDITOR1.Working", 0, "editor1", "Working"},
      {u"Working", 0, "editor1", "Working"},  // the connected user's
      {u"\"a.b\".Edit", 0, "a.b", "Edit"},  // a dot inside quotes does not split
      {u"\"Gis\".Edit", 0, "Gis", "Edit"},  // a quoted owner keeps its case
      {u"gis.", QO_INVALID_VERSION_NAME, "", ""},
      {u"owner_name_that_is_far_longer_than_32.v", QO_INVALID_VERSION_NAME, "", ""},
      {u"gis.vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv", 0, "gis", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
      {u"gis.vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv", QO_INVALID_VERSION_NAME, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(narrow(k.text));
    VYRWCHAR owner[DB_VERSION_OWNER_LEN] = u"x", name[DB_VERSION_NAME_LEN] = u"x";
    EXPECT_EQ(DB_version_parse_name(ed->get(), k.text, owner, name), k.rc);
    if (k.rc == 0) {
      EXPECT_EQ(narrow(owner), k.owner);
      EXPECT_EQ(narrow(name), k.name);
    }
  }
}

TEST_F(StateTree, TwoConnectionsMovingOneVersionOnlyOneWins) {
  auto one = as("editor1", 905), two = as("editor1", 906);
  ASSERT_TRUE(one->ok() && two->ok());
  DB_STATE_INFO base = state(one->get(), 0);
  int64_t a = child(one->get(), base), b = child(one->get(), base);
  DB_VERSION_INFO v = version("move", 0);
  VYRWCHAR stored[DB_VERSION_NAME_LEN];
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 9, v.version_id), "");
  ASSERT_EQ(DB_sp_versions_def_insert(one->get(), &v, 0, stored, 0), 0);

  // The first holds its move open in its user transaction; the second waits for it.
  ASSERT_EQ(DB_sp_versions_def_change_state(one->get(), &v, a, 1), 0);
  int second = 1;
  std::thread t([&] { second = DB_sp_versions_def_change_state(two->get(), &v, b, 0); });
  // Commit only once the second is seen blocked on the first's row lock, so the test
  // exercises the wait and not merely a late start.
  // pg_locks, unlike the activity view, shows other roles' waits to an ordinary role.
  const std::string waiting = "SELECT count(*) > 0 FROM pg_locks WHERE NOT granted AND pid IN (" +
                              std::to_string(PQbackendPID(two->get()->primary)) + ", " +
                              std::to_string(PQbackendPID(two->get()->secondary)) + ")";
  bool blocked = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !blocked && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    blocked = q(waiting) == "t";
  EXPECT_TRUE(blocked) << "the second connection never waited for the first";
  ASSERT_EQ(db_trans_commit(one->get()), 0);
  t.join();
  EXPECT_EQ(second, -174);
  EXPECT_EQ(q("SELECT state_id FROM vyr.vyr_versions WHERE name = 'move'"), std::to_string(a));
  DB_VERSION_INFO gone = version("nothere", 0);
  EXPECT_EQ(DB_sp_versions_def_change_state(two->get(), &gone, a, 0), -126);
  free(base.lineage_list);
}

TEST_F(StateTree, AnotherUsersRefusalsChangeNothing) {
  auto ed = as("editor1", 907);
  auto other = as("editor2", 908);
  ASSERT_TRUE(ed->ok() && other->ok());
  DB_STATE_INFO base = state(ed->get(), 0);
  int64_t a = child(ed->get(), base);
  DB_VERSION_INFO v = version("mine", a, 0);  // private
  wcopy_utf8(v.description, DB_VERSION_DESCRIPTION_LEN, "kept");
  VYRWCHAR stored[DB_VERSION_NAME_LEN];
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 9, v.version_id), "");
  ASSERT_EQ(DB_sp_versions_def_insert(ed->get(), &v, 0, stored, 0), 0);
  std::string before = q("SELECT name, status, state_id, description FROM vyr.vyr_versions ORDER BY version_id");
  std::string states = q("SELECT state_id, closing_time FROM vyr.vyr_states ORDER BY state_id");

  DB_VERSION_INFO change = v;
  change.status = 1;
  wcopy_utf8(change.description, DB_VERSION_DESCRIPTION_LEN, "taken");
  EXPECT_EQ(DB_sp_versions_def_update(other->get(), &change), -25);
  EXPECT_EQ(DB_sp_versions_def_delete(other->get(), u"editor1", u"mine"), -25);
  EXPECT_EQ(DB_sp_versions_def_rename(other->get(), u"editor1", u"mine", u"yours"), -126);
  EXPECT_EQ(DB_sp_versions_def_change_state(other->get(), &v, 0, 0), -25);
  const int64_t ids[] = {a};
  EXPECT_EQ(DB_sp_states_def_delete(other->get(), ids, 1), -25);
  DB_STATE_INFO sa = state(ed->get(), a);
  sa.closing_time = 0;
  int64_t closing = -1;
  EXPECT_EQ(DB_sp_states_def_update(other->get(), &sa, &closing), -25);
  // The owner bit names another owner only for the admin.
  DB_VERSION_INFO forged = version("forged", 0, DB_VERSION_STATUS_OWNER_GIVEN);
  ASSERT_EQ(give_drawn_id(db_->name(), "editor2", 9, forged.version_id), "");
  ASSERT_EQ(DB_sp_versions_def_insert(other->get(), &forged, 0, stored, 0), 0);
  EXPECT_EQ(q("SELECT owner FROM vyr.vyr_versions WHERE name = 'forged'"), "editor2");
  EXPECT_EQ(q("DELETE FROM vyr.vyr_versions WHERE name = 'forged'"), "");

  EXPECT_EQ(q("SELECT name, status, state_id, description FROM vyr.vyr_versions ORDER BY version_id"), before);
  EXPECT_EQ(q("SELECT state_id, closing_time FROM vyr.vyr_states ORDER BY state_id"), states);
  // The owner may.
  EXPECT_EQ(DB_sp_versions_def_rename(ed->get(), u"editor1", u"mine", u"ours"), 0);
  EXPECT_EQ(DB_sp_versions_def_delete(ed->get(), u"editor1", u"ours"), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_versions WHERE owner = 'editor1'"), "0");
  free(base.lineage_list);
  free(sa.lineage_list);
}

TEST_F(StateTree, TrimRetriesDeadlocksWithTheSettingsPause) {
  setenv("VYR_STATE_RETRY_MS", "10", 1);
  EXPECT_EQ(db_state_retry_pause_ms(), 10);
  unsetenv("VYR_STATE_RETRY_MS");
  EXPECT_EQ(db_state_retry_pause_ms(), 2000);
}

}  // namespace
}  // namespace vyr::pg::testing
