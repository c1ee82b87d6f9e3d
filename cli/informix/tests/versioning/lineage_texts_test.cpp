// Informix's lineage texts: a state's lineage with values or markers and the slot it
// fills, the part of a lineage another state does not share, the shared past, the
// lineage from a start state, the subquery the archive reads embed, lists of state ids,
// and the modified-table reads over those texts.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

namespace ifx = vyr::informix;

// Runs of blanks as one, none at either end.
std::string normal(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A taken text as narrow text ("<null>" for none), freed.
std::string take(VYRWCHAR* t) {
  if (!t) return "<null>";
  std::string s = vyr::core::narrow(t);
  std::free(t);
  return s;
}

// A state with its ancestors (state 0 first), its lineage list owned here.
struct State {
  DB_STATE_INFO s{};
  State(int64_t id, int64_t lineage, const std::vector<int64_t>& ancestors) {
    s.state_id = id;
    s.lineage_name = lineage;
    EXPECT_EQ(vyr::common::db_lineage_encode(ancestors.data(), int32_t(ancestors.size()), &s.lineage_list), 0);
    s.lineage_count = int32_t(ancestors.size());
  }
  ~State() { std::free(s.lineage_list); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

std::string slot(DB_INSTANCE* inst, ifx::LineageSlot which) { return vyr::core::narrow(ifx::db_lineage_slot(inst, which)->text); }

constexpr const char* kTwelve =
    "SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE "
    "l.lineage_name = 7 AND l.lineage_id <= 12";

class InformixLineageTexts : public ifxtest::ScriptedEngine {};

// State 12 of lineage 7: the text with its values, kinds 4 and 5 each filling their own
// slot, the marker form, and a kind that fills no slot.
TEST_F(InformixLineageTexts, AStatesLineageFillsTheSlotOfItsKind) {
  State st(12, 7, {0, 4, 9});
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_lineage_string(inst_, &st.s, nullptr, 0, &t, 0, 0, 4), 0);
  EXPECT_EQ(normal(take(t)), kTwelve);
  EXPECT_EQ(slot(inst_, ifx::kSourceSlot), " SL.lineage_name = 7 AND SL.lineage_id <= 12");
  EXPECT_EQ(ifx::db_lineage_slot(inst_, ifx::kSourceSlot)->state, 12);

  State diff(20, 8, {0, 4});
  ASSERT_EQ(DB_state_lineage_string(inst_, &diff.s, nullptr, 0, &t, 1, 0, 5), 0);
  EXPECT_EQ(normal(take(t)),
            "SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l "
            "WHERE l.lineage_name = ? AND l.lineage_id <= ?");
  EXPECT_EQ(slot(inst_, ifx::kDifferenceSlot), " SL.lineage_name = ? AND SL.lineage_id <= ? ");
  EXPECT_EQ(ifx::db_lineage_slot(inst_, ifx::kDifferenceSlot)->name, 8);
  EXPECT_EQ(slot(inst_, ifx::kSourceSlot), " SL.lineage_name = 7 AND SL.lineage_id <= 12");

  // The restore's kind 6 (and every other) writes no slot.
  ifx::db_lineage_slots_clear(inst_);
  ASSERT_EQ(DB_state_lineage_string(inst_, &st.s, nullptr, 0, &t, 0, 0, 6), 0);
  EXPECT_EQ(normal(take(t)), kTwelve);
  for (ifx::LineageSlot k : {ifx::kSourceSlot, ifx::kDifferenceSlot, ifx::kFirstSublineageSlot,
                             ifx::kSecondSublineageSlot, ifx::kPastSlot})
    EXPECT_FALSE(ifx::db_lineage_slot(inst_, k)->set) << k;
}

// The tree: 0 - 4 - 9 - 12 on lineage 7; 4 - 15 on lineage 8.
TEST_F(InformixLineageTexts, SublineagesAfterTheCommonAncestor) {
  State s12(12, 7, {0, 4, 9}), s9(9, 7, {0, 4}), s15(15, 8, {0, 4});
  struct Case {
    const char* what;
    const DB_STATE_INFO* a;
    const DB_STATE_INFO* b;
    int32_t selector;
    const char* text;  // null: none
    int64_t ancestor;  // -5: left as it was
    ifx::LineageSlot slot;
    const char* predicate;
  } cases[] = {
      {"a = b", &s12.s, &s12.s, 0, nullptr, -5, ifx::kFirstSublineageSlot, nullptr},
      {"a an ancestor of b", &s9.s, &s12.s, 0, nullptr, -5, ifx::kFirstSublineageSlot, nullptr},
      {"b against its ancestor a", &s12.s, &s9.s, 1,
       "l.lineage_name = 7 AND l.lineage_id <= 12 AND l.lineage_id > 9", 9, ifx::kFirstSublineageSlot,
       " SL.lineage_name = 7 AND SL.lineage_id <= 12 AND SL.lineage_id > 9"},
      {"branches, second slot", &s15.s, &s12.s, 2,
       "l.lineage_name = 8 AND l.lineage_id <= 15 AND l.lineage_id > 4", 4, ifx::kSecondSublineageSlot,
       " SL.lineage_name = 8 AND SL.lineage_id <= 15 AND SL.lineage_id > 4"},
  };
  for (const Case& c : cases) {
    ifx::db_lineage_slots_clear(inst_);
    int64_t ancestor = -5;
    VYRWCHAR* t = nullptr;
    ASSERT_EQ(DB_state_sublineage_string(inst_, c.a, c.b, nullptr, 0, &ancestor, &t, 0, c.selector), 0) << c.what;
    const std::string text = take(t);
    if (!c.text) {
      EXPECT_EQ(text, "<null>") << c.what;
    } else {
      EXPECT_EQ(normal(text),
                std::string("SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id FROM "
                            "VYRSCRIPT:vyr.state_lineages l WHERE ") +
                    c.text)
          << c.what;
    }
    EXPECT_EQ(ancestor, c.ancestor) << c.what;
    EXPECT_EQ(slot(inst_, c.slot), c.predicate ? c.predicate : "") << c.what;
    if (c.predicate) EXPECT_EQ(ifx::db_lineage_slot(inst_, c.slot)->lower, c.ancestor) << c.what;
  }
  VYRWCHAR* t = nullptr;
  EXPECT_EQ(DB_state_sublineage_string(inst_, &s12.s, &s9.s, nullptr, 0, nullptr, &t, 0, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(t, nullptr);
}

// The shared past names the engine's table without its database; a second call on one
// stream leaves only its own predicate; a child of the base state on the other's
// lineage has none.
TEST_F(InformixLineageTexts, ThePastSublineageKeepsTheLastPredicate) {
  State s12(12, 7, {0, 4, 9}), s15(15, 8, {0, 4}), s9(9, 7, {0, 4}), s4(4, 7, {0});
  VYRWCHAR* t = nullptr;
  int64_t ancestor = 0;
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, &s12.s, &s15.s, nullptr, 0, &ancestor, &t), 0);
  EXPECT_EQ(normal(take(t)),
            "SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id FROM vyr.state_lineages l WHERE "
            "l.lineage_name = 7 AND l.lineage_id <= 4");
  EXPECT_EQ(slot(inst_, ifx::kPastSlot), " SL.lineage_name = 7 AND  SL.lineage_id <= 4");
  // Against an ancestor: the past runs up to that ancestor.
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, &s12.s, &s9.s, nullptr, 0, &ancestor, &t), 0);
  EXPECT_EQ(normal(take(t)),
            "SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id FROM vyr.state_lineages l WHERE "
            "l.lineage_name = 7 AND l.lineage_id <= 9");
  EXPECT_EQ(ancestor, 9);
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, &s15.s, &s12.s, nullptr, 0, &ancestor, &t), 0);
  EXPECT_EQ(normal(take(t)),
            "SELECT /*+AVOID_INDEX(l lineage_id_idx), AVOID_FULL(l)*/ l.lineage_id FROM vyr.state_lineages l WHERE "
            "l.lineage_name = 8 AND l.lineage_id <= 4");
  EXPECT_EQ(slot(inst_, ifx::kPastSlot), " SL.lineage_name = 8 AND  SL.lineage_id <= 4");
  ASSERT_EQ(DB_state_past_sublineage_string(inst_, &s4.s, &s12.s, nullptr, 0, &ancestor, &t), 0);
  EXPECT_EQ(t, nullptr);
}

