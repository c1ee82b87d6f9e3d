// Emptying a layer's shapes on Informix: the UPDATE texts of the business table and of a
// multiversioned table's adds table, the condition a client gives, what commits, and
// what never reaches a statement; a grantee's rights on the layer's table revoked; the
// largest feature id of a layer's table.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kPermissionsSql =
    " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
    "au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
    "informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
    "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
    "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
    "sr.grantee = ? ) ) ";

int32_t registered_parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 12;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

class InformixLayerTruncate : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    layer_.layer_id = 7;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"ann");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"shape");
    versioned_.registration_id = 12;
    versioned_.object_flags = DB_REG_LAYER | DB_REG_MULTIVERSION;
  }
  // The layer taken into the connection's cache, so a look-up by its id finds it.
  void cache_layer() {
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    odbc_.standing(ifxtest::kTableGrants);
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"s---------"});
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &layer_, &cached, LAYER_STORE_ADD), 0);
    // The cache's own reads while it takes the layer are not what this case checks.
    odbc_.discard();
  }
  std::string ends(const char* how) { return std::string(how) + " " + std::to_string(first_) + ";"; }
  QO_LAYER layer_{};
  DB_REGINFO versioned_{};
};

TEST_F(InformixLayerTruncate, TheBusinessTableAndAnAddsTableAreEmptiedAsOneUnit) {
  struct Case {
    const char* what;
    const DB_REGINFO* reg;
    const char16_t* filter;
    std::vector<const char*> sql;
  } cases[] = {
      {"a plain layer", nullptr, nullptr, {"UPDATE gisdb:ann.parcels SET shape = NULL"}},
      {"the client's condition",
       nullptr,
       u"parcel_no > 10 OR owner_name = 'x'",
       {"UPDATE gisdb:ann.parcels SET shape = NULL WHERE (parcel_no > 10 OR owner_name = 'x')"}},
      {"a multiversioned layer",
       &versioned_,
       nullptr,
       {"UPDATE gisdb:ann.parcels SET shape = NULL", "UPDATE gisdb:'ann'.a12 SET shape = NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* sql : c.sql) expect(sql);
    ASSERT_EQ(DB_layer_null_spatial_column(inst_, &layer_, c.reg, c.filter), 0) << odbc_.statements();
    EXPECT_EQ(odbc_.transactions(), ends("commit"));
    odbc_.reset();
  }
  // A statement that touches no row is no failure; inside the client's transaction
  // nothing is ended.
  inst_->user_trans_active = 1;
  expect("UPDATE gisdb:ann.parcels SET shape = NULL");
  odbc_.no_data();
  ASSERT_EQ(DB_layer_null_spatial_column(inst_, &layer_, nullptr, nullptr), 0);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixLayerTruncate, AFailureRollsBothTablesBackAndBadInputReachesNoStatement) {
  expect("UPDATE gisdb:ann.parcels SET shape = NULL");
  expect("UPDATE gisdb:'ann'.a12 SET shape = NULL");
  odbc_.fail("42S02", -206, "The specified table is not in the database.");
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, &versioned_, nullptr), QO_TABLE_NOEXIST);
  EXPECT_EQ(odbc_.transactions(), ends("rollback"));
  odbc_.reset();

  QO_LAYER odd = layer_;
  vyr::core::wcopy(odd.spatial_column, QO_LAYER_NAME_LEN, u"shape = NULL, x");
  QO_LAYER no_database = layer_;
  no_database.database_name[0] = 0;
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &odd, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &no_database, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  // A condition given must be one, without markers.
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, nullptr, u""), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, &layer_, nullptr, u"parcel_no = ?"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_null_spatial_column(inst_, nullptr, nullptr, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
  EXPECT_EQ(odbc_.transactions(), "");
}

// The layer is found by its id; the whole table is emptied.
TEST_F(InformixLayerTruncate, TruncateEmptiesTheLayerItFinds) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  expect("UPDATE gisdb:ann.parcels SET shape = NULL");
  ASSERT_EQ(DB_layer_truncate(inst_, 7, nullptr), 0) << odbc_.statements();
  EXPECT_EQ(odbc_.transactions(), ends("commit"));
  EXPECT_EQ(DB_layer_truncate(nullptr, 7, nullptr), QO_INVALID_POINTER);
}

// The layer is found by its id and its table's row ids are read; an empty table has
// taken none.
TEST_F(InformixLayerTruncate, TheLargestFeatureIdIsTheRowIdColumnsMaximum) {
  ASSERT_NO_FATAL_FAILURE(cache_layer());
  int64_t max = -1;
  EXPECT_EQ(DB_layer_get_max_fid(inst_, 7, &max), QO_TABLE_NOREGISTERED) << "no registration is found";
  inst_->common.hooks.registration_by_name_hook = registered_parcels;
  const struct {
    const char* value;
    int64_t max;
  } cases[] = {{"41", 41}, {nullptr, 0}};
  for (const auto& c : cases) {
    expect("SELECT MAX(objectid) FROM gisdb:ann.parcels");
    odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
    odbc_.row({c.value});
    ASSERT_EQ(DB_layer_get_max_fid(inst_, 7, &max), 0);
    EXPECT_EQ(max, c.max);
  }
  expect("SELECT MAX(objectid) FROM gisdb:ann.parcels");
  odbc_.fail("42S02", -206, "The specified table is not in the database.");
  EXPECT_EQ(DB_layer_get_max_fid(inst_, 7, &max), QO_TABLE_NOEXIST);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(DB_layer_get_max_fid(inst_, 7, nullptr), QO_INVALID_POINTER);
}

// Only what the grantee holds is revoked; SELECT stays while a right to change rows
// stays.
TEST_F(InformixLayerTruncate, ARevokeTakesOnlyWhatTheGranteeHolds) {
  // The layer's database's own catalogue is read.
  std::string in_gisdb = kPermissionsSql;
  for (size_t at = 0; (at = in_gisdb.find("informix.", at)) != std::string::npos; at += 15) in_gisdb.insert(at, "gisdb:");
  const auto held = [&](const char* tabauth) {
    expect(in_gisdb.c_str());
    odbc_.binds({"bob", "bob", "ann", "parcels", "bob", "bob"});
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({tabauth});
  };
  held("su-i-----");
  expect("REVOKE INSERT   ON gisdb:ann.parcels FROM bob");
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2 | 8 | 16, u"bob"), 0);
  held("s--------");
  expect("REVOKE SELECT   ON gisdb:ann.parcels FROM bob");
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2, u"bob"), 0);
  // Nothing asked is held: refused before any statement of its own.
  held("s--------");
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 4 | 8, u"bob"), QO_GRANT_REFUSED);
  // Only SELECT asked while UPDATE stays: nothing is left to revoke.
  held("su-------");
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2, u"bob"), QO_NOTHING_TO_REVOKE);
  held("su-------");
  expect("REVOKE UPDATE   ON gisdb:ann.parcels FROM bob");
  odbc_.fail("42000", -273, "No permission.");
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 4, u"bob"), QO_GRANT_REFUSED);
  odbc_.reset();

  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2, u"bob, alice"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_revoke_access(inst_, &layer_, 2, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

}  // namespace
