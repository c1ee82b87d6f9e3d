// COLUMN_REGISTRY's writes through the engine's procedures over the scripted driver: the
// NULL rules of each client type as one table, type 99 refused before anything is sent,
// every procedure's out code read and returned, rows of other users or databases
// refused, and the first rows of a registered table from its description.
#include <sql.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_column_registry_test {

using db2test::scripted_db2;

// The first ten markers take database, table, owner, column, type, size, digits, description,
// flags and object id; the last two are output parameters. Table comes before owner here, while
// the registry reads bind owner before table.
constexpr const char* kInsert = "call VYR.vyr_insert_colreg (?,?,?,?,?,?,?,?,?,?,?,?)";

// A row of GISDB.EDITOR1.PARCELS. Size 12 and digits 3 are deliberately not zero: where a case
// expects NULL for them, the NULL comes from the type's rule and not from an unset field.
// Description and object id stay empty and 0.
DB_COLUMN_REGINFO column(const char16_t* name, int32_t type, int32_t flags = 0) {
  DB_COLUMN_REGINFO c{};
  vyr::core::wcopy(c.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, name);
  c.vyr_type = type;
  c.column_size = 12;
  c.decimal_digits = 3;
  c.object_flags = flags;
  return c;
}

class Db2ColumnRegistry : public db2test::Db2OpenTest {
 protected:
  // The connected user is the owner that column() writes, so a row passes the ownership check
  // unless a test changes its owner.
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  // Scripts one procedure call on the primary connection. The bind list must end with the two
  // output parameters, because their positions are worked out from its length.
  void expect_call(const char* sql, const std::vector<std::string>& binds, const char* code) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds(binds);
    // Output positions count from 1: twelve binds put the code at 11 and the second output at 12,
    // and the delete's six binds put them at 5 and 6.
    scripted_db2().output(int(binds.size()) - 1, code);
    scripted_db2().output(int(binds.size()), "");
  }
  // The registry's rows of EDITOR1.PARCELS as the read finds them.
  void expect_rows_read(const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(
        "SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
        "GISDB.VYR.COLUMN_REGISTRY WHERE  database_name = ? AND owner = ? AND table_name = ? ");
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"GISDB", "EDITOR1", "PARCELS"});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    // These columns are nullable because the scripted rows leave some of them unset; a nullptr
    // cell is a NULL, such as the digits of an integer column.
    for (const char* c : {"VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  }
};

// Size, digits and object id as values or NULL by the client type.
TEST_F(Db2ColumnRegistry, EachTypeSendsItsSizeDigitsAndObjectIdAsValuesOrNull) {
  // Every case starts from size 12, digits 3 and object id 0. Only the double keeps its digits,
  // the two LOB types lose their size, and only the CLOB sends its object id, as 0 and not as
  // NULL.
  const struct {
    int32_t type;
    const char *size, *digits, *object_id;
  } cases[] = {{DB_CT_INTEGER, "12", "<null>", "<null>"}, {DB_CT_DOUBLE, "12", "3", "<null>"},
               {DB_CT_BLOB, "<null>", "<null>", "<null>"}, {DB_CT_CLOB, "<null>", "<null>", "0"},
               {DB_CT_XML, "12", "<null>", "<null>"},     {DB_CT_UUID, "12", "<null>", "<null>"}};
  std::vector<DB_COLUMN_REGINFO> rows;
  for (const auto& c : cases) {
    // Flags 4 go into each row and come back in each bind list, so the client type does not affect
    // them. The unset description is sent as NULL.
    rows.push_back(column(u"C", c.type, 4));
    expect_call(kInsert,
                {"GISDB", "PARCELS", "EDITOR1", "C", std::to_string(c.type), c.size, c.digits, "<null>", "4", c.object_id,
                 "<out>", "<out>"},
                "0");
  }
  // The transaction log already holds whatever opening the connection put there, so only the part
  // added after this mark is compared.
  const size_t mark = scripted_db2().transactions().size();
  // One insert call takes the whole array and makes one procedure call per row, in array order.
  ASSERT_EQ(DB_column_registry_def_insert(inst_, rows.data(), int16_t(rows.size())), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), "") << "the caller's unit of work decides";
}