// From a start state on: inclusive with the directive, exclusive without it (markers
// or values by the record), and a start off the lineage -190 with no text.
TEST_F(InformixLineageTexts, PartialLineagesFromAStartState) {
  State s12(12, 7, {0, 4, 9});
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(DB_state_partial_lineage_string(inst_, &s12.s, 4, nullptr, &t), 0);
  EXPECT_EQ(normal(take(t)), std::string(kTwelve) + " AND l.lineage_id >= 4");
  EXPECT_EQ(DB_state_partial_lineage_string(inst_, &s12.s, 5, nullptr, &t), QO_STATE_NOT_IN_LINEAGE);
  EXPECT_EQ(t, nullptr);
  State root(0, 0, {});
  EXPECT_EQ(DB_state_partial_lineage_string(inst_, &root.s, 0, nullptr, &t), QO_STATE_NOT_IN_LINEAGE);

  for (int32_t bind : {0, 1}) {
    DB_LINEAGE_SUBQUERY q{};
    q.bind = bind;
    ASSERT_EQ(DB_state_partial_sublineage_subquery(inst_, &s12.s, 4, &q), 0);
    EXPECT_EQ(normal(take(q.text)),
              bind ? "SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND "
                     "l.lineage_id <= ? AND l.lineage_id > ?"
                   : "SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = 7 AND "
                     "l.lineage_id <= 12 AND l.lineage_id > 4");
    EXPECT_EQ(q.low_id, 4);
    EXPECT_EQ(q.high_id, 12);
    EXPECT_EQ(q.lineage_name, 7);
  }
  DB_LINEAGE_SUBQUERY q{};
  EXPECT_EQ(DB_state_partial_sublineage_subquery(inst_, &s12.s, 12, &q), QO_STATE_NOT_IN_LINEAGE);
  EXPECT_EQ(q.text, nullptr);
}

