// TABLE_REGISTRY's writes through the engine's procedures over the scripted driver: the
// values each binds with their NULL rules, the unit of work each ends on its
// connection, the out codes as product codes, and the auto-registering duplicate.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "registry/db2_registry_writes.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_registry_writes_test {

using db2test::scripted_db2;

constexpr const char* kInsert = "call VYR.vyr_insert_registr (?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kUpdate = "call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)";

DB_REGINFO registration(int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  r.object_flags = flags;
  r.minimum_id = 7;
  return r;
}

class Db2RegistryWrites : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    // The DBMS's clock is the local one.
    inst_->clock_read = 1;
    inst_->clock_offset = 0;
  }
  // The call on `connection` with its binds and its out code and message.
  void expect_call(const char* sql, int connection, const std::vector<std::string>& binds, const char* code,
                   const char* message = "") {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(connection);
    scripted_db2().binds(binds);
    const int marker = int(binds.size()) - 1;
    scripted_db2().output(marker, code);
    scripted_db2().output(marker + 1, message);
  }
  std::string ended(const char* how, int connection) const { return std::string(how) + " " + std::to_string(connection) + ";"; }
  DB_XERR xerr() {
    DB_XERR x{};
    DB_instance_get_xerr(&x, inst_);
    return x;
  }
};

// The row-id column and minimum id go with object flag 1 only; empty texts are NULL.
TEST_F(Db2RegistryWrites, TheInsertBindsItsNullRulesAndCommitsThePrimary) {
  for (const auto& [flags, rowid, minimum] :
       {std::tuple{5, "OBJECTID", "7"}, std::tuple{4, "<null>", "<null>"}}) {
    expect_call(kInsert, primary_,
                {"12", "GISDB", "PARCELS", "EDITOR1", rowid, "<null>", std::to_string(flags), "<now>", "<null>", minimum,
                 "<null>", "<out>", "<out>"},
                "0");
    const size_t mark = scripted_db2().transactions().size();
    const DB_REGINFO r = registration(flags);
    ASSERT_EQ(DB_sp_registry_def_insert(inst_, &r), 0);
    EXPECT_EQ(scripted_db2().transactions().substr(mark), ended("commit", primary_));
  }
}

// -20220 is the engine's -220 (no DBMS code), -911 a DBMS failure (-51 keeping -911);
// each names the write and rolls the primary back.
TEST_F(Db2RegistryWrites, OutCodesBecomeProductCodesAndRollTheWriteBack) {
  const struct {
    const char* code;
    int product;
    int dbms;
  } cases[] = {{"-20220", QO_TABLE_NOREGISTERED, 0}, {"-911", QO_DB_IO_ERROR, -911}};
  for (const auto& c : cases) {
    expect_call(kUpdate, primary_, {"12", "OBJECTID", "a parcel", "11", "<null>", "7", "<null>", "<out>", "<out>"},
                c.code, "no such registration");
    DB_REGINFO r = registration(11);
    vyr::core::wcopy(r.description, DB_REGINFO_DESCRIPTION_LEN, u"a parcel");
    const size_t mark = scripted_db2().transactions().size();
    EXPECT_EQ(DB_sp_registry_def_update(inst_, &r), c.product) << c.code;
    EXPECT_EQ(scripted_db2().transactions().substr(mark), ended("rollback", primary_));
    EXPECT_EQ(xerr().dbms_code, c.dbms) << c.code;
    EXPECT_EQ(vyr::core::narrow(xerr().message), "Error executing stored procedure update_registration");
  }
  // Flag 1 without 2: the update sends the row-id column but no minimum id.
  expect_call(kUpdate, primary_, {"12", "OBJECTID", "<null>", "1", "<null>", "<null>", "<null>", "<out>", "<out>"}, "0");
  const DB_REGINFO r = registration(1);
  EXPECT_EQ(DB_sp_registry_def_update(inst_, &r), 0);
}

// In auto-registering mode a row already there is -218 and the unit of work committed,
// whether the procedure or the statement reports it; without that mode it is a failure.
TEST_F(Db2RegistryWrites, AnAutoRegisteredDuplicateIsMinus218AndCommits) {
  const DB_REGINFO r = registration(4);
  const std::vector<std::string> binds{"12",     "GISDB", "PARCELS", "EDITOR1", "<null>", "<null>", "4",
                                       "<now>",  "<null>", "<null>", "<null>",  "<out>",  "<out>"};
  expect_call(kInsert, primary_, binds, "-803", "duplicate");
  size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(vyr::db2::db_registry_def_insert(inst_, &r, true), QO_REGISTRATION_EXISTS);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), ended("commit", primary_));
  EXPECT_EQ(xerr().dbms_code, -803);

  scripted_db2().expect(kInsert);
  scripted_db2().on_connection(primary_);
  scripted_db2().binds(binds);
  scripted_db2().fail("23505", -803, "duplicate key");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(vyr::db2::db_registry_def_insert(inst_, &r, true), QO_REGISTRATION_EXISTS);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), ended("commit", primary_));

  expect_call(kInsert, primary_, binds, "-803", "duplicate");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_registry_def_insert(inst_, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), ended("rollback", primary_));
  EXPECT_EQ(vyr::core::narrow(xerr().message), "Error executing stored procedure insert_registration");
}

TEST_F(Db2RegistryWrites, TheDeleteRunsOnThePrimaryAndTheRenameOnTheAutonomousConnection) {
  expect_call("call VYR.vyr_delete_registr (?,?,?)", primary_, {"12", "<out>", "<out>"}, "0");
  size_t mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_registry_def_delete(inst_, 12), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark), ended("commit", primary_));

  expect_call("call VYR.vyr_rename_registr (?,?,?,?)", autonomous_, {"PARCELS_2024", "12", "<out>", "<out>"}, "0");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_registry_def_change_table_name(inst_, 12, u"PARCELS_2024"), 0);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).rfind(ended("commit", autonomous_), 0), 0u);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).find(" " + std::to_string(primary_) + ";"), std::string::npos);

  expect_call("call VYR.vyr_rename_registr (?,?,?,?)", autonomous_, {"ROADS", "12", "<out>", "<out>"}, "-20220");
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_sp_registry_def_change_table_name(inst_, 12, u"ROADS"), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(scripted_db2().transactions().substr(mark).rfind(ended("rollback", autonomous_), 0), 0u)
      << "the rename's failure is taken back first";
  EXPECT_EQ(vyr::core::narrow(xerr().message), "Error executing stored procedure change_registration_table_name");
}

}  // namespace db2_registry_writes_test
