// The column single rows are fetched by on Informix: the engine's row-id column as it
// is, a registered row-id column only when it holds integers, and -186 for a table with
// neither a row-id column, a layer nor a raster column.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace ifx_row_query_column_test {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// The table's columns as the describe reads them: `code` of the type given.
class Table final : public vyr::odbc::ScriptedModel {
 public:
  // The described type and size of `code`. They are read when a statement is prepared, so a case
  // has to set both before it calls run().
  int code_type = SQL_INTEGER;
  long code_size = 10;
  // Texts in the order they came in. execute() answers through prepare(), so a statement that goes
  // through both is recorded twice; the test therefore asks only whether the list is empty, never
  // how long it is.
  std::vector<std::string> ran;
  ScriptedAnswer prepare(const std::string& sql) override {
    ran.push_back(sql);
    ScriptedAnswer a;
    a.known = true;
    // rfind with position 0 matches only at the start of the text. Any other statement is still
    // known but is described with no columns.
    if (sql.rfind("SELECT ", 0) == 0)
      a.columns = {{"code", code_type, code_size, 0, false, ""}, {"name", SQL_VARCHAR, 20, 0, true, ""}};
    return a;
  }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>&, const std::string&) override {
    return prepare(sql);
  }
};

class InformixRowQueryColumn : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"roads");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"code");
  }
  // Makes one call with the given flags and reports its code and column. The list is cleared
  // first, so `ran` holds this call's statements alone, and the model is taken off again because
  // db_ is destroyed before the base fixture is.
  int run(int32_t flags, std::string* column) {
    reg_.object_flags = flags;
    // The buffer starts as "x", so the "" expected of a refusal proves that the function emptied
    // it.
    VYRWCHAR out[DB_REGINFO_NAME_LEN] = {u'x'};
    db_.ran.clear();
    odbc_.model(&db_);
    const int rc = DB_registered_table_get_row_query_column(inst_, &reg_, out);
    odbc_.model(nullptr);
    *column = vyr::core::narrow(out);
    return rc;
  }
  Table db_;
  DB_REGINFO reg_{};
};

TEST_F(InformixRowQueryColumn, TheRowIdColumnWhenItHoldsIntegersElseNone) {
  std::string column;
  EXPECT_EQ(run(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED, &column), 0);
  EXPECT_EQ(column, "code");
  EXPECT_TRUE(db_.ran.empty()) << "the engine's row ids need no look-up";

  const struct {
    int type;
    long size;
    int rc;
    const char* column;
  } cases[] = {{SQL_INTEGER, 10, 0, "code"},
               {SQL_SMALLINT, 5, 0, "code"},
               {SQL_VARCHAR, 20, QO_LOG_NO_ROWID_COLUMN, ""},
               {SQL_DOUBLE, 15, QO_LOG_NO_ROWID_COLUMN, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    db_.code_type = c.type;
    db_.code_size = c.size;
    EXPECT_EQ(run(DB_REG_ROWID_COLUMN, &column), c.rc);
    EXPECT_EQ(column, c.column);
    EXPECT_FALSE(db_.ran.empty()) << "the column's type is read";
  }
  // Without the row-id flag the name `code` in the record does not count, although the last case's
  // type is irrelevant here.
  EXPECT_EQ(run(DB_REG_MULTIVERSION, &column), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(column, "");
  VYRWCHAR out[DB_REGINFO_NAME_LEN];
  EXPECT_EQ(DB_registered_table_get_row_query_column(inst_, nullptr, out), QO_INVALID_POINTER);
  EXPECT_EQ(DB_registered_table_get_row_query_column(nullptr, &reg_, out), QO_INVALID_POINTER);
}

}  // namespace ifx_row_query_column_test
