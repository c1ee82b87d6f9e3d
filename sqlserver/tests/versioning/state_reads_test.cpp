// Reading the state tree: the scans (a full scan reads the lineage table once, a
// condition is read by the where grammar and its literals bound), each state's list cut
// at its parent, a state without lineage rows skipped, the flags, the modified tables of
// a typed state list, and the range check's walk down a chain of single children.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/registry.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/bitmap.h"

namespace {

using msstest::Scripted;

constexpr const char* kStates =
    "SELECT state_id, owner, creation_time, closing_time, lineage_name, parent_state_id FROM gisdb.vyr.VYR_states";
constexpr const char* kLineageQuery =
    "SELECT lineage_id FROM gisdb.vyr.VYR_state_lineages WHERE lineage_name = ? AND lineage_id <= ? ORDER BY "
    "lineage_id";

class MssStateReads : public Scripted {
 protected:
  void state_columns() {
    odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("creation_time", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.column("closing_time", SQL_TYPE_TIMESTAMP, 23, 3, true);
    odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
    odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
  }
  void lineage_answer(std::vector<const char*> ids) {
    odbc_.expect(kLineageQuery);
    odbc_.column("lineage_id", SQL_BIGINT, 19, 0, false);
    for (const char* id : ids) odbc_.row({id});
  }
};

std::vector<int64_t> ids_of(const DB_STATE_INFO& s) {
  std::vector<int64_t> ids(size_t(s.lineage_count));
  if (s.lineage_count) {
    EXPECT_EQ(vyr::common::db_lineage_decode(s.lineage_list, s.lineage_count, ids.data()), 0);
  }
  return ids;
}

// The full scan reads the lineage table once; state 4's lineage holds 3 between its
// parent 1 and itself, so its list ends at 1; state 9 has no lineage rows and is
// skipped.
TEST_F(MssStateReads, FullScanServesListsFromTheLineageCache) {
  open_ready();
  odbc_.expect("SELECT lineage_name,lineage_id FROM gisdb.vyr.VYR_state_lineages ORDER BY lineage_name,lineage_id");
  odbc_.column("lineage_name", SQL_BIGINT, 19, 0, false);
  odbc_.column("lineage_id", SQL_BIGINT, 19, 0, false);
  for (auto r : std::vector<std::vector<const char*>>{{"0", "0"}, {"1", "0"}, {"1", "1"}, {"1", "2"},
                                                     {"4", "0"}, {"4", "1"}, {"4", "3"}, {"4", "4"}})
    odbc_.row(r);
  odbc_.expect((std::string(kStates) + " WHERE 1 = 1 ORDER BY state_id").c_str());
  state_columns();
  odbc_.row({"0", "vyr", "2026-01-01 10:00:00", nullptr, "0", "0"});
  odbc_.row({"1", "editor1", "2026-01-02 10:00:00", "2026-01-02 11:00:00", "1", "0"});
  odbc_.row({"2", "editor1", "2026-01-03 10:00:00", nullptr, "1", "1"});
  odbc_.row({"4", "editor2", "2026-01-04 10:00:00", nullptr, "4", "1"});
  odbc_.row({"9", "editor2", "2026-01-05 10:00:00", nullptr, "9", "4"});
  struct Want {
    int64_t id;
    std::vector<int64_t> list;
    bool closed;
  };
  const Want want[] = {{0, {}, false}, {1, {0}, true}, {2, {0, 1}, false}, {4, {0, 1}, false}};
  DB_STATE_INFO s{};
  int rc = DB_state_scan(inst_, 1, u"1 = 1 order by state_id", 1, &s);
  for (const Want& w : want) {
    ASSERT_EQ(rc, 0) << "state " << w.id;
    EXPECT_EQ(s.state_id, w.id);
    EXPECT_EQ(ids_of(s), w.list) << "state " << w.id;
    EXPECT_EQ(s.closing_time != 0, w.closed) << "state " << w.id;
    EXPECT_EQ(std::string(s.tag), "StA");
    rc = DB_state_scan(inst_, 2, u"1 = 1 order by state_id", 1, &s);
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS) << "state 9 is skipped, then the end";
  EXPECT_EQ(DB_state_scan(inst_, 2, nullptr, 1, &s), QO_SCAN_NOT_OPEN);
  EXPECT_EQ(DB_state_scan(inst_, 3, nullptr, 1, &s), 0);
}

// A condition is read by the grammar: its literal is bound and the scan ordered by
// state id; each state's list comes from the lineage query with the parent as stop.
// Text outside the grammar sends nothing.
TEST_F(MssStateReads, ConditionsAreBoundNeverPasted) {
  open_ready();
  odbc_.expect((std::string(kStates) + " WHERE owner = ? ORDER BY state_id").c_str());
  odbc_.binds({"editor1"});
  state_columns();
  odbc_.row({"2", "editor1", "2026-01-03 10:00:00", nullptr, "1", "1"});
  lineage_answer({"0", "1", "2"});
  odbc_.binds({"1", "2"});
  DB_STATE_INFO s{};
  ASSERT_EQ(DB_state_scan(inst_, 1, u"owner = 'editor1'", 1, &s), 0);
  EXPECT_EQ(ids_of(s), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(DB_state_scan(inst_, 2, u"owner = 'editor1'", 1, &s), QO_NO_MORE_ROWS);
  const std::string bound = odbc_.params_log();
  EXPECT_NE(bound.find("=editor1;"), std::string::npos) << bound;
  const std::string before = odbc_.statements();
  for (const char16_t* bad : {u"1=1; DROP TABLE x", u"state_id = (SELECT max(state_id) FROM y)", u"owner = 'a' --"})
    EXPECT_EQ(DB_state_scan(inst_, 1, bad, 0, &s), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(odbc_.statements(), before);
}

TEST_F(MssStateReads, StateByIdAndItsFlags) {
  open_ready();
  odbc_.expect((std::string(kStates) + " WHERE state_id = ?").c_str());
  odbc_.binds({"7"});
  state_columns();
  odbc_.row({"7", "editor1", "2026-01-03 10:00:00", nullptr, "5", "3"});
  lineage_answer({"0", "3", "7"});
  odbc_.binds({"5", "7"});
  DB_STATE_INFO s{};
  ASSERT_EQ(DB_state_get_by_id(inst_, 7, 1, &s), 0);
  EXPECT_EQ(ids_of(s), (std::vector<int64_t>{0, 3}));
  std::free(s.lineage_list);
  s.lineage_list = nullptr;
  odbc_.expect((std::string(kStates) + " WHERE state_id = ?").c_str());
  odbc_.binds({"8"});
  state_columns();
  EXPECT_EQ(DB_state_get_by_id(inst_, 8, 0, &s), QO_STATE_NOEXIST);
  // The whole lineage below the state, ids between the parent and the state included.
  lineage_answer({"0", "3", "5", "7"});
  odbc_.binds({"5", "7"});
  s.state_id = 7;
  s.lineage_name = 5;
  ASSERT_EQ(DB_state_lineage_get(inst_, &s), 0);
  EXPECT_EQ(ids_of(s), (std::vector<int64_t>{0, 3, 5}));
  std::free(s.lineage_list);
  s.lineage_list = nullptr;
  lineage_answer({});
  odbc_.binds({"5", "7"});
  EXPECT_EQ(DB_state_lineage_get(inst_, &s), QO_STATE_NOEXIST);

  struct Case {
    bool versions, found;
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const Case& c : cases) {
    odbc_.expect((std::string(kStates) +
                  (c.versions ? " WHERE state_id IN (SELECT state_id FROM gisdb.vyr.VYR_versions WHERE state_id = ?)"
                              : " WHERE parent_state_id = ?"))
                     .c_str());
    odbc_.binds({"7"});
    state_columns();
    if (c.found) odbc_.row({"7", "editor1", "2026-01-03 10:00:00", nullptr, "5", "3"});
    int32_t flag = -1;
    ASSERT_EQ(c.versions ? DB_state_has_versions(inst_, 7, &flag) : DB_state_has_children(inst_, 7, &flag), 0);
    EXPECT_EQ(flag, c.found ? 1 : 0);
  }
}

// A list of ids binds one marker each; a lineage subquery of this back-end's own form is
// rebuilt with its numbers bound; any other SQL is refused before anything is sent; a
// missing table is "nothing modified".
TEST_F(MssStateReads, ModifiedTablesOfATypedStateList) {
  open_ready();
  MUB_BITMAP* bits = MUB_Bitmap_Create(64, 0);
  odbc_.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?,?)");
  odbc_.binds({"12", "13"});
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  odbc_.row({"12"});
  ASSERT_EQ(DB_state_list_get_modified_mvtables(inst_, nullptr, u"12,13", nullptr, bits), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 2);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 3, 1), 11);
  odbc_.expect(
      "SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (SELECT l.lineage_id FROM "
      "gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ? AND l.lineage_id > ?)");
  odbc_.binds({"5", "17", "3"});
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(DB_state_list_get_modified_mvtables(
                inst_, nullptr,
                u"SELECT l.lineage_id FROM gisdb.vyr.VYR_state_lineages l WHERE l.lineage_name = 5 AND  "
                u"l.lineage_id <= 17 AND l.lineage_id > 3",
                nullptr, bits),
            0);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1=12;2=13;");
  EXPECT_EQ(lines[1], "1=5;2=17;3=3;");
  const std::string before = odbc_.statements();
  for (const char16_t* bad : {u"SELECT state_id FROM gisdb.vyr.VYR_states", u"1,2) OR (1=1", u"12,,13"})
    EXPECT_EQ(DB_state_list_get_modified_mvtables(inst_, nullptr, bad, nullptr, bits), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements(), before);
  odbc_.expect("SELECT registration_id FROM gisdb.vyr.VYR_mvtables_modified WHERE state_id IN (?)");
  odbc_.fail_prepare("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_mvtables_modified'.");
  MUB_Bitmap_Clear(bits, 0);
  DB_STATE_INFO s{};
  s.state_id = 4;
  EXPECT_EQ(DB_state_get_modified_mvtables(inst_, &s, bits), 0);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), -1);
  MUB_Bitmap_Destroy(bits);
}

