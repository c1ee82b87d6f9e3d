// Privileges on a layer: the grant and revoke arithmetic as pure tables, then the
// statements of a grant and a revoke by storage kind and the admin schema's read access
// over the scripted client, every name of a request checked before any text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_layer_grants.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

constexpr int32_t S = kPrivSelect, U = kPrivUpdate, I = kPrivInsert, D = kPrivDelete;

// The arithmetic itself is common's (vyr/common/grant_masks.h, tested there); the layer's
// masks take only the four privileges of what is asked.
TEST(OraLayerGrantMasksTest, BitsThatAreNoPrivilegeAreDropped) {
  const LayerGrantMasks granted = db_layer_grant_masks(U | 0x1 | 0x20);
  EXPECT_EQ(granted.business, S | U);
  EXPECT_EQ(granted.storage, S | U | I | D);
  EXPECT_EQ(db_layer_grant_masks(0x1 | 0x20).business, 0);
  LayerGrantMasks m;
  EXPECT_EQ(db_layer_revoke_masks(0x1 | 0x20, S | U, &m), 0);
  EXPECT_EQ(m.business, 0);
  EXPECT_EQ(m.storage, 0);
  EXPECT_EQ(db_layer_revoke_masks(U | 0x40, S | U, &m), 0);
  EXPECT_EQ(m.business, U);
  EXPECT_EQ(m.storage, U | I | D);
}

TEST(OraLayerGrantMasksTest, StatementTexts) {
  EXPECT_EQ(vyr::core::narrow(db_grant_text(S | U | I, u"GIS.ROADS", u"EDITOR", true)),
            "GRANT UPDATE, INSERT, SELECT ON GIS.ROADS to  EDITOR WITH GRANT OPTION");
  EXPECT_EQ(vyr::core::narrow(db_revoke_text(S | D, u"F3", u"\"Viewer\"")), "REVOKE SELECT, DELETE ON F3 from \"Viewer\"");
  EXPECT_EQ(vyr::core::narrow(db_revoke_text(S | U | I | D, u"F3", u"EDITOR")), "REVOKE ALL ON F3 from EDITOR");
}

class OraLayerGrantsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
  }
  QO_LAYER layer(int32_t eflags, const char16_t* owner = u"GIS") {
    QO_LAYER l{};
    l.layer_id = 3;
    l.eflags = eflags;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    return l;
  }
  void play(const std::vector<std::pair<const char*, int>>& steps) {
    for (const auto& [sql, ora] : steps) {
      script.expect(sql);
      if (ora) script.fail(ora, "ORA-failure");
    }
  }
};

