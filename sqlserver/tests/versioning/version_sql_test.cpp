// The versioned-read texts as written: the standard filter's golden text with and without
// a log file, its layout with VYRPRETTYSQL, the lineage-use count of every kind, the
// kinds without a generator, and a fixed buffer that is too small.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioned_read_golden.h"
#include "catalog/mss_object_names.h"
#include "stream/mss_version_sql.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace {

using msstest::N;
using msstest::Scripted;
using U = std::u16string;

// The fixture holds one select request that each test alters and passes to the generator. entry_
// and ss_ carry bare pointers into ptrs_, columns_, each other and string literals, so those
// members must stay alive and unmoved while a generator call reads them.
class MssVersionSql : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // ptrs_ borrows the character buffers of columns_. Adding to columns_ after this loop could
    // move the strings and leave these pointers dangling, so the column list may shrink in a test
    // but must not grow.
    for (const U& c : columns_) ptrs_.push_back(c.c_str());
    entry_.registration_id = 7;
    // The counts given to copy_n include the closing zero: 2 for a one-letter alias, 9 for the
    // eight letters of OBJECTID.
    std::copy_n(u"v", 2, entry_.alias);
    std::copy_n(u"OBJECTID", 9, entry_.rowid_column);
    // The generator sees the column list only through this count and pointer, so a test that
    // shortens the list has to set the count again itself.
    entry_.column_count = int16_t(ptrs_.size());
    entry_.columns = ptrs_.data();
    ss_.table_count = 1;
    ss_.tables = &entry_;
    ss_.state_id = 17;
    ss_.lineage_name = 5;
    ss_.lineage_text = u"L";
    ss_.difference_state_id = 9;
    ss_.difference_lineage_text = u"LD";
    ss_.source_only_text = u"XS";
    ss_.difference_only_text = u"XD";
    ss_.past_text = u"P";
  }
  void TearDown() override {
    // A test that ended between its setenv and unsetenv would otherwise leave the line layout
    // switched on for the tests that run after it.
    unsetenv("VYRPRETTYSQL");
    Scripted::TearDown();
  }
  // Sets the kind, generates with a null text pointer and a buffer size of 0, so that the
  // generator allocates the text, then copies the text out and frees it. The return code and the
  // lineage-use count go back through the pointers.
  std::string text(int32_t kind, int64_t* uses, int* rc, bool state_column = false) {
    ss_.filter_type = kind;
    VYRWCHAR* t = nullptr;
    *rc = vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &ss_, u"gisdb.editor1.parcels", 0, 0,
                                                       state_column, nullptr, &t, uses);
    // A refused kind leaves the pointer null, which becomes an empty string here;
    // LineageUsesOfEveryKind compares with that.
    std::string out = t ? N(t) : "";
    std::free(t);
    return out;
  }
  std::vector<U> columns_{u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs_;
  DB_STATE_SELECT_TABLE entry_{};
  DB_STATE_SELECT ss_{};
};

