// Indexes of a registered Informix table kept in step with its adds table a<n>
// ("<index>_a", its first 28 characters) and its history table ("H<history
// registration>_<index>", cut to 30), every table named in the current database: a copy
// that fails takes back what the call made, its failure surviving the undo; a copy
// already gone (Informix's -22) counts as dropped; a unique index on a multiversioned
// table, another user's request and a name that is no identifier send nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// The server's answers: the history table of editor1.parcels, registered as 9.
int32_t history_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (std::u16string(table) != u"editor1.parcels") return QO_TABLE_NOEXIST;
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.parcels_h");
  return 0;
}
int32_t registration_of(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(table) != u"editor1.parcels_h") return QO_TABLE_NOREGISTERED;
  out->registration_id = 9;
  out->object_flags = DB_REG_HISTORY;
  return 0;
}

class InformixRegisteredIndexes : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->common.hooks.archive_find_hook = history_of;
    inst_->common.hooks.registration_by_name_hook = registration_of;
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  }
  // Every DDL statement commits on the primary connection as it runs.
  std::string commits(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "commit " + std::to_string(first_) + ";";
    return t;
  }
  DB_REGINFO reg_{};
};

// The index, then its copy on a12, then on the history table; a copy that fails takes
// the ones made before it back, and its failure is the answer.
TEST_F(InformixRegisteredIndexes, OneIndexIsCopiedAndAFailedCopyTakesTheOthersBack) {
  struct Case {
    const char* name;
    int failing;  // 0 none, 1 the adds table's copy, 2 the history table's
    int expected;
    int statements;
  } cases[] = {{"all made", 0, 0, 3},
               {"adds copy fails", 1, QO_COLUMN_NOEXIST, 3},
               {"history copy fails", 2, QO_TABLE_NOEXIST, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect("CREATE  INDEX parcels_ix on VYRSCRIPT:editor1.parcels (code  ) ");
    expect("CREATE  INDEX parcels_ix_a on VYRSCRIPT:editor1.a12 (code  ) ");
    if (c.failing == 1) odbc_.fail("S0022", -217, "Column (code) not found in any table in the query.");
    if (c.failing != 1) {
      expect("CREATE  INDEX H9_parcels_ix on VYRSCRIPT:editor1.parcels_h (code  ) ");
      if (c.failing == 2) odbc_.fail("S0002", -206, "The specified table (parcels_h) is not in the database.");
    }
    if (c.failing) expect("DROP INDEX parcels_ix");
    if (c.failing == 2) expect("DROP INDEX parcels_ix_a");
    EXPECT_EQ(DB_registered_table_create_index(inst_, &reg_, u"code", 0, u"parcels_ix", u"  "), c.expected);
    if (c.failing) EXPECT_EQ(inst_->common.xerr.dbms_code, c.failing == 1 ? -217 : -206) << "kept past the undo";
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// A long name's copies: the adds table's keeps its first 28 characters, the history
// table's is cut to 30 after its prefix.
TEST_F(InformixRegisteredIndexes, LongNamesAreCutForTheirCopies) {
  const std::u16string name = u"parcels_surveyed_zone_code_index";  // 32 characters
  expect("CREATE  INDEX parcels_surveyed_zone_code_index on VYRSCRIPT:editor1.parcels (zone  ) ");
  expect("CREATE  INDEX parcels_surveyed_zone_code_i_a on VYRSCRIPT:editor1.a12 (zone  ) ");
  expect("CREATE  INDEX H9_parcels_surveyed_zone_code_ on VYRSCRIPT:editor1.parcels_h (zone  ) ");
  EXPECT_EQ(DB_registered_table_create_index(inst_, &reg_, u"zone", 0, name.c_str(), nullptr), 0);
  EXPECT_EQ(odbc_.transactions(), commits(3));
}

// Refused before any statement: a unique index on a multiversioned table, another
// user's table, names that are no identifiers, a history table the server does not
// know as registered.
TEST_F(InformixRegisteredIndexes, RefusalsSendNothing) {
  EXPECT_EQ(DB_registered_table_create_index(inst_, &reg_, u"code", 1, u"parcels_ix", nullptr),
            QO_UNIQUE_INDEX_NOT_COPIED);
  DB_REGINFO other = reg_;
  vyr::core::wcopy(other.owner, DB_REGINFO_NAME_LEN, u"editor2");
  EXPECT_EQ(DB_registered_table_create_index(inst_, &other, u"code", 0, u"parcels_ix", nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &other, u"parcels_ix"), QO_NO_PERMISSIONS);
  VYRWCHAR columns[1][DB_INDEX_COLUMN_LEN] = {};
  vyr::core::wcopy(columns[0], DB_INDEX_COLUMN_LEN, u"code");
  DB_INDEX_DESC d{};
  d.column_count = 1, d.column_names = columns, d.unique = 1;
  vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, u"parcels_uk");
  EXPECT_EQ(DB_registered_table_create_indexes(inst_, &reg_, 1, &d, nullptr), QO_UNIQUE_INDEX_NOT_COPIED);
  EXPECT_EQ(DB_registered_table_create_indexes(inst_, &other, 1, &d, nullptr), QO_NO_PERMISSIONS);
  DB_REGINFO bad = reg_;
  vyr::core::wcopy(bad.table_name, DB_REGINFO_TABLE_LEN, u"parcels;drop");
  EXPECT_EQ(DB_registered_table_create_index(inst_, &bad, u"code", 0, u"parcels_ix", nullptr), QO_INVALID_NAME);
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &bad, u"parcels_ix"), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.statements(), "");
  // The owner is compared as Informix folds an undelimited name.
  DB_REGINFO upper = reg_;
  vyr::core::wcopy(upper.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  upper.object_flags = 0;
  expect("CREATE  INDEX parcels_ix on VYRSCRIPT:EDITOR1.parcels (code  ) ");
  EXPECT_EQ(DB_registered_table_create_index(inst_, &upper, u"code", 0, u"parcels_ix", nullptr), 0);
}

// A list goes to the business table, its copies (never unique) to a12 and the history
// table; the history's refusal drops the list from the business table and a12 again.
// A table that is not multiversioned takes the list alone, unique as asked.
TEST_F(InformixRegisteredIndexes, AListIsCopiedAndTakenBackWhenTheHistoryRefuses) {
  VYRWCHAR columns[2][DB_INDEX_COLUMN_LEN] = {};
  vyr::core::wcopy(columns[0], DB_INDEX_COLUMN_LEN, u"code");
  vyr::core::wcopy(columns[1], DB_INDEX_COLUMN_LEN, u"kind");
  int32_t orders[2] = {1, 0};
  DB_INDEX_DESC d{};
  d.column_count = 2, d.column_names = columns, d.sort_orders = orders;
  vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, u"parcels_ix2");
  for (bool history_fails : {false, true}) {
    SCOPED_TRACE(history_fails ? "history refuses" : "all made");
    expect("CREATE  INDEX parcels_ix2 on VYRSCRIPT:editor1.parcels ( code ,kind DESC) ");
    expect("CREATE  INDEX parcels_ix2_a on VYRSCRIPT:editor1.a12 ( code ,kind DESC) ");
    expect("CREATE  INDEX H9_parcels_ix2 on VYRSCRIPT:editor1.parcels_h ( code ,kind DESC) ");
    if (history_fails) {
      odbc_.fail("HY000", -212, "Cannot add index.");
      expect("DROP INDEX parcels_ix2");
      expect("DROP INDEX parcels_ix2_a");
    }
    EXPECT_EQ(DB_registered_table_create_indexes(inst_, &reg_, 1, &d, nullptr), history_fails ? QO_DB_IO_ERROR : 0);
    if (history_fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -212) << "the failure survives the undo";
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
  DB_REGINFO plain = reg_;
  plain.object_flags = 0;
  d.unique = 1;
  expect("CREATE UNIQUE INDEX parcels_ix2 on VYRSCRIPT:editor1.parcels ( code ,kind DESC) ");
  EXPECT_EQ(DB_registered_table_create_indexes(inst_, &plain, 1, &d, nullptr), 0);
}

// The index and its copies go; a copy that is not there counts as dropped; one missing
// on the business table is that answer, nothing more sent.
TEST_F(InformixRegisteredIndexes, ADropTakesTheCopiesThatAreThere) {
  expect("DROP INDEX parcels_ix");
  expect("DROP INDEX parcels_ix_a");
  odbc_.fail("S0012", -319, "Index (parcels_ix_a) not found in the database.");
  expect("DROP INDEX H9_parcels_ix");
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &reg_, u"parcels_ix"), 0);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();
  expect("DROP INDEX parcels_ix");
  odbc_.fail("S0012", -319, "Index (parcels_ix) not found in the database.");
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &reg_, u"parcels_ix"), QO_ROW_NOEXIST);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();
  // Any other refusal of a copy is the answer.
  expect("DROP INDEX parcels_ix");
  expect("DROP INDEX parcels_ix_a");
  odbc_.fail("37000", -273, "No UPDATE permission.");
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &reg_, u"parcels_ix"), QO_NO_PERMISSIONS);
}

}  // namespace
