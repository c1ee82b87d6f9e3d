// The Oracle road model's commit and rollback of its tables: whatever a transaction did
// to them (rows added at the end, rows changed or dropped, tables made or dropped, on one
// side or both), the side brought over ends holding the other's rows exactly.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_bed/ora_mv_road_model.h"
#include "vyr/testing/sql_model.h"

namespace {

using vyr::ora::testing::MadeTables;
using vyr::ora::testing::MvRoadModel;
using RoadTables = vyr::ora::testing::TrackedTables<MadeTables::Row>;

MadeTables::Row road_row(int id, const std::string& text) { return {{"OBJECTID", std::to_string(id)}, {"DESCR", text}}; }

// Two sides holding the same rows, their changes forgotten, as after a commit.
void road_tables_settled(RoadTables& a, RoadTables& b) {
  for (int i = 1; i <= 3; ++i) a["EDITOR1.T"].push_back(road_row(i, "t"));
  a["EDITOR1.U"].push_back(road_row(1, "u"));
  b = a;
  a.forget_changes();
  b.forget_changes();
}

struct RoadTablesCase {
  const char* name;
  std::function<void(RoadTables& moved, RoadTables& other)> change;
};

TEST(RoadModelTables, TheSideBroughtOverHoldsTheOthersRows) {
  const std::vector<RoadTablesCase> cases = {
      {"rows appended", [](RoadTables& m, RoadTables&) { m.append("EDITOR1.T", road_row(4, "new")); }},
      {"rows appended to a new table", [](RoadTables& m, RoadTables&) { m.append("EDITOR1.NEW", road_row(1, "n")); }},
      {"rows appended, then an old one changed",
       [](RoadTables& m, RoadTables&) {
         m.append("EDITOR1.T", road_row(4, "new"));
         m.at("EDITOR1.T")[0]["DESCR"] = "changed";
       }},
      {"an old row changed, then rows appended",
       [](RoadTables& m, RoadTables&) {
         m["EDITOR1.T"][1]["DESCR"] = "changed";
         m.append("EDITOR1.T", road_row(4, "new"));
       }},
      {"a row dropped, then rows appended",
       [](RoadTables& m, RoadTables&) {
         m["EDITOR1.T"].erase(m["EDITOR1.T"].begin());
         m.append("EDITOR1.T", road_row(4, "new"));
       }},
      {"rows appended, then the table dropped",
       [](RoadTables& m, RoadTables&) {
         m.append("EDITOR1.T", road_row(4, "new"));
         m.erase("EDITOR1.T");
       }},
      {"rows appended on both sides",
       [](RoadTables& m, RoadTables& o) {
         m.append("EDITOR1.T", road_row(4, "mine"));
         o.append("EDITOR1.T", road_row(4, "other"));
         o.append("EDITOR1.T", road_row(5, "other"));
       }},
      {"two rows appended on each side",
       [](RoadTables& m, RoadTables& o) {
         m.append("EDITOR1.T", road_row(4, "mine"));
         m.append("EDITOR1.T", road_row(5, "mine"));
         o.append("EDITOR1.T", road_row(4, "other"));
         o.append("EDITOR1.T", road_row(5, "other"));
       }},
      {"rows appended on the other side only",
       [](RoadTables&, RoadTables& o) { o.append("EDITOR1.U", road_row(2, "other")); }},
      {"rows appended here, an old row changed there",
       [](RoadTables& m, RoadTables& o) {
         m.append("EDITOR1.T", road_row(4, "new"));
         o["EDITOR1.T"][2]["DESCR"] = "other";
       }},
      {"every table reached", [](RoadTables& m, RoadTables&) {
         m.append("EDITOR1.T", road_row(4, "new"));
         for (auto it = m.begin(); it != m.end(); ++it) it->second.clear();
       }},
  };
  for (const RoadTablesCase& k : cases)
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (commit ? ", committed" : ", rolled back"));
      RoadTables made, committed;
      road_tables_settled(made, committed);
      // A commit brings the committed rows to the transaction's, a rollback the other way.
      RoadTables& into = commit ? committed : made;
      RoadTables& from = commit ? made : committed;
      k.change(from, into);
      MvRoadModel::take_rows(into, from);
      EXPECT_EQ(from.as_map(), into.as_map());
      // And again after a second change of the same kind, now that both sides forgot theirs.
      k.change(from, into);
      MvRoadModel::take_rows(into, from);
      EXPECT_EQ(from.as_map(), into.as_map());
    }
}

// One transaction's work on the model's rows, done to its tables and to a plain map.
using RoadRows = std::map<std::string, std::vector<MadeTables::Row>>;
struct RoadStep {
  const char* name;
  std::function<void(RoadTables& tables, RoadRows& plain, int n)> apply;
};