TEST_F(OraLayerGrantsTest, GrantByStorageKind) {
  struct Case {
    const char* what;
    int32_t eflags, mask;
    const char16_t* owner;
    std::vector<std::pair<const char*, int>> steps;
    int rc;
  } cases[] = {
      {"UPDATE on a binary layer", 0x10000000, U, u"GIS",
       {{"GRANT UPDATE, SELECT ON GIS.ROADS to  EDITOR", 0},
        {"GRANT UPDATE, INSERT, DELETE, SELECT ON F3 to  EDITOR", 0},
        {"GRANT UPDATE, INSERT, DELETE, SELECT ON S3 to  EDITOR", 0}},
       0},
      {"another owner's storage tables qualified", 0x1000000, S, u"MAPS",
       {{"GRANT SELECT ON MAPS.ROADS to  EDITOR", 0}, {"GRANT SELECT ON MAPS.F3 to  EDITOR", 0},
        {"GRANT SELECT ON MAPS.S3 to  EDITOR", 0}},
       0},
      {"the business table refused: nothing on storage", 0x10000000, S, u"GIS",
       {{"GRANT SELECT ON GIS.ROADS to  EDITOR", 1031}}, QO_NO_PERMISSIONS},
      {"the feature table failed: no grid table grant", 0x10000000, S, u"GIS",
       {{"GRANT SELECT ON GIS.ROADS to  EDITOR", 0}, {"GRANT SELECT ON F3 to  EDITOR", 1917}}, QO_INVALID_USER},
      {"ST_Geometry: the business table alone", 0x4000000, I, u"GIS", {{"GRANT INSERT, SELECT ON GIS.ROADS to  EDITOR", 0}},
       0},
      {"granting to another who is oneself", 0x4000000, S, u"GIS", {{"GRANT SELECT ON GIS.ROADS to  EDITOR", 1749}},
       QO_GRANT_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(c.steps);
    const QO_LAYER l = layer(c.eflags, c.owner);
    EXPECT_EQ(DB_layer_grant_access(&inst, &l, c.mask, 0, u"EDITOR"), c.rc);
    script.reset();
  }
  const QO_LAYER l = layer(0x10000000);
  EXPECT_EQ(DB_layer_grant_access(&inst, &l, S, 0, u"EDITOR; DROP USER X"), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraLayerGrantsTest, RevokeReadsWhatTheUserHolds) {
  const char* held = "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND "
                     "TABLE_NAME = :table_name";
  struct Case {
    const char* what;
    int32_t eflags, mask;
    const char16_t* grantee;
    std::vector<const char*> privileges;
    std::string bound_grantee;
    std::vector<std::pair<const char*, int>> steps;
    int rc;
  } cases[] = {
      {"UPDATE from a user holding INSERT", 0x10000000, U, u"editor", {"SELECT", "UPDATE", "INSERT"}, "EDITOR",
       {{"REVOKE UPDATE ON GIS.ROADS from editor", 0}, {"REVOKE UPDATE, DELETE ON F3 from editor", 1927},
        {"REVOKE UPDATE, DELETE ON S3 from editor", 1031}},
       0},
      {"SELECT from a user keeping UPDATE", 0x10000000, S, u"\"Ed\"", {"SELECT", "UPDATE"}, "Ed", {},
       QO_NOTHING_TO_REVOKE},
      {"ST_Geometry: the business table alone", 0x4000000, S | U | I | D, u"EDITOR", {"SELECT", "UPDATE"}, "EDITOR",
       {{"REVOKE ALL ON GIS.ROADS from EDITOR", 0}}, 0},
      {"the business revoke fails", 0x10000000, D, u"EDITOR", {"DELETE"}, "EDITOR",
       {{"REVOKE DELETE ON GIS.ROADS from EDITOR", 942}}, QO_TABLE_NOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(held);
    script.binds({":grantee 1/" + std::to_string(c.bound_grantee.size() * 2) + "=" + c.bound_grantee,
                  ":owner 1/6=GIS", ":table_name 1/10=ROADS"});
    script.column("PRIVILEGE", SQLT_CHR, 40);
    for (const char* p : c.privileges) script.row({p});
    play(c.steps);
    const QO_LAYER l = layer(c.eflags);
    EXPECT_EQ(DB_layer_revoke_access(&inst, &l, c.mask, c.grantee), c.rc);
    script.reset();
  }
}

TEST_F(OraLayerGrantsTest, AdminSchemaReadAccess) {
  struct Case {
    int32_t grant, eflags;
    const char* sql;
    int ora, rc;
  } cases[] = {
      {1, 0, "GRANT SELECT ON GIS.ROADS TO VYR", 0, 0},
      {0, 0, "REVOKE SELECT ON GIS.ROADS FROM VYR", 0, 0},
      {1, 0, "GRANT SELECT ON GIS.ROADS TO VYR", 1749, 0},
      {1, 0, "GRANT SELECT ON GIS.ROADS TO VYR", 942, QO_TABLE_NOEXIST},
      {1, 0x20, "GRANT SELECT ON GIS.ROADS TO VYR", 1031, 0},
      {1, 0, "GRANT SELECT ON GIS.ROADS TO VYR", 1031, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " " + std::to_string(c.ora));
    script.expect(c.sql);
    if (c.ora) script.fail(c.ora, "ORA-failure");
    const QO_LAYER l = layer(c.eflags);
    EXPECT_EQ(DB_layer_grant_vyr_privileges(&inst, &l, c.grant), c.rc);
    if (c.rc == QO_DB_IO_ERROR) EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
    script.reset();
  }
}

}  // namespace
