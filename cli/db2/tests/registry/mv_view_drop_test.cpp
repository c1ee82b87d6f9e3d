// The drop of a registration's multiversioned view over the scripted driver: the view,
// then its INSERT, UPDATE and DELETE triggers, each committed; a view already gone
// answers the drop's failure and leaves the triggers; a table that is not
// multiversioned has no such view.
#include <string>

#include <gtest/gtest.h>

#include <sql.h>

#include <vector>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "registry/db2_mv_texts.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_mv_view_drop_test {

using db2test::scripted_db2;

// Connected as OWNER, the name the tests also put in reg.owner, so the view belongs to the
// connected user and no ownership transfer is scripted. Each test queues the statements it
// expects, with their binds, outputs and failures, on the shared scripted driver before the
// backend call that should send them.
class Db2MvViewDrop : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("OWNER", u"owner"); }
};

TEST_F(Db2MvViewDrop, TheViewGoesFirstThenItsThreeTriggers) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"T");
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
  // The owner, table and view name are all set, yet with object_flags still 0 the call is refused.
  // The flags decide, not the presence of a view name.
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), QO_TABLE_NOT_VERSIONED);

  // This bit is the only change since the refused call, so it is what lets the drop go ahead.
  reg.object_flags = 0x8;
  scripted_db2().expect("DROP VIEW OWNER.T_MV");
  scripted_db2().on_connection(primary_);
  // Trigger names come from the registration id, not from the view: id 12 gives V12_INSERT while
  // the view is T_MV.
  for (const char* t : {"V12_INSERT", "V12_UPDATE", "V12_DELETE"}) {
    scripted_db2().expect(("DROP TRIGGER OWNER." + std::string(t)).c_str());
    scripted_db2().on_connection(primary_);
  }
  // The transaction log keeps growing, so its length is noted here and only the text added by the
  // next call is compared.
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), 0);
  const std::string commit = "commit " + std::to_string(primary_) + ";";
  // Four statements give four commits on the primary connection. The exact comparison would also
  // catch a rollback or a single commit at the end.
  EXPECT_EQ(scripted_db2().transactions().substr(mark), commit + commit + commit + commit);

  scripted_db2().expect("DROP VIEW OWNER.T_MV");
  // The failure belongs to the statement queued just before it. The same -204 on a trigger is
  // tolerated in the next test, but on the view it ends the call.
  scripted_db2().fail("42704", -204, "OWNER.T_MV is an undefined name");
  EXPECT_LT(DB_registered_table_delete_imv_view(inst_, &reg), 0) << "and no trigger is dropped";
}

// DB2 takes a view's INSTEAD OF triggers along with the view: a trigger already gone is
// no failure and the next is still dropped; any other refusal ends the drop with its code.
TEST_F(Db2MvViewDrop, TriggersGoneWithTheViewAreNoFailure) {
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = 0x8;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"T");
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
  const struct {
    const char* what;
    const char* sqlstate;
    int native;
    int rc;
    // How many trigger drops are sent before the call returns: -204 lets all three go out and
    // gives 0, while -551 on the first stops after one.
    size_t triggers_sent;
  } cases[] = {
      {"every trigger went with the view", "42704", -204, 0, 3},
      {"the first trigger's drop refused", "42501", -551, QO_NO_PERMISSIONS, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    scripted_db2().expect("DROP VIEW OWNER.T_MV");
    const char* triggers[] = {"V12_INSERT", "V12_UPDATE", "V12_DELETE"};
    // The count takes a prefix of the names above, so their order must match the order in which
    // the backend drops them.
    for (size_t i = 0; i < k.triggers_sent; ++i) {
      scripted_db2().expect(("DROP TRIGGER OWNER." + std::string(triggers[i])).c_str());
      scripted_db2().fail(k.sqlstate, k.native, "refused");
    }
    EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), k.rc);
  }
}

