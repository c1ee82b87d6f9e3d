// Table indexes over the scripted driver: one index from a column list with a keyword's
// clustered switch and its nonclustered retry, a batch from descriptions undone when a
// statement fails, the listing in key order, drops, the table of an index name, and a
// column dropped with its default and its indexes.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "schema/mss_table_index.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::expect_version;
using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

constexpr const char* kIndexKeywordRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

// The registration the hook answers: none, or an archiving table without versioning.
int32_t g_index_reg_flags = -1;
int32_t index_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  if (g_index_reg_flags < 0) return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  out->object_flags = g_index_reg_flags;
  return 0;
}

class MssTableIndex : public Scripted {
 protected:
  void ready() {
    open_ready();
    g_index_reg_flags = -1;
    inst_->common.hooks.registration_by_name_hook = &index_registration;
    inst_->common.hooks.server_context = this;
  }
};

TEST_F(MssTableIndex, OneIndexFromAColumnList) {
  ready();
  // The index name loses its qualifier; the columns become identifiers.
  odbc_.expect("CREATE   INDEX [ix1] on [GIS].[PARCELS] ([a],[b]) ");
  ASSERT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"gis.ix1", u"a, b", 0, nullptr, 0), 0);

  // An archiving table without versioning: a unique index ends with the archive's end date.
  g_index_reg_flags = 0x40000;
  odbc_.expect("CREATE UNIQUE  INDEX [ux1] on [GIS].[PARCELS] ([a],[KWX_TO_DATE]) ");
  ASSERT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ux1", u"a", 1, nullptr, 0), 0);
  odbc_.expect("CREATE   INDEX [ix2] on [GIS].[PARCELS] ([a]) ");
  ASSERT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ix2", u"a", 0, nullptr, 0), 0);
  g_index_reg_flags = 0x40000 | 8;
  odbc_.expect("CREATE UNIQUE  INDEX [ux2] on [GIS].[PARCELS] ([a]) ");
  ASSERT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ux2", u"a", 1, nullptr, 0), 0);
  g_index_reg_flags = -1;

  // A keyword asking for clustered indexes: the table has one, the index is made
  // nonclustered with the keyword's storage and a warning.
  odbc_.expect(kIndexKeywordRows);
  odbc_.binds({"PARCELS", "DEFAULTS"});
  odbc_.row({"PARCELS", "B_CLUSTER_USER", "1"});
  odbc_.row({"PARCELS", "B_INDEX_USER", "ON [IDX]"});
  odbc_.expect("CREATE  clustered INDEX [ix3] on [GIS].[PARCELS] ([a]) ON [IDX]");
  odbc_.fail("42000", 1902, "Cannot create more than one clustered index");
  odbc_.expect("CREATE  INDEX [ix3] on [GIS].[PARCELS] ([a])  ON [IDX]");
  ASSERT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ix3", u"a", 0, u"PARCELS", 0), 0);
  EXPECT_NE(log_text().find("WARNING: Clustered index exists on table 'gis.parcels'. Create nonclustered index"),
            std::string::npos);

  // A primary XML index never takes the clustered form or a storage text.
  odbc_.expect("CREATE  PRIMARY XML  INDEX [xmlprim_doc] on [GIS].[PARCELS] ([doc]) ");
  ASSERT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"xmlprim_doc", u"doc", 0, u"PARCELS", 0), 0);

  // Refused before any statement: a column item that is no identifier, another
  // database, a keyword DBTUNE lacks.
  EXPECT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ix4", u"a); drop table t --", 0, nullptr, 0),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ix4", u"a,", 0, nullptr, 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(inst_, u"other.gis.parcels", u"ix4", u"a", 0, nullptr, 0), QO_INVALID_DATABASE);
  odbc_.expect(kIndexKeywordRows);
  odbc_.binds({"NOSUCH", "DEFAULTS"});
  EXPECT_EQ(DB_table_create_index(inst_, u"gis.parcels", u"ix4", u"a", 0, u"NOSUCH", 0), QO_DBTUNE_KEYWORD_NOTFOUND);
}

struct Described {
  std::vector<std::u16string> columns;
  std::vector<int32_t> orders;
  DB_INDEX_DESC desc{};
  Described(const char16_t* name, std::vector<std::u16string> c, std::vector<int32_t> o, int32_t unique)
      : columns(std::move(c)), orders(std::move(o)) {
    names.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) vyr::core::wcopy(names[i], DB_INDEX_COLUMN_LEN, columns[i]);
    vyr::core::wcopy(desc.index_name, DB_INDEX_NAME_LEN, name);
    desc.column_count = int16_t(columns.size());
    desc.column_names = reinterpret_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(names.data());
    desc.sort_orders = orders.data();
    desc.unique = unique;
  }
  struct Name {
    VYRWCHAR text[DB_INDEX_COLUMN_LEN];
    operator VYRWCHAR*() { return text; }
  };
  std::vector<Name> names;
};

