// The row-id column of a registered table: refusals of another database, of a
// view without the column, of a BIGINT column when 64-bit ids are not asked for
// and of an identity column; a column full of duplicates numbered in one batch;
// the unique index as the registration's keyword shapes it; a binary layer's
// cascade-delete trigger dropped for the numbering and made again after it.
#include <string>
#include <vector>

#include "../layers/layer_fixture.h"
#include "../layers/layer_trigger_texts.h"
#include "../mss_scripted.h"
#include "layers/mss_layer_objects.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registration.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;

// Id 7 is what makes the index name R7_VYR_ROWID_UK in the statements below. The configuration
// keyword is left empty here; the test of the keyword's effect fills it in.
DB_REGINFO rowid_table() {
  DB_REGINFO r{};
  r.registration_id = 7;
  r.object_flags = 0x3;
  r.minimum_id = 1;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return r;
}

class MssRowidColumn : public Scripted {
protected:
  // Scripts the first statement of the column work, which asks whether the name is that of a view.
  // The binds are left to the caller because the tables differ: ROADS in two tests, parcels in
  // another.
  void views(const char *count) {
    odbc_.expect("SELECT COUNT(*) FROM sys.all_views where name = ? and "
                 "schema_id = schema_id (?)");
    odbc_.column("count", SQL_INTEGER, 10, 0, false);
    odbc_.row({count});
  }
};

TEST_F(MssRowidColumn, UnsuitableColumnsAreRefused) {
  open_ready();
  int64_t max = 0;
  // Another database is refused from the record alone; nothing has been scripted yet.
  DB_REGINFO other = rowid_table();
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &other, &max),
            QO_INVALID_DATABASE);
  // The rows stop at later and later steps: the view at the missing column, the BIGINT column at
  // its type, the identity column at the property query.
  struct Case {
    const char *what;
    bool view;
    int sql_type;         // of the present column; 0: the column is missing
    const char *identity; // COLUMNPROPERTY's answer, null when not asked
    int expected;
  } cases[] = {
      {"a view without the column", true, 0, nullptr, QO_NO_VYR_ROWID_COLUMN},
      {"a BIGINT column without 64-bit ids", false, SQL_BIGINT, nullptr,
       QO_INVALID_COLUMN_TYPE},
      {"an identity column", false, SQL_INTEGER, "1", QO_INVALID_COLUMN_TYPE},
  };
  // The view row goes without the schema query, so the second row is the first to script it and
  // the third must not.
  bool schema_read = false; // once per connection
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = rowid_table();
    views(c.view ? "1" : "0");
    odbc_.binds({"ROADS", "editor1"});
    // For a table, an index left under the same name is dropped first; a view skips this step.
    if (!c.view) {
      if (!schema_read) {
        odbc_.expect("SELECT SCHEMA_NAME()");
        odbc_.column("schema", SQL_WVARCHAR, 128, 0, true);
        odbc_.row({"editor1"});
        schema_read = true;
      }
      odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [EDITOR1].[ROADS]");
      // Error 3701 says that there was no such index. It is tolerated, and the work goes on to
      // look at the column.
      odbc_.fail("42S02", 3701,
                 "Cannot drop the index 'ROADS.R7_VYR_ROWID_UK', because it "
                 "does not exist.");
    }
    // A plain select of the column serves as the probe. If it prepares, the described type tells
    // INTEGER from BIGINT; error 207 on the prepare means that there is no such column.
    odbc_.expect("SELECT OBJECTID FROM gisdb.editor1.ROADS");
    if (c.sql_type)
      odbc_.column("OBJECTID", c.sql_type, c.sql_type == SQL_BIGINT ? 19 : 10,
                   0, false);
    else
      odbc_.fail_prepare("42S22", 207, "Invalid column name 'OBJECTID'.");
    // Asked once the type has passed, so the BIGINT row ends without it. SQL Server does not allow
    // an identity column to be updated, which is what the numbering would have to do.
    if (c.identity) {
      odbc_.expect("SELECT COLUMNPROPERTY( OBJECT_ID(?),?,'IsIdentity')");
      odbc_.binds({"gisdb.editor1.ROADS", "OBJECTID"});
      odbc_.column("identity", SQL_INTEGER, 10, 0, true);
      odbc_.row({c.identity});
    }
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &r, &max),
              c.expected);
  }
  EXPECT_NE(odbc_.params_log().find("1=gisdb.editor1.ROADS;2=OBJECTID;"),
            std::string::npos)
      << "the names are bound, never pasted into literals";
}

