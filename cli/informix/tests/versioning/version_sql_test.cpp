// Informix's versioned-read texts as written: the quoted directives and slot predicates
// exactly, the rest blank-normalised, and the parameter groups each text records in its
// markers' order; the fixed and growing texts; the state edits' read through the
// instance's hook.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ifx_instance.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace {

using U = std::u16string;
namespace ifx = vyr::informix;

// Generates versioned-read SQL on a bare DB_INSTANCE and compares the text with literals. The
// tests set up a DB_STATE_SELECT in the fixture, call text() and then groups(), because generating
// a text also records its parameter groups on the instance. The lineage texts below reach the
// generator in two forms: with values written in, which need no binding, or with markers, which
// do. Slots and recorded groups live in inst_, so an earlier call in a test can affect a later
// one, and the order of calls matters.
constexpr char16_t kL0[] = u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = 2 AND "
                           u"l.lineage_id <= 5";
// The query of kL0 with 2 and 5 replaced by markers. Each use needs two values, the lineage name
// and then the highest state id.
constexpr char16_t kL0Markers[] =
    u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
constexpr char16_t kL1Markers[] =
    u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
// A part of a lineage has a lower bound as well, so each use needs three values. With 2, 5 and 1
// it selects the ids 2 to 5 of lineage 2.
constexpr char16_t kPartMarkers[] = u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = "
                                    u"? AND l.lineage_id <= ? AND l.lineage_id > ?";
// The two blanks after the last AND are part of the input: this text means the same as
// kPartMarkers but is not equal to it character for character.
constexpr char16_t kOtherPartMarkers[] = u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE "
                                         u"l.lineage_name = ? AND l.lineage_id <= ? AND  l.lineage_id > ?";
// Unlike the other lineage texts, this one names the table without a database in front.
constexpr char16_t kPastMarkers[] =
    u"SELECT l.lineage_id FROM vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";

// Collapses each run of blanks and newlines to one blank and drops those at either end, so "  a \n
// b " becomes "a b". Both sides of a comparison must pass through it. Tabs are kept as they are.
std::string blanks(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n';
    // An empty result counts as if it ended in a blank, which is what removes leading blanks
    // without a separate pass.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The search resumes one character after each hit, not after its end, so overlapping hits count
// too: "aa" is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Holds one select over one table entry, registration 3, set up as the plain read (kind 2) of
// lineage 2 up to state 5. The structures point into each other and into columns_, so a test that
// changes columns_ must set the entry's pointer and count again.
class InformixVersionSql : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable is taken out of the environment so that a setting in the developer's shell
    // cannot change the generated text.
    unsetenv("VYRPRETTYSQL");
    inst_ = std::make_unique<DB_INSTANCE>();
    vyr::core::wcopy(inst_->current_database, vyr::odbc::kCliNameLen, u"VYRSCRIPT");
    vyr::core::wcopy(inst_->current_user, IFX_NAME_LEN, u"editor1");
    // The third name is the state column, which the generator treats apart: the business table's
    // branch writes it as "0 Vyr_State_Id", the adds branch as a.Vyr_State_Id.
    for (const char16_t* c : {u"objectid", u"kind", u"Vyr_State_Id"}) columns_.push_back(c);
    entry_.registration_id = 3;
    vyr::core::wcopy(entry_.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__3");
    vyr::core::wcopy(entry_.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"objectid");
    entry_.column_count = int16_t(columns_.size());
    // A borrowed pointer: it is valid only until columns_ grows or is cleared.
    entry_.columns = columns_.data();
    ss_.filter_type = 2;
    ss_.state_id = 5;
    ss_.lineage_name = 2;
    // The written-in values agree with state_id and lineage_name above. Tests that want markers
    // replace this text.
    ss_.lineage_text = kL0;
    ss_.table_count = 1;
    ss_.tables = &entry_;
  }
  // What the generator keeps for the instance is released while inst_ still exists; the unique_ptr
  // itself goes only with the fixture.
  void TearDown() override { ifx::db_version_sql_free(inst_.get()); }

  // The text of the select's entry, its code in *rc.
  std::string text(int* rc, const ifx::VersionReadExtras* extras = nullptr) {
    // A null pointer with size 0 asks the generator to allocate the text, which the caller then
    // owns and frees. A null result is turned into "", so a kind that writes nothing can be
    // compared like the others.
    VYRWCHAR* t = nullptr;
    *rc = ifx::db_state_select_generate_sql(inst_.get(), nullptr, &ss_, extras, u"ann.roads", nullptr, 0, 0, &t);
    const std::string out = t ? vyr::core::narrow(t) : "";
    std::free(t);
    return out;
  }
  // Looks up the groups recorded for registration 3 by the latest text. No entry and an entry
  // without groups both give an empty vector.
  std::vector<int32_t> groups() {
    const ifx::ParamListEntry* e = ifx::db_param_list_find(inst_.get(), 3);
    return e ? e->groups : std::vector<int32_t>{};
  }
  // The sublineage and past slots as the lineage texts fill them.
  void fill_slots() {
    // The three numbers are the values for the three markers, in their order: lineage name 2,
    // highest id 5, and 1 as the bound the ids must exceed. The second slot does the same for
    // lineage 4 with ids 2 to 7.
    ifx::db_lineage_slot_set(inst_.get(), ifx::kFirstSublineageSlot,
                             u" SL.lineage_name = ? AND SL.lineage_id <= ? AND SL.lineage_id > ? ", 2, 5, 1);
    ifx::db_lineage_slot_set(inst_.get(), ifx::kSecondSublineageSlot,
                             u" SL.lineage_name = ? AND SL.lineage_id <= ? AND SL.lineage_id > ? ", 4, 7, 1);
  }

  std::unique_ptr<DB_INSTANCE> inst_;
  std::vector<const VYRWCHAR*> columns_;
  DB_STATE_SELECT_TABLE entry_{};
  DB_STATE_SELECT ss_{};
};

