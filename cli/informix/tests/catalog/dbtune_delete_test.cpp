// A DBTUNE keyword or one of its parameters deleted through the installed routine: names
// upper-cased and bound (an empty parameter as NULL), the routine's answer mapped with
// the delete's own "no row deleted".
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Deletes DBTUNE entries through the stored routine on a scripted connection and checks the binds,
// the mapped return code and the transaction. The routine reports through an integer it returns as
// a row, so a refusal arrives as a successful statement with a negative answer. Only the answer 0
// leads to a commit.
constexpr const char* kDelete = "{call VYRSCRIPT:vyr.delete_dbtune (?,?)}";

class InformixDbtuneDelete : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Drops what opening the connection recorded, so the transactions and statements compared
    // below are the test's own.
    odbc_.reset();
  }
  void expect_delete(const char* keyword, const char* parameter, const char* answer) {
    odbc_.expect(kDelete);
    odbc_.on_connection(first_);
    odbc_.binds({keyword, parameter});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({answer});
  }
};

TEST_F(InformixDbtuneDelete, AParameterOrTheWholeKeywordGoesAndTheAnswerIsMapped) {
  expect_delete("DEFAULTS", "B_STORAGE", "0");
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"defaults", u"b_storage"), 0);
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
  odbc_.reset();

  expect_delete("MY_KEYWORD", "<null>", "0");
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"My_Keyword", u""), 0);
  // An empty parameter and a missing one mean the same, the whole keyword, and both are bound as
  // NULL.
  expect_delete("MY_KEYWORD", "<null>", "0");
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"My_Keyword", nullptr), 0);
  odbc_.reset();

  // The first two answers have codes of their own and leave dbms_code at 0. An answer without a
  // mapping, such as -239, becomes QO_DB_IO_ERROR and is kept in dbms_code.
  struct Case {
    const char* answer;
    int code;
    int dbms_code;
  } cases[] = {
      {"-21002", QO_NO_ROWS_DELETED, 0},  // a keyword without rows
      {"-20025", QO_NO_PERMISSIONS, 0},
      {"-239", QO_DB_IO_ERROR, -239},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    expect_delete("GONE", "<null>", c.answer);
    EXPECT_EQ(DB_dbtune_delete_data(inst_, u"gone", u""), c.code);
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.dbms_code);
    EXPECT_EQ(vyr::core::wstr(inst_->common.xerr.message),
              u"Error executing stored procedure VYRSCRIPT:vyr.delete_dbtune");
    EXPECT_EQ(odbc_.transactions(), "") << "nothing committed";
    odbc_.reset();
  }
  EXPECT_NE(log_text().find("\tConfig keyword: GONE"), std::string::npos);

  // A parameter without a keyword names nothing to delete, and the call is refused before a
  // statement is sent.
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"", u"B_STORAGE"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