TEST_F(MssTableIndex, ABatchKeepsKeyOrderAndIsUndoneOnAFailure) {
  ready();
  Described one(u"ix1", {u"a", u"b"}, {1, 0}, 0), two(u"ux2", {u"c"}, {1}, 1), three(u"ix3", {u"d"}, {1}, 0);
  const DB_INDEX_DESC all[] = {one.desc, two.desc, three.desc};
  EXPECT_EQ(DB_table_create_indexes(inst_, u"gis.parcels", 0, nullptr, nullptr, 0), 0) << "nothing to make";

  // Descending keys stay descending; with a keyword the storage follows the parenthesis.
  odbc_.expect(kIndexKeywordRows);
  odbc_.binds({"ADDS", "DEFAULTS"});
  odbc_.row({"ADDS", "A_INDEX_USER", " ON [IDX]"});
  odbc_.row({"ADDS", "B_INDEX_USER", " ON [BIDX]"});
  odbc_.expect("CREATE  INDEX [ix1] on [GIS].[PARCELS] ([a] ASC,[b] DESC) ON [IDX]");
  odbc_.expect("CREATE UNIQUE INDEX [ux2] on [GIS].[PARCELS] ([c] ASC) ON [IDX]");
  odbc_.expect("CREATE  INDEX [ix3] on [GIS].[PARCELS] ([d] ASC) ON [IDX]");
  odbc_.fail("42000", 1105, "filegroup full");
  odbc_.expect("DROP INDEX [ix1] ON [GIS].[PARCELS]");
  odbc_.expect("DROP INDEX [ux2] ON [GIS].[PARCELS]");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"gis.parcels", 3, all, u"ADDS", DB_TABLE_KIND_ADDS), QO_DBMS_STORAGE_FULL);
  EXPECT_NE(N(inst_->common.xerr.message).find("filegroup full"), std::string::npos) << "the failure's error, not a drop's";

  // A column name that is no identifier stops the batch the same way.
  Described bad(u"ix4", {u"x] asc); drop table t --"}, {1}, 0);
  const DB_INDEX_DESC with_bad[] = {one.desc, bad.desc};
  odbc_.expect("CREATE  INDEX [ix1] on [GIS].[PARCELS] ([a] ASC,[b] DESC)");
  odbc_.expect("DROP INDEX [ix1] ON [GIS].[PARCELS]");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"gis.parcels", 2, with_bad, nullptr, 0), QO_INVALID_NAME);
}

// A keyword's storage clause written without a leading blank (as the install writes
// "WITH FILLFACTOR = 75") still follows the keys after one: ")WITH" is a text the T-SQL
// grammar refuses.
TEST_F(MssTableIndex, ABatchPutsABlankBeforeAStorageClauseWithoutOne) {
  ready();
  Described one(u"ix1", {u"a"}, {1}, 0);
  odbc_.expect(kIndexKeywordRows);
  odbc_.binds({"ADDS", "DEFAULTS"});
  odbc_.row({"ADDS", "A_INDEX_USER", "WITH FILLFACTOR = 75"});
  odbc_.expect("CREATE  INDEX [ix1] on [GIS].[PARCELS] ([a] ASC) WITH FILLFACTOR = 75");
  EXPECT_EQ(DB_table_create_indexes(inst_, u"gis.parcels", 1, &one.desc, u"ADDS", DB_TABLE_KIND_ADDS), 0);
}

constexpr const char* kIndexList =
    "SELECT i.name, c.name, cast(i.is_unique as INTEGER),  cast(ic.is_descending_key as INTEGER),i.type FROM  "
    "sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id  AND i.index_id = ic.index_id INNER "
    "JOIN sys.columns c ON   ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE  i.object_id = "
    "object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0 ";

void index_list_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.column("index", SQL_WVARCHAR, 128, 0, false);
  odbc.column("column", SQL_WVARCHAR, 128, 0, false);
  odbc.column("is_unique", SQL_INTEGER, 10, 0, false);
  odbc.column("is_descending", SQL_INTEGER, 10, 0, false);
  odbc.column("type", SQL_INTEGER, 10, 0, false);
}

