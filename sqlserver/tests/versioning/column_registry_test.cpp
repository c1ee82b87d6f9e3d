// The column registry: the NULL rules of each writer by client type (as the values the
// driver received), the refusals of the checked insert that leave no row of the call,
// and the list of a table's columns repaired from the DBMS's description with the
// archive columns left out.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "registry_rows.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"
#include "vyr/instance_hooks.h"

namespace {

using msstest::expect_version;
using msstest::N;
using msstest::Scripted;

// Parameters run database, table, owner, column, type, size, digits, description, flags, object
// id. Table comes before owner, the reverse of the registry read further down, so the bound values
// cannot be copied from one to the other.
constexpr const char* kInsertCall = "{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
constexpr const char* kUpdateCall = "{ call gisdb.vyr.VYR_column_registry_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
// Its column list follows the procedures' parameter order, so one expected string such as
// 1=gisdb;2=ROADS;3=editor1;4=C1; serves the three writers.
constexpr const char* kDirectInsert =
    "INSERT INTO gisdb.vyr.VYR_column_registry (database_name, table_name, owner, column_name, vyr_type, column_size, "
    "decimal_digits, description, object_flags, object_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kRegistered =
    "SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?";

// Size 12, digits 3 and flags 4 are deliberately non-zero: a null bound for one of them then comes
// from the writer's rule for the type, not from an unset field. The description stays empty and
// the object id 0, so an object id logged as 0 was sent as a value and one logged as null was
// suppressed.
DB_COLUMN_REGINFO entry(const char16_t* table, const char16_t* column, int32_t type, const char16_t* owner = u"editor1") {
  DB_COLUMN_REGINFO c{};
  vyr::core::wcopy(c.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(c.owner, DB_REGINFO_NAME_LEN, owner);
  vyr::core::wcopy(c.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(c.column_name, DB_COLREG_COLUMN_LEN, column);
  c.vyr_type = type;
  c.column_size = 12;
  c.decimal_digits = 3;
  c.object_flags = 4;
  return c;
}

class MssColumnRegistry : public Scripted {
 protected:
  // Scripts the answer to the registration check: a count of 1 lets the insert go on, 0 makes it
  // fail with QO_TABLE_NOREGISTERED. The caller adds the expected parameters straight after, since
  // they belong to the statement scripted last.
  void registered(const char* count) {
    odbc_.expect(kRegistered);
    odbc_.column("count", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
  // The values after the column name: type, size, digits, description, flags, object id.
  std::string tail(const std::string& line) { return line.substr(line.find(";5=") + 1); }
};

// Size, digits and object id by writer and type ("value" or NULL); type 99 refused by
// the procedure writers and bound whole by the direct insert.
TEST_F(MssColumnRegistry, EachWriterBindsNullsByClientType) {
  open_ready();
  // The same type can bind differently by writer. Type 10 keeps its size of 12 through the insert
  // procedure, but the direct insert and the update send null. Type 14 loses its digits in both
  // inserts, while the update sends 3 and an object id of 0. A change to one writer's rule must
  // not be carried over to the others.
  struct Case {
    const char* writer;  // "insert", "direct" or "update"
    int32_t type;
    const char* bound;   // "" for a refusal
  } cases[] = {
      {"insert", 2, "5=2;6=12;7=<null>;8=<null>;9=4;10=<null>;"},
      {"insert", 4, "5=4;6=12;7=3;8=<null>;9=4;10=<null>;"},
      {"insert", 10, "5=10;6=12;7=<null>;8=<null>;9=4;10=<null>;"},
      {"insert", 14, "5=14;6=12;7=<null>;8=<null>;9=4;10=<null>;"},
      {"insert", 6, "5=6;6=<null>;7=<null>;8=<null>;9=4;10=<null>;"},
      {"insert", 13, "5=13;6=<null>;7=<null>;8=<null>;9=4;10=0;"},
      {"insert", 16, "5=16;6=12;7=3;8=<null>;9=4;10=0;"},
      {"direct", 10, "5=10;6=<null>;7=<null>;8=<null>;9=4;10=<null>;"},
      {"direct", 14, "5=14;6=12;7=<null>;8=<null>;9=4;10=<null>;"},
      {"direct", 99, "5=99;6=12;7=3;8=<null>;9=4;10=0;"},
      {"update", 10, "5=10;6=<null>;7=<null>;8=<null>;9=4;10=<null>;"},
      {"update", 14, "5=14;6=12;7=3;8=<null>;9=4;10=0;"},
      {"update", 15, "5=15;6=<null>;7=<null>;8=<null>;9=4;10=<null>;"},
      {"update", 99, ""},
      {"insert", 99, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.writer) + " " + std::to_string(c.type));
    // The log of bound values grows over the whole test, so each case measures only what was added
    // since this point.
    const size_t before = msstest::bound_values(odbc_).size();
    DB_COLUMN_REGINFO e = entry(u"ROADS", u"C1", c.type);
    const std::string w = c.writer;
    int rc = 0;
    // the column's names, then the values the case names
    const std::string values = std::string("1=gisdb;2=ROADS;3=editor1;4=C1;") + c.bound + "\n";
    // The checked insert is the one writer here that asks for the registration first. With type 99
    // the insert statement is still scripted but has no values, because the refusal comes after
    // the check and before a row is bound.
    if (w == "insert") {
      odbc_.expect(kInsertCall);
      if (*c.bound) msstest::binds_log(odbc_, values);
      registered("1");
      odbc_.binds({"gisdb", "ROADS", "editor1"});
      rc = DB_column_registry_def_insert(inst_, &e, 1);
    } else if (w == "direct") {
      // No registration query is scripted: this writer sends the row without asking whether the
      // table is registered. It has no refusal case either, so its values are set unconditionally.
      odbc_.expect(kDirectInsert);
      msstest::binds_log(odbc_, values);
      rc = DB_column_registry_def_direct_insert(inst_, &e, 1);
    } else {
      // A refused type stops the update before it binds anything, so no statement is scripted for
      // it and the log must not grow.
      if (*c.bound) {
        odbc_.expect(kUpdateCall);
        msstest::binds_log(odbc_, values);
      }
      rc = DB_column_registry_def_update(inst_, &e);
    }
    const std::vector<std::string> lines = msstest::bound_values(odbc_);
    if (!*c.bound) {
      EXPECT_EQ(rc, QO_INVALID_DATA_TYPE);
      EXPECT_EQ(lines.size() - before, w == "insert" ? 1u : 0u) << "only the registration check ran";
      // A refusal has no row to compare; the last line of the log would be the registration check
      // or a row of an earlier case.
      continue;
    }
    ASSERT_EQ(rc, 0);
    // Without a new line, back() would return the row of an earlier case, and the comparisons
    // below would be made against the wrong writer.
    ASSERT_GT(lines.size(), before);
    EXPECT_EQ(tail(lines.back()), c.bound);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test. The
    // part from 5= onwards was compared just above.
    EXPECT_EQ(lines.back().rfind("1=gisdb;2=ROADS;3=editor1;4=C1;", 0), 0u) << lines.back();
  }
}

// A table not registered writes nothing; rows of another user's table after two
// written rows of ROADS: the call fails and rolls back what it wrote, so no row stays.
TEST_F(MssColumnRegistry, RefusalsLeaveNoRowOfTheCall) {
  open_ready();
  const DB_COLUMN_REGINFO alone = entry(u"PARCELS", u"C1", 2);
  odbc_.expect(kInsertCall);  // prepared, never run
  registered("0");
  odbc_.binds({"gisdb", "PARCELS", "editor1"});
  EXPECT_EQ(DB_column_registry_def_insert(inst_, &alone, 1), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(msstest::bound_values(odbc_).size(), 1u) << "only the registration was asked";
  // The refused row stands last on purpose: the two before it have already been sent when the
  // owner clerk2 is met, so the call has something to undo.
  const DB_COLUMN_REGINFO rows[] = {entry(u"ROADS", u"C1", 2), entry(u"ROADS", u"C2", 5),
                                    entry(u"PARCELS", u"C1", 2, u"clerk2")};
  odbc_.expect(kInsertCall);
  odbc_.binds({"gisdb", "ROADS", "editor1", "C1", "2", "12", "<null>", "<null>", "4", "<null>"});
  odbc_.binds({"gisdb", "ROADS", "editor1", "C2", "5", "12", "<null>", "<null>", "4", "<null>"});
  registered("1");
  odbc_.binds({"gisdb", "ROADS", "editor1"});
  // The counts are cumulative for the connection, so they are read just before the call and
  // compared as differences.
  const int rollbacks = odbc_.counts().rollbacks, commits = odbc_.counts().commits;
  EXPECT_EQ(DB_column_registry_def_insert(inst_, rows, 3), QO_NO_PERMISSIONS);
  // The four lines are the PARCELS check from the first call, one check for ROADS and its two
  // rows. ROADS is therefore checked once for both rows, and the clerk2 row is refused without a
  // query of its own.
  EXPECT_EQ(msstest::bound_values(odbc_).size(), 4u) << "the two rows of ROADS were sent";
  EXPECT_EQ(odbc_.counts().rollbacks, rollbacks + 1) << "and are undone";
  // A commit inside the call would put the first rows beyond the reach of the rollback.
  EXPECT_EQ(odbc_.counts().commits, commits);
  DB_COLUMN_REGINFO other = entry(u"ROADS", u"C1", 2);
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  // The insert is scripted although the database is refused, with no values since no row is bound.
  // The delete below gives the same refusal with no statement scripted.
  odbc_.expect(kInsertCall);
  EXPECT_EQ(DB_column_registry_def_insert(inst_, &other, 1), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &other), QO_INVALID_DATABASE);
  DB_COLUMN_REGINFO foreign = entry(u"ROADS", u"C1", 2, u"clerk2");
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &foreign), QO_NO_PERMISSIONS);
  // A delete needs only the key: database, table, owner and column.
  odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_delete (?, ?, ?, ?) }");
  odbc_.binds({"gisdb", "ROADS", "editor1", "C1"});
  DB_COLUMN_REGINFO mine = entry(u"ROADS", u"C1", 2);
  EXPECT_EQ(DB_column_registry_def_delete(inst_, &mine), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=gisdb;2=ROADS;3=editor1;4=C1;");
}

// An archived table's list: CODE changed from SMALLINT to INTEGER with a new size is
// corrected in the registry, a column gone is deleted, and the three archive columns
// are left out of the answer.
TEST_F(MssColumnRegistry, ListRepairsStaleRowsAndHidesArchiveColumns) {
  open_ready();
  // The list is asked for as roads, with no owner or database. The query carries the three names
  // filled in and in upper case, and the later statements bind them in that form too.
  odbc_.expect(
      "SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
      "table_name = N'ROADS' AND owner = N'EDITOR1' AND database_name = N'GISDB'");
  msstest::registry_columns(odbc_, false);
  odbc_.row({"7", "ROADS", "EDITOR1", "GISDB", "OBJECTID", nullptr, "262147", "0", nullptr, "1", nullptr});
  const char* read =
      "SELECT column_name,vyr_type,column_size, decimal_digits,object_flags,object_id,description FROM "
      "gisdb.vyr.VYR_column_registry WHERE database_name = ? AND owner = ? AND table_name = ?";
  // The registry is read twice, before and after the repair, and each scripted answer needs its
  // own column descriptions.
  auto column_registry_columns = [&] {
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    for (const char* c : {"vyr_type", "column_size", "decimal_digits", "object_flags", "object_id"})
      odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  };
  odbc_.expect(read);
  odbc_.binds({"GISDB", "EDITOR1", "ROADS"});
  column_registry_columns();
  odbc_.row({"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr});
  // CODE is registered with type 1 and size 4, which the description below contradicts. GONE has
  // no counterpart there at all. OBJECTID agrees, so no correction is scripted for it.
  odbc_.row({"CODE", "1", "4", nullptr, "4", nullptr, nullptr});
  odbc_.row({"GONE", "5", "10", nullptr, "4", nullptr, nullptr});
  // The archive columns exist in the table as well, and no update or delete is scripted for them:
  // they are missing from the answer because they are hidden, not because they were removed from
  // the registry.
  for (const char* c : {"KWX_FROM_DATE", "KWX_TO_DATE"}) odbc_.row({c, "7", "0", nullptr, "4", nullptr, nullptr});
  odbc_.row({"KWX_ARCHIVE_OID", "2", "10", nullptr, "4", nullptr, nullptr});
  expect_version(odbc_, inst_);
  odbc_.expect(
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
      "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     "
      "LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
      "schema_name(o.schema_id) = ?     ORDER BY c.column_id");
  odbc_.binds({"ROADS", "EDITOR1"});
  odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
  // Of the length 4 and the precision 10, it is the precision that becomes the registry size, so
  // the correction binds type 2 and size 10.
  odbc_.row({"CODE", "int", "1", "4", "10", "0", nullptr});
  for (const char* c : {"KWX_FROM_DATE", "KWX_TO_DATE"}) odbc_.row({c, "datetime2", "1", "8", "27", "7", nullptr});
  odbc_.row({"KWX_ARCHIVE_OID", "int", "1", "4", "10", "0", nullptr});
  odbc_.expect(kUpdateCall);
  odbc_.binds({"GISDB", "ROADS", "EDITOR1", "CODE", "2", "10", "<null>", "<null>", "4", "<null>"});
  odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_delete (?, ?, ?, ?) }");
  odbc_.binds({"GISDB", "ROADS", "EDITOR1", "GONE"});
  // The second read answers with the repaired rows: CODE with its new type and size, and GONE no
  // longer present.
  odbc_.expect(read);
  odbc_.binds({"GISDB", "EDITOR1", "ROADS"});
  column_registry_columns();
  odbc_.row({"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr});
  odbc_.row({"CODE", "2", "10", nullptr, "4", nullptr, nullptr});
  for (const char* c : {"KWX_FROM_DATE", "KWX_TO_DATE"}) odbc_.row({c, "7", "0", nullptr, "4", nullptr, nullptr});
  odbc_.row({"KWX_ARCHIVE_OID", "2", "10", nullptr, "4", nullptr, nullptr});
  inst_->vyr_id = 1;
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  ASSERT_EQ(DB_registered_columns_get_list(inst_, u"roads", &list, &count), 0);
  // Stops the test before the two entries are indexed if the list is shorter.
  ASSERT_EQ(count, 2) << "three archive columns fewer than the table's five";
  EXPECT_EQ(N(list[0].column_name), "OBJECTID");
  EXPECT_EQ(N(list[1].column_name), "CODE");
  EXPECT_EQ(list[1].vyr_type, DB_CT_INTEGER) << "the corrected row read again";
  // The list is allocated by the call and belongs to the caller, who releases it with free.
  std::free(list);
  const std::vector<std::string> lines = msstest::bound_values(odbc_);
  bool updated = false, deleted = false;
  // The whole log is searched because the second read binds its values after the repairs.
  // Parameter 4 is the column name in both procedures, and the reads bind only three values, so
  // they cannot match.
  for (const std::string& l : lines) {
    updated = updated || l.find("4=CODE;5=2;6=10;") != std::string::npos;
    deleted = deleted || l.find("4=GONE;") != std::string::npos;
  }
  EXPECT_TRUE(updated) << odbc_.params_log();
  EXPECT_TRUE(deleted) << odbc_.params_log();
}

// Under a server the list takes the table's registration through the server's
// registration hook (its cache), not from the registry: the hook's refusal is the
// answer and nothing is sent.
TEST_F(MssColumnRegistry, ListTakesTheRegistrationThroughTheServersHook) {
  open_ready();
  // A static member converts to the plain function pointer the hook field takes. The server
  // context is handed back as the first argument, which lets the hook record the name it was asked
  // for. The registration is left unfilled, as both answers are refusals.
  struct Hook {
    static int32_t answer(void* context, const VYRWCHAR* table, DB_REGINFO*) {
      auto* asked = static_cast<std::u16string*>(context);
      *asked = table;
      return asked->find(u"gone") != std::u16string::npos ? QO_TABLE_NOEXIST : QO_TABLE_NOREGISTERED;
    }
  };
  std::u16string asked;
  inst_->common.hooks.server_context = &asked;
  inst_->common.hooks.registration_by_name_hook = &Hook::answer;
  // Two names with two different codes show that the hook's own answer is passed on, not one fixed
  // error.
  for (const char16_t* table : {u"roads", u"gone"}) {
    const size_t sent = odbc_.statements().size();
    DB_COLUMN_REGINFO* list = nullptr;
    int16_t count = 0;
    EXPECT_EQ(DB_registered_columns_get_list(inst_, table, &list, &count),
              std::u16string(table) == u"gone" ? QO_TABLE_NOEXIST : QO_TABLE_NOREGISTERED);
    // The hook receives the name as the caller wrote it, in lower case, unlike the registry query
    // of the previous test.
    EXPECT_EQ(asked, table);
    EXPECT_EQ(odbc_.statements().size(), sent) << "no registry read";
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
  }
  // The hook writes into a local of this test, so it is removed before that string goes out of
  // scope.
  inst_->common.hooks.registration_by_name_hook = nullptr;
}

}  // namespace
