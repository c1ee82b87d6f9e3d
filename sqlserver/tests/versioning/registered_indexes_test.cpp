// Indexes of registered tables: the refusals before any DDL (another owner, a unique
// index a versioned table may not copy), and the "_a" copy of a versioned table's
// index, not unique, with the business table's index taken back when the copy fails.
#include <string>

#include "../mss_scripted.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

DB_REGINFO indexed_table(const char16_t* owner = u"editor1") {
  DB_REGINFO r{};
  r.registration_id = 7;
  r.object_flags = 0x8 | 0x3;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, owner);
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

struct OneIndex {
  VYRWCHAR columns[2][DB_INDEX_COLUMN_LEN] = {};
  DB_INDEX_DESC desc{};
  OneIndex(const char16_t* name, int32_t unique, const char16_t* a, const char16_t* b = nullptr) {
    vyr::core::wcopy(columns[0], DB_INDEX_COLUMN_LEN, a);
    if (b) vyr::core::wcopy(columns[1], DB_INDEX_COLUMN_LEN, b);
    desc.column_count = b ? 2 : 1;
    desc.column_names = columns;
    vyr::core::wcopy(desc.index_name, DB_INDEX_NAME_LEN, name);
    desc.unique = unique;
  }
};

class MssRegisteredIndexes : public Scripted {};

TEST_F(MssRegisteredIndexes, RefusalsComeBeforeAnyDdl) {
  open_ready();
  OneIndex plain(u"ROADS_NAME_IX", 0, u"NAME");
  OneIndex unique(u"ROADS_CODE_UK", 1, u"CODE", u"NAME");
  DB_REGINFO other = indexed_table(u"clerk2");
  EXPECT_EQ(DB_registered_table_create_indexes(inst_, &other, 1, &plain.desc, u""), QO_NO_PERMISSIONS);
  // A multiversioned view is no leave to copy a unique index.
  for (const int32_t view : {0, DB_REG_HAS_MV_VIEW}) {
    SCOPED_TRACE(view);
    DB_REGINFO r = indexed_table();
    r.object_flags |= view;
    EXPECT_EQ(DB_registered_table_create_indexes(inst_, &r, 1, &unique.desc, u""), QO_UNIQUE_INDEX_NOT_COPIED)
        << "a unique index whose second column is not the row-id column";
    EXPECT_EQ(DB_registered_table_create_index(inst_, &r, u"CODE", 1, u"ROADS_CODE_UK", u""),
              QO_UNIQUE_INDEX_NOT_COPIED);
  }
  EXPECT_TRUE(msstest::bound_values(odbc_).empty());
}

// The copy on the adds table carries "_a" and no UNIQUE; when it fails the business
// table's index goes again.
TEST_F(MssRegisteredIndexes, AVersionedTablesIndexIsCopiedOntoItsAddsTable) {
  open_ready();
  OneIndex plain(u"ROADS_NAME_IX", 0, u"NAME");
  DB_REGINFO r = indexed_table();
  auto registration_read = [&](const char* table) {
    odbc_.expect((std::string("SELECT registration_id, table_name, owner, database_name, rowid_column, description, "
                              "object_flags, registration_date, config_keyword, minimum_id, imv_view_name FROM "
                              "gisdb.vyr.VYR_table_registry WHERE table_name = N'") +
                  table + "' AND owner = N'EDITOR1' AND database_name = N'GISDB'")
                     .c_str());
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  };
  for (bool copy_fails : {false, true}) {
    SCOPED_TRACE(copy_fails ? "the copy fails" : "both made");
    registration_read("ROADS");
    odbc_.expect("CREATE  INDEX [ROADS_NAME_IX] on [EDITOR1].[ROADS] ([NAME] ASC)");
    registration_read("A7");
    odbc_.expect("CREATE  INDEX [ROADS_NAME_IX_a] on [EDITOR1].[A7] ([NAME] ASC)");
    if (copy_fails) {
      odbc_.fail("42000", 1913, "The operation failed because an index or statistics with name already exists.");
      odbc_.expect(" DROP INDEX editor1.ROADS.ROADS_NAME_IX");
    }
    EXPECT_EQ(DB_registered_table_create_indexes(inst_, &r, 1, &plain.desc, u""), copy_fails ? QO_DB_IO_ERROR : 0);
  }
}

}  // namespace