TEST_F(MssTableIndex, ListingGroupsKeysInKeyOrder) {
  ready();
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"gis"});
  odbc_.expect((std::string(kIndexList) + "ORDER BY i.index_id, ic.key_ordinal").c_str());
  odbc_.binds({"[GISDB].[GIS].[PARCELS]"});
  index_list_columns(odbc_);
  odbc_.row({"pk_parcels", "objectid", "1", "0", "1"});
  odbc_.row({"ix_ab", "b", "0", "1", "2"});
  odbc_.row({"ix_ab", "a", "0", "0", "2"});
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  std::vector<int32_t> clustered;
  ASSERT_EQ(db_table_get_index_list(inst_, u"parcels", &count, &list, &clustered), 0);
  EXPECT_NE(odbc_.params_log().find("1=[GISDB].[GIS].[PARCELS];"), std::string::npos) << odbc_.params_log();
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(list[0].index_name), "pk_parcels");
  EXPECT_EQ(list[0].unique, 1);
  EXPECT_EQ(clustered, (std::vector<int32_t>{1, 0}));
  ASSERT_EQ(list[1].column_count, 2);
  EXPECT_EQ(N(list[1].column_names[0]), "b");
  EXPECT_EQ(list[1].sort_orders[0], 0);
  EXPECT_EQ(N(list[1].column_names[1]), "a");
  EXPECT_EQ(list[1].sort_orders[1], 1);
  db_free_index_descriptions(count, list);

  // An archiving table without versioning hides the archive's indexes and columns; no
  // index at all is an empty list.
  g_index_reg_flags = 0x40000;
  odbc_.expect((std::string(kIndexList) +
                "AND i.name NOT LIKE 'kwx_ct1_%' AND i.name NOT LIKE 'kwx_ct2_%'     AND i.name NOT LIKE 'kwx_ct3_%' "
                "AND c.name != 'KWX_FROM_DATE'     AND c.name != 'KWX_TO_DATE' AND c.name != 'KWX_ARCHIVE_OID' ORDER "
                "BY i.index_id, ic.key_ordinal")
                   .c_str());
  odbc_.binds({"[GISDB].[GIS].[PARCELS]"});
  index_list_columns(odbc_);
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"parcels", &count, &list), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(MssTableIndex, DropsAndTheTableOfAnIndexName) {
  ready();
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"gis"});
  expect_version(odbc_, inst_);
  odbc_.expect("DROP INDEX [ix1] ON [GIS].[PARCELS]");
  ASSERT_EQ(DB_table_drop_index(inst_, u"parcels", u"ix1"), 0);
  // A missing index is -64 however the DBMS says it.
  for (const char* state : {"42S12", "42S02"}) {
    odbc_.expect("DROP INDEX [ix9] ON [GIS].[PARCELS]");
    odbc_.fail(state, 3701, "Cannot drop the index, because it does not exist");
    EXPECT_EQ(DB_table_drop_index(inst_, u"parcels", u"ix9"), QO_INDEX_NOEXIST) << state;
  }
  EXPECT_EQ(DB_table_drop_index(inst_, u"parcels", u"ix1; drop table t"), QO_INVALID_NAME);

  constexpr const char* kOwnerOf =
      "select object_name(i.object_id) from sys.indexes i inner join  sys.objects o on i.object_id = o.object_id where "
      "o.type  = 'U'  AND USER_NAME(o.schema_id) = ? and i.name = ?";
  struct Case {
    std::vector<const char*> rows;
    int rc;
    const char* table;
  };
  for (const Case& c : {Case{{}, QO_INDEX_NOEXIST, ""}, Case{{"PARCELS"}, 0, "PARCELS"},
                        Case{{"PARCELS", "ROADS"}, QO_INVALID_PARAM_VALUE, ""}}) {
    odbc_.expect(kOwnerOf);
    odbc_.binds({"editor1", "ix1"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    for (const char* r : c.rows) odbc_.row({r});
    VYRWCHAR table[DB_INDEX_NAME_LEN] = {u'x'};
    EXPECT_EQ(DB_table_get_name_from_index_name(inst_, u"ix1", table), c.rc);
    EXPECT_EQ(N(table), c.table);
  }
  EXPECT_NE(odbc_.params_log().find("1=editor1;2=ix1;"), std::string::npos) << odbc_.params_log();
}

TEST_F(MssTableIndex, PrimaryKeyColumnsInKeyOrder) {
  ready();
  auto expect_key = [&](const std::string& prefix) {
    odbc_.expect(("SELECT c.name, i.name FROM " + prefix + "sys.indexes i INNER JOIN " + prefix +
                  "sys.index_columns ic    ON i.object_id = ic.object_id AND i.index_id = ic.index_id    INNER JOIN " +
                  prefix +
                  "sys.columns c ON ic.object_id = c.object_id    AND ic.column_id = c.column_id    WHERE i.object_id "
                  "= object_id(?) AND i.is_primary_key = 1    ORDER BY ic.key_ordinal")
                     .c_str());
    // the table by its full name, a global temporary one in tempdb
    odbc_.binds({prefix.empty() ? "[GISDB].[GIS].[PARCELS]" : "tempdb.dbo.[##keys_1]"});
    odbc_.column("column", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("key", SQL_WVARCHAR, 128, 0, false);
  };
  expect_key("");
  odbc_.row({"zone", "pk_parcels"});
  odbc_.row({"objectid", "pk_parcels"});
  std::u16string key;
  std::vector<std::u16string> columns;
  ASSERT_EQ(db_table_get_primary_key_columns(inst_, u"gis.parcels", &key, &columns), 0);
  EXPECT_EQ(N(key.c_str()), "pk_parcels");
  EXPECT_EQ(columns, (std::vector<std::u16string>{u"zone", u"objectid"}));

  // A global temporary table is looked up in tempdb; no key is an empty answer.
  expect_key("tempdb.");
  ASSERT_EQ(db_table_get_primary_key_columns(inst_, u"##keys_1", &key, &columns), 0);
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(columns.empty());
  EXPECT_EQ(db_table_get_primary_key_columns(inst_, u"##k]; drop table t --", &key, &columns), QO_INVALID_NAME);
  EXPECT_NE(odbc_.params_log().find("1=[GISDB].[GIS].[PARCELS];"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=tempdb.dbo.[##keys_1];"), std::string::npos) << odbc_.params_log();
}

// The questions of a column drop: its default constraint, then the indexes with the column.
void expect_column_default(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect("SELECT o.name from sys.sysobjects o INNER JOIN sys.syscolumns c     ON o.id = c.cdefault WHERE c.id = "
              "OBJECT_ID(?) AND     c.name= ?");
  odbc.binds({"[GIS].[PARCELS]", "ZONE"});
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
}

void expect_indexes_on_column(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(
      "SELECT DISTINCT i.name, i.index_id FROM sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = "
      "ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND "
      "ic.column_id = c.column_id WHERE i.object_id = object_id(?) AND i.index_id > 0 AND c.name = ? ORDER BY "
      "i.index_id");
  odbc.binds({"[GIS].[PARCELS]", "ZONE"});
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
}

TEST_F(MssTableIndex, ADroppedColumnTakesItsDefaultAndItsIndexes) {
  ready();
  expect_column_default(odbc_);
  odbc_.row({"DF_parcels_zone"});
  odbc_.expect("ALTER TABLE [GIS].[PARCELS] DROP CONSTRAINT [DF_parcels_zone]");
  // Found in the catalogue also where the column is a descending key.
  expect_indexes_on_column(odbc_);
  odbc_.row({"ix_zone_desc", "2"});
  odbc_.row({"xmlsec_doc", "3"});
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"gis"});
  expect_version(odbc_, inst_);
  odbc_.expect("DROP INDEX [ix_zone_desc] ON [GIS].[PARCELS]");
  odbc_.expect("DROP INDEX [xmlsec_doc] ON [GIS].[PARCELS]");
  odbc_.fail("42S12", 3701, "gone with its primary index");
  odbc_.expect("ALTER TABLE [GIS].[PARCELS] DROP COLUMN [zone]");
  ASSERT_EQ(DB_table_drop_column(inst_, u"gis.parcels", u"zone"), 0);
  EXPECT_NE(odbc_.params_log().find("1=[GIS].[PARCELS];2=ZONE;"), std::string::npos) << odbc_.params_log();

  // A failed DROP COLUMN is the answer.
  expect_column_default(odbc_);
  expect_indexes_on_column(odbc_);
  odbc_.expect("ALTER TABLE [GIS].[PARCELS] DROP COLUMN [zone]");
  odbc_.fail("42000", 5074, "object depends on column");
  EXPECT_EQ(DB_table_drop_column(inst_, u"gis.parcels", u"zone"), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_table_drop_column(inst_, u"gis.parcels", u"zone]; drop table t --"), QO_INVALID_NAME);
}

}  // namespace