// The subqueries the server hands to a save to base or a trim: with markers or their
// values by the record's bind flag, and the record given the values its markers take. A
// partial lineage from a start off the state's lineage is -190 with no text; a list of
// one id has the same lower and upper bound.
TEST_F(InformixLineageTexts, SubqueriesOfALineageAPartOfItAndAList) {
  State s12(12, 7, {0, 4, 9});
  const int64_t ids[] = {4, 9, 12};
  const std::string head = "SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ";
  struct Case {
    const char* what;
    int (*make)(DB_INSTANCE*, const DB_STATE_INFO*, const int64_t*, DB_LINEAGE_SUBQUERY*);
    std::string markers, values;
    int64_t low, high;
  };
  const Case cases[] = {
      {"lineage",
       [](DB_INSTANCE* i, const DB_STATE_INFO* s, const int64_t*, DB_LINEAGE_SUBQUERY* q) {
         return DB_state_lineage_subquery(i, s, q);
       },
       head + "? AND l.lineage_id <= ?", head + "7 AND l.lineage_id <= 12", 0, 12},
      {"part from 4",
       [](DB_INSTANCE* i, const DB_STATE_INFO* s, const int64_t*, DB_LINEAGE_SUBQUERY* q) {
         return DB_state_partial_lineage_subquery(i, s, 4, q);
       },
       head + "? AND l.lineage_id <= ? AND l.lineage_id >= ?", head + "7 AND l.lineage_id <= 12 AND l.lineage_id >= 4",
       4, 12},
      {"list 4 to 12",
       [](DB_INSTANCE* i, const DB_STATE_INFO*, const int64_t* list, DB_LINEAGE_SUBQUERY* q) {
         return DB_state_list_subquery(i, list, 3, 7, q);
       },
       head + "? AND l.lineage_id <= ? AND l.lineage_id >= ?", head + "7 AND l.lineage_id <= 12 AND l.lineage_id >= 4",
       4, 12},
      {"list of one",
       [](DB_INSTANCE* i, const DB_STATE_INFO*, const int64_t* list, DB_LINEAGE_SUBQUERY* q) {
         return DB_state_list_subquery(i, list + 1, 1, 7, q);
       },
       head + "? AND l.lineage_id <= ? AND l.lineage_id >= ?", head + "7 AND l.lineage_id <= 9 AND l.lineage_id >= 9",
       9, 9},
  };
  for (const Case& c : cases)
    for (int32_t bind : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (bind ? ", markers" : ", values"));
      DB_LINEAGE_SUBQUERY q{};
      q.bind = bind;
      ASSERT_EQ(c.make(inst_, &s12.s, ids, &q), 0);
      EXPECT_EQ(normal(take(q.text)), bind ? c.markers : c.values);
      EXPECT_EQ(q.low_id, c.low);
      EXPECT_EQ(q.high_id, c.high);
      EXPECT_EQ(q.lineage_name, 7);
    }
  DB_LINEAGE_SUBQUERY q{};
  EXPECT_EQ(DB_state_partial_lineage_subquery(inst_, &s12.s, 5, &q), QO_STATE_NOT_IN_LINEAGE);
  EXPECT_EQ(q.text, nullptr);
  EXPECT_EQ(DB_state_list_subquery(inst_, ids, 0, 7, &q), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.faults(), "");
}

