// The drop of a registration's multiversioned view on z/OS: the view, then the
// procedures of its inserts, updates and deletes, each committed; a procedure already
// gone is passed over, any other failure ends the run with its code.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Shares one registration between the tests, on a connection opened as the owner. Its fields
// supply the names in the scripted statements: owner and view name give OWNER.T_MV, and
// registration id 12 gives the procedures' V12_ prefix, so changing a value here means changing
// the expected SQL too.
class Db2ZosMvViewDrop : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"OWNER");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"T");
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
    // Must be nonzero for the drop to go ahead: with flags of 0 the same call returns
    // QO_TABLE_NOT_VERSIONED.
    reg_.object_flags = 0x8;
  }
  DB_REGINFO reg_{};
};

TEST_F(Db2ZosMvViewDrop, TheViewGoesFirstThenItsProceduresAMissingOnePassedOver) {
  const char* undefined = "SQLCODE=-204, OWNER.V12_UPDATEPROC IS AN UNDEFINED NAME";
  struct Case {
    const char* name;
    const char* missing;  // the procedure already gone, or none
  } cases[] = {{"all three there", nullptr}, {"the update procedure gone", "V12_UPDATE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect("DROP VIEW OWNER.T_MV");
    scripted_db2().on_connection(primary_);
    for (const char* p : {"V12_INSERT", "V12_UPDATE", "V12_DELETE"}) {
      scripted_db2().expect(("DROP PROCEDURE OWNER." + std::string(p) + "PROC").c_str());
      scripted_db2().on_connection(primary_);
      // The failure belongs to the statement expected just before it, so this has to stay inside
      // the loop, after that procedure's DROP.
      if (c.missing && std::string(p) == c.missing) scripted_db2().fail("42704", -204, undefined);
    }
    // The transaction log carries over from one case to the next; comparing only what follows this
    // mark keeps the first case's commits out of the second.
    const size_t mark = scripted_db2().transactions().size();
    ASSERT_EQ(DB_registered_table_delete_imv_view(inst_, &reg_), 0) << scripted_db2().faults();
    const std::string commit = "commit " + std::to_string(primary_) + ";";
    // Four drops give four commits; with V12_UPDATEPROC missing, its failed drop adds none,
    // leaving three and no rollback entry.
    const std::string commits = c.missing ? commit + commit + commit : commit + commit + commit + commit;
    EXPECT_EQ(scripted_db2().transactions().substr(mark), commits);
  }
}

TEST_F(Db2ZosMvViewDrop, AFailureOtherThanAMissingProcedureEndsTheRun) {
  scripted_db2().expect("DROP VIEW OWNER.T_MV");
  scripted_db2().expect("DROP PROCEDURE OWNER.V12_INSERTPROC");
  scripted_db2().fail("42501", -551, "OWNER may not drop the procedure");
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg_), QO_NO_PERMISSIONS) << "and no later procedure goes";
  EXPECT_EQ(scripted_db2().faults(), "");

  scripted_db2().expect("DROP VIEW OWNER.T_MV");
  // The same -204 that is passed over for a procedure is an error for the view.
  scripted_db2().fail("42704", -204, "OWNER.T_MV is an undefined name");
  EXPECT_LT(DB_registered_table_delete_imv_view(inst_, &reg_), 0) << "a missing view is the drop's failure";

  // No statement is scripted here, as the refusal is expected from the flags alone.
  reg_.object_flags = 0;
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg_), QO_TABLE_NOT_VERSIONED);
}

}  // namespace