// The view made with its three triggers under the upper-cased name, which the registry
// row and its stamp then take; a trigger that fails leaves neither the view nor the
// triggers made before it.
TEST_F(Db2MvViewDrop, TheViewIsMadeWithItsTriggersAndNamedInTheRegistry) {
  inst_->clock_read = 1;
  inst_->clock_offset = 0;
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"T");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"t_mv");
  reg.object_flags = 0x1 | 0x2 | 0x8 | 0x10000;
  reg.minimum_id = 1;
  // The request spells the view t_mv. The expected SQL is built from this copy holding T_MV, so
  // the create must upper-case the name before it writes any statement.
  DB_REGINFO named = reg;
  vyr::core::wcopy(named.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
  std::vector<DB_COLUMN_DEF> columns;
  for (const char16_t* c : {u"OBJECTID", u"NAME", u"VYR_STATE_ID"}) {
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
    columns.push_back(d);
  }
  // A negative kind gives the view's text, 0 to 2 a trigger's. The texts come from the backend's
  // own builders, so this test checks order, names and columns passed, not the SQL wording.
  auto text = [&](int kind) {
    std::u16string sql;
    if (kind < 0) vyr::db2::db_mv_view_create_sql(inst_, named, columns.data(), 3, &sql);
    else vyr::db2::db_mv_trigger_create_sql(inst_, named, columns.data(), 3, kind, &sql);
    return vyr::core::narrow(sql);
  };
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    // The columns are described from A12, whose list includes VYR_STATE_ID; no rows are scripted.
    scripted_db2().expect("SELECT * FROM GISDB.OWNER.A12");
    for (const char* c : {"OBJECTID", "NAME", "VYR_STATE_ID"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    scripted_db2().expect(text(-1).c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().expect(text(0).c_str());
    scripted_db2().expect(text(1).c_str());
    // The second trigger fails, so only the view and V12_INSERT exist to be taken back. No
    // registry call is queued in this round.
    if (fails) {
      scripted_db2().fail("42501", -551, "OWNER may not create the trigger");
      scripted_db2().expect("DROP VIEW OWNER.T_MV");
      scripted_db2().expect("DROP TRIGGER OWNER.V12_INSERT");
      DB_REGINFO r = reg;
      EXPECT_LT(DB_registered_table_create_imv_view(inst_, &r), 0);
      DB_XERR x{};
      DB_instance_get_xerr(&x, inst_);
      EXPECT_EQ(x.dbms_code, -551) << "the trigger's failure survives the drops";
      continue;
    }
    scripted_db2().expect(text(2).c_str());
    scripted_db2().expect("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
    scripted_db2().on_connection(primary_);
    // The flags go back as they came, 0x1 | 0x2 | 0x8 | 0x10000 being 65547, and the name is
    // already T_MV.
    scripted_db2().binds({"12", "OBJECTID", "<null>", std::to_string(reg.object_flags), "<null>", "1", "T_MV", "<out>",
                          "<out>"});
    scripted_db2().output(8, "0");
    scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
    // The stamp goes over the autonomous connection, while the registry row above goes over the
    // primary one.
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
    scripted_db2().output(3, "2027-01-02-05.00.01.000000");
    scripted_db2().output(4, "0");
    // Each round works on a fresh copy because the call writes the upper-cased name back into the
    // struct, which would hide the t_mv case from a later round.
    DB_REGINFO r = reg;
    ASSERT_EQ(DB_registered_table_create_imv_view(inst_, &r), 0);
    EXPECT_EQ(vyr::core::narrow(r.imv_view_name), "T_MV");
  }
}

// Connected as VYR while the tables belong to OWNER; this difference is what brings in the
// ownership transfers.
class Db2MvViewByAdmin : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

// Made by the admin user for another owner, the view and its triggers are handed to the
// owner with their privileges; a refused transfer leaves them in place with -25.
TEST_F(Db2MvViewByAdmin, TheAdminHandsTheViewAndItsTriggersToTheOwner) {
  inst_->clock_read = 1;
  inst_->clock_offset = 0;
  DB_REGINFO reg{};
  reg.registration_id = 12;
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"T");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"T_MV");
  reg.object_flags = 0x8 | 0x10000;
  std::vector<DB_COLUMN_DEF> columns(2);
  vyr::core::wcopy(columns[0].name, DB_COLUMN_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(columns[1].name, DB_COLUMN_NAME_LEN, u"VYR_STATE_ID");
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    scripted_db2().expect("SELECT * FROM GISDB.OWNER.A12");
    for (const char* c : {"OBJECTID", "VYR_STATE_ID"}) scripted_db2().column(c, SQL_INTEGER, 10, 0, false);
    std::u16string sql;
    vyr::db2::db_mv_view_create_sql(inst_, reg, columns.data(), 2, &sql);
    scripted_db2().expect(vyr::core::narrow(sql).c_str());
    for (int kind : {0, 1, 2}) {
      vyr::db2::db_mv_trigger_create_sql(inst_, reg, columns.data(), 2, kind, &sql);
      scripted_db2().expect(vyr::core::narrow(sql).c_str());
    }
    scripted_db2().expect("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
    // The row-id column is bound as null although reg names one; unlike the earlier create, the
    // flags here lack 0x1 and 0x2. The minimum id was left at 0.
    scripted_db2().binds({"12", "<null>", "<null>", std::to_string(reg.object_flags), "<null>", "<null>", "T_MV",
                          "<out>", "<out>"});
    scripted_db2().output(8, "0");
    scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
    scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
    scripted_db2().output(4, "0");
    // The transfer follows the registry row and its stamp, so both are already written when it is
    // refused.
    scripted_db2().expect("TRANSFER OWNERSHIP OF VIEW OWNER.T_MV TO USER OWNER PRESERVE PRIVILEGES");
    if (refused) {
      // No DROP is queued after this, unlike after a failed trigger create, and no trigger
      // transfer is tried once the view's is refused.
      scripted_db2().fail("42501", -551, "VYR may not transfer it");
      DB_REGINFO r = reg;
      EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &r), QO_NO_PERMISSIONS);
      continue;
    }
    // The transfers run INSERT, DELETE, UPDATE, whereas the drops run INSERT, UPDATE, DELETE.
    for (const char* t : {"V12_INSERT", "V12_DELETE", "V12_UPDATE"})
      scripted_db2().expect(
          ("TRANSFER OWNERSHIP OF TRIGGER OWNER." + std::string(t) + " TO USER OWNER PRESERVE PRIVILEGES").c_str());
    DB_REGINFO r = reg;
    EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &r), 0);
  }
}

}  // namespace db2_mv_view_drop_test
