// The connection's keyset table: made once, in the log-file storage DBTUNE gives, and
// handed out again without DDL; a storage text that would end the statement refused.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Both placeholders take the same keyword here: expect_storage binds LOGFILE_DEFAULTS twice.
constexpr const char* kKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM VYRSCRIPT:vyr.dbtune WHERE keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

class InformixKeysetTable : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // The connection's id becomes the suffix of the table name, so 17 gives keyset_17 in the
    // CREATE and in both answers.
    inst_->vyr_id = 17;
    odbc_.reset();
  }
  void expect_storage(const char* storage) {
    odbc_.expect(kKeywordRows);
    odbc_.binds({"LOGFILE_DEFAULTS", "LOGFILE_DEFAULTS"});
    odbc_.row({"LOGFILE_DEFAULTS", "LD_STORAGE", storage});
  }
};

TEST_F(InformixKeysetTable, MadeOnceAndHandedOutAgain) {
  expect_storage("IN dbs3");
  odbc_.expect(
      "CREATE TEMP TABLE keyset_17 (   KEYSET_ID INTEGER NOT NULL,   LONG_VAL INTEGER,   STR_VAL  VARCHAR(255),   "
      "DBL_VAL  DOUBLE PRECISION,   DATE_VAL DATETIME YEAR TO SECOND ) IN dbs3");
  odbc_.on_connection(first_);
  VYRWCHAR name[64] = {};
  ASSERT_EQ(DB_keysettable_create(inst_, name), 0);
  EXPECT_EQ(vyr::core::wstr(name), u"keyset_17");
  // No further statement is scripted before this call, so the name has to come from what the
  // connection already keeps, not from a second read of dbtune or a second CREATE.
  VYRWCHAR again[64] = {};
  ASSERT_EQ(DB_keysettable_create(inst_, again), 0);
  EXPECT_EQ(vyr::core::wstr(again), u"keyset_17") << "the second call sends nothing";
  int32_t id = 0;
  ASSERT_EQ(DB_keysettable_get_keyset_id(inst_, &id), 0);
}

TEST_F(InformixKeysetTable, AStorageTextIsOnlyAStorageClause) {
  // The text starts as a valid IN clause and goes on after a semicolon. Only the dbtune read is
  // scripted, because the refusal must come before any CREATE is sent.
  expect_storage("IN dbs3; DROP TABLE editor1.parcels");
  VYRWCHAR name[64] = {};
  EXPECT_EQ(DB_keysettable_create(inst_, name), QO_INVALID_PARAM_VALUE);
  int32_t id = 0;
  EXPECT_EQ(DB_keysettable_get_keyset_id(inst_, &id), QO_NOT_SET_UP) << "no table was made";
}

}  // namespace
