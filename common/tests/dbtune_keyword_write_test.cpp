// A DBTUNE keyword's rows as a load or a migration writes them, over a small parameter
// table and one built-in keyword.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vyr/common/dbtune_keyword_write.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::common::DbtuneWorkEntry;

// The work entries given to the writer run parallel to this table, so the fourth entry belongs to
// SESSION_TEMP_TABLE. Ids and positions coincide here. B_RETIRED has a default that must not turn
// up in any written row.
const DbtuneParamDef kWriteParams[] = {
    {0, "B_STORAGE", false, ""},
    {1, "B_INDEX_USER", false, "PCTFREE 10"},
    {2, "B_RETIRED", false, "GONE"},
    {3, "SESSION_TEMP_TABLE", true, "1"},
};
// Written by hand, so it has to change together with the table above.
constexpr int32_t kWriteCount = 4;

bool write_retired(int32_t id) { return id == 2; }
// Puts "#" before numeric values only. A row such as SESSION_TEMP_TABLE=#0 therefore proves that
// the value went through this callback before it was written.
std::u16string write_marked(const DbtuneParamDef& param, const std::u16string& value) {
  return param.numeric ? u"#" + value : value;
}

// The built-in keyword carries every parameter, the index clause with its own default.
const vyr::common::DbtuneBuiltinKeyword kWriteBuiltin{"NETWORK_DEFAULTS", {0, 1, 2, 3}, {{1, "PCTFREE 5"}}};

// Fills the own half of a work entry, a flag and its text, and leaves the default half unset;
// by_default does the reverse. An entry made with {} has neither and counts as missing.
DbtuneWorkEntry own_value(const char16_t* v) { return {true, v, false, u""}; }
DbtuneWorkEntry by_default(const char16_t* v) { return {false, u"", true, v}; }

