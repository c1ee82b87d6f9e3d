// The upgrade of registered tables: the global-id pass over the column registry, whose
// failing selection is the upgrade's failure.
#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

// The backslashes are doubled for C++ only: the engine receives LIKE 'KWX\_%' ESCAPE '\', where
// the underscore stands for itself. KWX_1 is therefore left out in any case, while KWXA is still
// selected.
constexpr const char* kGlobalIds =
    "SELECT a.owner,a.table_name,a.column_name,       b.registration_id,b.object_flags,b.rowid_column FROM "
    "VYRSCRIPT:vyr.column_registry a,VYRSCRIPT:vyr.table_registry b WHERE a.object_flags = 256 AND       a.owner = "
    "b.owner AND       a.table_name = b.table_name AND       UPPER(b.table_name) NOT LIKE 'KWX\\_%' ESCAPE '\\'";

class InformixRegisteredUpgrade : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
  }
  // Describes the six result columns in the order of the SELECT list but adds no row, so the pass
  // has no table to work on.
  void expect_global_ids() {
    odbc_.expect(kGlobalIds);
    odbc_.on_connection(first_);
    odbc_.column("owner", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("table_name", SQL_WVARCHAR, 160, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
    odbc_.column("rowid_column", SQL_WVARCHAR, 32, 0, false);
  }
};

// An empty selection is a success. The second selection fails, and its error must come back from
// the upgrade instead of being passed over.
TEST_F(InformixRegisteredUpgrade, RunsTheGlobalIdPassAndAnswersItsSelection) {
  expect_global_ids();
  EXPECT_EQ(DB_registered_tables_upgrade(inst_), 0);
  odbc_.expect(kGlobalIds);
  odbc_.on_connection(first_);
  odbc_.fail("HY000", -206, "The specified table (vyr.column_registry) is not in the database.");
  EXPECT_EQ(DB_registered_tables_upgrade(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_registered_tables_upgrade(nullptr), QO_INVALID_POINTER);
}

}  // namespace