// The plain read with the lineage's values written in: the whole text.
TEST_F(InformixVersionSql, ThePlainReadWithValues) {
  int rc = -1;
  const std::string t = text(&rc);
  ASSERT_EQ(rc, 0);
  // Both NOT EXISTS branches contain this derived table, so it is written once and spliced in
  // twice. The generator has changed the lineage text's alias l to SL.
  const std::string scan =
      " ( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL WHERE "
      " SL.lineage_name = 2 AND SL.lineage_id <= 5 ) SLTab ";
  EXPECT_EQ(blanks(t),
            blanks("( SELECT /*+AVOID_FULL(b)*/ b.objectid,b.kind,0 Vyr_State_Id FROM ann.roads b WHERE NOT EXISTS ( "
                   "SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM VYRSCRIPT:'ann'.d3 dd," +
                   scan +
                   "WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = SLTab.lineage_id AND b.objectid = "
                   "dd.VYR_DELETES_ROW_ID ) UNION ALL SELECT /*+AVOID_FULL(a)*/a.objectid,a.kind,a.Vyr_State_Id "
                   "FROM VYRSCRIPT:'ann'.a3 a WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM "
                   "VYRSCRIPT:'ann'.d3 dd," +
                   scan +
                   "WHERE dd.DELETED_AT = SLTab.lineage_id AND a.objectid = dd.VYR_DELETES_ROW_ID AND "
                   "a.VYR_STATE_ID = dd.VYR_STATE_ID ) AND EXISTS (SELECT SL.lineage_id FROM VYR.state_lineages SL "
                   "WHERE  SL.lineage_name = 2 AND SL.lineage_id <= 5 AND a.VYR_STATE_ID = SL.lineage_id) ) V__3"));
  EXPECT_EQ(groups(), std::vector<int32_t>{}) << "values need no binding";
  // Compared without blanks(), so the leading blank and the single blanks around AND are checked
  // exactly.
  EXPECT_EQ(ifx::db_lineage_slot(inst_.get(), ifx::kSourceSlot)->text,
            u" SL.lineage_name = 2 AND SL.lineage_id <= 5");
}

