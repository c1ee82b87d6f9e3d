// Dependent objects of a table: the DDL that re-creates captured foreign keys, indexes,
// spatial and XML indexes (Azure forms too), the capture of a two-column foreign key and
// of an index with included columns, a filter and a partition scheme, and the drop order.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "schema/mss_dependents.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

// Compares generated text and needs no connection. The three indexes start from one base, so each
// expected statement differs by the fields that were changed.
TEST(MssDependentsDdl, IndexTexts) {
  DEPENDENT_INDEX plain;
  // descending runs parallel to columns: {0, 1} with {a, b} gives [a] ASC,[b] DESC. Type 2 is
  // written as NONCLUSTERED and type 1 as CLUSTERED.
  plain.name = u"ix_ab", plain.type = 2, plain.columns = {u"a", u"b"}, plain.descending = {0, 1};
  plain.data_space = u"PRIMARY", plain.allow_page_locks = 1, plain.allow_row_locks = 1;
  // The copy keeps the data space and lock flags of plain. columns and descending are both
  // replaced, so that they stay the same length.
  DEPENDENT_INDEX key = plain;
  key.name = u"pk_t", key.type = 1, key.is_primary_key = 1, key.is_unique = 1, key.columns = {u"id"};
  // A fill factor that is set is written as FILLFACTOR = 80; the other two indexes leave it unset
  // and their text has no FILLFACTOR at all.
  key.descending = {0}, key.fill_factor = 80, key.is_padded = 1;
  DEPENDENT_INDEX kept = plain;
  kept.name = u"ix_part", kept.columns = {u"zone"}, kept.descending = {0}, kept.included = {u"lot", u"area"};
  // The filter is copied as it stands, with the parentheses it already has. The partition column
  // turns the ending ON [by_zone] into ON [by_zone]([zone]); without one, just the data space is
  // named.
  kept.filter = u"([zone]>(0))", kept.data_space = u"by_zone", kept.partition_column = u"zone";
  struct Case {
    const DEPENDENT_INDEX* index;
    bool azure;
    const char* want;
  };
  // The Azure form keeps IGNORE_DUP_KEY but leaves out padding, the lock options and the ON
  // clause. A primary key is written as ALTER TABLE ADD CONSTRAINT, because CREATE INDEX cannot
  // make one.
  const Case cases[] = {
      {&plain, false,
       "CREATE NONCLUSTERED INDEX [ix_ab] ON gis.t ([a] ASC,[b] DESC) WITH (PAD_INDEX = OFF, IGNORE_DUP_KEY = OFF, "
       "ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON ) ON [PRIMARY]"},
      {&key, false,
       "ALTER TABLE gis.t ADD CONSTRAINT [pk_t] PRIMARY KEY CLUSTERED ([id] ASC) WITH (PAD_INDEX = ON,  FILLFACTOR = 80, "
       "IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON ) ON [PRIMARY]"},
      {&plain, true, "CREATE NONCLUSTERED INDEX [ix_ab] ON gis.t ([a] ASC,[b] DESC) WITH (IGNORE_DUP_KEY = OFF ) "},
      {&kept, false,
       "CREATE NONCLUSTERED INDEX [ix_part] ON gis.t ([zone] ASC) INCLUDE ([lot],[area]) WHERE ([zone]>(0)) WITH "
       "(PAD_INDEX = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON ) ON [by_zone]([zone])"},
  };
  // The table name goes into the text as passed, without brackets, while index, column and data
  // space names are bracketed.
  for (const Case& c : cases) EXPECT_EQ(N(S_index_sql(c.azure, u"gis.t", *c.index).c_str()), c.want) << c.want;
}