TEST_F(Db2ColumnRegistry, EveryProcedureCodeIsReadAndReturned) {
  // Type 99 is refused before anything is sent; the rows before it were written.
  const DB_COLUMN_REGINFO rows[] = {column(u"A", DB_CT_INTEGER), column(u"B", DB_CT_OTHER)};
  // Only row A has a call scripted. Row B is reached after A was sent, so the error for B does not
  // mean that nothing was written.
  expect_call(kInsert, {"GISDB", "PARCELS", "EDITOR1", "A", "2", "12", "<null>", "<null>", "0", "<null>", "<out>", "<out>"},
              "0");
  EXPECT_EQ(DB_column_registry_def_insert(inst_, rows, 2), QO_INVALID_DATA_TYPE);

  // With a count of 1 the refused row B is not looked at, and the result comes from the
  // procedure's code alone: -20220 on an insert means the table is not registered.
  expect_call(kInsert, {"GISDB", "PARCELS", "EDITOR1", "A", "2", "12", "<null>", "<null>", "0", "<null>", "<out>", "<out>"},
              "-20220");
  EXPECT_EQ(DB_column_registry_def_insert(inst_, rows, 1), QO_TABLE_NOREGISTERED);

  // A code without a meaning of its own for the caller, here -911, turns into the general I/O
  // error. The raw number stays readable in the instance's extended error.
  expect_call("call VYR.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?,?,?)",
              {"GISDB", "PARCELS", "EDITOR1", "A", "2", "12", "<null>", "<null>", "0", "<null>", "<out>", "<out>"},
              "-911");
  EXPECT_EQ(DB_column_registry_def_update(inst_, &rows[0]), QO_DB_IO_ERROR);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, -911);

  // The delete needs only the four names that identify a row. The same -20220 that an insert
  // reports as an unregistered table comes back from a delete as the general I/O error.
  expect_call("call VYR.vyr_delete_colreg (?,?,?,?,?,?)", {"GISDB", "PARCELS", "EDITOR1", "A", "<out>", "<out>"},
              "-20220");
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &rows[0]), QO_DB_IO_ERROR);
  expect_call("call VYR.vyr_delete_colreg (?,?,?,?,?,?)", {"GISDB", "PARCELS", "EDITOR1", "A", "<out>", "<out>"}, "0");
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &rows[0]), 0);
}

// No procedure call is scripted in this test, since each refusal is expected without one.
TEST_F(Db2ColumnRegistry, RowsOfAnotherUsersTableOrAnotherDatabaseAreRefused) {
  DB_COLUMN_REGINFO other = column(u"A", DB_CT_INTEGER);
  vyr::core::wcopy(other.owner, DB_REGINFO_NAME_LEN, u"EDITOR2");
  EXPECT_EQ(DB_column_registry_def_insert(inst_, &other, 1), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &other), QO_NO_PERMISSIONS);
  // The owner is still the connected user here, so the database name is the only reason left for
  // the refusal.
  DB_COLUMN_REGINFO elsewhere = column(u"A", DB_CT_INTEGER);
  vyr::core::wcopy(elsewhere.database_name, DB_REGINFO_NAME_LEN, u"OTHERDB");
  EXPECT_EQ(DB_column_registry_def_update(inst_, &elsewhere), QO_INVALID_DATABASE);
}