// Duplicates stop the unique index (1505): the column is numbered in one batch
// after a commit, then the index is made and the largest id answered.
// A registration that is to be multiversioned has no adds table yet: its largest id
// is the base table's alone.
TEST_F(MssRowidColumn, ADuplicatedColumnIsNumberedThenIndexed) {
  open_ready();
  bool schema_read = false; // once per connection
  for (const int32_t flags : {0x3, 0x3 | DB_REG_MULTIVERSION}) {
    SCOPED_TRACE(flags);
    DB_REGINFO r = rowid_table();
    r.object_flags = flags;
    views("0");
    odbc_.binds({"ROADS", "editor1"});
    // The two passes share one connection, so the second goes without the schema query.
    if (!schema_read) {
      odbc_.expect("SELECT SCHEMA_NAME()");
      odbc_.column("schema", SQL_WVARCHAR, 128, 0, true);
      odbc_.row({"editor1"});
      schema_read = true;
    }
    odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [EDITOR1].[ROADS]");
    odbc_.fail("42S02", 3701,
               "Cannot drop the index 'ROADS.R7_VYR_ROWID_UK', because it does "
               "not exist.");
    odbc_.expect("SELECT OBJECTID FROM gisdb.editor1.ROADS");
    // Described as not nullable, so no ALTER COLUMN is expected here; the layer test below
    // describes a nullable column and does expect one.
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.expect("SELECT COLUMNPROPERTY( OBJECT_ID(?),?,'IsIdentity')");
    odbc_.binds({"gisdb.editor1.ROADS", "OBJECTID"});
    odbc_.column("identity", SQL_INTEGER, 10, 0, true);
    odbc_.row({"0"});
    // The lookup is by the names in capitals and no row comes back: the table is not registered
    // yet, and the work goes on with the record passed in.
    odbc_.expect("SELECT registration_id, table_name, owner, database_name, "
                 "rowid_column, description, object_flags, "
                 "registration_date, config_keyword, minimum_id, imv_view_name "
                 "FROM gisdb.vyr.VYR_table_registry WHERE "
                 "table_name = N'ROADS' AND owner = N'EDITOR1' AND database_name "
                 "= N'GISDB'");
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    // Lists the key columns of the table's real indexes, leaving out hypothetical indexes and
    // included columns, whose key_ordinal is 0. No row is scripted, so no existing index is found
    // and one has to be made.
    odbc_.expect("SELECT i.name, c.name, cast(i.is_unique as INTEGER),  "
                 "cast(ic.is_descending_key as INTEGER),i.type FROM  "
                 "sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = "
                 "ic.object_id  AND i.index_id = ic.index_id "
                 "INNER JOIN sys.columns c ON   ic.object_id = c.object_id AND "
                 "ic.column_id = c.column_id WHERE  i.object_id = "
                 "object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0 "
                 "ORDER BY i.index_id, ic.key_ordinal");
    odbc_.binds({"[GISDB].[EDITOR1].[ROADS]"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.column("column", SQL_WVARCHAR, 128, 0, true);
    for (const char *c : {"is_unique", "is_descending", "type"})
      odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.expect(
        "CREATE UNIQUE INDEX R7_VYR_ROWID_UK on [gisdb].[editor1].[ROADS] ([OBJECTID]) ");
    // Error 1505 means duplicate keys in the column. It is not reported to the caller but turns
    // the work to the numbering.
    odbc_.fail("23000", 1505,
               "The CREATE UNIQUE INDEX statement terminated because a duplicate "
               "key was found.");
    // The cursor walks the table under an exclusive table lock and overwrites the column in every
    // row, not just in the duplicates, with 1, 2, 3 and so on. The count goes up before it is
    // tested, so the first commit comes after 9999 rows, when @count reaches 10000, and the later
    // ones after 10000 rows more. The last COMMIT takes the remainder.
    const std::string batch =
        "DECLARE @count INTEGER;     DECLARE @rowid INTEGER;     BEGIN TRAN "
        "rowid_trans;     SET @count = 1;     DECLARE "
        "rowid_cursor CURSOR LOCAL DYNAMIC FORWARD_ONLY FOR SELECT OBJECTID FROM "
        "gisdb.editor1.ROADS WITH (TABLOCKX, "
        "HOLDLOCK) FOR UPDATE;     OPEN rowid_cursor;     FETCH NEXT FROM "
        "rowid_cursor INTO @rowid;     WHILE "
        "@@FETCH_STATUS = 0     BEGIN       UPDATE gisdb.editor1.ROADS SET "
        "OBJECTID = @count WHERE CURRENT OF "
        "rowid_cursor;       SET @count = @count + 1;       IF @count % 10000 = "
        "0       BEGIN         COMMIT TRAN "
        "rowid_trans;         BEGIN TRAN rowid_trans;       END;       FETCH "
        "NEXT FROM rowid_cursor INTO @rowid;     END;"
        "     CLOSE rowid_cursor;     DEALLOCATE rowid_cursor;     COMMIT TRAN "
        "rowid_trans;";
    odbc_.expect(batch.c_str());
    // The same statement as the one refused before; with the ids now distinct it passes.
    odbc_.expect(
        "CREATE UNIQUE INDEX R7_VYR_ROWID_UK on [gisdb].[editor1].[ROADS] ([OBJECTID]) ");
    odbc_.expect("SELECT MAX(OBJECTID) FROM gisdb.editor1.ROADS");
    odbc_.column("max", SQL_BIGINT, 19, 0, true);
    odbc_.row({"3"});
    const int commits = odbc_.counts().commits;
    int64_t max = 0;
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &r, &max), 0);
    EXPECT_EQ(max, 3);
    EXPECT_GE(odbc_.counts().commits, commits + 2)
        << "the work before the batch and the batch";
  }
}

