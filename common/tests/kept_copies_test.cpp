// What a save keeps of other versions' views, as a back-end's face sees it: every head
// gets its lineage and view asked for and its statements run in order (the marks before
// the copies they mark), the CAD copy only with a CAD table, the first failure ends it,
// and the saved lineage's own edits leave out other saves' copies and marks.
#include <vyr/common/kept_copies.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using vyr::common::KeepOtherVersionsFace;
using vyr::common::KeptCopyNames;
using U = std::u16string;

std::string narrow(const U& t) { return std::string(t.begin(), t.end()); }

KeptCopyNames names(bool cad) {
  KeptCopyNames n;
  n.adds = u"o.a7";
  n.deletes = u"o.d7";
  n.geometry = cad ? u"o.g7" : U();
  n.rowid = u"ID";
  n.states = u"x.states";
  n.lineages = u"x.lineages";
  n.columns = {u"ID", u"NAME"};
  return n;
}

// A face over heads that records what it was asked and what ran.
struct Recorded {
  std::vector<std::pair<int64_t, int64_t>> heads;
  std::vector<std::string> asked, ran;
  int fail_at = -1;  // the run (from 0) that fails with -51
  KeepOtherVersionsFace face() {
    KeepOtherVersionsFace f;
    f.other_heads = [this](std::vector<std::pair<int64_t, int64_t>>* out) {
      *out = heads;
      return 0;
    };
    f.lineage_of = [this](int64_t state, int64_t name, U* text) {
      asked.push_back("lineage " + std::to_string(state) + "/" + std::to_string(name));
      *text = u"L" + U(std::u16string(1, char16_t('0' + state)));
      return 0;
    };
    f.view_of = [this](int64_t state, int64_t, const U& lineage, U* view) {
      asked.push_back("view " + std::to_string(state) + " over " + narrow(lineage));
      *view = u"(VIEW" + U(std::u16string(1, char16_t('0' + state))) + u") v";
      return 0;
    };
    f.run = [this](const U& sql) {
      ran.push_back(narrow(sql));
      return int(ran.size()) - 1 == fail_at ? -51 : 0;
    };
    return f;
  }
};

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(KeptCopies, EveryHeadKeepsItsViewMarksBeforeCopiesAndHidesWhatItNeverSaw) {
  for (bool cad : {false, true}) {
    SCOPED_TRACE(cad ? "with a CAD table" : "without");
    Recorded r;
    r.heads = {{4, 3}, {6, 5}};
    ASSERT_EQ(0, vyr::common::db_keep_other_versions(names(cad), u"SAVED", r.face()));
    EXPECT_EQ((std::vector<std::string>{"lineage 4/3", "view 4 over L4", "lineage 6/5", "view 6 over L6"}), r.asked);
    const size_t each = cad ? 6 : 5;
    ASSERT_EQ(2 * each, r.ran.size());
    for (size_t h = 0; h < 2; ++h) {
      const std::string H = h ? "6" : "4", view = "(VIEW" + H + ") v";
      const auto& at = [&](size_t k) { return r.ran[h * each + k]; };
      // The descendants' replacements of a kept version replace its copy.
      EXPECT_EQ(0u, at(0).find("INSERT INTO o.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT " + H +
                               ", d.VYR_DELETES_ROW_ID, d.DELETED_AT FROM o.d7 d INNER JOIN " + view));
      EXPECT_NE(std::string::npos, at(0).find("l.lineage_id = " + H + " AND s.state_id > " + H + ")"));
      // The mark, then the copy it marks, both over the head's view of the touched rows.
      EXPECT_EQ(0u, at(1).find("INSERT INTO o.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT -1, v.ID," +
                               H + " FROM " + view + " WHERE v.ID IN (SELECT a.ID FROM o.a7 a WHERE a.VYR_STATE_ID IN "
                               "(SAVED) AND NOT EXISTS"));
      EXPECT_EQ(0u, at(2).find("INSERT INTO o.a7 (ID,NAME,VYR_STATE_ID) SELECT v.ID,v.NAME," + H + " FROM " + view));
      size_t k = 3;
      if (cad) EXPECT_EQ(0u, at(k++).find("INSERT INTO o.g7 (GEOMETRY_ID,VYR_STATE_ID,CAD) SELECT g.GEOMETRY_ID," + H));
      // A row it never saw: marked, and hidden at the head; its own lineage's deletes
      // are read from the lineage written out.
      EXPECT_EQ(0u, at(k).find("INSERT INTO o.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT -1,t.ID," + H));
      EXPECT_NE(std::string::npos, at(k).find("e.DELETED_AT IN (L" + H + ")"));
      EXPECT_EQ(0u, at(k + 1).find("INSERT INTO o.d7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) SELECT DISTINCT 0,t.ID," + H));
      for (size_t j = 0; j < each; ++j) EXPECT_EQ(std::string::npos, at(j).find("L" + std::string(h ? "4" : "6"))) << at(j);
    }
  }
}