// What the model's statements do to a transaction's rows: inserts append, updates and
// deletes reach earlier rows, a rollback to an insert's savepoint cuts a table back.
const std::vector<RoadStep>& road_steps() {
  static const std::vector<RoadStep> steps = {
      {"insert", [](RoadTables& t, RoadRows& p, int n) {
         t.append("EDITOR1.T", road_row(100 + n, "inserted"));
         p["EDITOR1.T"].push_back(road_row(100 + n, "inserted"));
       }},
      {"insert into another table", [](RoadTables& t, RoadRows& p, int n) {
         t.append("EDITOR1.U", road_row(100 + n, "inserted"));
         p["EDITOR1.U"].push_back(road_row(100 + n, "inserted"));
       }},
      {"update of the first row", [](RoadTables& t, RoadRows& p, int n) {
         if (p["EDITOR1.T"].empty()) return;
         t["EDITOR1.T"][0]["DESCR"] = p["EDITOR1.T"][0]["DESCR"] = "updated " + std::to_string(n);
       }},
      {"update of the last row", [](RoadTables& t, RoadRows& p, int n) {
         if (p["EDITOR1.T"].empty()) return;
         t.at("EDITOR1.T").back()["DESCR"] = p["EDITOR1.T"].back()["DESCR"] = "updated " + std::to_string(n);
       }},
      {"delete of the first row", [](RoadTables& t, RoadRows& p, int) {
         if (p["EDITOR1.T"].empty()) return;
         t["EDITOR1.T"].erase(t["EDITOR1.T"].begin());
         p["EDITOR1.T"].erase(p["EDITOR1.T"].begin());
       }},
      {"rollback to a savepoint", [](RoadTables& t, RoadRows& p, int) {
         if (p["EDITOR1.T"].size() < 2) return;
         t["EDITOR1.T"].resize(p["EDITOR1.T"].size() - 1);
         p["EDITOR1.T"].pop_back();
       }},
      {"insert into a new table", [](RoadTables& t, RoadRows& p, int n) {
         const std::string table = "EDITOR1.N" + std::to_string(n % 3);
         t.append(table, road_row(n, "new"));
         p[table].push_back(road_row(n, "new"));
       }},
      {"drop of a new table", [](RoadTables& t, RoadRows& p, int n) {
         const std::string table = "EDITOR1.N" + std::to_string(n % 3);
         t.erase(table);
         p.erase(table);
       }},
  };
  return steps;
}

// Transactions one after another on one pair of tables, as the model's settling runs
// them: a commit brings the committed rows to the transaction's, a rollback the
// transaction's back to the committed ones. After each, both sides hold what plain maps
// holding every row would.
TEST(RoadModelTables, TransactionsInARowEndWithTheRowsAPlainCopyWouldHold) {
  RoadTables made, committed;
  RoadRows plain_made, plain_committed;
  for (int i = 1; i <= 3; ++i) {
    made.append("EDITOR1.T", road_row(i, "t"));
    plain_made["EDITOR1.T"].push_back(road_row(i, "t"));
  }
  committed = made;
  plain_committed = plain_made;
  made.forget_changes();
  committed.forget_changes();
  const auto end = [&](bool commit) {
    if (commit) {
      MvRoadModel::take_rows(committed, made);
      plain_committed = plain_made;
    } else {
      MvRoadModel::take_rows(made, committed);
      plain_made = plain_committed;
    }
  };
  const std::vector<RoadStep>& steps = road_steps();
  // Told ones first: the transactions the append shortcut must not take short.
  const std::vector<std::pair<std::vector<size_t>, bool>> told = {
      {{0, 0}, false},        // rows inserted, then rolled back
      {{0, 0}, true},         // rows inserted, then committed
      {{0, 2}, true},         // rows inserted, then an earlier row updated, committed
      {{0, 3, 0}, false},     // an inserted row updated, more inserted, rolled back
      {{2, 0}, true},         // an earlier row updated, then rows inserted
      {{0, 0, 5}, true},      // rows inserted, a savepoint's rollback takes one back
      {{0, 4, 0}, false},     // a row deleted between inserts, rolled back
      {{6, 1, 0}, true},      // inserts into a new table and two others
      {{6, 7, 6}, false},     // a new table dropped and made again, rolled back
  };
  int n = 0;
  for (const auto& [story, commit] : told) {
    ++n;
    std::string trace;
    for (const size_t step : story) {
      steps[step].apply(made, plain_made, n);
      trace += std::string(steps[step].name) + ", ";
    }
    end(commit);
    SCOPED_TRACE(trace + (commit ? "committed" : "rolled back"));
    ASSERT_EQ(plain_made, made.as_map());
    ASSERT_EQ(plain_committed, committed.as_map());
  }
  // Then a long run of mixed ones, drawn from a fixed seed.
  uint32_t seed = 12345;
  const auto draw = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int t = 0; t < 400; ++t) {
    ++n;
    std::string trace;
    for (uint32_t k = draw(5); k > 0; --k) {
      const size_t step = draw(uint32_t(steps.size()));
      steps[step].apply(made, plain_made, n);
      trace += std::string(steps[step].name) + ", ";
    }
    const bool commit = draw(3) != 0;
    end(commit);
    SCOPED_TRACE("transaction " + std::to_string(t) + ": " + trace + (commit ? "committed" : "rolled back"));
    ASSERT_EQ(plain_made, made.as_map());
    ASSERT_EQ(plain_committed, committed.as_map());
  }
}

