// The column registry's rows on Informix over the scripted driver: each row through the
// engine's routine, which answers its code in one row; NULLs by client type, a list
// stopped by an unsupported type rolled back whole, an empty description NULL on insert
// and empty text on update, a routine's failing code; a registered table's column
// renamed with its adds table and its registry row, undone when the row's rename fails.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "registry/ifx_column_registry.h"
#include "vyr/cli/registry/column_registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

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
  // The read of editor1.parcels' registry rows, its columns described; the rows follow.
  void expect_registry_read();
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

constexpr const char* kRegistryRead =
    "SELECT column_name,vyr_type,column_size, decimal_digits,object_flags,object_id,description FROM "
    "VYRSCRIPT:vyr.column_registry WHERE database_name = ? AND owner = ? AND table_name = ?";
constexpr const char* kRenameRow = "{ call vyr.vyr_update_colreg_name (?,?,?,?,?)}";

void InformixColumnRegistry::expect_registry_read() {
  expect(kRegistryRead);
  odbc_.binds({"VYRSCRIPT", "editor1", "parcels"});
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("vyr_type", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_size", SQL_INTEGER, 10, 0, true);
  odbc_.column("decimal_digits", SQL_INTEGER, 10, 0, true);
  odbc_.column("object_flags", SQL_INTEGER, 10, 0, false);
  odbc_.column("object_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
}

class InformixColumnRename : public InformixColumnRegistry {
 protected:
  static DB_REGINFO parcels(int32_t flags) {
    DB_REGINFO r = {};
    r.registration_id = 12;
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    r.object_flags = flags;
    return r;
  }
  // The table's registry rows: descr and area.
  void expect_registry_rows() {
    expect_registry_read();
    odbc_.row({"area", "4", "15", "3", "4", nullptr, nullptr});
    odbc_.row({"descr", "5", "40", nullptr, "4", nullptr, nullptr});
  }
};

// The table, then its registry row through the routine, each name bound; the row's
// work is committed at the end.
TEST_F(InformixColumnRename, ARenameRenamesTheTableThenItsRegistryRow) {
  expect(" RENAME COLUMN editor1.parcels.descr TO notes ");
  expect_registry_rows();
  expect(kRenameRow);
  odbc_.binds({"VYRSCRIPT", "editor1", "parcels", "descr", "notes"});
  answer("0");
  const DB_REGINFO r = parcels(0);
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &r, u"descr", u"notes"), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(),
            "commit " + std::to_string(first_) + ";commit " + std::to_string(first_) + ";" + registry_stamp_committed());
}

// A versioned table's adds table follows; a registry row the routine refuses (-1) is
// -51, and both tables take the old name back, the last renamed first.
TEST_F(InformixColumnRename, ARefusedRegistryRowTakesTheTablesBack) {
  expect(" RENAME COLUMN editor1.parcels.descr TO notes ");
  expect(" RENAME COLUMN editor1.a12.descr TO notes ");
  expect_registry_rows();
  expect(kRenameRow);
  odbc_.binds({"VYRSCRIPT", "editor1", "parcels", "descr", "notes"});
  answer("-1");
  expect(" RENAME COLUMN editor1.a12.notes TO descr ");
  expect(" RENAME COLUMN editor1.parcels.notes TO descr ");
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION);
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &r, u"descr", u"notes"), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -1);
  // Another owner's table is refused before anything is sent.
  const DB_REGINFO other = [] {
    DB_REGINFO o = parcels(0);
    vyr::core::wcopy(o.owner, DB_REGINFO_NAME_LEN, u"ann");
    return o;
  }();
  odbc_.reset();
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &other, u"descr", u"notes"), QO_NO_PERMISSIONS);
}

}  // namespace