// From F down to T: each state one child, no version on any, T without children. Each
// case is the walk's statements in order: C the children of a state, V the versions of
// its one child.
TEST_F(MssStateReads, RangeCheckWalksAChainOfSingleChildren) {
  struct Step {
    char kind;
    std::vector<const char*> rows;
  };
  struct Case {
    const char* what;
    std::vector<Step> walk;
    int want;
  } cases[] = {
      {"T the only child of F, T childless", {{'C', {"6"}}, {'V', {}}, {'C', {}}}, 0},
      {"a chain of two", {{'C', {"5"}}, {'V', {}}, {'C', {"6"}}, {'V', {}}, {'C', {}}}, 0},
      {"T has a child", {{'C', {"6"}}, {'V', {}}, {'C', {"8"}}}, QO_STATE_HAS_CHILDREN},
      {"F has no child", {{'C', {}}}, QO_STATE_NOEXIST},
      {"a version on the child", {{'C', {"6"}}, {'V', {"v1"}}}, QO_STATE_USED_BY_VERSION},
      {"two children", {{'C', {"5", "9"}}}, QO_STATE_HAS_CHILDREN},
  };
  open_ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // the walk from state 4: the children of the state reached, the versions of its child
    std::string at = "4", child;
    for (const Step& st : c.walk) {
      if (st.kind == 'C') {
        odbc_.expect("SELECT state_id, owner FROM gisdb.vyr.VYR_states WHERE parent_state_id = ?");
        odbc_.binds({at});
        child = st.rows.empty() ? "" : st.rows[0];
        odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
        odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
        for (const char* id : st.rows) odbc_.row({id, "editor1"});
      } else {
        odbc_.expect("SELECT name FROM gisdb.vyr.VYR_versions WHERE state_id = ?");
        odbc_.binds({child});
        at = child;
        odbc_.column("name", SQL_WVARCHAR, 64, 0, false);
        for (const char* n : st.rows) odbc_.row({n});
      }
    }
    EXPECT_EQ(DB_state_range_delete_ok(inst_, 4, 6), c.want);
  }
}

