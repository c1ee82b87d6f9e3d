// The column registry's rows on Informix over the scripted driver: each row through the
// engine's routine, which answers its code in one row; NULLs by client type, a list
// stopped by an unsupported type rolled back whole, an empty description NULL on insert
// and empty text on update, a routine's failing code.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kInsert = "{ call vyr.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?)}";
constexpr const char* kUpdate = "{ call vyr.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?)}";
constexpr const char* kDelete = "{call vyr.vyr_delete_colreg (?,?,?,?)}";

DB_COLUMN_REGINFO column(const char16_t* name, int32_t type, int32_t size, int32_t digits) {
  DB_COLUMN_REGINFO c = {};
  vyr::core::wcopy(c.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, name);
  c.vyr_type = type;
  c.column_size = size;
  c.decimal_digits = digits;
  return c;
}

class InformixColumnRegistry : public ifxtest::ScriptedEngine {
 protected:
  // The routine's one row: its code.
  void answer(const char* code) {
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({code});
  }
};

// A string column goes with its size and without digits, an empty description as NULL;
// a later column of an unsupported type stops the list with -55 and nothing of the call
// stays.
TEST_F(InformixColumnRegistry, AnUnsupportedTypeStopsTheListAndRollsItsRowsBack) {
  // Prepared once; its first row runs after the table is found registered.
  expect(kInsert);
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "descr", "5", "40", "<null>", "<null>", "0", "<null>"});
  answer("0");
  expect("SELECT count(*) FROM VYRSCRIPT:vyr.table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  const std::vector<DB_COLUMN_REGINFO> rows = {column(u"descr", 5, 40, 0), column(u"blob", 99, 0, 0)};
  EXPECT_EQ(DB_column_registry_def_insert(inst_, rows.data(), 2), QO_INVALID_DATA_TYPE) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
}

// The update passes an empty description as an empty text and commits.
TEST_F(InformixColumnRegistry, AnUpdatePassesAnEmptyDescriptionAsText) {
  expect(kUpdate);
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "area", "4", "15", "3", "", "0", "<null>"});
  answer("0");
  const DB_COLUMN_REGINFO c = column(u"area", 4, 15, 3);
  EXPECT_EQ(DB_column_registry_def_update(inst_, &c), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

// A routine's code other than 0 is -51, and nothing is committed.
TEST_F(InformixColumnRegistry, ARoutinesFailingCodeIsADbmsError) {
  expect(kDelete);
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "area"});
  answer("-1");
  const DB_COLUMN_REGINFO c = column(u"area", 4, 15, 3);
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &c), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.transactions().find("commit"), std::string::npos) << odbc_.transactions();
}

}  // namespace