namespace {

// A registered table's rows are made from the catalogue's description of the table, named
// in Informix's "<database>:<owner>.<table>" form, each column through the routine.
TEST_F(InformixColumnRegistry, ARegisteredTablesRowsComeFromTheCataloguesDescription) {
  expect("SELECT * FROM VYRSCRIPT:editor1.parcels");
  odbc_.column("descr", SQL_VARCHAR, 40, 0, true);
  expect(kInsert);
  // The described column is nullable (flag 4).
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "descr", "5", "40", "<null>", "<null>", "4", "<null>"});
  answer("0");
  expect("SELECT count(*) FROM VYRSCRIPT:vyr.table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  EXPECT_EQ(DB_registered_column_metadata_create(inst_, &reg, nullptr, 0), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

}  // namespace

namespace {

// The registry's shared code names a registered table "<database>.<owner>.<table>": its
// rows are read by those three parts, so a column the registry holds already is not
// written again.
TEST_F(InformixColumnRegistry, ARegisteredTablesRowsAreReadByItsDatabaseOwnerAndName) {
  expect_registry_read();
  odbc_.row({"descr", "5", "40", nullptr, "4", nullptr, nullptr});
  expect("SELECT * FROM VYRSCRIPT:editor1.parcels");
  odbc_.column("descr", SQL_VARCHAR, 40, 0, true);
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  EXPECT_EQ(DB_registered_column_metadata_update(inst_, &reg, nullptr), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.statements().find("vyr_insert_colreg"), std::string::npos) << odbc_.statements();
}

// Informix keeps a UUID as CHAR(38) and describes a character large object as its
// driver's own type: a repair leaves both rows as they were made, and corrects a row the
// description does contradict.
TEST_F(InformixColumnRegistry, ARepairKeepsAUuidAndACharacterLargeObject) {
  expect_registry_read();
  odbc_.row({"guid", "12", "38", nullptr, "4", nullptr, nullptr});
  odbc_.row({"notes", "13", "0", nullptr, "4", nullptr, nullptr});
  odbc_.row({"code", "5", "10", nullptr, "4", nullptr, nullptr});
  expect("SELECT * FROM VYRSCRIPT:editor1.parcels");
  odbc_.column("guid", SQL_CHAR, 38, 0, true);
  odbc_.column("notes", -103, 0, 0, true);
  odbc_.column("code", SQL_INTEGER, 10, 0, true);
  expect(kUpdate);
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "code", "2", "10", "<null>", "", "4", "<null>"});
  answer("0");
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  EXPECT_EQ(DB_registered_column_metadata_update(inst_, &reg, nullptr), 0) << odbc_.faults();
}

}  // namespace

namespace {

// A UUID column is a CHAR(38) to the catalogue: its row keeps the UUID type, and a new
// column the caller names a UUID goes in with that type, not the string the catalogue
// describes.
TEST_F(InformixColumnRegistry, AUuidColumnKeepsItsTypeOverTheCataloguesString) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  for (const bool registered : {true, false}) {
    SCOPED_TRACE(registered ? "a row of the UUID type" : "a new column the caller names a UUID");
    odbc_.reset();
    expect_registry_read();
    odbc_.row({"descr", "5", "40", nullptr, "4", nullptr, nullptr});
    if (registered) odbc_.row({"gid", "12", "38", nullptr, "4", nullptr, nullptr});
    expect("SELECT * FROM VYRSCRIPT:editor1.parcels");
    odbc_.column("descr", SQL_VARCHAR, 40, 0, true);
    odbc_.column("gid", SQL_CHAR, 38, 0, true);
    if (!registered) {
      expect(kInsert);
      odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "gid", "12", "38", "<null>", "<null>", "4", "<null>"});
      answer("0");
      expect("SELECT count(*) FROM VYRSCRIPT:vyr.table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
      odbc_.binds({"VYRSCRIPT", "parcels", "editor1"});
      odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
      odbc_.row({"1"});
    }
    const DB_COLUMN_REGINFO gid = column(u"gid", DB_CT_UUID, 38, 0);
    EXPECT_EQ(DB_registered_column_metadata_update(inst_, &reg, registered ? nullptr : &gid), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.statements().find("vyr_update_colreg"), std::string::npos) << odbc_.statements();
    EXPECT_EQ(odbc_.statements().find("vyr_insert_colreg") != std::string::npos, !registered) << odbc_.statements();
  }
}

}  // namespace