// Gives the writer callbacks that collect rows as "KEYWORD/NAME=value" and a real log file. The
// tests check the rows in memory and read the log back through log_text.
class DbtuneKeywordWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "dbtune_keyword_write.log";
    // The log is opened for appending, so text left by an earlier run would otherwise be found by
    // the searches.
    std::remove(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "a+", &log_), 0);
    w_.params = kWriteParams;
    w_.count = kWriteCount;
    w_.obsolete = write_retired;
    w_.form = write_marked;
    w_.log = log_;
    w_.write = [this](const std::u16string& keyword, const std::u16string& name, const std::u16string& value) {
      rows_.push_back(vyr::core::narrow(keyword + u"/" + name + u"=" + value));
      // The row is recorded before the outcome is chosen, so a failing row is in rows_ too. The
      // size is at least 1 here, so the initial fail_at_ of 0 never matches, while 2 fails the
      // second row.
      return rows_.size() == fail_at_ ? int(QO_DB_IO_ERROR) : 0;
    };
  }
  void TearDown() override {
    if (log_) MUB_errlog_close(log_);
    std::remove(path_.c_str());
  }
  // Closes the log before reading, so that everything written is in the file, and clears log_ so
  // that TearDown does not close it again. Call it after the last write: w_.log still holds the
  // closed handle.
  std::string log_text() {
    MUB_errlog_close(log_);
    log_ = nullptr;
    std::ifstream in(path_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  VYR_ERRLOG* log_ = nullptr;
  std::string path_;
  vyr::common::DbtuneKeywordWrite w_;
  std::vector<std::string> rows_;
  size_t fail_at_ = 0;
};

TEST_F(DbtuneKeywordWrite, ValuesThenWhatABuiltinKeywordMustCarry) {
  // By position: an own value, a missing parameter, an own value of the retired parameter, and a
  // value known only as a default. The third must produce no row in any case below.
  const std::vector<DbtuneWorkEntry> entries = {own_value(u"TABLESPACE gis"), {}, own_value(u"OLD"), by_default(u"0")};
  const struct {
    const char* what;
    bool builtin, missing_only, warn;
    std::vector<std::string> rows;
  } cases[] = {
      {"values alone", false, false, false, {"NETWORK_DEFAULTS/B_STORAGE=TABLESPACE gis", "NETWORK_DEFAULTS/SESSION_TEMP_TABLE=#0"}},
      // The missing parameter takes the keyword's own default; an obsolete one is never written.
      {"values and what is missing", true, false, true,
       {"NETWORK_DEFAULTS/B_STORAGE=TABLESPACE gis", "NETWORK_DEFAULTS/B_INDEX_USER=PCTFREE 5",
        "NETWORK_DEFAULTS/SESSION_TEMP_TABLE=#0"}},
      {"only what is missing", true, true, false, {"NETWORK_DEFAULTS/B_INDEX_USER=PCTFREE 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rows_.clear();
    EXPECT_EQ(vyr::common::db_dbtune_write_keyword(w_, u"NETWORK_DEFAULTS", entries, c.builtin ? &kWriteBuiltin : nullptr,
                                                   c.missing_only, c.warn),
              0);
    EXPECT_EQ(rows_, c.rows);
  }
  // A missing parameter takes the table's default when the keyword has none of its own;
  // only the run asked to warn said so.
  rows_.clear();
  const vyr::common::DbtuneBuiltinKeyword plain{"TOPOLOGY_DEFAULTS", {1}, {}};
  // All four entries are empty, yet a single row comes out: the keyword lists id 1 alone, and only
  // listed parameters are filled in.
  EXPECT_EQ(vyr::common::db_dbtune_write_keyword(w_, u"TOPOLOGY_DEFAULTS", std::vector<DbtuneWorkEntry>(4), &plain,
                                                 false, false),
            0);
  EXPECT_EQ(rows_, (std::vector<std::string>{"TOPOLOGY_DEFAULTS/B_INDEX_USER=PCTFREE 10"}));
  const std::string text = log_text();
  EXPECT_NE(text.find("WARNING: Config parameter \"B_INDEX_USER\" not found in keyword \"NETWORK_DEFAULTS\"."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("TOPOLOGY_DEFAULTS"), std::string::npos) << text;
}

TEST_F(DbtuneKeywordWrite, AFailedRowEndsTheWriteAndIsNamed) {
  fail_at_ = 2;
  const std::vector<DbtuneWorkEntry> entries = {own_value(u"A"), own_value(u"B"), {}, own_value(u"1")};
  // The second row fails and its code is returned as it is. The fourth entry, which would have
  // been written as "#1", never reaches the callback.
  EXPECT_EQ(vyr::common::db_dbtune_write_keyword(w_, u"GIS", entries, nullptr, false, false), QO_DB_IO_ERROR);
  EXPECT_EQ(rows_, (std::vector<std::string>{"GIS/B_STORAGE=A", "GIS/B_INDEX_USER=B"}));

  DBTUNE_ERROR_INFO error{};
  vyr::common::db_dbtune_row_failed(log_, &error, u"GIS", u"B_INDEX_USER", u"B");
  // With no record the failure goes to the log only. The checks below still find B_INDEX_USER, so
  // this call did not touch the record filled before it.
  vyr::common::db_dbtune_row_failed(log_, nullptr, u"GIS", u"B_STORAGE", u"A");  // no record asked for
  EXPECT_EQ(std::u16string(error.keyword), u"GIS");
  EXPECT_EQ(std::u16string(error.parameter_name), u"B_INDEX_USER");
  EXPECT_EQ(std::u16string(error.config_string), u"B");
  const std::string text = log_text();
  // The log writes each line break as a blank.
  EXPECT_NE(text.find("Error insert/update following data into DBTUNE table: \tConfig keyword: GIS \tParameter "
                      "name: B_INDEX_USER \tConfig String : B"),
            std::string::npos)
      << text;
}

}  // namespace