// The source slot's marker form (two blanks after AND) stands three times, each a group
// of the source lineage; negative ids leave its values unknown, which no marker may use.
TEST_F(InformixVersionSql, ThePlainReadWithMarkers) {
  struct Case {
    const char16_t* lineage;
    int64_t name, state;
    int rc;
  };
  // A null lineage text gives the marker form, as kL0Markers does, with its values taken from
  // lineage_name and state_id. The two negative cases fail even though kL0 has its values written
  // in.
  const Case cases[] = {
      {kL0Markers, 2, 5, 0},
      {kL0, -1, 5, QO_INVALID_PARAM_VALUE},
      {kL0, 2, -5, QO_INVALID_PARAM_VALUE},
      {nullptr, 2, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name) + "/" + std::to_string(c.state));
    ss_.lineage_text = c.lineage;
    ss_.lineage_name = c.name;
    ss_.state_id = c.state;
    int rc = -1;
    const std::string t = text(&rc);
    EXPECT_EQ(rc, c.rc);
    // A refused read has no text or groups worth comparing, so only its code is checked.
    if (c.rc != 0) continue;
    // The three places are the deletes scan in each of the two branches and the EXISTS that limits
    // the adds rows.
    EXPECT_EQ(occurrences(t, " SL.lineage_name = ? AND  SL.lineage_id <= ? "), 3u);
    EXPECT_EQ(groups(), (std::vector<int32_t>{1, 1, 1}));
    const ifx::ParamGroupSource source = ifx::db_lineage_group_source(inst_.get());
    // Group 1 takes its values from index 0: the lineage name first, then the state id, the order
    // in which the markers stand.
    EXPECT_EQ(source.lineage[0][0], 2);
    EXPECT_EQ(source.lineage[0][1], 5);
  }
}