TEST_F(MssVersionSql, StandardFilterText) {
  open_ready();
  int64_t uses = 0;
  int rc = -1;
  const std::string plain = text(2, &uses, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(uses, 6);
  EXPECT_EQ(plain, msstest::kParcelsStandardFilter);
  EXPECT_NE(log_text().find("S_make_standard_version_filter,SQL = (SELECT /* Wendal NORMAL_FILTER */"),
            std::string::npos);
  // The layout changes whitespace only: a line end after each group.
  setenv("VYRPRETTYSQL", "1", 1);
  const std::string pretty = text(2, &uses, &rc);
  std::string joined;
  for (char c : pretty)
    if (c != '\n') joined += c;
  EXPECT_EQ(joined, plain);
  // Without this count the comparison above would also pass if the environment variable were
  // ignored, since a text without line ends equals itself.
  EXPECT_GT(std::count(pretty.begin(), pretty.end(), '\n'), 20);
  unsetenv("VYRPRETTYSQL");
  // The state column asked for and missing from the list.
  columns_.pop_back();
  // The pointer to the removed string has to go with it, and the count falls from 3 to 2. The list
  // then holds OBJECTID and NAME, and the state column can come only from the flag passed below.
  ptrs_.pop_back();
  entry_.column_count = 2;
  const std::string with_state = text(4, &uses, &rc, true);
  // The base branch has no state column of its own, so the literal 0 stands for it, while the adds
  // branch selects a.VYR_STATE_ID.
  EXPECT_NE(with_state.find("(SELECT /* Wendal NORMAL_FILTER_INSERT */ b.OBJECTID,b.NAME ,0 VYR_STATE_ID FROM"),
            std::string::npos)
      << with_state;
  EXPECT_NE(with_state.find("SELECT a.OBJECTID,a.NAME ,a.VYR_STATE_ID FROM"), std::string::npos) << with_state;
}

// A log file of the table joins both branches by its data table and data id; one of
// another registration is ignored.
TEST_F(MssVersionSql, LogFileRestrictsBothBranches) {
  open_ready();
  DB_LOGFILE_INFO log{};
  // This equals the registration of entry_, and that match is what makes the generator use the log
  // file.
  log.registration_id = 7;
  log.data_id = 42;
  log.flags = DB_LOG_ROWID;
  std::copy_n(u"gisdb.editor1.sel1", 19, log.name);
  std::copy_n(u"OBJECTID", 9, log.reginfo.rowid_column);
  ss_.log = &log;
  int64_t uses = 0;
  int rc = -1;
  std::string t = text(2, &uses, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(t.find("FROM gisdb.editor1.VYR_logfile_data LF_ INNER JOIN  gisdb.editor1.parcels b  ON "
                   "LF_.vyr_row_id = b.OBJECTID  LEFT JOIN"),
            std::string::npos)
      << t;
  // The base branch keeps its test for rows that are not superseded, and the log's data id 42 is
  // added to it as a literal, not as a marker.
  EXPECT_NE(t.find("WHERE d.VYR_STATE_ID IS NULL  AND LF_.logfile_data_id = 42 UNION ALL"), std::string::npos) << t;
  EXPECT_NE(t.find("FROM gisdb.editor1.VYR_logfile_data LF_ INNER JOIN  gisdb.editor1.a7 a  ON LF_.vyr_row_id = "
                   "a.OBJECTID  LEFT JOIN"),
            std::string::npos)
      << t;
  // ss_.log still points to the record, so the missing LF_ below is due to the registration id
  // alone: 8 against the table's 7.
  log.registration_id = 8;
  t = text(2, &uses, &rc);
  EXPECT_EQ(t.find("LF_"), std::string::npos);
}

// A pooled log file's ids are in its pool table of the admin schema, named as the log
// files name it, never by the bare table name the log keeps.
TEST_F(MssVersionSql, PooledLogFileJoinsItsPoolTable) {
  open_ready();
  DB_SERVER_CONFIG config{};
  msstest::start_log_files(inst_, &config);
  DB_LOGFILE_INFO log{};
  log.registration_id = 7;
  log.data_id = 42;
  log.pool_table = 4;
  log.flags = DB_LOG_ROWID | DB_LOG_WHOLE_NAME;
  // Two names are set on purpose: the log's own whole name and the bare name of its table. The
  // generated text must use neither, but the name built from pool number 4.
  std::copy_n(u"gisdb.editor1.XX00000042_0", 27, log.name);
  std::copy_n(u"VYR_logpool_4", 14, log.data_table);
  std::copy_n(u"OBJECTID", 9, log.reginfo.rowid_column);
  ss_.log = &log;
  int64_t uses = 0;
  int rc = -1;
  const std::string t = text(2, &uses, &rc);
  ASSERT_EQ(rc, 0);
  // The expected name comes from the function that names pool tables, so the test does not fix the
  // schema in its own text.
  const std::string pool = vyr::core::narrow(vyr::sqlserver::db_make_logpool_table_name(inst_, 4));
  // If the built name were the bare one, the searches below would contradict each other: two
  // demand the name that the last one forbids.
  ASSERT_NE(pool, "VYR_logpool_4");
  EXPECT_NE(t.find("FROM " + pool + " LF_ INNER JOIN  gisdb.editor1.parcels b  ON "), std::string::npos) << t;
  EXPECT_NE(t.find("FROM " + pool + " LF_ INNER JOIN  gisdb.editor1.a7 a  ON "), std::string::npos) << t;
  // The space before the name matters: a qualified name has a dot there, so only the bare table
  // name would be found.
  EXPECT_EQ(t.find(" VYR_logpool_4 LF_"), std::string::npos) << t;
}

// The table carrying the spatial filter joins the grid index's candidates in both
// branches and carries their columns by extent mode; with the join-base flag the
// candidates are features of the business table; differences never join it.
TEST_F(MssVersionSql, SpatialIndexJoinInBothBranches) {
  open_ready();
  QO_LAYER layer{};
  layer.layer_id = 7;
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"editor1");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  // The candidates of one grid level. The first half has 8 markers, four for the cell range and
  // four for the extent; the half for negative cells has 4. That gives the 12 of the one-level
  // cases, and a second level adds another 8, giving 20.
  const std::string cells =
      " ( SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.editor1.s7 SP1_ WHERE SP1_.gx >= ? AND SP1_.gx <= ? AND "
      "SP1_.gy >= ? AND SP1_.gy <= ? AND SP1_.eminx <= ? AND SP1_.eminy <= ? AND SP1_.emaxx >= ? AND SP1_.emaxy >= ? "
      " UNION ALL SELECT sp_fid,eminx,eminy,emaxx,emaxy FROM gisdb.editor1.s7 SP11_ WHERE SP11_.gx < 0 AND SP11_.gy "
      "< 0 AND SP11_.eminx <= ? AND SP11_.eminy <= ? AND SP11_.emaxx >= ? AND SP11_.emaxy >= ? ) SS_ ";
  // The marker number is for one branch. The head holds the columns that come before emaxx and
  // emaxy in the DISTINCT list, and the columns string is what the branch's own select list gains.
  struct Case {
    int32_t mode;
    bool join_base;
    int32_t levels, markers;
    std::string columns, head, base_join;
  };
  const std::vector<Case> cases = {
      {3, false, 1, 12, ",S_.sp_fid,S_.eminx,S_.eminy, S_.emaxx,S_.emaxy ", "SS_.sp_fid,SS_.eminx,SS_.eminy,", ""},
      {4, false, 1, 12, ",S_.eminx,S_.eminy, S_.emaxx,S_.emaxy ", "SS_.sp_fid,SS_.eminx,SS_.eminy,", ""},
      {10, true, 1, 12, ",S_.sp_fid,S_.emaxx,S_.emaxy ", "SS_.sp_fid,",
       "INNER JOIN gisdb.editor1.parcels B_ ON SS_.sp_fid = B_. SHAPE"},
      {0, false, 2, 20, "", "SS_.sp_fid,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("extent mode " + std::to_string(c.mode));
    vyr::sqlserver::MssSpatialFilterInfo spatial;
    spatial.layer = &layer;
    spatial.extent_mode = c.mode;
    spatial.join_base = c.join_base;
    spatial.levels = c.levels;
    ss_.filter_type = 2;
    VYRWCHAR* t = nullptr;
    int64_t uses = 0;
    int32_t markers = 0;
    ASSERT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &ss_, u"gisdb.editor1.parcels", 0, 0,
                                                           false, nullptr, &t, &uses, &spatial, &markers),
              0);
    const std::string text = N(t);
    std::free(t);
    // Both branches contain the subquery, so the caller has twice the values to bind: 24 for one
    // level and 40 for two.
    EXPECT_EQ(markers, 2 * c.markers);
    EXPECT_EQ(uses, 6);
    for (const char* a : {"b", "a"}) {
      const std::string join = std::string(" INNER JOIN (SELECT DISTINCT ") + c.head + "SS_.emaxx,SS_.emaxy FROM ";
      // The inner search finds the branch's own FROM first, parcels for b and a7 for a. Starting
      // there keeps the base branch's join from being taken for that of the adds branch.
      const size_t at = text.find(join + " (", text.find(std::string("FROM  gisdb.editor1.") + (*a == 'b' ? "parcels" : "a7")));
      ASSERT_NE(at, std::string::npos) << a << ": " << text;
      const size_t close = text.find(") S_  ON S_.sp_fid = " + std::string(a) + ".SHAPE  LEFT JOIN", at);
      ASSERT_NE(close, std::string::npos) << a << ": " << text;
      // With two levels the subquery has a further part, so its text is compared in full for one
      // level only.
      if (c.levels == 1) EXPECT_EQ(text.substr(at + join.size(), cells.size()), cells);
      EXPECT_EQ(text.substr(at, close - at).find("B_") != std::string::npos, c.join_base);
      if (c.join_base) EXPECT_NE(text.find(c.base_join, at), std::string::npos);
    }
    if (!c.columns.empty()) {
      EXPECT_NE(text.find("b.OBJECTID,b.NAME,0 VYR_STATE_ID " + c.columns + "FROM "), std::string::npos) << text;
      EXPECT_NE(text.find("a.OBJECTID,a.NAME,a.VYR_STATE_ID " + c.columns + "FROM "), std::string::npos) << text;
    }
    // A difference reads no index.
    ss_.filter_type = 9;
    ASSERT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &ss_, u"gisdb.editor1.parcels", 0, 0,
                                                           false, nullptr, &t, &uses, &spatial, &markers),
              0);
    EXPECT_EQ(N(t).find("sp_fid"), std::string::npos);
    // The count is written even when no index is read; left at the earlier value, it would make a
    // caller bind values that have no markers.
    EXPECT_EQ(markers, 0);
    std::free(t);
  }
}