// The tables a stretch modified, read over this back-end's own texts: the database form
// of the lineages table and the directive are taken, the values bound; any other text
// is refused before a statement.
TEST_F(InformixLineageTexts, ModifiedTablesOverTheBackEndsOwnTexts) {
  State s12(12, 7, {0, 4, 9});
  DB_LINEAGE_SUBQUERY q{};
  ASSERT_EQ(DB_state_partial_sublineage_subquery(inst_, &s12.s, 4, &q), 0);
  VYRWCHAR* lineage = nullptr;
  ASSERT_EQ(DB_state_lineage_string(inst_, &s12.s, nullptr, 0, &lineage, 0, 0, 0), 0);
  struct Case {
    const VYRWCHAR* text;
    const char* sql;
    std::vector<std::string> binds;
  } cases[] = {
      {q.text,
       "SELECT registration_id FROM VYRSCRIPT:vyr.mvtables_modified WHERE state_id IN (SELECT l.lineage_id FROM "
       "VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > ?)",
       {"7", "12", "4"}},
      {lineage,
       "SELECT registration_id FROM VYRSCRIPT:vyr.mvtables_modified WHERE state_id IN (SELECT l.lineage_id FROM "
       "VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?)",
       {"7", "12"}},
      {u"9, 12", "SELECT registration_id FROM VYRSCRIPT:vyr.mvtables_modified WHERE state_id IN (?,?)", {"9", "12"}},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    odbc_.binds(c.binds);
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"3"});
    odbc_.row({"5"});
    MUB_BITMAP* bm = MUB_Bitmap_Create(8, 0);
    ASSERT_EQ(DB_state_list_get_modified_mvtables(inst_, u"", c.text, nullptr, bm), 0) << odbc_.faults();
    // Registrations 3 and 5: bits 2 and 4.
    EXPECT_EQ(MUB_Bitmap_Scan(bm, 0, 1), 2);
    EXPECT_EQ(MUB_Bitmap_Scan(bm, 3, 1), 4);
    EXPECT_EQ(MUB_Bitmap_Scan(bm, 5, 1), -1);
    MUB_Bitmap_Destroy(bm);
  }
  std::free(q.text);
  std::free(lineage);
  MUB_BITMAP* bm = MUB_Bitmap_Create(8, 0);
  for (const VYRWCHAR* bad :
       {u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = 7 OR 1 = 1",
        u"SELECT /*+FULL(l)*/ l.lineage_id FROM vyr.state_lineages l WHERE l.lineage_name = 7 AND l.lineage_id <= 12",
        u"SELECT l.lineage_id FROM x;drop l WHERE l.lineage_name = 7 AND l.lineage_id <= 12"})
    EXPECT_EQ(DB_state_list_get_modified_mvtables(inst_, u"", bad, nullptr, bm), QO_INVALID_PARAM_VALUE)
        << vyr::core::narrow(bad);
  MUB_Bitmap_Destroy(bm);
}

}  // namespace

