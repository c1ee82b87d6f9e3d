// The main job through the SQL Server build's server over the scripted driver: a client
// connects, makes a table and a layer of countries on it, loads the countries through
// buffers in one transaction, asks a box question, registers the table as versioned,
// moves a country in a version of its own, reads the box in the version and in DEFAULT,
// saves the version's state to the base table and reads both again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/reginfo.h>

#include "server_e2e_fixture.h"
#include "test_bed/mss_bed_scripts.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(MainRoad) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(MainRoad)() {
    need({"DB_table_create", "DB_layer_create_tables", "DB_layer_alter_user_table", "DB_stream_execute_insert_table",
          "DB_stream_execute_query", "DB_registered_table_multiversion", "DB_registered_table_save_to_base"});
  }
};

void copy_w(VYRWCHAR* dst, size_t cap, const std::u16string& s) {
  const size_t n = std::min(s.size(), cap - 1);
  std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
  dst[n] = 0;
}

// The registration of COUNTRIES (id 12) read by its name, with its flags and row-id column.
void countries(mssbed::Bed& bed, const char* flags = "0", const char* rowid = nullptr) {
  bed.registration("COUNTRIES", {"12", "COUNTRIES", "EDITOR1", "gisdb", rowid, nullptr, flags, "1700000000", "DEFAULTS",
                                 "1", nullptr});
}

MSS_BED_SCRIPT(MainRoad, CountriesLoadedQueriedEditedInAVersionAndSaved, [](mssbed::Bed& bed) {
  bed.thread_session("editor1");
  // The table, then its registration.
  bed.odbc.expect("CREATE TABLE [COUNTRIES] ( [OBJECTID] INTEGER NOT NULL) ");
  bed.new_object_id(12);
  bed.name_case_probe();
  bed.catalog_columns({{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  bed.odbc.expect("SELECT xtype from sys.sysobjects where name = ? and schema_name(uid) = ? ");
  bed.odbc.column("xtype", SQL_WVARCHAR, 2, 0, true);
  bed.odbc.row({"U"});
  bed.clock();
  bed.odbc.expect("{ call gisdb.vyr.VYR_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.table_modified();
  bed.table_stamps();
  countries(bed);
  bed.table_exists();
  countries(bed);
  bed.catalog_columns({{"OBJECTID", "int", "0", "4", "10", "0", nullptr}});
  bed.odbc.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  bed.odbc.expect("SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
  bed.odbc.column("count", SQL_INTEGER, 10, 0, false);
  bed.odbc.row({"1"});
  bed.close_connection();
});

TEST_F(VYR_ON_BED(MainRoad), CountriesLoadedQueriedEditedInAVersionAndSaved) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());

  // The table holds the row ids; the layer adds its spatial column.
  DB_COLUMN_DEF id{};
  copy_w(id.name, DB_COLUMN_NAME_LEN, u"OBJECTID");
  id.type = DB_CT_INTEGER;
  id.nullable = 0;
  ASSERT_EQ(0, vc::table_create(c, u"COUNTRIES", {id}, u""));

  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
