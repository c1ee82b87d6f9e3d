// The user triggers, views and grants of a binary layer over the scripted driver: both
// trigger texts, a shared history table's delete trigger that spares shapes still in
// use, drops of a deleted layer and of a missing trigger, the views of a layer on a view,
// grants and revokes repeated on f<n> and s<n>, and the special-privilege question.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/registry_rows.h"
#include "catalog/mss_admin_names.h"
#include "layer_fixture.h"
#include "layer_trigger_texts.h"
#include "layers/mss_layer_objects.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/server_config.h"

namespace {

using msstest::delete_trigger;
using msstest::kInsertTrigger;
using msstest::Scripted;

int32_t g_registration_flags = -1;  // -1: the table is not registered
int32_t registration_by_name(void*, const VYRWCHAR*, DB_REGINFO* out) {
  if (g_registration_flags < 0) return QO_TABLE_NOREGISTERED;
  *out = msstest::parcels_registration(g_registration_flags);
  return 0;
}

class MssLayerTriggers : public Scripted {
 protected:
  void ready(int32_t eflags = 0x1000000 | 0x10) {
    open_ready();
    g_registration_flags = -1;
    inst_->common.hooks.registration_by_name_hook = &registration_by_name;
    config_ = DB_SERVER_CONFIG{};
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    layer_ = msstest::parcels_layer(eflags);
    QO_LAYER copy = layer_;
    db_coordref_create_with_text(&copy.coordref, 1024);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &copy, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(copy.coordref);
  }
  QO_LAYER layer_{};
  // The instance reads its settings for as long as it is open.
  DB_SERVER_CONFIG config_{};
};

TEST_F(MssLayerTriggers, BothTriggersOfABinaryLayer) {
  ready();
  odbc_.expect(kInsertTrigger.c_str());
  odbc_.expect(delete_trigger(false).c_str());
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_layer_create_user_trigger(inst_, &layer_), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 2) << "each trigger commits";
}

// A shared history table has no insert trigger; its deletes spare shapes other rows use.
TEST_F(MssLayerTriggers, HistoryTableSparesSharedShapes) {
  ready();
  g_registration_flags = DB_REG_LAYER | DB_REG_HISTORY;
  odbc_.expect(delete_trigger(true).c_str());
  ASSERT_EQ(DB_layer_create_user_trigger(inst_, &layer_), 0);
  // Switching leaves the missing insert trigger alone.
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] DISABLE TRIGGER sc_del_casc_12");
  ASSERT_EQ(vyr::sqlserver::db_layer_disable_user_triggers(inst_, 12), 0);
}

TEST_F(MssLayerTriggers, NativeAndUnknownStorage) {
  ready(0x8000000 | 0x10);
  EXPECT_EQ(DB_layer_create_user_trigger(inst_, &layer_), 0);
  EXPECT_EQ(DB_layer_drop_user_trigger(inst_, 12), 0);
  EXPECT_EQ(vyr::sqlserver::db_layer_enable_user_triggers(inst_, 12), 0);
  EXPECT_EQ(odbc_.faults(), "");
  close();
  odbc_.reset();
  ready(0x10);
  EXPECT_EQ(DB_layer_create_user_trigger(inst_, &layer_), QO_UNSUPPORTED_STORAGE);
}

// Drops: a missing trigger is no failure, a refused one is -51 with the code kept; the
// triggers of a deleted layer need no drop at all.
TEST_F(MssLayerTriggers, Drops) {
  ready();
  odbc_.expect("DROP TRIGGER [editor1].sc_del_casc_12");
  odbc_.fail("42S02", 3701, "Cannot drop the trigger, because it does not exist");
  odbc_.expect("DROP TRIGGER [editor1].sp_col_ins_12");
  EXPECT_EQ(DB_layer_drop_user_trigger(inst_, 12), 0);
  odbc_.expect("DROP TRIGGER [editor1].sc_del_casc_12");
  odbc_.fail("42000", 3701, "permission denied");
  EXPECT_EQ(DB_layer_drop_user_trigger(inst_, 12), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, QO_DB_IO_ERROR) << "the failure's code is kept";
  EXPECT_NE(log_text().find("DB_layer_drop_user_trigger Execute Error (-51)."), std::string::npos);
}