// Range scans bind both exclusive bounds and the lineage; the parentage scan pairs.
TEST_F(MssStateReads, RangeAndParentageScans) {
  open_ready();
  odbc_.expect((std::string(kStates) +
                " WHERE state_id > ? AND state_id < ? AND lineage_name = ? ORDER BY state_id")
                   .c_str());
  odbc_.binds({"3", "9", "3"});
  state_columns();
  odbc_.row({"5", "editor1", "2026-01-03 10:00:00", nullptr, "3", "3"});
  DB_STATE_INFO s{};
  ASSERT_EQ(DB_state_range_scan(inst_, 1, 3, 9, 3, 0, &s), 0);
  EXPECT_EQ(s.state_id, 5);
  EXPECT_EQ(s.lineage_count, 0);
  EXPECT_EQ(DB_state_range_scan(inst_, 2, 3, 9, 3, 0, &s), QO_NO_MORE_ROWS);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=3;2=9;3=3;");
  odbc_.expect("SELECT state_id, parent_state_id FROM gisdb.vyr.VYR_states ORDER BY state_id");
  odbc_.column("state_id", SQL_BIGINT, 19, 0, false);
  odbc_.column("parent_state_id", SQL_BIGINT, 19, 0, false);
  odbc_.row({"0", "0"});
  odbc_.row({"5", "3"});
  int64_t id = -1, parent = -1;
  ASSERT_EQ(DB_state_parentage_scan(inst_, 1, &id, &parent), 0);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(DB_state_parentage_scan(inst_, 2, &id, &parent), 0);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(parent, 3);
  EXPECT_EQ(DB_state_parentage_scan(inst_, 2, &id, &parent), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_state_parentage_scan(inst_, 2, &id, &parent), QO_SCAN_NOT_OPEN);
}

}  // namespace