TEST(MssDependentsDdl, SpatialAndXmlIndexTexts) {
  SPATIAL_INDEX_ROW geography;
  geography.index_name = u"sidx", geography.column_name = u"shape", geography.scheme = u"GEOGRAPHY_AUTO_GRID";
  // Page locks are switched on and row locks left alone, so the expected ALLOW_ROW_LOCKS = OFF
  // beside ALLOW_PAGE_LOCKS = ON would expose the two flags being swapped.
  geography.cells_per_object = 12, geography.data_space = u"PRIMARY", geography.allow_page_locks = 1;
  SPATIAL_INDEX_ROW geometry = geography;
  geometry.scheme = u"GEOMETRY_GRID";
  // The box is written with six decimals, so 3.5 becomes 3.500000. The box and the four grid
  // levels appear for GEOMETRY_GRID; the geography auto grid text has neither.
  geometry.box[0] = -1, geometry.box[1] = -2, geometry.box[2] = 3.5, geometry.box[3] = 4;
  geometry.levels[0] = geometry.levels[1] = geometry.levels[2] = geometry.levels[3] = u"MEDIUM";
  geometry.fill_factor = 90;
  EXPECT_EQ(N(S_spatial_index_row_sql(false, u"gis.t", geography).c_str()),
            "CREATE SPATIAL INDEX [sidx] ON gis.t ( [shape] ) USING GEOGRAPHY_AUTO_GRID WITH (  CELLS_PER_OBJECT = 12, "
            "PAD_INDEX = OFF, ALLOW_ROW_LOCKS = OFF, ALLOW_PAGE_LOCKS = ON ) ON [PRIMARY]");
  EXPECT_EQ(N(S_spatial_index_row_sql(false, u"gis.t", geometry).c_str()),
            "CREATE SPATIAL INDEX [sidx] ON gis.t ( [shape] ) USING GEOMETRY_GRID WITH (  BOUNDING_BOX = "
            "(-1.000000,-2.000000,3.500000,4.000000),  GRIDS = (MEDIUM,MEDIUM,MEDIUM,MEDIUM),  CELLS_PER_OBJECT = 12, "
            "PAD_INDEX = OFF,  FILLFACTOR = 90, ALLOW_ROW_LOCKS = OFF, ALLOW_PAGE_LOCKS = ON ) ON [PRIMARY]");
  // On Azure the WITH list shrinks to CELLS_PER_OBJECT, and the data space is dropped.
  EXPECT_EQ(N(S_spatial_index_row_sql(true, u"gis.t", geography).c_str()),
            "CREATE SPATIAL INDEX [sidx] ON gis.t ( [shape] ) USING GEOGRAPHY_AUTO_GRID WITH (  CELLS_PER_OBJECT = 12)");

  DEPENDENT_XML_INDEX primary;
  // With no primary index named, this is itself the primary XML index and is written as CREATE
  // PRIMARY XML INDEX.
  primary.name = u"xp", primary.column = u"doc", primary.allow_row_locks = 1, primary.allow_page_locks = 1;
  DEPENDENT_XML_INDEX path = primary;
  // Naming a primary makes the copy a secondary index: the name goes into USING XML INDEX [xp] and
  // the type into FOR PATH.
  path.name = u"xpath", path.primary = u"xp", path.secondary_type = u"PATH", path.fill_factor = 70;
  EXPECT_EQ(N(S_xml_index_sql(u"gis.t", primary).c_str()),
            "CREATE PRIMARY XML INDEX [xp] ON gis.t ( [doc] )  WITH (PAD_INDEX = OFF, ALLOW_ROW_LOCKS = ON, "
            "ALLOW_PAGE_LOCKS = ON)");
  EXPECT_EQ(N(S_xml_index_sql(u"gis.t", path).c_str()),
            "CREATE XML INDEX [xpath] ON gis.t ( [doc] ) USING XML INDEX [xp] FOR PATH WITH (PAD_INDEX = OFF,  "
            "FILLFACTOR = 70, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON)");
}

using MssDependents = Scripted;