// Grants reach the storage tables with what their own rows need: INSERT alone brings
// SELECT; UPDATE brings SELECT on the business table and INSERT and DELETE on f<n>, s<n>.
TEST_F(MssLayerTriggers, GrantsRepeatedOnTheStorageTables) {
  ready();
  struct Case {
    int32_t mask;
    const char* business;
    const char* storage;
  };
  const Case cases[] = {
      {8, "INSERT, SELECT", "INSERT, SELECT"},
      {4, "UPDATE, SELECT", "UPDATE, INSERT, DELETE, SELECT"},
      {2, "SELECT", "SELECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    odbc_.expect((std::string("GRANT ") + c.business + "   ON [editor1].[parcels] TO [bob]").c_str());
    for (const char* t : {"f12", "s12"})
      odbc_.expect((std::string("GRANT ") + c.storage + "   ON [editor1].[" + t + "] TO [bob]").c_str());
    EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, c.mask, 0, u"bob"), 0);
  }
  QO_LAYER other = layer_;
  vyr::core::wcopy(other.database_name, QO_LAYER_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_layer_grant_access(inst_, &other, 2, 0, u"bob"), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_layer_revoke_access(inst_, &other, 2, u"bob"), QO_INVALID_DATABASE);
}

// Revokes read what the grantee holds first: SELECT stays while UPDATE, INSERT or DELETE
// stays (nothing left: -441); revoking UPDATE takes INSERT and DELETE from the storage
// tables unless the grantee holds them on the business table.
TEST_F(MssLayerTriggers, RevokesKeepWhatTheRestNeeds) {
  ready();
  auto held = [&](std::vector<const char*> privileges) {
    odbc_.expect(
        "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
        "TABLE_SCHEMA = ? AND TABLE_NAME = ?");
    odbc_.binds({"BOB", "EDITOR1", "PARCELS"});
    odbc_.column("PRIVILEGE_TYPE", SQL_VARCHAR, 10, 0, true);
    for (const char* p : privileges) odbc_.row({p});
  };
  held({"SELECT", "UPDATE"});
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2, u"bob"), QO_NOTHING_TO_REVOKE);

  held({"SELECT", "UPDATE", "INSERT"});
  odbc_.expect("REVOKE UPDATE   ON [editor1].[parcels] FROM [bob]");
  for (const char* t : {"f12", "s12"})
    odbc_.expect((std::string("REVOKE UPDATE, DELETE   ON [editor1].[") + t + "] FROM [bob]").c_str());
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2 | 4, u"bob"), 0);
  EXPECT_NE(odbc_.params_log().find("1=BOB;2=EDITOR1;3=PARCELS;"), std::string::npos) << odbc_.params_log();
}

constexpr const char* kViewGrantList =
    "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
    "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE";