namespace {

// A formatter that writes "<n ids>" for the ids it is given.
int count_formatter(const int64_t*, int32_t count, VYRWCHAR** text) {
  const std::u16string t = u"<" + vyr::core::widen(std::to_string(count)) + u" ids>";
  *text = static_cast<VYRWCHAR*>(std::calloc(t.size() + 1, sizeof(VYRWCHAR)));
  std::copy(t.begin(), t.end(), *text);
  return 0;
}

constexpr const char* kByName =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
    "VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_name = ?";

class InformixStateLists : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->vyr_id = 41;
    ASSERT_EQ(DB_log_init(inst_), 0);
  }
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
  // A new temporary log file `name` of data id `id` with the ids 1 .. count, written in
  // arrays of 100 on the secondary connection.
  void expect_list_log(const char* name, const char* id, int count) {
    expect(kByName);
    odbc_.binds({name});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    if (!probed_) {
      for (const char* probe : {"SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfiles ",
                                "SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfile_data ",
                                "SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual"})
        secondary(probe);
      probed_ = true;
    }
    secondary("SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({id});
    secondary(
        "INSERT INTO VYRSCRIPT:editor1_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  "
        "registration_id,  flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  "
        "logfile_data_table) VALUES (?,?,?,?,?,?,?,?,?,?)");
    odbc_.binds({name, id, id, "-1", "10", "41", "<null>", "vyrscript", "editor1", "vyr_logfile_data"});
    for (int first = 1; first <= count; first += 100) {
      secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
      for (int i = first; i < first + 100 && i <= count; ++i) odbc_.binds({id, std::to_string(i)});
    }
  }
  void expect_deleted(const std::string& id) {
    secondary(("DELETE FROM VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_id = " + id).c_str());
    secondary(("DELETE FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE logfile_data_id = " + id).c_str());
  }
  // The catalogue row of temporary log file `name` of data id `id`.
  void log_row(const char* name, const char* id) {
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({name, id, id, "-1", "10", "41", nullptr});
  }
  bool probed_ = false;
};

// 149 ids go to the caller's formatter, 150 to a temporary log file selected back by
// its data id; a second long list deletes the first log file before it makes its own,
// and the release deletes the last.
TEST_F(InformixStateLists, LongListsGoThroughATemporaryLogFileMadeAfresh) {
  std::vector<int64_t> ids(150);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i + 1);
  VYRWCHAR* t = nullptr;
  void* formatter = reinterpret_cast<void*>(&count_formatter);
  EXPECT_EQ(DB_state_list_string(inst_, ids.data(), 149, formatter, &t), 0);
  EXPECT_EQ(take(t), "<149 ids>");
  expect_list_log("XX00000041_0", "8", 150);
  ASSERT_EQ(DB_state_list_string(inst_, ids.data(), 150, formatter, &t), 0) << odbc_.faults();
  EXPECT_EQ(normal(take(t)),
            "SELECT DISTINCT vyr_row_id FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE "
            "VYRSCRIPT:editor1_vyr_logfile_data.logfile_data_id = 8");
  // The second deletes the first (its row found by name) before it makes its own.
  expect(kByName);
  odbc_.binds({"XX00000041_0"});
  log_row("XX00000041_0", "8");
  expect_deleted("8");
  expect_list_log("XX00000041_1", "9", 150);
  ASSERT_EQ(DB_state_list_string(inst_, ids.data(), 150, formatter, &t), 0) << odbc_.faults();
  EXPECT_EQ(normal(take(t)),
            "SELECT DISTINCT vyr_row_id FROM VYRSCRIPT:editor1_vyr_logfile_data WHERE "
            "VYRSCRIPT:editor1_vyr_logfile_data.logfile_data_id = 9");
  // The release deletes the last one; a second release has none left.
  expect(kByName);
  odbc_.binds({"XX00000041_1"});
  log_row("XX00000041_1", "9");
  expect_deleted("9");
  EXPECT_EQ(DB_state_list_string_free(inst_, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(DB_state_list_string_free(inst_, nullptr), 0);
}

// An id above 2147483647 keeps a list of any length out of a log file.
TEST_F(InformixStateLists, AnIdBeyondThirtyTwoBitsKeepsTheListInLine) {
  std::vector<int64_t> ids(10000);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i + 1);
  ids[5000] = 2147483648LL;
  VYRWCHAR* t = nullptr;
  EXPECT_EQ(DB_state_list_string(inst_, ids.data(), 10000, reinterpret_cast<void*>(&count_formatter), &t), 0);
  EXPECT_EQ(take(t), "<10000 ids>");
}

}  // namespace
