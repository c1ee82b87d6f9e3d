// The report of a failure: the logged line, the DBMS's account for -51 with and without
// a prefix, nothing for another code, and the missing arguments refused.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_error_report.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::db2::db_error_report_compose;

// Checks the text composed for a failure and the lines it leaves in the log. The fixture points
// the instance at a log file of its own, a test fills the extended error and composes reports, and
// log_text then closes the file and gives back its content. Reading the log therefore comes after
// the last report of a test, and it also puts the instance's former log back.
class Db2ErrorReport : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    // The process id keeps test processes that run at the same time from writing to the same file.
    path_ = "/tmp/vyrdb2_report_" + std::to_string(::getpid()) + ".log";
    std::remove(path_.c_str());
    ASSERT_EQ(MUB_errlog_open_path(path_.c_str(), "w", &log_), 0);
    // The instance's own log is kept so that it can be put back before the instance is torn down.
    kept_ = inst_->common.log;
    inst_->common.log = log_;
  }
  void TearDown() override {
    // A test that stopped early has not read its log yet. Doing it here closes and removes the
    // file and restores the instance's log before the base class takes over.
    if (log_) log_text();
    Db2OpenTest::TearDown();
  }
  std::string log_text() {
    // Closing comes first so that all written lines are in the file when it is read. The pointer
    // is then cleared, which keeps TearDown from closing the log a second time.
    MUB_errlog_close(log_);
    log_ = nullptr;
    inst_->common.log = kept_;
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(path_.c_str());
    return s.str();
  }
  // The code is fixed at QO_DB_IO_ERROR, but the report goes by the code passed to the compose
  // call, as the test with another code shows.
  void set_xerr(int32_t dbms_code, const char16_t* message, const char16_t* text) {
    inst_->common.xerr.code = QO_DB_IO_ERROR;
    inst_->common.xerr.dbms_code = dbms_code;
    vyr::core::wcopy(inst_->common.xerr.message, DB_XERR_MSG_LEN, message);
    vyr::core::wcopy(inst_->common.xerr.text, DB_XERR_TEXT_LEN, text);
  }
  VYR_ERRLOG* log_ = nullptr;
  VYR_ERRLOG* kept_ = nullptr;
  std::string path_;
};

TEST_F(Db2ErrorReport, ADbmsFailureCarriesTheExtendedErrorUnderThePrefix) {
  set_xerr(-204, u"VYR.LAYERS is an undefined name.", u"42704");
  std::u16string report;
  ASSERT_EQ(db_error_report_compose(inst_, QO_DB_IO_ERROR, u"Layer load:", u"reading the layers", &report), 0);
  // A prefix is set off by one blank and also adds an empty line at the end; without a prefix the
  // report ends after a single line break.
  EXPECT_EQ(report, u"Layer load: DBMS error code: -204\n VYR.LAYERS is an undefined name.\n 42704\n\n");
  ASSERT_EQ(db_error_report_compose(inst_, QO_DB_IO_ERROR, u"", u"reading the layers", &report), 0);
  EXPECT_EQ(report, u"DBMS error code: -204\n VYR.LAYERS is an undefined name.\n 42704\n");
  // An empty message and an empty text leave no blank lines behind, only the line with the code.
  set_xerr(-911, u"", u"");
  ASSERT_EQ(db_error_report_compose(inst_, QO_DB_IO_ERROR, u"", u"ctx", &report), 0);
  EXPECT_EQ(report, u"DBMS error code: -911\n");
  const std::string log = log_text();
  EXPECT_NE(log.find("Error: "), std::string::npos);
  EXPECT_NE(log.find("(-51)."), std::string::npos);
  EXPECT_NE(log.find("reading the layers"), std::string::npos);
  EXPECT_NE(log.find("Layer load: DBMS error code: -204"), std::string::npos);
}

TEST_F(Db2ErrorReport, AnotherCodeGivesAnEmptyReportAndOnlyItsLine) {
  set_xerr(-204, u"kept", u"");
  // The old content must be gone afterwards: a code that is no DBMS failure still succeeds and
  // gives an empty report.
  std::u16string report = u"old";
  ASSERT_EQ(db_error_report_compose(inst_, QO_TABLE_NOEXIST, u"", u"opening ROADS", &report), 0);
  EXPECT_EQ(report, u"");
  struct Missing {
    const char16_t* prefix;
    const char16_t* context;
    std::u16string* out;
  };
  // Each row leaves out one argument. An empty prefix is allowed, as the test above shows, but a
  // null one is not.
  for (const Missing& m : {Missing{nullptr, u"c", &report}, Missing{u"p", nullptr, &report}, Missing{u"p", u"c", nullptr}})
    EXPECT_EQ(db_error_report_compose(inst_, QO_DB_IO_ERROR, m.prefix, m.context, m.out), QO_INVALID_POINTER);
  const std::string log = log_text();
  EXPECT_NE(log.find("(-37)."), std::string::npos);
  EXPECT_NE(log.find("opening ROADS"), std::string::npos);
  // Although the extended error holds -204, neither the other code nor the refused calls bring it
  // into the log.
  EXPECT_EQ(log.find("DBMS error code"), std::string::npos);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -204) << "the extended error stays as it was";
}

}  // namespace
