// A layer's grants on Informix: the GRANT text each privilege mask gives, the grantee an
// identifier or PUBLIC, and how a refusal answers.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace {

class InformixLayerGrants : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    std::memcpy(layer_.database_name, u"gisdb", 12);
    std::memcpy(layer_.owner, u"ann", 8);
    std::memcpy(layer_.table_name, u"parcels", 16);
  }
  std::string commit() { return "commit " + std::to_string(first_) + ";"; }
  QO_LAYER layer_{};
};

TEST_F(InformixLayerGrants, EachMaskGivesItsGrantText) {
  struct Case {
    int32_t mask;
    int32_t option;
    const char16_t* grantee;
    const char* sql;
  } cases[] = {
      {0x4 | 0x8, 0, u"editor2", "GRANT UPDATE, INSERT, SELECT   ON gisdb:ann.parcels to editor2"},
      {0x2, 1, u"PUBLIC", "GRANT SELECT   ON gisdb:ann.parcels to PUBLIC WITH GRANT OPTION"},
      {0x1e, 0, u"viewer", "GRANT UPDATE, INSERT, DELETE, SELECT   ON gisdb:ann.parcels to viewer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    expect(c.sql);
    ASSERT_EQ(DB_layer_grant_access(inst_, &layer_, c.mask, c.option, c.grantee), 0);
    EXPECT_EQ(odbc_.transactions(), commit());
    odbc_.reset();
  }
  // Inside a user's transaction the caller's commit ends it.
  inst_->user_trans_active = 1;
  expect("GRANT SELECT   ON gisdb:ann.parcels to editor2");
  ASSERT_EQ(DB_layer_grant_access(inst_, &layer_, 0x2, 0, u"editor2"), 0);
  EXPECT_EQ(odbc_.transactions(), "");
}

TEST_F(InformixLayerGrants, WhatNeverReachesAGrantAndHowARefusalAnswers) {
  // No privilege bit, a grantee that is no identifier.
  EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, 0x1, 0, u"editor2"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, 0x2, 0, u"editor2; DROP TABLE x"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, 0x2, 0, u""), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements(), "");

  expect("GRANT SELECT   ON gisdb:ann.parcels to editor2");
  odbc_.fail("42000", -272, "No SELECT permission.");
  EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, 0x2, 0, u"editor2"), QO_GRANT_REFUSED);
  odbc_.reset();

  // The administrator's SELECT: a refusal is no failure, a missing table is said.
  struct Case {
    int32_t grant;
    const char* sql;
    const char* state;
    int native;
    int rc;
  } cases[] = {
      {1, "GRANT SELECT ON gisdb:ann.parcels TO vyr", nullptr, 0, 0},
      {1, "GRANT SELECT ON gisdb:ann.parcels TO vyr", "42000", -272, 0},
      {0, "REVOKE SELECT ON gisdb:ann.parcels FROM vyr", "42S02", -206, QO_TABLE_NOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    expect(c.sql);
    if (c.state) odbc_.fail(c.state, c.native, "refused");
    EXPECT_EQ(DB_layer_grant_vyr_privileges(inst_, &layer_, c.grant), c.rc);
    odbc_.reset();
  }
}

}  // namespace