TEST(KeptCopies, NoOtherHeadRunsNothingAndTheFirstFailureEndsTheKeep) {
  Recorded none;
  EXPECT_EQ(0, vyr::common::db_keep_other_versions(names(false), u"SAVED", none.face()));
  EXPECT_TRUE(none.ran.empty());
  EXPECT_TRUE(none.asked.empty());

  Recorded failing;
  failing.heads = {{4, 3}, {6, 5}};
  failing.fail_at = 1;
  EXPECT_EQ(-51, vyr::common::db_keep_other_versions(names(false), u"SAVED", failing.face()));
  EXPECT_EQ(2u, failing.ran.size()) << "nothing after the failed statement, nor for the next head";
  EXPECT_EQ(2u, failing.asked.size());

  Recorded view_fails;
  view_fails.heads = {{4, 3}};
  KeepOtherVersionsFace f = view_fails.face();
  f.view_of = [](int64_t, int64_t, const U&, U*) { return -37; };
  EXPECT_EQ(-37, vyr::common::db_keep_other_versions(names(false), u"SAVED", f));
  EXPECT_TRUE(view_fails.ran.empty());
}

// A value the copy cannot take by INSERT ... SELECT: its placeholder goes in, and after
// each head's statements the back-end is asked for the rest, with the head's view; a
// failure there ends the keep.
TEST(KeptCopies, APlaceholderTakesAValueTheCopyCannotMoveAndTheBackEndCopiesItAfter) {
  KeptCopyNames n = names(false);
  n.copied_values = {U(), u"NULL"};
  for (const int fails : {0, -51}) {
    SCOPED_TRACE(fails);
    Recorded r;
    r.heads = {{4, 3}, {6, 5}};
    KeepOtherVersionsFace f = r.face();
    std::vector<std::string> after;
    f.copied = [&](int64_t head, const U& view) {
      after.push_back(std::to_string(head) + " " + narrow(view) + " after " + std::to_string(r.ran.size()));
      return fails;
    };
    EXPECT_EQ(fails, vyr::common::db_keep_other_versions(n, u"SAVED", f));
    EXPECT_EQ(0u, r.ran[2].find("INSERT INTO o.a7 (ID,NAME,VYR_STATE_ID) SELECT v.ID,NULL,4 FROM (VIEW4) v")) << r.ran[2];
    if (fails)
      EXPECT_EQ((std::vector<std::string>{"4 (VIEW4) v after 5"}), after);
    else
      EXPECT_EQ((std::vector<std::string>{"4 (VIEW4) v after 5", "6 (VIEW6) v after 10"}), after);
  }
  // The rows the copies take, as the copy statements select them.
  const std::string copied = narrow(vyr::common::db_kept_copied_rows(n, u"SAVED"));
  EXPECT_EQ(0u, copied.find(" WHERE v.ID IN (SELECT a.ID FROM o.a7 a WHERE a.VYR_STATE_ID IN (SAVED)")) << copied;
  EXPECT_NE(std::string::npos, copied.rfind(") AND (v.VYR_STATE_ID = 0 OR v.VYR_STATE_ID IN (SAVED))")) << copied;
}

TEST(KeptCopies, TheLineagesOwnEditsLeaveOutOtherSavesCopiesAndMarks) {
  const KeptCopyNames n = names(false);
  EXPECT_EQ("NOT EXISTS (SELECT * FROM o.d7 p WHERE p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = u.ID AND "
            "p.DELETED_AT = u.VYR_STATE_ID)",
            narrow(vyr::common::db_kept_own_edit(n, u"u")));
  const std::string touched = narrow(vyr::common::db_kept_touched(n, u"SAVED"));
  // Adds rows that are no copy, and delete entries that are no mark and no marked hide.
  EXPECT_EQ(1u, count_of(touched, "a.VYR_STATE_ID IN (SAVED) AND NOT EXISTS (SELECT * FROM o.d7 p WHERE "
                                  "p.VYR_STATE_ID = -1 AND p.VYR_DELETES_ROW_ID = a.ID"));
  EXPECT_EQ(1u, count_of(touched, "d.DELETED_AT IN (SAVED) AND d.VYR_STATE_ID <> -1 AND NOT EXISTS"));
  // A base row's delete counts unless it only hides a row its state never saw (a mark
  // whose state holds no copy).
  const std::string hidden = narrow(vyr::common::db_kept_hidden_by_lineage(n, u"SAVED"));
  EXPECT_EQ(0u, hidden.find(" AND ID IN (SELECT d0.VYR_DELETES_ROW_ID FROM o.d7 d0 WHERE d0.VYR_STATE_ID = 0 AND "
                            "d0.DELETED_AT IN (SAVED) AND NOT EXISTS"));
  EXPECT_NE(std::string::npos, hidden.find("NOT EXISTS (SELECT * FROM o.a7 a WHERE a.ID = p.VYR_DELETES_ROW_ID AND "
                                           "a.VYR_STATE_ID = p.DELETED_AT)"));
  EXPECT_EQ("SELECT DISTINCT s.state_id,s.lineage_name FROM x.states s, x.versions v WHERE s.state_id = v.state_id "
            "AND s.state_id NOT IN (SAVED) ORDER BY 1",
            narrow(vyr::common::db_kept_other_heads_sql(u"x.states", u"x.versions", u"SAVED")));
}

}  // namespace