// The keyword clusters the index (B_CLUSTER_ROWID), adds its partition column
// (B_PARTITION_ROWID, when the table has it) and puts its index clause after it
// (B_INDEX_ROWID, DEFAULTS' "WITH FILLFACTOR = 75" when the keyword sets none). A
// keyword without rows, an index clause that is more than a clause and a partition
// column that is no name are refused before any DDL.
TEST_F(MssRowidColumn, TheKeywordShapesTheUniqueIndex) {
  open_ready();
  // The fields follow the order of the statements: keyword rows, probe, first CREATE, second
  // CREATE. A null there means that the statement is not scripted, so a row also says where the
  // work has to stop.
  struct Case {
    const char *what;
    const char *keyword;
    std::vector<std::vector<const char *>> rows; // the keyword's own DBTUNE rows
    const char *probe;        // the partition column's probe, null: none
    bool column_missing;      // the probe finds no such column
    const char *ddl;          // the first CREATE, null: none sent
    bool clustered_exists;    // it meets a clustered index already there (1902)
    const char *again;        // the nonclustered form that follows
    int expected;
  } cases[] = {
      {"clustered, partitioned, own index clause", "ROADS_CL",
       {{"ROADS_CL", "B_CLUSTER_ROWID", "1"},
        {"ROADS_CL", "B_INDEX_ROWID", "WITH FILLFACTOR = 90"},
        {"ROADS_CL", "B_PARTITION_ROWID", "region"}},
       "select [region] from [gisdb].[editor1].[ROADS]", false,
       "CREATE UNIQUE CLUSTERED INDEX R7_VYR_ROWID_UK on "
       "[gisdb].[editor1].[ROADS] ([OBJECTID],region)  WITH FILLFACTOR = 90",
       false, nullptr, 0},
      {"a clustered index is there already", "ROADS_CX",
       {{"ROADS_CX", "B_CLUSTER_ROWID", "1"}}, nullptr, false,
       "CREATE UNIQUE CLUSTERED INDEX R7_VYR_ROWID_UK on "
       "[gisdb].[editor1].[ROADS] ([OBJECTID])  WITH FILLFACTOR = 75",
       true,
       "CREATE UNIQUE INDEX R7_VYR_ROWID_UK on [gisdb].[editor1].[ROADS] "
       "([OBJECTID])  WITH FILLFACTOR = 75",
       0},
      {"a partition column the table lacks", "ROADS_PT",
       {{"ROADS_PT", "B_PARTITION_ROWID", "region"}},
       "select [region] from [gisdb].[editor1].[ROADS]", true,
       "CREATE UNIQUE INDEX R7_VYR_ROWID_UK on [gisdb].[editor1].[ROADS] "
       "([OBJECTID])  WITH FILLFACTOR = 75",
       false, nullptr, 0},
      {"a partition column that is no name", "ROADS_PN",
       {{"ROADS_PN", "B_PARTITION_ROWID", "a b"}},
       "select [a b] from [gisdb].[editor1].[ROADS]", false, nullptr, false,
       nullptr, QO_INVALID_NAME},
      {"a keyword without rows", "ROADS_NONE", {}, nullptr, false, nullptr,
       false, nullptr, QO_DBTUNE_KEYWORD_NOTFOUND},
      {"an index clause with a second statement", "ROADS_BAD",
       {{"ROADS_BAD", "B_INDEX_ROWID",
         "WITH FILLFACTOR = 90; DROP TABLE ROADS"}},
       nullptr, false, nullptr, false, nullptr, QO_INVALID_PARAM_VALUE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = rowid_table();
    vyr::core::wcopy(r.config_keyword, DB_REGINFO_NAME_LEN, msstest::W(c.keyword).c_str());
    msstest::expect_version(odbc_, inst_);
    // The read asks for the keyword and DEFAULTS together, but the script returns the keyword's
    // own rows alone. The FILLFACTOR = 75 in the cases therefore does not come from this answer.
    odbc_.expect("SELECT keyword, parameter_name, config_string FROM "
                 "gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
                 "ORDER BY parameter_name");
    odbc_.binds({c.keyword, "DEFAULTS"});
    for (const auto &row : c.rows)
      odbc_.row(row);
    // The probe puts the name in brackets, the index statement does not: ([OBJECTID],region). So
    // "a b" can pass the probe as a column the table has and must still be refused as a name.
    if (c.probe) {
      odbc_.expect(c.probe);
      // A partition column the table lacks is no error: it is left out of the key, and the index
      // is made on the row id alone.
      if (c.column_missing)
        odbc_.fail_prepare("42S22", 207, "Invalid column name 'region'.");
      else
        odbc_.column("region", SQL_INTEGER, 10, 0, true);
    }
    if (c.ddl) {
      odbc_.expect(c.ddl);
      // SQL Server allows one clustered index per table. On error 1902 the statement is sent again
      // without CLUSTERED, with the same index clause.
      if (c.clustered_exists)
        odbc_.fail("42000", 1902,
                   "Cannot create more than one clustered index on table "
                   "'ROADS'.");
    }
    if (c.again)
      odbc_.expect(c.again);
    // The index step is called on its own, so the view count, the index drop and the row-id column
    // probes of the other tests are not scripted here.
    EXPECT_EQ(vyr::sqlserver::S_create_rowid_index(inst_, &r, u"R7_VYR_ROWID_UK"), c.expected);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// A layer's table numbered: the cascade-delete trigger of its binary layer would
// fire for every renumbered row, so it is dropped before the batch and made again
// after it, also when the batch fails (that failure is the one reported). A
// load-only layer has it switched off and keeps it so.
TEST_F(MssRowidColumn, ALayersTriggerIsDroppedForTheNumberingAndMadeAgain) {
  // A failed batch still has its triggers made again, so batch_fails goes together with trigger.
  // trigger_fails concerns the insert trigger, the first of the two to be made.
  struct Case {
    const char *what;
    int32_t eflags;
    bool batch_fails;
    bool trigger;       // dropped and made again
    bool trigger_fails; // the insert trigger is refused when made again
    int expected;
  } cases[] = {
      {"numbered", 0x1000000 | 0x10, false, true, false, 0},
      {"the batch fails", 0x1000000 | 0x10, true, true, false, QO_DB_IO_ERROR},
      {"the trigger is refused", 0x1000000 | 0x10, false, true, true,
       QO_DB_IO_ERROR},
      {"a load-only layer", 0x1000000 | 0x10 | 0x100000, false, false, false,
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The script and the connection start afresh for each row, so the schema query is expected in
    // all of them, unlike in the tests above that keep one connection.
    odbc_.reset();
    open_ready();
    DB_SERVER_CONFIG config{};
    // The registration passed to the numbering does not carry the layer's eflags. They reach it
    // through the layer cache, so the cache is set up and filled before the call.
    config.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config), 0);
    QO_LAYER layer = msstest::parcels_layer(c.eflags);
    db_coordref_create_with_text(&layer.coordref, 1024);
    QO_LAYER *cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &layer, &cached,
                                   LAYER_STORE_ADD),
              0);
    // The coordinate reference was created by the test and is freed by the test once the store has
    // returned.
    db_coordref_free_with_text(layer.coordref);
    DB_REGINFO r = msstest::parcels_registration(0x7);
    r.minimum_id = 1;

    views("0");
    odbc_.binds({"parcels", "editor1"});
    odbc_.expect("SELECT SCHEMA_NAME()");
    odbc_.column("schema", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"editor1"});
    odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [EDITOR1].[PARCELS]");
    odbc_.fail("42S02", 3701,
               "Cannot drop the index 'parcels.R7_VYR_ROWID_UK', because it "
               "does not exist.");
    odbc_.expect("SELECT objectid FROM gisdb.editor1.parcels");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, true);
    odbc_.expect("SELECT COLUMNPROPERTY( OBJECT_ID(?),?,'IsIdentity')");
    odbc_.binds({"gisdb.editor1.parcels", "objectid"});
    odbc_.column("identity", SQL_INTEGER, 10, 0, true);
    odbc_.row({"0"});
    odbc_.expect("SELECT registration_id, table_name, owner, database_name, "
                 "rowid_column, description, object_flags, "
                 "registration_date, config_keyword, minimum_id, "
                 "imv_view_name FROM gisdb.vyr.VYR_table_registry WHERE "
                 "table_name = N'PARCELS' AND owner = N'EDITOR1' AND "
                 "database_name = N'GISDB'");
    odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
    odbc_.expect("SELECT i.name, c.name, cast(i.is_unique as INTEGER),  "
                 "cast(ic.is_descending_key as INTEGER),i.type FROM  "
                 "sys.indexes i INNER JOIN sys.index_columns ic ON "
                 "i.object_id = ic.object_id  AND i.index_id = ic.index_id "
                 "INNER JOIN sys.columns c ON   ic.object_id = c.object_id "
                 "AND ic.column_id = c.column_id WHERE  i.object_id = "
                 "object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal "
                 "> 0 ORDER BY i.index_id, ic.key_ordinal");
    odbc_.binds({"[GISDB].[EDITOR1].[PARCELS]"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.column("column", SQL_WVARCHAR, 128, 0, true);
    for (const char *n : {"is_unique", "is_descending", "type"})
      odbc_.column(n, SQL_INTEGER, 10, 0, true);
    // Nullable and NULLs in it: made NOT NULL after the numbering.
    odbc_.expect("ALTER TABLE gisdb.editor1.parcels ALTER COLUMN objectid "
                 "INTEGER NOT NULL");
    // Error 515 means that some rows hold NULL. It leads to the numbering as the duplicate error
    // does, but before any index is tried, so no CREATE UNIQUE INDEX is scripted ahead of the
    // batch.
    odbc_.fail("23000", 515, "Cannot insert the value NULL into column "
                             "'objectid'.");
    // Both triggers go, the delete and the insert one, and not before the refused ALTER has shown
    // that the numbering is needed. A load-only layer goes straight to the batch.
    if (c.trigger) {
      odbc_.expect("DROP TRIGGER [editor1].sc_del_casc_12");
      odbc_.expect("DROP TRIGGER [editor1].sp_col_ins_12");
    }
    const std::string batch =
        "DECLARE @count INTEGER;     DECLARE @rowid INTEGER;     BEGIN TRAN "
        "rowid_trans;     SET @count = 1;     DECLARE "
        "rowid_cursor CURSOR LOCAL DYNAMIC FORWARD_ONLY FOR SELECT objectid "
        "FROM gisdb.editor1.parcels WITH (TABLOCKX, "
        "HOLDLOCK) FOR UPDATE;     OPEN rowid_cursor;     FETCH NEXT FROM "
        "rowid_cursor INTO @rowid;     WHILE "
        "@@FETCH_STATUS = 0     BEGIN       UPDATE gisdb.editor1.parcels SET "
        "objectid = @count WHERE CURRENT OF "
        "rowid_cursor;       SET @count = @count + 1;       IF @count % 10000 "
        "= 0       BEGIN         COMMIT TRAN "
        "rowid_trans;         BEGIN TRAN rowid_trans;       END;       FETCH "
        "NEXT FROM rowid_cursor INTO @rowid;     END;"
        "     CLOSE rowid_cursor;     DEALLOCATE rowid_cursor;     COMMIT TRAN "
        "rowid_trans;";
    odbc_.expect(batch.c_str());
    // The overflow ends the numbering, yet the trigger block below is still scripted, so a failed
    // batch does not leave the table without its triggers.
    if (c.batch_fails)
      odbc_.fail("22003", 8115, "Arithmetic overflow error converting "
                                "expression to data type int.");
    if (c.trigger) {
      odbc_.expect(msstest::kInsertTrigger.c_str());
      // The insert trigger is made first. When it is refused, the delete trigger is not expected
      // any more, and neither is the rest of the work.
      if (c.trigger_fails)
        odbc_.fail("42000", 2714, "There is already an object named "
                                  "'sp_col_ins_12' in the database.");
      else
        odbc_.expect(msstest::delete_trigger(false).c_str());
    }
    // After a complete numbering no row holds NULL, so the ALTER refused earlier now passes, and
    // the index and the largest id follow it. A failed batch or trigger ends the call before this
    // point.
    if (!c.batch_fails && !c.trigger_fails) {
      odbc_.expect("ALTER TABLE gisdb.editor1.parcels ALTER COLUMN objectid "
                   "INTEGER NOT NULL");
      odbc_.expect("CREATE UNIQUE INDEX R7_VYR_ROWID_UK on "
                   "[gisdb].[editor1].[parcels] ([objectid]) ");
      odbc_.expect("SELECT MAX(objectid) FROM gisdb.editor1.parcels");
      odbc_.column("max", SQL_BIGINT, 19, 0, true);
      odbc_.row({"3"});
    }
    int64_t max = 0;
    EXPECT_EQ(DB_registered_table_add_rowid_column(inst_, &r, &max),
              c.expected);
    // The trigger statements succeed after the failed batch and must not replace its error: 8115
    // still has to be in the instance's error record when the call returns.
    if (c.batch_fails)
      EXPECT_EQ(inst_->common.xerr.dbms_code, 8115)
          << "the numbering's failure is kept " << msstest::N(inst_->common.xerr.message);
    EXPECT_EQ(odbc_.faults(), "");
    close();
  }
}

} // namespace