namespace {

// Inside a user's open transaction the rows are written and nothing is ended, a failure
// included: the user's commit or rollback decides. The caller's unit of work is the same
// without a user transaction.
TEST_F(InformixColumnRegistry, WritersInsideTheCallersWorkEndNothing) {
  struct Case {
    const char* name;
    bool user_transaction, in_unit, remove;
    const char* code;
    int rc;
  } cases[] = {
      {"update in a user transaction", true, false, false, "0", 0},
      {"delete in a user transaction", true, false, true, "0", 0},
      {"refused delete in a user transaction", true, false, true, "-1", QO_DB_IO_ERROR},
      {"update in the caller's unit", false, true, false, "0", 0},
      {"delete in the caller's unit", false, true, true, "0", 0},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    inst_->user_trans_active = c.user_transaction;
    if (c.remove) {
      expect(kDelete);
      odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "area"});
    } else {
      expect(kUpdate);
      odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "area", "4", "15", "3", "", "0", "<null>"});
    }
    answer(c.code);
    const DB_COLUMN_REGINFO col = column(u"area", 4, 15, 3);
    const vyr::cli::ColumnRegistryPolicy& p =
        c.in_unit ? vyr::informix::column_registry_unit_policy() : vyr::informix::column_registry_policy();
    const int rc = c.remove ? vyr::cli::db_column_registry_def_delete(p, inst_, &col)
                            : vyr::cli::db_column_registry_def_update(p, inst_, &col);
    EXPECT_EQ(rc, c.rc) << c.name << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), "") << c.name;
  }
  inst_->user_trans_active = 0;
}

// A list inserted in the caller's unit: a refused row ends nothing; the caller rolls back.
TEST_F(InformixColumnRegistry, AListInTheCallersUnitIsNotRolledBackHere) {
  expect(kInsert);
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "descr", "5", "40", "<null>", "<null>", "0", "<null>"});
  answer("0");
  expect("SELECT count(*) FROM VYRSCRIPT:vyr.table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  const std::vector<DB_COLUMN_REGINFO> rows = {column(u"descr", 5, 40, 0), column(u"blob", 99, 0, 0)};
  EXPECT_EQ(vyr::cli::db_column_registry_def_insert(vyr::informix::column_registry_unit_policy(), inst_, rows.data(), 2),
            QO_INVALID_DATA_TYPE)
      << odbc_.faults();
  EXPECT_EQ(odbc_.transactions(), "");
}

}  // namespace

namespace {

// A list of several columns runs the one prepared routine once a row, each answer read
// and closed; the statement stays prepared for the next row, and the list is committed.
TEST_F(InformixColumnRegistry, AListOfColumnsRunsThePreparedRoutineOnceARow) {
  expect(kInsert);
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "descr", "5", "40", "<null>", "<null>", "0", "<null>"});
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "area", "4", "15", "3", "<null>", "0", "<null>"});
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1", "zone", "5", "8", "<null>", "<null>", "0", "<null>"});
  answer("0");
  odbc_.next_execution();
  odbc_.row({"0"});
  odbc_.next_execution();
  odbc_.row({"0"});
  expect("SELECT count(*) FROM VYRSCRIPT:vyr.table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  odbc_.binds({"VYRSCRIPT", "parcels", "editor1"});
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  const std::vector<DB_COLUMN_REGINFO> rows = {column(u"descr", 5, 40, 0), column(u"area", 4, 15, 3),
                                               column(u"zone", 5, 8, 0)};
  EXPECT_EQ(DB_column_registry_def_insert(inst_, rows.data(), 3), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.counts().executes, 4) << odbc_.params_log();
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");
}

}  // namespace
