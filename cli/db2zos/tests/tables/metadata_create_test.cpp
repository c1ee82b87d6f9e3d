// A table made from a client's DBMS metadata on z/OS: its columns, defaults and keys as
// DB2's build makes them, but no row-organisation clause and no identity column (the
// column asking for one is a plain one).
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "statement/db2_describe.h"
#include "tables/type_names_script.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

DB_COLUMN_METADATA column(const char16_t* name, int32_t type, int32_t size, int32_t nullable) {
  DB_COLUMN_METADATA c{};
  vyr::core::wcopy(c.name, DB_METADATA_NAME_LEN, name);
  c.column_type = type;
  c.size = size;
  c.nullable = nullable;
  return c;
}

class Db2ZosMetadataCreate : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    vyr::db2::db_data_type_cache_clear();
  }
};

TEST_F(Db2ZosMetadataCreate, AnIdentityColumnIsMadePlain) {
  DB_COLUMN_METADATA columns[] = {column(u"OBJECTID", DB_CT_INTEGER, 10, 0), column(u"NAME", DB_CT_STRING, 40, 1)};
  columns[0].serial = 1;
  VYRWCHAR key[1][DB_METADATA_NAME_LEN] = {};
  vyr::core::wcopy(key[0], DB_METADATA_NAME_LEN, u"OBJECTID");
  DB_TABLE_METADATA md{};
  vyr::core::wcopy(md.owner, DB_METADATA_NAME_LEN, u"GIS");
  vyr::core::wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"ROADS");
  md.column_count = 2;
  md.columns = columns;
  md.pk_column_count = 1;
  md.pk_columns = key;
  db2test::expect_type_names(primary_, true);
  scripted_db2().expect("CREATE TABLE GIS.ROADS (OBJECTID INTEGER NOT NULL, NAME VARCHAR(40)) ");
  scripted_db2().expect(" ALTER TABLE GIS.ROADS  ADD PRIMARY KEY (  OBJECTID ) ");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(inst_, u"GIS", &md, nullptr), 0);
  EXPECT_EQ(scripted_db2().statements().find("IDENTITY"), std::string::npos);
}

}  // namespace
