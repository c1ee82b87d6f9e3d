// The Oracle road model's commit and rollback of its tables: whatever a transaction did
// to them (rows added at the end, rows changed or dropped, tables made or dropped, on one
// side or both), the side brought over ends holding the other's rows exactly.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_bed/ora_mv_road_model.h"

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

}  // namespace