// The described columns with the registration's description; the caller's type wins
// (a 64-bit integer of size 0 gets 18); the row-id column takes the registration's row-id
// marks, a nullable column 4, an XML column of size 0 the mark 0x40.
TEST_F(Db2ColumnRegistry, ANewRegistrationsRowsComeFromItsDescription) {
  // The describe needs only the result columns, so no rows are scripted.
  scripted_db2().expect("SELECT * FROM GISDB.EDITOR1.PARCELS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("AREA", SQL_DOUBLE, 15, 0, true);
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(reg.description, DB_REGINFO_DESCRIPTION_LEN, u"land parcels");
  // The registration's flags add up to 7, yet the OBJECTID row below is sent with 3: only 0x1 and
  // 0x2 carry over to the row-id column. AREA gets its 4 from being nullable.
  reg.object_flags = 0x1 | 0x2 | 0x4;
  DB_COLUMN_DEF given{};
  // The lower-case name still matches the described OBJECTID, and the row is written with the
  // described spelling.
  vyr::core::wcopy(given.name, DB_COLUMN_NAME_LEN, u"objectid");
  given.type = DB_CT_INT64;
  given.size = 0;
  expect_call(kInsert,
              {"GISDB", "PARCELS", "EDITOR1", "OBJECTID", "11", "18", "<null>", "land parcels", "3", "<null>", "<out>",
               "<out>"},
              "0");
  // The caller gave nothing for AREA, so the description decides: a double of size 15. Its digits
  // go out as the value 0, not as NULL, because a double keeps its digits.
  expect_call(kInsert,
              {"GISDB", "PARCELS", "EDITOR1", "AREA", "4", "15", "0", "land parcels", "4", "<null>", "<out>", "<out>"},
              "0");
  EXPECT_EQ(DB_registered_column_metadata_create(inst_, &reg, &given, 1), 0);
}

// The registry brought in line with the table as DB2 describes it, as one decision
// table: an integer column kept, a string's new size written, a UUID row kept over its
// string description, a new column inserted with an empty description and a dropped one
// deleted; the list then read again.
TEST_F(Db2ColumnRegistry, TheListBringsTheRegistryInLineWithTheTable) {
  scripted_db2().expect(
      "SELECT registration_id,table_name,owner,database_name,       rowid_column,description,object_flags,       "
      "registration_date,config_keyword,       minimum_id,imv_view_name FROM  VYR.table_registry WHERE "
      "database_name = ? AND owner = ? AND table_name = ?");
  scripted_db2().binds({"GISDB", "EDITOR1", "PARCELS"});
  for (const char* c : {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "DATABASE_NAME", "ROWID_COLUMN", "DESCRIPTION",
                        "OBJECT_FLAGS", "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"})
    scripted_db2().column(c, std::string(c) == "REGISTRATION_ID" || std::string(c) == "OBJECT_FLAGS" ? SQL_INTEGER : SQL_VARCHAR,
                          160, 0, true);
  scripted_db2().row({"4", "PARCELS", "EDITOR1", "GISDB", "OBJECTID", nullptr, "3", "1700000000", nullptr, "1", nullptr});
  const char* read =
      "SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
      "GISDB.VYR.COLUMN_REGISTRY WHERE  database_name = ? AND owner = ? AND table_name = ? ";
  // The registry is read twice, before the comparison and after the writes, so the expectation
  // takes its rows as an argument.
  auto expect_read = [&](const std::vector<std::vector<const char*>>& rows) {
    scripted_db2().expect(read);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"GISDB", "EDITOR1", "PARCELS"});
    scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
    for (const char* c : {"VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID"})
      scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
    scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
    for (const auto& r : rows) scripted_db2().row(r);
  };
  // OBJECTID is stored as type 11 but described as a plain integer, and no update is scripted for
  // it: a numeric row stays as it is over another numeric type. OLDCOL is missing from the
  // description below, which leads to its delete.
  expect_read({{"OBJECTID", "11", "10", nullptr, "3", nullptr, nullptr},
               {"NAME", "5", "20", nullptr, "4", nullptr, "the name"},
               {"GID", "12", "38", nullptr, "4", nullptr, nullptr},
               {"OLDCOL", "2", "10", nullptr, "4", nullptr, nullptr}});
  scripted_db2().expect("SELECT * FROM GISDB.EDITOR1.PARCELS");
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("NAME", SQL_VARCHAR, 40, 0, true);
  scripted_db2().column("GID", SQL_CHAR, 38, 0, true);
  scripted_db2().column("NEWCOL", SQL_DOUBLE, 15, 0, true);
  // The update changes the size from 20 to 40 and sends the stored description and flags back with
  // it, so neither is lost.
  expect_call("call VYR.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?,?,?)",
              {"GISDB", "PARCELS", "EDITOR1", "NAME", "5", "40", "<null>", "the name", "4", "<null>", "<out>", "<out>"},
              "0");
  expect_call(kInsert,
              {"GISDB", "PARCELS", "EDITOR1", "NEWCOL", "4", "15", "0", "<null>", "4", "<null>", "<out>", "<out>"}, "0");
  expect_call("call VYR.vyr_delete_colreg (?,?,?,?,?,?)", {"GISDB", "PARCELS", "EDITOR1", "OLDCOL", "<out>", "<out>"},
              "0");
  // The script keeps no state, so the rows as they stand after the three writes have to be spelled
  // out here.
  expect_read({{"OBJECTID", "11", "10", nullptr, "3", nullptr, nullptr},
               {"NAME", "5", "40", nullptr, "4", nullptr, "the name"},
               {"GID", "12", "38", nullptr, "4", nullptr, nullptr},
               {"NEWCOL", "4", "15", "0", "4", nullptr, nullptr}});
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  ASSERT_EQ(DB_registered_columns_get_list(inst_, u"PARCELS", &list, &count), 0);
  // One insert and one delete leave the count at four, the same as before. The new size 40 of NAME
  // is what shows that the list comes from the second read.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(vyr::core::narrow(list[1].column_name), "NAME");
  EXPECT_EQ(list[1].column_size, 40);
  EXPECT_EQ(list[2].vyr_type, DB_CT_UUID) << "the UUID row keeps its type";
  std::free(list);
}