TEST_F(MssVersionSql, LineageUsesOfEveryKind) {
  open_ready();
  struct Case {
    int32_t kind;
    // A state of 0 has no lineage to read: kinds 6 and 7 fall from 6 uses to 0 and lose the UNION
    // ALL. Kind 17 counts 0 even with state 17.
    int64_t source, uses;
  } cases[] = {
      {2, 17, 6},  {4, 17, 6}, {6, 17, 6},  {6, 0, 0},   {7, 17, 6},  {7, 0, 0},  {8, 17, 4},
      {9, 17, 4},  {10, 17, 4}, {11, 17, 6}, {12, 17, 6}, {13, 17, 10}, {14, 17, 4}, {15, 17, 4},
      {17, 17, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " state " + std::to_string(c.source));
    ss_.state_id = c.source;
    // Starting at -1 shows a count that was not written, because 0 is a valid answer for some
    // cases.
    int64_t uses = -1;
    int rc = -1;
    const std::string t = text(c.kind, &uses, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(uses, c.uses);
    EXPECT_EQ(t.rfind("(SELECT /* Wendal ", 0), 0u);
    // The text is a derived table in parentheses followed by the alias from entry_, ready to stand
    // in a FROM clause.
    EXPECT_EQ(t.substr(t.size() - 3), ") v");
    if (c.source == 0) {
      EXPECT_EQ(t.find("UNION ALL"), std::string::npos) << "only the base branch";
    }
  }
  // The refused kinds lie below, between and above the accepted ones. The return code starts at 0,
  // so the refusal has to be written.
  for (int32_t kind : {0, 1, 3, 5, 16, 18}) {
    int64_t uses = -1;
    int rc = 0;
    EXPECT_EQ(text(kind, &uses, &rc), "");
    EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE) << kind;
  }
  // Kind 11 without the difference side's part joins no a2; kind 14 logs nothing.
  ss_.difference_only_text = nullptr;
  int64_t uses = 0;
  int rc = -1;
  EXPECT_EQ(text(11, &uses, &rc).find("a2"), std::string::npos);
  EXPECT_EQ(log_text().find("S_make_restore_filter"), std::string::npos);
}

// A non-zero size makes the generator write into the caller's buffer: 100 characters are too few
// and are refused, 4096 are enough.
TEST_F(MssVersionSql, FixedBuffers) {
  open_ready();
  ss_.filter_type = 2;
  std::vector<VYRWCHAR> small(100), big(4096);
  VYRWCHAR* t = small.data();
  int64_t uses = 0;
  EXPECT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &ss_, u"gisdb.editor1.parcels", 0, 100,
                                                         false, nullptr, &t, &uses),
            QO_SQL_BUFFER_FULL);
  t = big.data();
  ASSERT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_, nullptr, &ss_, u"gisdb.editor1.parcels", 0, 4096,
                                                         false, nullptr, &t, &uses),
            0);
  EXPECT_EQ(N(big.data()).rfind("(SELECT /* Wendal NORMAL_FILTER */", 0), 0u);
  // The pointer must still be the caller's buffer; a newly allocated text would leave the caller
  // with memory it does not know to free.
  EXPECT_EQ(t, big.data());
}

}  // namespace