// Every kind's groups in marker order, with every lineage text in the marker form.
TEST_F(InformixVersionSql, EachKindRecordsItsGroupsInMarkerOrder) {
  // The slots supply the values for the three-marker predicates. They are filled once and serve
  // every kind in the loop.
  fill_slots();
  ss_.lineage_text = kL0Markers;
  ss_.difference_state_id = 7;
  ss_.difference_lineage_name = 4;
  ss_.difference_lineage_text = kL1Markers;
  ss_.source_only_text = kPartMarkers;
  ss_.difference_only_text = kOtherPartMarkers;
  ss_.past_text = kPastMarkers;
  struct Case {
    int32_t kind;
    std::vector<int32_t> groups;
  };
  // 1 source, 2 difference, 3 source part, 4 difference part, 5 past.
  const Case cases[] = {
      {4, {1, 1, 1}},
      {6, {1, 4, 2, 2, 1, 1, 3, 4, 2, 2}},
      {7, {1, 3, 4, 4, 1, 1, 3, 4, 4}},
      {8, {3, 1, 1, 2, 4, 3, 1, 1, 2, 2, 4}},
      {9, {3, 1, 1, 2, 4, 2}},
      {10, {3, 1, 1, 4, 4}},
      {11, {1, 1, 4, 3, 1}},
      // The rows made after the common ancestor are left out through L0 and the part.
      {13, {3, 3, 3, 3, 1, 3}},
      {14, {3, 1, 1, 5, 5}},
      {15, {3, 3, 1, 1, 4}},
      {17, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    ss_.filter_type = c.kind;
    int rc = -1;
    const std::string t = text(&rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(groups(), c.groups);
    // An independent check on the group lists: the question marks in the text must equal the
    // values those groups supply.
    size_t markers = 0;
    for (char ch : t) markers += ch == '?';
    size_t bound = 0;
    // Groups 3 and 4 carry a lower bound and so bind three values, the others two. The conditional
    // is evaluated before the addition. Kind 13 with {3, 3, 3, 3, 1, 3} gives 3+3+3+3+2+3 = 17.
    for (int32_t g : c.groups) bound += g == 3 || g == 4 ? 3 : 2;
    EXPECT_EQ(markers, bound) << "each marker has its value";
  }
  // With the lineage texts' values written in, only the deletes' own predicates bind.
  ss_.filter_type = 13;
  ss_.lineage_text = kL0;
  ss_.source_only_text = u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = 2 AND "
                         u"l.lineage_id <= 5 AND l.lineage_id > 1";
  int rc = -1;
  text(&rc);
  ASSERT_EQ(rc, 0);
  // Compared with {3, 3, 3, 3, 1, 3} above, the last 1 and 3 are gone, since the source lineage
  // and its part now carry literals.
  EXPECT_EQ(groups(), (std::vector<int32_t>{3, 3, 3, 3}));
}

// The texts that are given exactly: directives, the empty read, the deletes' predicates,
// the insert-or-restore's slot (one blank after AND), kinds that write nothing.
TEST_F(InformixVersionSql, DirectivesAndFixedPieces) {
  // The source lineage keeps its written-in values from SetUp here, while the other lineage texts
  // use markers. That is why kind 15 below is expected with 2 and 5.
  fill_slots();
  ss_.difference_state_id = 7;
  ss_.difference_lineage_name = 4;
  ss_.difference_lineage_text = kL1Markers;
  ss_.source_only_text = kPartMarkers;
  ss_.difference_only_text = kOtherPartMarkers;
  ss_.past_text = kPastMarkers;
  struct Case {
    int32_t kind;
    std::vector<std::string> holds;
  };
  // The fragments are searched for without normalising, so their blanks count. The 3 in r3, d3 and
  // a3 is the registration id of the fixture's entry.
  const Case cases[] = {
      {7, {" /*+INDEX (b r3_vyr_rowid_uk) */ ", " /*+INDEX (dsec d3_idx4) */ "}},
      {8, {" /*+AVOID_FULL(a) */ "}},
      {12, {"AND VYR_STATE_ID NOT IN ( ", "a.VYR_STATE_ID = SL.lineage_id AND "}},
      {13,
       {" /*+AVOID_FULL(b),AVOID_FULL(dsec),AVOID_FULL(asec),AVOID_FULL(sl1),AVOID_FULL(sl2)*/ ",
        " /*+AVOID_FULL(a),AVOID_FULL(dsec),AVOID_FULL(asec),AVOID_FULL(sl1),AVOID_FULL(sl2)*/ ",
        " AND sl1.lineage_name = ?  AND sl1.lineage_id <= ?  AND sl1.lineage_id > ? ) ) ",
        " AND sl2.lineage_name = ?  AND sl2.lineage_id <= ?  AND sl2.lineage_id > ? ) ) ", "VYRSCRIPT:vyr.state_lineages sl1",
        "0 Vyr_State_Id", "a.Vyr_State_Id"}},
      {14, {" /*+INDEX (asec a3_pk_ix3) */ "}},
      {15, {" SL.lineage_name = 2 AND SL.lineage_id <= 5", "OUTER ( SELECT"}},
      {17, {" WHERE 1 = 2 ", "a.objectid,a.kind,a.Vyr_State_Id "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    ss_.filter_type = c.kind;
    int rc = -1;
    const std::string t = text(&rc);
    ASSERT_EQ(rc, 0);
    for (const std::string& h : c.holds) EXPECT_NE(t.find(h), std::string::npos) << h << "\n" << t;
  }
  ss_.lineage_text = kL0Markers;
  ss_.filter_type = 15;
  int rc = -1;
  // With markers this kind keeps one blank after AND, where the plain read's marker form has two.
  EXPECT_NE(text(&rc).find(" SL.lineage_name = ? AND SL.lineage_id <= ? "), std::string::npos);
  for (int32_t kind : {3, 5, 16, 99}) {
    ss_.filter_type = kind;
    // An unknown or unwritten kind is not an error: it answers 0 with no text. The kind 15 read
    // just before used markers, so the empty group list also shows that an earlier read's groups
    // do not linger.
    EXPECT_EQ(text(&rc), "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(groups(), std::vector<int32_t>{});
  }
  // Kinds 12 and 15 without the slots of the source's part have no values for their
  // markers.
  ifx::db_lineage_slots_clear(inst_.get());
  // source_only_text is still set at this point, so the refusal shows that the text alone is not
  // enough: the values come from the slots.
  ss_.filter_type = 12;
  text(&rc);
  EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE);
  ss_.filter_type = 15;
  text(&rc);
  EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE);
}

// A log file restricts only its own registration's table, in every branch; a keyset
// joins the plain read's branches with its marker's group.
TEST_F(InformixVersionSql, LogFileAndKeysetJoins) {
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"ann.sel1");
  log.registration_id = 3;
  log.data_id = 42;
  // The select only borrows the log, so the changes to log.registration_id below take effect
  // without setting it again.
  ss_.log = &log;
  ss_.difference_state_id = 7;
  ss_.difference_lineage_text = kL1Markers;
  ss_.source_only_text = kPartMarkers;
  // The number of branches in a kind's text, each of which must carry its own join to the log's
  // rows.
  struct Case {
    int32_t kind;
    size_t branches;
  };
  for (const Case& c : {Case{2, 2}, Case{8, 2}, Case{9, 1}, Case{17, 1}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    ss_.filter_type = c.kind;
    // Set again on every turn, because the previous turn ended with 4.
    log.registration_id = 3;
    int rc = -1;
    std::string t = text(&rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(occurrences(t, ".logfile_data_id = 42) LF,"), c.branches) << t;
    EXPECT_EQ(occurrences(t, " AND LF.vyr_row_id = "), c.branches);
    // The entry is registration 3, so a log of registration 4 must leave no trace of the LF alias.
    log.registration_id = 4;
    t = text(&rc);
    EXPECT_EQ(occurrences(t, "LF"), 0u) << t;
  }
  ss_.log = nullptr;
  ss_.filter_type = 2;
  // The qualified column is cut to its last part and given each branch's alias: ann.roads.objectid
  // becomes b.objectid in one branch and a.objectid in the other.
  ifx::VersionKeyset keyset{u"lvalue", u"ann.roads.objectid"};
  ifx::VersionReadExtras extras;
  extras.keyset = &keyset;
  int rc = -1;
  const std::string t = text(&rc, &extras);
  ASSERT_EQ(rc, 0);
  // DISTINCT keeps a value stored twice in the keyset from returning its row twice through the
  // join.
  EXPECT_EQ(occurrences(t, " ( SELECT DISTINCT lvalue FROM keyset_0 WHERE keyset_id = ? ) KS,"), 2u) << t;
  EXPECT_EQ(occurrences(t, " AND ( KS.lvalue = b.objectid) "), 1u);
  EXPECT_EQ(occurrences(t, " AND ( KS.lvalue = a.objectid) "), 1u);
  // One keyset marker in each branch gives group 8 twice. The lineage adds no group, since kL0 has
  // its values written in.
  EXPECT_EQ(groups(), (std::vector<int32_t>{8, 8}));
}

// The empty read with a spatial filter differs only by its spatial pieces.
TEST_F(InformixVersionSql, SpatialPiecesOfTheEmptyRead) {
  ss_.filter_type = 17;
  int rc = -1;
  const std::string plain = text(&rc);
  // The four numbers are the filter's box, lowest x and y and then highest x and y; the 9 appears
  // again in the spatial index name A9_IX1_A.
  ifx::VersionSpatialFilter f{9, u"ann.roads.shape", -10, -20, 30, 40};
  ifx::VersionReadExtras extras;
  extras.spatial = &f;
  const std::string spatial = text(&rc, &extras);
  ASSERT_EQ(rc, 0);
  const std::string column = ", a.shape ";
  // Two boxes overlap when each starts before the other ends, so the shape's minimum is held
  // against the filter's maximum (30, 40) and its maximum against the filter's minimum (-10, -20).
  const std::string envelope =
      " AND qo_xmin( a.shape ) <= 30 AND qo_ymin( a.shape ) <= 40 AND QO_xmax( a.shape ) >= -10 AND QO_ymax( a.shape "
      ") >= -20 ";
  std::string expected = plain;
  // The column goes in before the first FROM, and the envelope before the bracket that follows "1
  // = 2". The second position is searched for after the first insertion, so the shift does no
  // harm.
  expected.insert(expected.find("FROM"), column);
  expected.insert(expected.find(" )", expected.find("1 = 2")), envelope);
  EXPECT_EQ(blanks(spatial), blanks(expected));
  // The plain read takes the layer's spatial index.
  ss_.filter_type = 2;
  EXPECT_NE(text(&rc, &extras).find(" /*+INDEX (a A9_IX1_A) */ "), std::string::npos);
}

// A fixed text too small is -250; the sizing pass grows it; 2147483647 is not checked.
TEST_F(InformixVersionSql, FixedTextsAndTheSizingPass) {
  VYRWCHAR small[64] = {};
  // A non-null pointer with a size makes the generator write into the caller's array instead of
  // allocating.
  VYRWCHAR* t = small;
  EXPECT_EQ(ifx::db_state_select_generate_sql(inst_.get(), nullptr, &ss_, nullptr, u"ann.roads", nullptr, 0, 64, &t),
            QO_SQL_BUFFER_FULL);
  int rc = -1;
  const std::string grown = text(&rc);
  ASSERT_EQ(rc, 0);
  // The size includes the terminator, hence one more than the text's length.
  EXPECT_EQ(ifx::db_state_select_get_sql_size(inst_.get(), nullptr, &ss_, nullptr, u"ann.roads", nullptr, 0),
            int64_t(grown.size()) + 1);
  // Above the sizing pass's own buffer: it retries with a growing text.
  std::vector<U> many;
  // The 200 names alone make 200 * 14 + 490 = 3290 characters. They stand in both branches of the
  // plain read, which takes the text well past 4096.
  for (int i = 0; i < 200; ++i) many.push_back(u"column_number_" + vyr::core::widen(std::to_string(i)));
  columns_.clear();
  // The pointers are taken only once many is complete, because its growth could move the strings
  // they point to.
  for (const U& c : many) columns_.push_back(c.c_str());
  entry_.column_count = int16_t(columns_.size());
  entry_.columns = columns_.data();
  const std::string wide = text(&rc);
  ASSERT_GT(wide.size(), 4096u);
  EXPECT_EQ(ifx::db_state_select_get_sql_size(inst_.get(), nullptr, &ss_, nullptr, u"ann.roads", nullptr, 0),
            int64_t(wide.size()) + 1);
  // Exactly the text and its terminator. The size passed below claims far more, so the real room
  // has to come from the sizing pass.
  std::vector<VYRWCHAR> room(wide.size() + 1);
  t = room.data();
  EXPECT_EQ(ifx::db_state_select_generate_sql(inst_.get(), nullptr, &ss_, nullptr, u"ann.roads", nullptr, 0,
                                              2147483647, &t),
            0);
  EXPECT_EQ(vyr::core::narrow(room.data()), wide);
  // An entry that is not there.
  EXPECT_EQ(ifx::db_state_select_generate_sql(inst_.get(), nullptr, &ss_, nullptr, u"ann.roads", nullptr, 1, 0, &t),
            QO_INVALID_PARAM_VALUE);
}

// The state edits' read: the source lineage's values two a use; other groups cannot be
// bound that way.
TEST_F(InformixVersionSql, TheStateEditsRead) {
  VYRWCHAR* from = nullptr;
  int64_t uses = -1;
  ss_.lineage_text = kL0Markers;
  ASSERT_EQ(ifx::db_state_read_from(inst_.get(), nullptr, &ss_, u"ann.roads", &from, &uses), 0);
  // Three uses of the source lineage with two markers each: the count is of values to bind, not of
  // uses.
  EXPECT_EQ(uses, 6);
  EXPECT_NE(vyr::core::narrow(from).find("VYRSCRIPT:'ann'.a3 a"), std::string::npos);
  // The caller owns the text after each successful call and frees it before the pointer is used
  // again.
  std::free(from);
  ss_.lineage_text = kL0;
  ASSERT_EQ(ifx::db_state_read_from(inst_.get(), nullptr, &ss_, u"ann.roads", &from, &uses), 0);
  EXPECT_EQ(uses, 0);
  std::free(from);
  ss_.filter_type = 11;
  ss_.lineage_text = kL0Markers;
  ss_.source_only_text = kPartMarkers;
  EXPECT_EQ(ifx::db_state_read_from(inst_.get(), nullptr, &ss_, u"ann.roads", &from, &uses), QO_INVALID_PARAM_VALUE);
  // The pointer still held the address freed above, so null here shows that the refused call
  // itself resets it and the caller cannot free it twice.
  EXPECT_EQ(from, nullptr);
  EXPECT_EQ(uses, 0);
}

}  // namespace