// A table's revision, which the insert check's kept keys hang on, moves with every access
// that can change the table but an append, and with none to another table; a copy or a
// second set never shares a number with the first.
TEST(RoadModelTables, ATablesRevisionMovesWithEveryChangeButAnAppend) {
  struct Case {
    const char* name;
    std::function<void(RoadTables&)> access;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"a row appended", [](RoadTables& t) { t.append("EDITOR1.T", road_row(9, "n")); }, false},
      {"another table changed", [](RoadTables& t) { t["EDITOR1.U"][0]["DESCR"] = "x"; }, false},
      {"another table appended to", [](RoadTables& t) { t.append("EDITOR1.U", road_row(9, "n")); }, false},
      {"a read of the table", [](RoadTables& t) { (void)std::as_const(t).at("EDITOR1.T").size(); }, false},
      {"a row changed in place", [](RoadTables& t) { t["EDITOR1.T"][0]["OBJECTID"] = "7"; }, true},
      {"a row dropped", [](RoadTables& t) { t.at("EDITOR1.T").pop_back(); }, true},
      {"reached by find", [](RoadTables& t) { t.find("EDITOR1.T")->second.clear(); }, true},
      {"the table dropped", [](RoadTables& t) { t.erase("EDITOR1.T"); }, true},
      {"every table walked", [](RoadTables& t) { t.begin()->second.clear(); }, true},
      {"the set cleared", [](RoadTables& t) { t.clear(); }, true},
      {"the set assigned", [](RoadTables& t) { t = RoadTables(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadTables a, b;
    road_tables_settled(a, b);
    const uint64_t before = a.revision("EDITOR1.T");
    c.access(a);
    EXPECT_EQ(c.moves, a.revision("EDITOR1.T") != before);
    EXPECT_GE(a.revision("EDITOR1.T"), before);
  }
  RoadTables a, b;
  road_tables_settled(a, b);
  const RoadTables copy(a);
  EXPECT_NE(a.revision("EDITOR1.T"), copy.revision("EDITOR1.T"));
  EXPECT_NE(a.revision("EDITOR1.T"), b.revision("EDITOR1.T"));
}

// The versioned read model binds a real column's value as a number when it reads as a
// decimal with a point; it reads that by hand, and must agree with the pattern it stands
// for on every text: the chosen ones, then every text of up to five of these characters.
TEST(ModelDecimals, TheHandReadingAgreesWithThePattern) {
  const vyr::testing::TextPattern decimal(R"(-?[0-9]*\.[0-9]+([eE][-+]?[0-9]+)?)", vyr::testing::TextCase::kept);
  const struct {
    const char* text;
    bool decimal;
  } cases[] = {
      {"1.5", true},      {"-0.25", true},     {".5", true},          {"-.5", true},      {"12.0e3", true},
      {"1.5E-07", true},  {"3.25e+10", true},  {"1", false},          {"1.", false},      {"-", false},
      {".", false},       {"", false},         {"1.5e", false},       {"1.5e+", false},   {"1.5e3.2", false},
      {"--1.5", false},   {"+1.5", false},     {"1.5 ", false},       {" 1.5", false},    {"1,5", false},
      {"0x1.8p1", false}, {"1.5f", false},     {"1.2.3", false},      {"1e5", false},     {"<null>", false},
  };
  for (const auto& one : cases) {
    EXPECT_EQ(vyr::ora::testing::VersionedReadModel::decimal_text(one.text), one.decimal) << one.text;
    EXPECT_EQ(vyr::testing::text_match(std::string(one.text), decimal), one.decimal) << one.text;
  }
  const std::string alphabet = "-+.eE07x";
  std::vector<std::string> texts = {""};
  for (size_t from = 0, length = 1; length <= 5; ++length) {
    const size_t to = texts.size();
    for (size_t i = from; i < to; ++i)
      for (char ch : alphabet) texts.push_back(texts[i] + ch);
    from = to;
  }
  size_t decimals = 0;
  for (const std::string& text : texts) {
    const bool pattern = vyr::testing::text_match(text, decimal);
    decimals += pattern;
    ASSERT_EQ(vyr::ora::testing::VersionedReadModel::decimal_text(text), pattern) << '"' << text << '"';
  }
  EXPECT_GT(decimals, 100u);
}

}  // namespace
