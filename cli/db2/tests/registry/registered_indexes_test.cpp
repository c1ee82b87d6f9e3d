// Indexes of a registered DB2 table kept in step with its adds table A<n> ("<index>_a")
// and its history table ("H<history registration>_<index>"): a copy that fails takes
// back what the call made, a copy already missing counts as dropped, a unique index on
// a multiversioned table and another user's request are refused before anything runs.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// The server's answers: the history table of GIS.ROADS, registered as 9.
int32_t history_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (std::u16string(table) != u"GIS.ROADS") return QO_TABLE_NOEXIST;
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS_H");
  return 0;
}
int32_t registration_of(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(table) != u"GIS.ROADS_H") return QO_TABLE_NOREGISTERED;
  out->registration_id = 9;
  out->object_flags = DB_REG_HISTORY;
  return 0;
}

class Db2RegisteredIndexes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    inst_->common.hooks.archive_find_hook = history_of;
    inst_->common.hooks.registration_by_name_hook = registration_of;
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg_.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
  }
  // An index found in its table's catalogue (which keeps an ordinary name in upper case)
  // and dropped.
  void expect_drop(const char* owner, const char* table, const char* index, bool found = true) {
    std::string upper = index;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    scripted_db2().expect(
        "SELECT INDSCHEMA, INDNAME FROM SYSCAT.INDEXES WHERE TABSCHEMA = ? AND TABNAME = ? AND (INDNAME = ? OR "
        "INDNAME = ?)");
    scripted_db2().binds({owner, table, index, upper});
    scripted_db2().column("INDSCHEMA", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    if (!found) return;
    scripted_db2().row({owner, upper.c_str()});
    scripted_db2().expect((std::string("DROP INDEX \"") + owner + "\".\"" + upper + "\"").c_str());
  }
  DB_REGINFO reg_{};
};

// The index, then its copy on A12, then on the history table; a copy that fails takes
// the ones made before it back, and its failure is the answer.
TEST_F(Db2RegisteredIndexes, OneIndexIsCopiedAndAFailedCopyTakesTheOthersBack) {
  struct Case {
    const char* name;
    int failing;  // 0 none, 1 the adds table's copy, 2 the history table's
    int expected;
  };
  const Case cases[] = {{"all made", 0, 0}, {"adds copy fails", 1, QO_COLUMN_NOEXIST},
                        {"history copy fails", 2, QO_TABLE_NOEXIST}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect("CREATE  INDEX IDX1 on GIS.ROADS (CODE ) ");
    scripted_db2().expect("CREATE  INDEX IDX1_a on GIS.A12 (CODE ) ");
    if (c.failing == 1) scripted_db2().fail("42S22", -205, "no such column");
    if (c.failing != 1) {
      scripted_db2().expect("CREATE  INDEX H9_IDX1 on GIS.ROADS_H (CODE ) ");
      if (c.failing == 2) scripted_db2().fail("42S02", -204, "no such table");
    }
    if (c.failing) expect_drop("GIS", "ROADS", "IDX1");
    if (c.failing == 2) expect_drop("GIS", "A12", "IDX1_a");
    EXPECT_EQ(DB_registered_table_create_index(inst_, &reg_, u"CODE", 0, u"IDX1", u"  "), c.expected);
  }
}

// Refused before any statement: a unique index on a multiversioned table, another
// user's table, a copy name the history's registration cannot give.
TEST_F(Db2RegisteredIndexes, RefusalsSendNothing) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_registered_table_create_index(inst_, &reg_, u"CODE", 1, u"IDX1", nullptr), QO_UNIQUE_INDEX_NOT_COPIED);
  DB_REGINFO other = reg_;
  vyr::core::wcopy(other.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  EXPECT_EQ(DB_registered_table_create_index(inst_, &other, u"CODE", 0, u"IDX1", nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &other, u"IDX1"), QO_NO_PERMISSIONS);
  VYRWCHAR columns[1][DB_INDEX_COLUMN_LEN] = {};
  vyr::core::wcopy(columns[0], DB_INDEX_COLUMN_LEN, u"CODE");
  DB_INDEX_DESC d{};
  d.column_count = 1, d.column_names = columns, d.unique = 1;
  vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, u"IDX1");
  EXPECT_EQ(DB_registered_table_create_indexes(inst_, &reg_, 1, &d, nullptr), QO_UNIQUE_INDEX_NOT_COPIED);
  EXPECT_EQ(DB_registered_table_create_indexes(inst_, &other, 1, &d, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(scripted_db2().statements(), before);
}

// A list goes to the business table, its copies (never unique) to A12 and the history
// table; the history's failure drops the list from the business table and A12 again.
TEST_F(Db2RegisteredIndexes, AListIsCopiedAndTakenBackWhenTheHistoryRefuses) {
  VYRWCHAR columns[2][DB_INDEX_COLUMN_LEN] = {};
  vyr::core::wcopy(columns[0], DB_INDEX_COLUMN_LEN, u"CODE");
  vyr::core::wcopy(columns[1], DB_INDEX_COLUMN_LEN, u"KIND");
  int32_t orders[2] = {1, 0};
  DB_INDEX_DESC d{};
  d.column_count = 2, d.column_names = columns, d.sort_orders = orders;
  vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, u"IDX2");
  for (bool history_fails : {false, true}) {
    SCOPED_TRACE(history_fails ? "history refuses" : "all made");
    scripted_db2().expect("CREATE  INDEX IDX2 on GIS.ROADS ( CODE ,KIND DESC) ");
    scripted_db2().expect("CREATE  INDEX IDX2_a on GIS.A12 ( CODE ,KIND DESC) ");
    scripted_db2().expect("CREATE  INDEX H9_IDX2 on GIS.ROADS_H ( CODE ,KIND DESC) ");
    if (history_fails) {
      scripted_db2().fail("57011", -904, "resource unavailable");
      expect_drop("GIS", "ROADS", "IDX2");
      expect_drop("GIS", "A12", "IDX2_a");
    }
    EXPECT_EQ(DB_registered_table_create_indexes(inst_, &reg_, 1, &d, nullptr), history_fails ? QO_DB_IO_ERROR : 0);
    if (history_fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -904) << "the failure survives the undo";
  }
}

// The index and its copies go; a copy that is not there counts as dropped.
TEST_F(Db2RegisteredIndexes, ADropTakesTheCopiesThatAreThere) {
  expect_drop("GIS", "ROADS", "IDX1");
  expect_drop("GIS", "A12", "IDX1_a", false);
  expect_drop("GIS", "ROADS_H", "H9_IDX1");
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &reg_, u"IDX1"), 0);
  // Missing on the business table: that answer, nothing else looked at.
  expect_drop("GIS", "ROADS", "IDX1", false);
  EXPECT_EQ(DB_registered_table_drop_index(inst_, &reg_, u"IDX1"), QO_INDEX_NOEXIST);
}

}  // namespace