// A numeric row over another numeric description is left alone (a DECIMAL(15,0) is a
// double without 64-bit client types); the caller's type of a column wins and is written.
TEST_F(Db2ColumnRegistry, AnUpdateWritesDb2sOwnCorrections) {
  scripted_db2().expect(
      "SELECT column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,description FROM   "
      "GISDB.VYR.COLUMN_REGISTRY WHERE  database_name = ? AND owner = ? AND table_name = ? ");
  scripted_db2().binds({"GISDB", "EDITOR1", "PARCELS"});
  scripted_db2().column("COLUMN_NAME", SQL_VARCHAR, 32, 0, false);
  for (const char* c : {"VYR_TYPE", "COLUMN_SIZE", "DECIMAL_DIGITS", "OBJECT_FLAGS", "OBJECT_ID"})
    scripted_db2().column(c, SQL_INTEGER, 10, 0, true);
  scripted_db2().column("DESCRIPTION", SQL_VARCHAR, 64, 0, true);
  // CNT is stored as type 2 with size 9 and described as DECIMAL(15,0). Neither difference leads
  // to a write, so only NOTE has a call below.
  scripted_db2().row({"CNT", "2", "9", nullptr, "4", nullptr, nullptr});
  scripted_db2().row({"NOTE", "5", "30", nullptr, "4", nullptr, nullptr});
  scripted_db2().expect("SELECT * FROM GISDB.EDITOR1.PARCELS");
  scripted_db2().column("CNT", SQL_DECIMAL, 15, 0, true);
  scripted_db2().column("NOTE", SQL_VARCHAR, 30, 0, true);
  // Only the type, 14, comes from the caller's row. That row also carries size 12, digits 3 and
  // flags 0, but the call sends size 30, NULL digits and flags 4.
  expect_call("call VYR.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?,?,?)",
              {"GISDB", "PARCELS", "EDITOR1", "NOTE", "14", "30", "<null>", "<null>", "4", "<null>", "<out>", "<out>"},
              "0");
  DB_REGINFO reg{};
  reg.registration_id = 4;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  // The lower-case name finds the NOTE column, so the match ignores case here too.
  DB_COLUMN_REGINFO given = column(u"note", DB_CT_NSTRING);
  EXPECT_EQ(DB_registered_column_metadata_update(inst_, &reg, &given), 0);
}

}  // namespace db2_column_registry_test

namespace db2_column_registry_test {

// A view's rows: one a describe since its registration wrote takes the view's values, the
// other is inserted; none is written twice.
TEST_F(Db2ColumnRegistry, AViewsRowsAreWrittenOnce) {
  expect_rows_read({{"OBJECTID", "2", "10", nullptr, "4", nullptr, nullptr}});
  // Both rows carry size 12 while the stored OBJECTID has 10, so the update below shows the view's
  // value replacing the stored one. NAME has no stored row and is inserted.
  const DB_COLUMN_REGINFO rows[] = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"NAME", DB_CT_STRING, 4)};
  expect_call("call VYR.vyr_update_colreg (?,?,?,?,?,?,?,?,?,?,?,?)",
              {"GISDB", "PARCELS", "EDITOR1", "OBJECTID", "2", "12", "<null>", "<null>", "4", "<null>", "<out>", "<out>"},
              "0");
  expect_call(kInsert,
              {"GISDB", "PARCELS", "EDITOR1", "NAME", "5", "12", "<null>", "<null>", "4", "<null>", "<out>", "<out>"}, "0");
  EXPECT_EQ(DB_registered_column_metadata_view(inst_, u"PARCELS", rows, 2), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
}

// The locator ids a table's metadata rows keep, its names bound.
TEST_F(Db2ColumnRegistry, ATablesLocatorIdsAreItsMetadataRows) {
  scripted_db2().expect(
      "SELECT CAST(prop_value AS INTEGER) FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND "
      "object_database = ? AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'");
  // The names are bound as table, owner, database, the reverse of the registry reads' order.
  scripted_db2().binds({"PARCELS", "EDITOR1", "GISDB"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, true);
  scripted_db2().row({"7"});
  scripted_db2().row({"9"});
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  int32_t* ids = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_registered_table_get_locator(inst_, &reg, &ids, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], 9);
  // The id array is allocated by the call and belongs to the caller, so it is released before the
  // same pointer is used for the next read.
  std::free(ids);
  scripted_db2().expect(
      "SELECT CAST(prop_value AS INTEGER) FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND "
      "object_database = ? AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'");
  scripted_db2().binds({"PARCELS", "EDITOR1", "GISDB"});
  scripted_db2().fail("57011", -904, "no resource");
  EXPECT_EQ(DB_registered_table_get_locator(inst_, &reg, &ids, &count), QO_DB_IO_ERROR);
  // The count still held 2 from the first read, so the 0 shows that a failed read resets it and a
  // caller will not walk over old ids.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace db2_column_registry_test