// A foreign key of two columns is one record and one FOREIGN KEY list; an unknown action
// is refused before any statement.
TEST_F(MssDependents, ForeignKeysCapturedAndWrittenBack) {
  open_ready();
  // The inner query finds the keys that reference column id, and the outer one returns the
  // complete column list of those keys. Filtering the outer query by column would lose the second
  // pair of a two-column key. The table name is a literal here, so the quote in gis.o't is
  // doubled.
  odbc_.expect(
      "SELECT FK.name,OBJECT_SCHEMA_NAME(FKC.parent_object_id),OBJECT_NAME(FKC.parent_object_id), "
      "FK.delete_referential_action,FK.update_referential_action, SC.name, SC2.name FROM sys.foreign_key_columns FKC "
      "INNER JOIN sys.foreign_keys FK ON FKC.constraint_object_id = FK.object_id INNER JOIN sys.columns SC ON "
      "SC.column_id = FKC.parent_column_id AND SC.object_id = FKC.parent_object_id INNER JOIN sys.columns SC2 ON "
      "SC2.column_id = FKC.referenced_column_id AND SC2.object_id = FKC.referenced_object_id WHERE "
      "FKC.referenced_object_id = OBJECT_ID('gis.o''t') AND FKC.constraint_object_id IN ( SELECT "
      "f.constraint_object_id FROM sys.foreign_key_columns f INNER JOIN sys.columns c ON f.referenced_column_id = "
      "c.column_id AND f.referenced_object_id = c.object_id WHERE f.referenced_object_id = OBJECT_ID('gis.o''t') AND "
      "c.name = 'id') ORDER BY FK.name,FKC.constraint_column_id");
  for (const char* c : {"n", "s", "t"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
  odbc_.column("d", SQL_SMALLINT, 5, 0, false);
  odbc_.column("u", SQL_SMALLINT, 5, 0, false);
  odbc_.column("c", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("r", SQL_WVARCHAR, 128, 0, false);
  // Both rows carry the name fk_lots and must fold into one record, with the column pairs in
  // constraint_column_id order. Delete action 1 becomes ON DELETE CASCADE and update action 0
  // becomes ON UPDATE NO ACTION.
  odbc_.row({"fk_lots", "gis", "lots", "1", "0", "parcel_id", "id"});
  odbc_.row({"fk_lots", "gis", "lots", "1", "0", "parcel_sub", "sub"});
  std::vector<DEPENDENT_FOREIGN_KEY> keys;
  ASSERT_EQ(S_get_referencing_foreign_keys(inst_, u"gis.o't", u"id", &keys), 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(N(keys[0].table.c_str()), "gis.lots");
  // The referenced table is the one passed to S_create_dependencies, gis.parcels, and not the
  // table the keys were captured from. That lets captured keys be put back on a table with another
  // name.
  odbc_.expect("ALTER TABLE gis.lots ADD CONSTRAINT [fk_lots] FOREIGN KEY ([parcel_id],[parcel_sub]) REFERENCES "
               "gis.parcels([id],[sub]) ON DELETE CASCADE ON UPDATE NO ACTION ");
  ASSERT_EQ(S_create_dependencies(inst_, u"gis.parcels", keys), 0);
  // SQL Server's referential actions are 0 to 3, so 7 has no text. Nothing is scripted for this
  // call, and the log names the value.
  keys[0].update_action = 7;
  EXPECT_EQ(S_create_dependencies(inst_, u"gis.parcels", keys), QO_FAILURE);
  EXPECT_NE(log_text().find("unknown update action 7"), std::string::npos);
}

// The capture keeps what a re-created index needs besides its keys: included columns,
// the filter, the partitioning column.
TEST_F(MssDependents, IndexCaptureKeepsIncludedColumnsFilterAndPartitioning) {
  open_ready();
  // The subquery accepts an index that holds zone in any role, as key or as included column, and
  // the outer query then returns its full column list. Types 1 and 2 limit the list to clustered
  // and nonclustered indexes; spatial and XML indexes have captures of their own.
  odbc_.expect(
      "SELECT IDX.name, DS.name, IDX.type, IDX.is_unique, IDX.is_primary_key, IDX.is_unique_constraint,"
      "IDX.allow_page_locks, IDX.ignore_dup_key, IDX.fill_factor, IDX.is_padded, IDX.allow_row_locks, SC.name, "
      "IC.is_descending_key, IC.is_included_column, IC.key_ordinal, IC.partition_ordinal, IDX.filter_definition FROM "
      "sys.indexes IDX INNER JOIN sys.data_spaces DS ON DS.data_space_id = IDX.data_space_id INNER JOIN "
      "sys.index_columns IC ON IDX.index_id = IC.index_id AND IDX.object_id = IC.object_id INNER JOIN sys.columns SC "
      "ON IC.object_id = SC.object_id AND IC.column_id = SC.column_id WHERE IDX.object_id = OBJECT_ID('gis.t') AND "
      "IDX.index_id IN ( SELECT IC2.index_id FROM sys.index_columns IC2 INNER JOIN sys.columns SC2 ON IC2.object_id = "
      "SC2.object_id AND IC2.column_id = SC2.column_id WHERE IC2.object_id = OBJECT_ID('gis.t') AND SC2.name = "
      "'zone') AND IDX.type IN (1,2) ORDER BY IDX.name,IC.key_ordinal");
  odbc_.column("n", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("ds", SQL_WVARCHAR, 128, 0, false);
  for (const char* c : {"t", "u", "p", "uc", "pl", "ig", "ff", "pad", "rl"}) odbc_.column(c, SQL_SMALLINT, 5, 0, false);
  odbc_.column("c", SQL_WVARCHAR, 128, 0, false);
  for (const char* c : {"d", "inc", "k", "po"}) odbc_.column(c, SQL_SMALLINT, 5, 0, false);
  odbc_.column("f", SQL_WVARCHAR, 4000, 0, true);
  // An included column has key_ordinal 0 and therefore sorts ahead of the keys. The capture has to
  // place lot by its is_included_column flag; going by row position would make it the first key
  // column.
  odbc_.row({"ix_part", "by_zone", "2", "0", "0", "0", "1", "0", "0", "0", "1", "lot", "0", "1", "0", "0",
             "([zone]>(0))"});
  // This row has key_ordinal 1 and partition_ordinal 1, so zone is both the key and the column the
  // partition scheme is applied to.
  odbc_.row({"ix_part", "by_zone", "2", "0", "0", "0", "1", "0", "0", "0", "1", "zone", "0", "0", "1", "1",
             "([zone]>(0))"});
  std::vector<DEPENDENT_INDEX> list;
  ASSERT_EQ(S_get_column_indexes(inst_, u"gis.t", u"zone", &list), 0);
  ASSERT_EQ(list.size(), 1u);
  // The captured record goes straight into the DDL writer, which checks both halves together. The
  // captured fill factor 0 yields no FILLFACTOR clause.
  EXPECT_EQ(N(S_index_sql(false, u"gis.t", list[0]).c_str()),
            "CREATE NONCLUSTERED INDEX [ix_part] ON gis.t ([zone] ASC) INCLUDE ([lot]) WHERE ([zone]>(0)) WITH "
            "(PAD_INDEX = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON ) ON [by_zone]([zone])");
}

// Drops go spatial indexes, primary XML indexes, foreign keys, indexes and constraints,
// checks; the first failure stops them.
TEST_F(MssDependents, DropOrder) {
  open_ready();
  SPATIAL_INDEX_ROW s;
  s.index_name = u"sidx";
  DEPENDENT_XML_INDEX xp, xs;
  xp.name = u"xp";
  // A secondary XML index gets no DROP of its own below, because SQL Server removes the secondary
  // indexes along with their primary.
  xs.name = u"xs", xs.primary = u"xp";
  DEPENDENT_FOREIGN_KEY k;
  // The key belongs to the referencing table, so its DROP CONSTRAINT must go to gis.lots and not
  // to gis.t.
  k.name = u"fk_lots", k.table = u"gis.lots";
  DEPENDENT_INDEX pk, ix;
  pk.name = u"pk_t", pk.is_primary_key = 1;
  ix.name = u"ix_a";
  odbc_.expect("DROP INDEX [sidx] ON gis.t");
  odbc_.expect("DROP INDEX [xp] ON gis.t");
  // The foreign key has to go before pk_t: SQL Server refuses to drop a primary key that a foreign
  // key still references.
  odbc_.expect("ALTER TABLE gis.lots DROP CONSTRAINT [fk_lots]");
  odbc_.expect("ALTER TABLE gis.t DROP CONSTRAINT [pk_t]");
  odbc_.expect("DROP INDEX [ix_a] ON gis.t");
  odbc_.expect("ALTER TABLE gis.t DROP CONSTRAINT [ck_area]");
  ASSERT_EQ(S_drop_dependencies(inst_, u"gis.t", {k}, {pk, ix}, {u"ck_area"}, {s}, {xp, xs}), 0);
  // The same lists are passed again, but just the first drop is scripted and it fails, so the call
  // must return an error without sending the others.
  odbc_.expect("DROP INDEX [sidx] ON gis.t");
  odbc_.fail("42000", 3701, "Cannot drop the index 'gis.t.sidx', because it does not exist");
  EXPECT_NE(S_drop_dependencies(inst_, u"gis.t", {k}, {pk, ix}, {u"ck_area"}, {s}, {xp, xs}), 0);
}

}  // namespace