// A layer on a view of layer 12 reads f12 and s12 through views f13 and s13 that carry
// the caller's view's grants; a failure drops the views made.
TEST_F(MssLayerTriggers, ViewsOfALayerOnAView) {
  ready();
  odbc_.expect("CREATE VIEW f13 AS SELECT * FROM [gisdb].[editor1].[f12]");
  odbc_.expect("CREATE VIEW s13 AS SELECT * FROM [gisdb].[editor1].[s12]");
  odbc_.expect(kViewGrantList);
  odbc_.binds({"editor1", "parcels_v"});
  odbc_.column("GRANTEE", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("PRIVILEGE_TYPE", SQL_VARCHAR, 10, 0, true);
  odbc_.column("grantable", SQL_INTEGER, 10, 0, true);
  odbc_.row({"bob", "UPDATE", "0"});
  for (const char* v : {"f13", "s13"})
    odbc_.expect((std::string("GRANT UPDATE, INSERT, DELETE ON ") + v + " TO [bob]").c_str());
  ASSERT_EQ(DB_layer_create_views(inst_, 13, u"parcels_v", 0, 12), 0);

  odbc_.expect("CREATE VIEW f13 AS SELECT * FROM [gisdb].[editor1].[f12]");
  odbc_.expect("CREATE VIEW s13 AS SELECT * FROM [gisdb].[editor1].[s12]");
  odbc_.fail("42000", 2760, "The specified schema name does not exist");
  odbc_.expect("drop view [EDITOR1].[F13]");
  EXPECT_EQ(DB_layer_create_views(inst_, 13, u"parcels_v", 0, 12), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2760) << "the failure survives the clean-up";
  EXPECT_NE(log_text().find("S_create_layer_view(s13) Error(2760)."), std::string::npos);

  // Dropped by the layer's owner; a view already gone is no failure.
  odbc_.expect("drop view [EDITOR1].[F12]");
  odbc_.fail("42S02", 3701, "Cannot drop the view, because it does not exist");
  odbc_.expect("drop view [EDITOR1].[S12]");
  EXPECT_EQ(DB_layer_drop_views(inst_, 12), 0);
}

// Who may install and upgrade: sa, a sysadmin, or a database owner where the engine's
// administrator is dbo; a question that fails counts as no.
TEST_F(MssLayerTriggers, SpecialPrivileges) {
  ready();
  EXPECT_EQ(DB_check_special_privileges(inst_, 0), 0) << "outside SQL Azure only the full check asks";
  odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc_.row({"1"});
  EXPECT_EQ(DB_check_special_privileges(inst_, 1), 0);
  odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc_.row({"0"});
  EXPECT_EQ(DB_check_special_privileges(inst_, 1), QO_NO_PERMISSIONS) << "the administrator is vyr";
  odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc_.fail("42000", 229, "permission denied");
  EXPECT_EQ(DB_check_special_privileges(inst_, 1), QO_NO_PERMISSIONS);
  inst_->azure = 1;
  odbc_.expect(
      "select count(*) from sys.database_role_members                 where user_name(member_principal_id) = 'dbo'  "
      "                  and user_name() = 'vyr'");
  odbc_.row({"1"});
  odbc_.expect("SELECT HAS_PERMS_BY_NAME(db_name(),'DATABASE','VIEW DATABASE STATE')");
  odbc_.row({"0"});
  EXPECT_EQ(DB_check_special_privileges(inst_, 0), QO_NO_PERMISSIONS);
  inst_->azure = 0;
  // The upgrade of every layer's triggers stops before it starts.
  odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc_.row({"0"});
  EXPECT_EQ(DB_layer_upgrade_user_triggers(inst_), QO_NO_PERMISSIONS);
}

// The upgrade makes both triggers again for each layer of the registry; versioned tables
// and tables that are no layers are passed over.
TEST_F(MssLayerTriggers, UpgradeMakesEveryLayersTriggersAgain) {
  ready();
  inst_->permission_threshold = 250;
  inst_->role_cache.push_back(MSS_DATABASE_ROLES{u"gisdb", {u"db_owner"}, 30});
  odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc_.row({"1"});
  odbc_.expect(
      "SELECT registration_id, database_name, table_name, owner, rowid_column, description, object_flags, "
      "registration_date, config_keyword, minimum_id, imv_view_name FROM gisdb.vyr.VYR_table_registry");
  msstest::registry_columns(odbc_, true);
  odbc_.row({"5", "gisdb", "roads", "editor1", "OBJECTID", nullptr, "12", "1700000000", nullptr, "1", nullptr});
  odbc_.row({"6", "gisdb", "owners", "editor1", "OBJECTID", nullptr, "1", "1700000000", nullptr, "1", nullptr});
  odbc_.row({"7", "gisdb", "parcels", "editor1", "OBJECTID", nullptr, "5", "1700000000", nullptr, "1", nullptr});
  odbc_.expect("DROP TRIGGER [editor1].sc_del_casc_12");
  odbc_.expect("DROP TRIGGER [editor1].sp_col_ins_12");
  odbc_.expect(kInsertTrigger.c_str());
  odbc_.expect(delete_trigger(false).c_str());
  EXPECT_EQ(DB_layer_upgrade_user_triggers(inst_), 0);
}

}  // namespace
