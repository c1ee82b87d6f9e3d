// Tables and columns from DBMS metadata: the CREATE TABLE text with identity, defaults,
// unique columns and a primary key whose name loses its quotes and backslashes; the
// owner and database checks; a default that is not one expression refused; and the
// identity change refused instead of reporting a column without identity as done.
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

class MssTableFromMetadata : public Scripted {
 protected:
  void ready() {
    open_ready();
    inst_->schema_name = u"editor1";
    inst_->system_tables = 0;
    inst_->server_version_level = 7;
  }
};

DB_COLUMN_METADATA metadata_column(const char16_t* name, int32_t type, int32_t size) {
  DB_COLUMN_METADATA c{};
  vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
  c.column_type = type;
  c.size = size;
  c.nullable = 1;
  return c;
}

TEST_F(MssTableFromMetadata, CreateTableAndAddColumn) {
  ready();
  std::vector<DB_COLUMN_METADATA> cols = {metadata_column(u"id", DB_CT_INTEGER, 10),
                                          metadata_column(u"name", DB_CT_NSTRING, 40),
                                          metadata_column(u"shape", DB_CT_SHAPE, 0)};
  cols[0].serial = 1, cols[0].nullable = 0;
  std::u16string fallback = u"N'none'";
  cols[1].default_text = fallback.data();
  cols[1].unique = 1;
  cols[2].spatial_kind = 2;
  VYRWCHAR keys[1][DB_METADATA_NAME_LEN] = {};
  vyr::core::wcopy(keys[0], DB_METADATA_NAME_LEN, u"id");
  DB_TABLE_METADATA md{};
  vyr::core::wcopy(md.owner, DB_METADATA_NAME_LEN, u"editor1");
  vyr::core::wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"parcels2");
  md.column_count = int32_t(cols.size());
  md.columns = cols.data();
  vyr::core::wcopy(md.pk_constraint, DB_METADATA_TABLE_LEN, u"pk\"par\\cels");
  md.pk_column_count = 1;
  md.pk_columns = keys;
  odbc_.expect("CREATE TABLE [EDITOR1].[PARCELS2] ( [id] INTEGER IDENTITY NOT NULL,  [name] NVARCHAR(40)  NULL "
               "DEFAULT N'none' UNIQUE,  [shape] geometry NULL, CONSTRAINT [pk_par_cels] PRIMARY KEY ( [id]) ) ");
  ASSERT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md, nullptr), 0);

  // Someone else's table, no owner without the engine's tables, another database, a
  // default that would end the statement.
  vyr::core::wcopy(md.owner, DB_METADATA_NAME_LEN, u"u2");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md, nullptr), QO_NOT_OWNER);
  md.owner[0] = 0;
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md, nullptr), QO_NOT_OWNER);
  vyr::core::wcopy(md.owner, DB_METADATA_NAME_LEN, u"editor1");
  vyr::core::wcopy(md.database_name, DB_METADATA_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md, nullptr), QO_INVALID_DATABASE);
  md.database_name[0] = 0;
  std::u16string bad = u"1); drop table parcels --";
  cols[1].default_text = bad.data();
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"editor1", &md, nullptr), QO_INVALID_PARAM_VALUE);

  DB_COLUMN_METADATA added = metadata_column(u"lot", DB_CT_INTEGER, 10);
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [lot] INTEGER NULL");
  ASSERT_EQ(DB_table_add_column_with_metadata(inst_, u"parcels", &added), 0);
}

// SQL Server cannot give an existing column IDENTITY: the one change the rebuild accepts
// is refused with the code that says so, every other change with -296, and nothing is
// sent to the server for either.
TEST_F(MssTableFromMetadata, IdentityChangeIsRefused) {
  ready();
  const struct {
    int32_t old_serial, new_serial, rc;
  } cases[] = {
      {0, 1, QO_IDENTITY_ON_EXISTING_COLUMN},
      {0, 0, QO_UNSUPPORTED},
      {1, 1, QO_UNSUPPORTED},
      {1, 0, QO_UNSUPPORTED},
  };
  const int executes = odbc_.counts().executes;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.old_serial) + " to " + std::to_string(c.new_serial));
    DB_COLUMN_METADATA old_column = metadata_column(u"id", DB_CT_INTEGER, 10), new_column = old_column;
    old_column.serial = c.old_serial;
    new_column.serial = c.new_serial;
    EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"parcels", &old_column, &new_column), c.rc);
  }
  EXPECT_EQ(odbc_.counts().executes, executes);
  EXPECT_STREQ(vyr_error_name(QO_IDENTITY_ON_EXISTING_COLUMN), "QO_IDENTITY_ON_EXISTING_COLUMN");
  DB_COLUMN_METADATA old_column = metadata_column(u"id", DB_CT_INTEGER, 10), new_column = old_column;
  new_column.serial = 1;
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"parcels", nullptr, &new_column), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"parcels", &old_column, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, nullptr, &old_column, &new_column), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_alter_column_with_metadata(inst_, u"", &old_column, &new_column), QO_INVALID_POINTER);
  // Attribute storage has nothing to migrate: no statement, success.
  EXPECT_EQ(DB_table_migrate_attribute_binary_storage(inst_, u"parcels", u"doc", u"DEFAULTS"), 0);
}

}  // namespace
