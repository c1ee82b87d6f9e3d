// Registered tables outside their registration over the scripted driver: the metadata
// writers (ten ids a call, a caller's condition kept to the table's rows), the companion
// tables found by the catalogue, locator ids read and deleted with every name bound, the
// upgrade, and column changes with their companion tables and registry rows.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "registered_tables/mss_registered_columns.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/server_config.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/archive_record.h"
#include "vyr/metadata_record.h"
#include "vyr/shape/coordref.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

DB_REGINFO registration(int32_t id, int32_t flags) {
  DB_REGINFO r{};
  std::copy_n("ReG", 4, r.tag);
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  r.object_flags = flags;
  return r;
}

// The catalogue's description of a table's columns, its rows to follow.
void expect_catalog_columns(vyr::odbc::ScriptedOdbc& odbc) {
  odbc.expect(
      "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
      "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     "
      "LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
      "schema_name(o.schema_id) = ?     ORDER BY c.column_id");
  for (const char* c : {"name", "type"}) odbc.column(c, SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc.column(c, SQL_INTEGER, 10, 0, true);
  odbc.column("base", SQL_WVARCHAR, 128, 0, true);
}

TEST(MssAlterTypeText, NumericSizesAndDigits) {
  struct Case {
    int32_t type, size, digits;
    int rc;
    const char* text;
  };
  const Case cases[] = {
      {DB_CT_SMALLINT, 4, 0, 0, " SMALLINT"},     {DB_CT_SMALLINT, 6, 0, QO_NAME_TOO_LONG, ""},
      {DB_CT_SMALLINT, 5, 1, QO_NAME_TOO_LONG, ""}, {DB_CT_INTEGER, 0, 0, 0, " INTEGER"},
      {DB_CT_INTEGER, 5, 0, 0, " INTEGER"},       {DB_CT_INTEGER, 4, 0, QO_NAME_TOO_LONG, ""},
      {DB_CT_INTEGER, 12, 0, QO_NAME_TOO_LONG, ""}, {DB_CT_FLOAT, 0, 0, 0, " REAL"},
      {DB_CT_FLOAT, 6, 2, 0, " NUMERIC(6,2)"},    {DB_CT_FLOAT, 7, 2, QO_NAME_TOO_LONG, ""},
      {DB_CT_FLOAT, 5, 0, QO_NAME_TOO_LONG, ""},  {DB_CT_DOUBLE, 0, 0, 0, " FLOAT(53)"},
      {DB_CT_DOUBLE, 40, 8, 0, " FLOAT(53)"},     {DB_CT_DOUBLE, 8, 0, QO_NAME_TOO_LONG, ""},
      {DB_CT_DOUBLE, 12, 2, 0, " NUMERIC(12,2)"}, {DB_CT_DOUBLE, 7, 1, 0, " NUMERIC(7,1)"},
      {DB_CT_DOUBLE, 10, 0, 0, " NUMERIC(10,0)"}, {DB_CT_INT64, 0, 0, 0, " BIGINT"},
      {DB_CT_INT64, 19, 0, 0, " BIGINT"},         {DB_CT_INT64, 20, 0, QO_NAME_TOO_LONG, ""},
      {DB_CT_INT64, 9, 0, QO_NAME_TOO_LONG, ""},  {DB_CT_STRING, 10, 0, QO_UNSUPPORTED, ""},
  };
  for (const Case& c : cases) {
    std::u16string text;
    const std::string what = std::to_string(c.type) + "/" + std::to_string(c.size) + "," + std::to_string(c.digits);
    EXPECT_EQ(db_altered_numeric_type_text(c.type, c.size, c.digits, &text), c.rc) << what;
    EXPECT_EQ(N(text.c_str()), c.text) << what;
  }
}

using MssMetadataRows = Scripted;

TEST_F(MssMetadataRows, DeletesTenIdsACallAndKeepsAConditionToTheTable) {
  open_ready();
  std::vector<int32_t> ids;
  for (int32_t i = 1; i <= 25; ++i) ids.push_back(i);
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ) }");
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 ) }");
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 21, 22, 23, 24, 25, -1, -1, -1, -1, -1 ) }");
  EXPECT_EQ(DB_sp_metadata_def_delete(inst_, 25, ids.data()), 0);
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ) }");
  EXPECT_EQ(DB_sp_metadata_def_delete(inst_, 10, ids.data()), 0);

  // The caller's condition comes after the table's own bound names, in parentheses.
  const DB_REGINFO reg = registration(7, DB_REG_LAYER);
  const char* select =
      "SELECT m.record_id FROM gisdb.vyr.VYR_metadata m WHERE m.object_type = 1 AND    m.object_database = ? AND "
      "m.object_owner = ? AND m.object_name = ? AND (class_name = 'x' OR 1 = 1)";
  odbc_.expect(select);
  odbc_.binds({"gisdb", "editor1", "parcels"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"4"});
  odbc_.row({"9"});
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 4, 9, -1, -1, -1, -1, -1, -1, -1, -1 ) }");
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u" where class_name = 'x' OR 1 = 1"), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=editor1;3=parcels;"), std::string::npos) << odbc_.params_log();
  odbc_.expect(select);
  odbc_.binds({"gisdb", "editor1", "parcels"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u"class_name = 'x' OR 1 = 1"), QO_NO_STATISTICS);
  // A second statement or a comment never reaches the server.
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u"1 = 1); DROP TABLE t; --"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u"1 = 1 -- x"), QO_INVALID_PARAM_VALUE);
}

TEST_F(MssMetadataRows, InsertsBindEmptyTextsAsNullAndStopAtTheFirstFailure) {
  open_ready();
  DB_METADATA_RECORD records[3]{};
  for (int i = 0; i < 3; ++i) {
    records[i].record_id = 40 + i;
    vyr::core::wcopy(records[i].object_name, DB_METADATA_OBJECT_LEN, u"parcels");
    vyr::core::wcopy(records[i].object_owner, DB_METADATA_PART_LEN, u"editor1");
    records[i].object_type = 1;
    vyr::core::wcopy(records[i].property, DB_METADATA_PART_LEN, u"colour");
  }
  DB_METADATA_RECORD* list = records;
  const char* call = "{ call gisdb.vyr.VYR_metadata_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
  odbc_.expect(call);
  // every record stamped with the DBMS's clock; the third is refused
  for (int i = 0; i < 3; ++i)
    odbc_.binds({std::to_string(40 + i), "parcels", "<null>", "editor1", "1", "<null>", "colour", "<null>", "<null>",
                 "2040-07-04 05:06:07.0"});
  odbc_.fail_execution(3, "23000", 2627, "duplicate key");
  odbc_.expect("SELECT GETDATE() ");
  odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2040-07-04 05:06:07"});
  EXPECT_EQ(DB_sp_metadata_def_insert(inst_, &list, 3), QO_DB_IO_ERROR);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=40;2=parcels;3=<null>;4=editor1;5=1;6=<null>;7=colour;8=<null>;9=<null>;"), std::string::npos)
      << log;
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2627);
}

class MssRegisteredTables : public Scripted {
 protected:
  // The catalogue's answer for one companion table: its object id, or NULL.
  void expect_exists(const char* name, const char* id) {
    odbc_.expect("SELECT OBJECT_ID(?, N'U')");
    odbc_.binds({name});
    odbc_.column("id", SQL_INTEGER, 10, 0, true);
    odbc_.row({id});
    names_.push_back(name);
  }
  std::string checked_names() const {
    std::string out;
    for (const std::string& n : names_) out += "1=" + n + ";";
    return out;
  }
  // A layer of the cache, as the server has it after its first read.
  QO_LAYER* cache_layer(int32_t id, int32_t eflags, int32_t mask) {
    if (!cache_ready_) EXPECT_EQ(db_layer_cache_init(inst_, 8), 0);
    cache_ready_ = true;
    QO_LAYER l{};
    EXPECT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    l.layer_id = id;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = eflags;
    l.layer_mask = mask;
    QO_LAYER* cached = nullptr;
    EXPECT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    return cached;
  }
  std::vector<std::string> names_;
  bool cache_ready_ = false;
};

std::vector<std::string> take_names(VYRWCHAR** names, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(N(names[i]));
    std::free(names[i]);
  }
  std::free(names);
  return out;
}

TEST_F(MssRegisteredTables, DependentTablesThatExistInTheirOrder) {
  open_ready();
  const DB_REGINFO reg = registration(7, DB_REG_LAYER | DB_REG_MULTIVERSION | DB_REG_XML);
  QO_LAYER* layer = cache_layer(12, 3, 0);
  ASSERT_NE(layer, nullptr);
  expect_exists("gisdb.EDITOR1.f12", "101");
  expect_exists("gisdb.EDITOR1.s12", "102");
  expect_exists("gisdb.editor1.i7", nullptr);
  expect_exists("gisdb.editor1.a7", "104");
  // The deletes table was dropped by hand: left out, the listing goes on.
  expect_exists("gisdb.editor1.d7", nullptr);
  odbc_.expect("SELECT column_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 7");
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  expect_exists("gisdb.editor1.vyr_xml_doc3", "105");
  expect_exists("gisdb.editor1.vyr_xml_idx3", "106");
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &reg, u"parcels", &names, &count), 0);
  EXPECT_EQ(take_names(names, count),
            (std::vector<std::string>{"f12", "s12", "a7", "vyr_xml_doc3", "vyr_xml_idx3"}));
  std::string binds = odbc_.params_log();
  binds.erase(std::remove(binds.begin(), binds.end(), '\n'), binds.end());
  EXPECT_EQ(binds, checked_names());

  // A layer in the geometry type keeps its CAD data in the side table unless its mask
  // puts it in the business table.
  layer->eflags = QO_STORAGE_GEOMETRY_TYPE | 0x400000;
  const DB_REGINFO geometry = registration(7, DB_REG_LAYER);
  expect_exists("gisdb.EDITOR1.VYR_GEOMETRY12", "201");
  expect_exists("gisdb.editor1.i7", "202");
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &geometry, u"parcels", &names, &count), 0);
  EXPECT_EQ(take_names(names, count), (std::vector<std::string>{"VYR_GEOMETRY12", "i7"}));
  layer->layer_mask = 0x2000000;
  expect_exists("gisdb.editor1.i7", nullptr);
  ASSERT_EQ(DB_registration_get_dependent_tables(inst_, &geometry, u"parcels", &names, &count), 0);
  EXPECT_EQ(count, 0);
  std::free(names);

  // A failing existence test ends the listing with its code.
  const DB_REGINFO plain = registration(8, DB_REG_MULTIVERSION);
  odbc_.expect("SELECT OBJECT_ID(?, N'U')");
  odbc_.binds({"gisdb.editor1.a8"});
  odbc_.fail("HY000", 4060, "cannot open database");
  EXPECT_EQ(DB_registration_get_dependent_tables(inst_, &plain, u"parcels", &names, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
}

TEST_F(MssRegisteredTables, LocatorIdsReadAndDeletedWithTheirNamesBound) {
  open_ready();
  const DB_REGINFO reg = registration(7, 0);
  odbc_.expect(
      "SELECT prop_value from gisdb.vyr.VYR_metadata WHERE object_name = ? AND    object_database = ? AND object_owner "
      "= ? AND object_type = 1 AND    class_name = N'VYR internal' AND property = N'Locator ID'");
  odbc_.binds({"parcels", "gisdb", "editor1"});
  odbc_.column("prop_value", SQL_WVARCHAR, 255, 0, true);
  for (const char* v : std::vector<const char*>{"12", nullptr, "0", "-3", "40"}) odbc_.row({v});
  int32_t* ids = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_registered_table_get_locator(inst_, &reg, &ids, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 12);
  EXPECT_EQ(ids[1], 40);
  std::free(ids);
  EXPECT_NE(odbc_.params_log().find("1=parcels;2=gisdb;3=editor1;"), std::string::npos);

  const char* rows =
      "SELECT m.record_id FROM gisdb.vyr.VYR_metadata m WHERE m.object_type = 1 AND    m.object_database = ? AND "
      "m.object_owner = ? AND m.object_name = ? AND (class_name = N'VYR internal' AND property = N'Locator ID' AND "
      "prop_value = ?)";
  const char* others =
      "SELECT record_id from gisdb.vyr.VYR_metadata WHERE object_name = ? AND object_database = ? AND     object_owner = "
      "? AND object_type = 1 AND class_name = N'VYR internal' AND    property = N'Locator ID' AND prop_value <> ?";
  struct Case {
    const char* what;
    bool other_row;
    bool check_fails;
    int rc;
    int32_t last;
  };
  const Case cases[] = {{"the last locator", false, false, 0, 1},
                        {"one of two", true, false, 0, 0},
                        {"the check fails", false, true, QO_DB_IO_ERROR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.expect(rows);
    odbc_.binds({"gisdb", "editor1", "parcels", "12"});
    odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"31"});
    odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 31, -1, -1, -1, -1, -1, -1, -1, -1, -1 ) }");
    odbc_.expect(others);
    odbc_.binds({"parcels", "gisdb", "editor1", "12"});
    odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
    if (c.other_row) odbc_.row({"32"});
    if (c.check_fails) odbc_.fail("HY000", 4060, "cannot open database");
    int32_t last = -1;
    EXPECT_EQ(DB_registered_table_delete_locator(inst_, &reg, 12, &last), c.rc);
    EXPECT_EQ(last, c.last);
  }
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=editor1;3=parcels;4=12;"), std::string::npos);
  // An id the table does not have.
  odbc_.expect(rows);
  odbc_.binds({"gisdb", "editor1", "parcels", "99"});
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  int32_t last = -1;
  EXPECT_EQ(DB_registered_table_delete_locator(inst_, &reg, 99, &last), QO_METADATA_NOEXIST);
  EXPECT_EQ(last, 0);
}

TEST_F(MssRegisteredTables, UpgradeInTheInstancesDatabaseAndBack) {
  open_ready();
  DB_SERVER_CONFIG config{};
  config.int64types = 1;
  inst_->server_config = &config;
  vyr::core::wcopy(inst_->current_database, MSS_NAME_LEN, u"userdb");
  odbc_.expect("use [gisdb]");
  odbc_.expect(
      "SELECT count(*) FROM gisdb.sys.indexes WHERE object_id = OBJECT_ID('gisdb.vyr.VYR_versions') AND name = "
      "'ver_state_ix'");
  odbc_.row({"1"});
  odbc_.expect("{call sp_tables ('VYR_logfile_data', '%')}");
  for (const char* c : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"})
    odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"gisdb", "editor1", "VYR_logfile_data", "TABLE", nullptr});
  odbc_.row({"gisdb", "editor2", "VYR_logfile_data", "TABLE", nullptr});
  // Already 64-bit: left as it is.
  odbc_.expect("select vyr_row_id from editor1.VYR_logfile_data");
  odbc_.column("vyr_row_id", SQL_BIGINT, 19, 0, false);
  odbc_.expect("select vyr_row_id from editor2.VYR_logfile_data");
  odbc_.column("vyr_row_id", SQL_INTEGER, 10, 0, false);
  // No key to drop: the column and the key are made all the same.
  odbc_.expect("ALTER TABLE editor2.VYR_logfile_data DROP CONSTRAINT vyr_logfile_data_pk");
  odbc_.fail("42000", 3728, "'vyr_logfile_data_pk' is not a constraint.");
  odbc_.expect(
      "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
      "BY parameter_name");
  odbc_.binds({"LOGFILE_EDITOR2", "LOGFILE_DEFAULTS"});  // the owner's log-file keyword, then the defaults
  odbc_.row({"LOGFILE_DEFAULTS", "LD_INDEX_ALL", "WITH FILLFACTOR = 60"});
  odbc_.expect("ALTER TABLE editor2.VYR_logfile_data ALTER COLUMN vyr_row_id BIGINT NOT NULL");
  odbc_.expect(
      "ALTER TABLE editor2.VYR_logfile_data ADD CONSTRAINT vyr_logfile_data_pk PRIMARY KEY              CLUSTERED "
      "(logfile_data_id,vyr_row_id) WITH FILLFACTOR = 60");
  odbc_.expect("use [userdb]");
  // Geometry-columns rows without their storage kind take it from the layer's flags.
  odbc_.expect(
      "SELECT l.eflags, g.f_table_catalog, g.f_table_schema, g.f_table_name, g.f_geometry_column FROM "
      "gisdb.vyr.VYR_geometry_columns g INNER JOIN gisdb.vyr.VYR_layers l ON l.database_name = g.f_table_catalog AND "
      "l.owner = g.f_table_schema AND l.table_name = g.f_table_name AND l.spatial_column = g.f_geometry_column WHERE "
      "g.storage_type IS NULL");
  odbc_.column("eflags", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"f_table_catalog", "f_table_schema", "f_table_name", "f_geometry_column"})
    odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
  odbc_.row({"33619970", "gisdb", "editor1", "parcels", "shape"});
  odbc_.expect(
      "UPDATE gisdb.vyr.VYR_geometry_columns SET storage_type = ?, geometry_type = ?, coord_dimension = ? WHERE "
      "f_table_catalog = ? AND f_table_schema = ? AND f_table_name = ? AND f_geometry_column = ?");
  // eflags 0x2010002: binary storage (1), a point (1), with z (3)
  odbc_.binds({"1", "1", "3", "gisdb", "editor1", "parcels", "shape"});
  // XML index tables: the user is a sysadmin; one indexed column's table lacks
  // string_tag.
  odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
  odbc_.row({"1"});
  odbc_.expect("use [userdb]");  // the pooled connection follows to the user's database
  odbc_.expect(
      "SELECT DISTINCT r.database_name, r.owner, r.config_keyword, x.column_id    FROM gisdb.vyr.VYR_table_registry r "
      "INNER JOIN gisdb.vyr.VYR_xml_columns x ON r.registration_id = x.registration_id    WHERE x.index_id > 0");
  for (const char* c : {"database_name", "owner", "config_keyword"}) odbc_.column(c, SQL_WVARCHAR, 32, 0, true);
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"userdb", "editor1", nullptr, "3"});
  odbc_.expect("SELECT USER_NAME()");  // the database changed: the user is read again
  odbc_.row({"editor1"});
  expect_catalog_columns(odbc_);
  odbc_.binds({"VYR_XML_IDX3", "EDITOR1"});
  odbc_.row({"vyr_xml_id", "int", "0", "4", "10", "0", nullptr});
  odbc_.row({"tag_id", "int", "0", "4", "10", "0", nullptr});
  odbc_.expect("ALTER TABLE editor1.vyr_xml_idx3 ADD string_tag NVARCHAR (256) NULL");
  odbc_.expect("CREATE INDEX xmlix3_st ON editor1.vyr_xml_idx3 (string_tag) ");
  // The global-id indexes, read on the pooled connection.
  odbc_.expect(
      "SELECT a.database_name,a.owner,a.table_name,a.column_name,b.registration_id,b.object_flags,b.rowid_column,"
      "b.config_keyword FROM gisdb.vyr.VYR_column_registry a,gisdb.vyr.VYR_table_registry b WHERE a.object_flags = "
      "256 and a.owner = b.owner and a.table_name = b.table_name and a.database_name = b.database_name and "
      "b.table_name NOT LIKE 'KWX[_]%'");
  for (const char* c : {"database_name", "owner", "table_name", "column_name"}) odbc_.column(c, SQL_WVARCHAR, 160, 0, false);
  for (const char* c : {"registration_id", "object_flags"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"rowid_column", "config_keyword"}) odbc_.column(c, SQL_WVARCHAR, 32, 0, true);
  ASSERT_EQ(DB_registered_tables_upgrade(inst_), 0);
  EXPECT_EQ(N(inst_->current_database), "userdb");

  // A column that refuses BIGINT ends the upgrade, back in the user's database; with
  // INT64TYPES 0 the data tables are left as they are, and a user who is no sysadmin
  // may not upgrade the XML index tables.
  for (int32_t int64types : {1, 0}) {
    SCOPED_TRACE(int64types);
    config.int64types = int64types;
    odbc_.expect("use [gisdb]");
    odbc_.expect(
        "SELECT count(*) FROM gisdb.sys.indexes WHERE object_id = OBJECT_ID('gisdb.vyr.VYR_versions') AND name = "
        "'ver_state_ix'");
    odbc_.row({"1"});
    if (int64types) odbc_.expect("use [gisdb]");  // the pooled connection follows
    odbc_.expect("{call sp_tables ('VYR_logfile_data', '%')}");
    for (const char* c : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"})
      odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"gisdb", "editor2", "VYR_logfile_data", "TABLE", nullptr});
    odbc_.expect("select vyr_row_id from editor2.VYR_logfile_data");
    odbc_.column("vyr_row_id", SQL_INTEGER, 10, 0, false);
    if (int64types) {
      odbc_.expect("ALTER TABLE editor2.VYR_logfile_data DROP CONSTRAINT vyr_logfile_data_pk");
      // No keyword rows: the work goes on.
      odbc_.expect(
          "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? "
          "ORDER BY parameter_name");
      odbc_.binds({"LOGFILE_EDITOR2", "LOGFILE_DEFAULTS"});
      odbc_.expect("ALTER TABLE editor2.VYR_logfile_data ALTER COLUMN vyr_row_id BIGINT NOT NULL");
      odbc_.fail("42000", 5074, "The object 'ix' is dependent on column 'vyr_row_id'.");
      odbc_.expect("use [userdb]");
      EXPECT_EQ(DB_registered_tables_upgrade(inst_), QO_DB_IO_ERROR);
      EXPECT_EQ(inst_->common.xerr.dbms_code, 5074);
    } else {
      odbc_.expect("use [userdb]");
      odbc_.expect(
          "SELECT l.eflags, g.f_table_catalog, g.f_table_schema, g.f_table_name, g.f_geometry_column FROM "
          "gisdb.vyr.VYR_geometry_columns g INNER JOIN gisdb.vyr.VYR_layers l ON l.database_name = g.f_table_catalog "
          "AND l.owner = g.f_table_schema AND l.table_name = g.f_table_name AND l.spatial_column = g.f_geometry_column "
          "WHERE g.storage_type IS NULL");
      odbc_.column("eflags", SQL_INTEGER, 10, 0, false);
      // Not a sysadmin: the XML index tables are not the user's to upgrade.
      odbc_.expect("SELECT IS_SRVROLEMEMBER('sysadmin')");
      odbc_.row({"0"});
      odbc_.expect("SELECT IS_MEMBER('db_owner')");
      odbc_.row({"0"});
      EXPECT_EQ(DB_registered_tables_upgrade(inst_), QO_NO_PERMISSIONS);
      EXPECT_NE(log_text().find("User is not sa or dbo or dbowner, and attempting to upgrade xml indexes."),
                std::string::npos);
    }
    EXPECT_EQ(N(inst_->current_database), "userdb");
  }
  EXPECT_NE(odbc_.params_log().find("1=1;2="), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find(";3=3;4=gisdb;5=editor1;6=parcels;7=shape;"), std::string::npos);
  inst_->server_config = nullptr;
}

// Column changes: the server's hooks give registrations, registry rows and the history
// table's name.
class MssRegisteredColumns : public MssRegisteredTables {
 protected:
  void ready() {
    open_ready();
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.server_context = this;
    h.registration_by_name_hook = [](void* ctx, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      auto* self = static_cast<MssRegisteredColumns*>(ctx);
      self->asked_.push_back(N(table));
      if (!self->history_registered_) return QO_TABLE_NOREGISTERED;
      *out = registration(9, DB_REG_HISTORY);
      vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"parcels_h");
      return 0;
    };
    h.archive_find_hook = [](void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) -> int32_t {
      vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.parcels_h");
      return 0;
    };
    // The registry rows of the table asked about: its rows are keyed by its own name.
    h.column_defs_hook = [](void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) -> int32_t {
      auto* self = static_cast<MssRegisteredColumns*>(ctx);
      self->asked_.push_back(N(table));
      const std::string asked = N(table);
      const std::u16string bare = msstest::W(asked.substr(asked.rfind('.') + 1));
      self->answered_ = self->rows_;
      for (DB_COLUMN_REGINFO& r : self->answered_) vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, bare.c_str());
      *out = self->answered_.data();
      *count = int16_t(self->answered_.size());
      return 0;
    };
    h.column_defs_release = [](int16_t, DB_COLUMN_REGINFO*) {};
  }
  static DB_COLUMN_REGINFO row(const char16_t* column, int32_t type, int32_t size, int32_t digits, int32_t flags) {
    DB_COLUMN_REGINFO r{};
    vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, column);
    r.vyr_type = type;
    r.column_size = size;
    r.decimal_digits = digits;
    r.object_flags = flags;
    return r;
  }
  static DB_COLUMN_DEF def(const char16_t* name, int32_t type, int32_t size) {
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
    d.type = type;
    d.size = size;
    d.nullable = 1;
    d.rowid_kind = 3;
    return d;
  }
  // The questions and the statement of a column drop.
  void expect_column_drop(const std::string& table, bool fails = false, const std::string& column = "label") {
    odbc_.expect("SELECT o.name from sys.sysobjects o INNER JOIN sys.syscolumns c     ON o.id = c.cdefault WHERE c.id = "
                 "OBJECT_ID(?) AND     c.name= ?");
    // the column as an unquoted name folds: upper case
    std::string folded = column;
    for (char& ch : folded) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    odbc_.binds({table, folded});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
    odbc_.expect(
        "SELECT DISTINCT i.name, i.index_id FROM sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = "
        "ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND "
        "ic.column_id = c.column_id WHERE i.object_id = object_id(?) AND i.index_id > 0 AND c.name = ? ORDER BY "
        "i.index_id");
    odbc_.binds({table, folded});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
    odbc_.expect(("ALTER TABLE " + table + " DROP COLUMN [" + column + "]").c_str());
    if (fails) odbc_.fail("42000", 5074, "object depends on column");
  }
  std::vector<DB_COLUMN_REGINFO> rows_;
  std::vector<DB_COLUMN_REGINFO> answered_;  // rows_ as the hook last gave them

 public:
  std::vector<std::string> asked_;  // tables the hooks were asked about

 protected:
  bool history_registered_ = false;
};

TEST_F(MssRegisteredColumns, AddedColumnsLeaveNoTableOfThePairAlone) {
  ready();
  const DB_COLUMN_DEF label = def(u"label", DB_CT_NSTRING, 40);
  DB_REGINFO other = registration(7, DB_REG_MULTIVERSION);
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registered_table_add_column(inst_, &other, &label), QO_INVALID_DATABASE);
  DB_REGINFO foreign = registration(7, DB_REG_MULTIVERSION);
  vyr::core::wcopy(foreign.owner, DB_REGINFO_NAME_LEN, u"editor2");
  EXPECT_EQ(DB_registered_table_add_column(inst_, &foreign, &label), QO_NO_PERMISSIONS);

  // The adds table refuses the column: the business table gives it back.
  const DB_REGINFO versioned = registration(7, DB_REG_MULTIVERSION);
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [label] NVARCHAR(40)  NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[A7] ADD [label] NVARCHAR(40)  NULL");
  odbc_.fail("42000", 1701, "row size too large");
  expect_column_drop("[EDITOR1].[PARCELS]");
  EXPECT_EQ(DB_registered_table_add_column(inst_, &versioned, &label), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1701) << "the adds table's failure is the answer";

  // An archived table whose history table is not registered: the message names the
  // history table and the column leaves the business and adds tables again.
  const DB_REGINFO archived = registration(7, DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [label] NVARCHAR(40)  NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[A7] ADD [label] NVARCHAR(40)  NULL");
  expect_column_drop("[EDITOR1].[PARCELS]");
  expect_column_drop("[EDITOR1].[A7]");
  EXPECT_EQ(DB_registered_table_add_column(inst_, &archived, &label), QO_TABLE_NOREGISTERED);
  EXPECT_NE(log_text().find("DB_registered_table_add_column: Adding column label to archive table, editor1.parcels_h, "
                            "failed, rc = -220."),
            std::string::npos);

  // Registered, the history table takes the column as well.
  history_registered_ = true;
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [label] NVARCHAR(40)  NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[A7] ADD [label] NVARCHAR(40)  NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS_H] ADD [label] NVARCHAR(40)  NULL");
  // The columns changed: the registry's stamp moves (the refusals above moved none).
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_table_add_column(inst_, &archived, &label), 0);
}

TEST_F(MssRegisteredColumns, DroppedFromTheOwnersTableItsAddsTableAndItsHistory) {
  ready();
  DB_REGINFO other = registration(7, DB_REG_MULTIVERSION);
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registered_table_drop_column(inst_, &other, u"label"), QO_INVALID_DATABASE);
  // Any user may drop: the owner's table is named, not one of the caller's.
  DB_REGINFO foreign = registration(7, DB_REG_MULTIVERSION);
  vyr::core::wcopy(foreign.owner, DB_REGINFO_NAME_LEN, u"editor2");
  expect_column_drop("[EDITOR2].[PARCELS]");
  expect_column_drop("[EDITOR2].[A7]");
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_table_drop_column(inst_, &foreign, u"label"), 0);
  // A failing business drop is the answer; the adds table is not touched.
  expect_column_drop("[EDITOR2].[PARCELS]", true);
  EXPECT_EQ(DB_registered_table_drop_column(inst_, &foreign, u"label"), QO_DB_IO_ERROR);

  // An archived table: the history table gives the column up with its registry row, or
  // the next archive would copy a column the adds table no longer has.
  const DB_REGINFO archived = registration(7, DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  rows_ = {row(u"OBJECTID", DB_CT_INTEGER, 10, 0, DB_COLREG_ROWID), row(u"label", DB_CT_NSTRING, 40, 0, DB_COLREG_NULLABLE)};
  expect_column_drop("[EDITOR1].[PARCELS]");
  expect_column_drop("[EDITOR1].[A7]");
  expect_column_drop("[EDITOR1].[PARCELS_H]");
  odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_delete (?, ?, ?, ?) }");
  odbc_.binds({"gisdb", "parcels_h", "editor1", "label"});
  expect_registry_stamp();
  asked_.clear();
  EXPECT_EQ(DB_registered_table_drop_column(inst_, &archived, u"label"), 0);
  EXPECT_EQ(asked_, (std::vector<std::string>{"editor1.parcels_h"}));
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(MssRegisteredColumns, RenamedInTheTablesFirstThenInTheRegistry) {
  ready();
  DB_REGINFO foreign = registration(7, DB_REG_MULTIVERSION);
  vyr::core::wcopy(foreign.owner, DB_REGINFO_NAME_LEN, u"editor2");
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &foreign, u"label", u"tag"), QO_NO_PERMISSIONS);
  DB_REGINFO other = registration(7, DB_REG_MULTIVERSION);
  vyr::core::wcopy(other.database_name, DB_REGINFO_NAME_LEN, u"otherdb");
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &other, u"label", u"tag"), QO_INVALID_DATABASE);

  // The registry row is spelled in another case: it is found all the same and keyed by
  // its own spelling.
  rows_ = {row(u"OBJECTID", DB_CT_INTEGER, 10, 0, DB_COLREG_ROWID), row(u"LABEL", DB_CT_NSTRING, 40, 0, DB_COLREG_NULLABLE)};
  const DB_REGINFO versioned = registration(7, DB_REG_MULTIVERSION);
  const char* rename = "{ call sp_rename (?, ?, 'COLUMN') }";
  const auto expect_rename = [&](const std::string& table, const char* from, const char* to) {
    odbc_.expect(rename);
    odbc_.binds({"[EDITOR1].[" + table + "].[" + from + "]", to});
  };
  // The registry row of `table`: database, table, owner, the new name, its type, size,
  // digits, description, flags and object id as the row has them, and its own spelling.
  const auto expect_registry_rename = [&](const std::string& table) {
    odbc_.expect("{ call gisdb.vyr.VYR_col_registry_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?,?) }");
    odbc_.binds({"gisdb", table, "editor1", "tag", "14", "40", "<null>", "<null>", "4", "<null>", "LABEL"});
  };
  expect_rename("PARCELS", "label", "tag");
  expect_rename("A7", "label", "tag");
  expect_registry_rename("parcels");
  expect_registry_stamp();
  ASSERT_EQ(DB_registered_table_rename_column(inst_, &versioned, u"label", u"tag"), 0);
  const std::string binds = odbc_.params_log();
  EXPECT_NE(binds.find("1=[EDITOR1].[PARCELS].[label];2=tag;"), std::string::npos) << binds;
  EXPECT_NE(binds.find("1=[EDITOR1].[A7].[label];2=tag;"), std::string::npos) << binds;
  EXPECT_NE(binds.find("1=gisdb;2=parcels;3=editor1;4=tag;5=14;6=40;"), std::string::npos) << binds;
  EXPECT_NE(binds.find(";11=LABEL;"), std::string::npos) << binds;

  // The adds table refuses: the business table takes its old name back and no registry
  // row is written.
  expect_rename("PARCELS", "label", "tag");
  expect_rename("A7", "label", "tag");
  odbc_.fail("42000", 15248, "no such column");
  expect_rename("PARCELS", "tag", "label");
  EXPECT_EQ(DB_registered_table_rename_column(inst_, &versioned, u"label", u"tag"), QO_COLUMN_RENAME_FAILED);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 15248);
  EXPECT_NE(odbc_.params_log().find("1=[EDITOR1].[PARCELS].[tag];2=label;"), std::string::npos);

  // An archived table: the history table and its registry rows follow.
  const DB_REGINFO archived = registration(7, DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  expect_rename("PARCELS", "label", "tag");
  expect_rename("A7", "label", "tag");
  expect_rename("PARCELS_H", "label", "tag");
  expect_registry_rename("parcels");
  expect_registry_rename("parcels_h");
  expect_registry_stamp();
  asked_.clear();
  ASSERT_EQ(DB_registered_table_rename_column(inst_, &archived, u"label", u"tag"), 0);
  EXPECT_NE(odbc_.params_log().find("1=[EDITOR1].[PARCELS_H].[label];2=tag;"), std::string::npos);
  EXPECT_EQ(asked_, (std::vector<std::string>{"editor1.parcels", "editor1.parcels_h"}));
}

// A registered column altered: the registry rows come from the server, the column as
// the DBMS describes it, the emptiness of the business and adds tables, then the DDL.
class MssColumnAlter : public MssRegisteredColumns {
 protected:
  void ready_table() {
    ready();
    reg_ = registration(7, DB_REG_MULTIVERSION | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    rows_ = {row(u"OBJECTID", DB_CT_INTEGER, 10, 0, DB_COLREG_ROWID), row(u"CODE", DB_CT_INTEGER, 5, 0, DB_COLREG_NULLABLE),
             row(u"NAME", DB_CT_NSTRING, 50, 0, DB_COLREG_NULLABLE), row(u"NOTE", DB_CT_STRING, 50, 0, DB_COLREG_NULLABLE),
             row(u"AREA", DB_CT_DOUBLE, 12, 2, 0)};
  }
  // The columns of `table` (its name folded, with its owner's).
  void expect_describe(const char* code_nullable = "1", const char* table = "PARCELS") {
    msstest::expect_version(odbc_, inst_);
    expect_catalog_columns(odbc_);
    odbc_.binds({table, "EDITOR1"});
    odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
    odbc_.row({"CODE", "int", code_nullable, "4", "10", "0", nullptr});
    odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", nullptr});
    odbc_.row({"NOTE", "varchar", "1", "50", "0", "0", nullptr});
    odbc_.row({"AREA", "numeric", "0", "9", "12", "2", nullptr});
    odbc_.row({"GHOST", "int", "1", "4", "10", "0", nullptr});
  }
  void expect_counts(const char* business, const char* adds) {
    odbc_.expect("select count(*) from [editor1].[parcels]");
    odbc_.column("count", SQL_INTEGER, 10, 0, false);
    odbc_.row({business});
    odbc_.expect("select count(*) from [gisdb].[editor1].[a7]");
    odbc_.column("count", SQL_INTEGER, 10, 0, false);
    odbc_.row({adds});
  }
  void expect_type_text(const char* column, const char* type, const char* precision, const char* scale) {
    odbc_.expect("{ call sp_columns (?,?,?,?) }");
    odbc_.binds({"parcels", "editor1", "gisdb", column});
    for (const char* c : {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME"})
      odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
    odbc_.column("DATA_TYPE", SQL_SMALLINT, 5, 0, false);
    odbc_.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("PRECISION", SQL_INTEGER, 10, 0, true);
    odbc_.column("LENGTH", SQL_INTEGER, 10, 0, true);
    odbc_.column("SCALE", SQL_SMALLINT, 5, 0, true);
    odbc_.row({"gisdb", "editor1", "parcels", "c", "4", type, precision, "4", scale});
  }
  // The registry row of `column`: its type, size, digits, description, flags and object
  // id as the update's rules for NULL send them.
  void expect_registry_write(const char* column, const std::vector<std::string>& values) {
    odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
    std::vector<std::string> all = {"gisdb", "parcels", "editor1", column};
    all.insert(all.end(), values.begin(), values.end());
    odbc_.binds(all);
  }
  DB_COLUMN_REGINFO wanted(const char16_t* column, int32_t type, int32_t size, int32_t digits, int32_t flags) {
    return row(column, type, size, digits, flags);
  }
  DB_REGINFO reg_{};
};

TEST_F(MssColumnAlter, RefusedBeforeAnyStatement) {
  ready_table();
  struct Case {
    const char* what;
    DB_COLUMN_REGINFO column;
    bool counts;
    int rc;
  };
  const Case cases[] = {
      {"not in the column registry, though in the table", wanted(u"GHOST", DB_CT_INTEGER, 10, 0, DB_COLREG_NULLABLE),
       false, QO_COLUMN_NOEXIST},
      {"the registered row-id column", wanted(u"OBJECTID", DB_CT_INTEGER, 5, 0, DB_COLREG_ROWID), false, QO_UNSUPPORTED},
      {"INT64 while INT64TYPES is 0", wanted(u"CODE", DB_CT_INT64, 10, 0, DB_COLREG_NULLABLE), false,
       QO_INVALID_COLUMN_TYPE},
      {"INTEGER of size 5 to 12", wanted(u"CODE", DB_CT_INTEGER, 12, 0, DB_COLREG_NULLABLE), true, QO_NAME_TOO_LONG},
      {"DOUBLE to size 8 without digits", wanted(u"AREA", DB_CT_DOUBLE, 8, 0, 0), true, QO_NAME_TOO_LONG},
      {"STRING without the Unicode-strings flag", wanted(u"NOTE", DB_CT_STRING, 100, 0, DB_COLREG_NULLABLE), true,
       QO_UNSUPPORTED},
      {"a flag outside the switchable ones", wanted(u"CODE", DB_CT_INTEGER, 5, 0, DB_COLREG_NULLABLE | 0x10), true,
       QO_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_describe();
    if (c.counts) expect_counts("0", "0");
    EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c.column), c.rc);
  }
  // With rows: a smaller integer, another type, NOT NULL while the adds table has edits.
  const Case with_rows[] = {
      {"SMALLINT of size 5 to 4", wanted(u"CODE", DB_CT_INTEGER, 4, 0, DB_COLREG_NULLABLE), true, QO_UNSUPPORTED},
      {"another type", wanted(u"CODE", DB_CT_DOUBLE, 12, 2, DB_COLREG_NULLABLE), true, QO_UNSUPPORTED},
      {"fewer digits", wanted(u"AREA", DB_CT_DOUBLE, 12, 1, 0), true, QO_UNSUPPORTED},
      {"NOT NULL with edits in the adds table", wanted(u"CODE", DB_CT_INTEGER, 5, 0, 0), true, QO_UNSUPPORTED},
  };
  for (const Case& c : with_rows) {
    SCOPED_TRACE(c.what);
    expect_describe();
    expect_counts("3", "2");
    EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &c.column), c.rc);
  }
}

TEST_F(MssColumnAlter, SizesOnBothTablesThenTheRegistryRow) {
  ready_table();
  // A wider NSTRING on tables with rows: both tables, then the row.
  expect_describe();
  expect_counts("3", "2");
  expect_type_text("NAME", "nvarchar", "50", nullptr);
  odbc_.expect("ALTER TABLE [editor1].[parcels] ALTER COLUMN [NAME] NVARCHAR(100)");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[a7] ALTER COLUMN [NAME] NVARCHAR(100)");
  // NSTRING (14) has no NULL rule in the update: size, digits and object id all sent
  expect_registry_write("NAME", {"14", "100", "0", "<null>", "4", "0"});
  expect_registry_stamp();
  const DB_COLUMN_REGINFO name = wanted(u"NAME", DB_CT_NSTRING, 100, 0, DB_COLREG_NULLABLE);
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &name), 0);

  // An INTEGER of size 0 on empty tables; the DBMS column is NOT NULL and stays so (an
  // ALTER COLUMN without a rule would make it nullable).
  rows_[1].object_flags = 0;
  expect_describe("0");
  expect_counts("0", "0");
  expect_type_text("CODE", "int", "10", nullptr);
  odbc_.expect("ALTER TABLE [editor1].[parcels] ALTER COLUMN [CODE] INTEGER NOT NULL");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[a7] ALTER COLUMN [CODE] INTEGER NOT NULL");
  expect_registry_write("CODE", {"2", "0", "<null>", "<null>", "0", "<null>"});
  expect_registry_stamp();
  const DB_COLUMN_REGINFO code = wanted(u"CODE", DB_CT_INTEGER, 0, 0, 0);
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &code), 0);

  // The adds table refuses: the business table takes its old type back, the registry
  // row stays, and the DBMS's refusal (5074) is answered as not allowed.
  expect_describe();
  expect_counts("3", "2");
  expect_type_text("NAME", "nvarchar", "50", nullptr);
  odbc_.expect("ALTER TABLE [editor1].[parcels] ALTER COLUMN [NAME] NVARCHAR(100)");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[a7] ALTER COLUMN [NAME] NVARCHAR(100)");
  odbc_.fail("42000", 5074, "The index 'ix_name' is dependent on column 'NAME'.");
  odbc_.expect("ALTER TABLE [editor1].[parcels] ALTER COLUMN [NAME] nvarchar (50) NULL");
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &name), QO_UNSUPPORTED);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 5074);
  EXPECT_NE(log_text().find("'ALTER TABLE [editor1].[parcels] ALTER COLUMN [NAME] NVARCHAR(100)' failed."),
            std::string::npos);

  // A narrow STRING column widens, as a wide one, once the client works in Unicode
  // strings: its connection property is the flag the change reads.
  ASSERT_EQ(DB_instance_set_property(inst_, u"QO_UNICODE_STRING_TYPE_ONLY", u"TRUE"), 0);
  expect_describe();
  expect_counts("3", "2");
  expect_type_text("NOTE", "varchar", "50", nullptr);
  odbc_.expect("ALTER TABLE [editor1].[parcels] ALTER COLUMN [NOTE] NVARCHAR(100)");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[a7] ALTER COLUMN [NOTE] NVARCHAR(100)");
  expect_registry_write("NOTE", {"5", "100", "<null>", "<null>", "4", "<null>"});
  expect_registry_stamp();
  const DB_COLUMN_REGINFO note = wanted(u"NOTE", DB_CT_STRING, 100, 0, DB_COLREG_NULLABLE);
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &note), 0);
}

TEST_F(MssColumnAlter, NullRulesFlagsAndSixtyFourBitIntegers) {
  ready_table();
  // NULL allowed again on a NOT NULL column: the column's own type text with " NULL".
  rows_[1].object_flags = 0;
  expect_describe("0");
  expect_counts("3", "0");
  expect_type_text("CODE", "int", "10", nullptr);
  odbc_.expect("ALTER TABLE [editor1].[parcels] ALTER COLUMN [CODE] int NULL");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[a7] ALTER COLUMN [CODE] int NULL");
  expect_registry_write("CODE", {"2", "5", "<null>", "<null>", "4", "<null>"});
  expect_registry_stamp();
  const DB_COLUMN_REGINFO nullable = wanted(u"CODE", DB_CT_INTEGER, 5, 0, DB_COLREG_NULLABLE);
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &nullable), 0);

  // Only flags that need no DDL switched on: the registry row alone.
  rows_[1].object_flags = DB_COLREG_NULLABLE;
  expect_describe();
  expect_counts("3", "2");
  expect_registry_write("CODE", {"2", "5", "<null>", "<null>", "260", "<null>"});
  expect_registry_stamp();
  const DB_COLUMN_REGINFO flagged = wanted(u"CODE", DB_CT_INTEGER, 5, 0, DB_COLREG_NULLABLE | 0x100);
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &flagged), 0);
  // Nothing to change: no statement at all, the registry's stamp included.
  expect_describe();
  expect_counts("3", "2");
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &nullable), 0);

  // INTEGER to INT64 with INT64TYPES 1: the registry learns it, no DDL.
  DB_SERVER_CONFIG config{};
  config.int64types = 1;
  inst_->server_config = &config;
  expect_describe();
  expect_registry_write("CODE", {"11", "10", "<null>", "<null>", "4", "<null>"});
  expect_registry_stamp();
  const DB_COLUMN_REGINFO wide = wanted(u"CODE", DB_CT_INT64, 10, 0, DB_COLREG_NULLABLE);
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &wide), 0);
  inst_->server_config = nullptr;
}

TEST_F(MssColumnAlter, AViewOverALayerTakesTheTablesRowIdColumn) {
  ready();
  QO_LAYER* layer = cache_layer(12, QO_STORAGE_GEOMETRY_TYPE, 0);
  ASSERT_NE(layer, nullptr);
  history_registered_ = true;  // the hook answers the layer table's registration
  inst_->common.hooks.registration_by_name_hook = [](void* ctx, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    static_cast<MssColumnAlter*>(ctx)->asked_.push_back(N(table));
    *out = registration(3, DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  DB_REGINFO view = registration(8, DB_REG_VIEW);
  vyr::core::wcopy(view.table_name, DB_REGINFO_TABLE_LEN, u"parcels_v");
  expect_describe("1", "PARCELS_V");
  ASSERT_EQ(DB_registration_set_rowid_info(inst_, &view, 12), 0);
  EXPECT_EQ(view.object_flags, DB_REG_VIEW | DB_REG_LAYER | DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
  EXPECT_EQ(N(view.rowid_column), "OBJECTID");
  EXPECT_EQ(asked_, (std::vector<std::string>{"gisdb.EDITOR1.PARCELS"}));
  EXPECT_NE(odbc_.params_log().find("1=PARCELS_V;2=EDITOR1;"), std::string::npos) << odbc_.params_log();

  // A layer in the engine's binary tables, or no layer: the record stays as it is.
  layer->eflags = 3;
  DB_REGINFO plain = registration(8, DB_REG_VIEW);
  ASSERT_EQ(DB_registration_set_rowid_info(inst_, &plain, 12), 0);
  ASSERT_EQ(DB_registration_set_rowid_info(inst_, &plain, 0), 0);
  EXPECT_EQ(plain.object_flags, DB_REG_VIEW);
  EXPECT_EQ(plain.rowid_column[0], 0);
}

TEST_F(MssColumnAlter, AnotherTypeOnEmptyTablesTakesTheColumnAgain) {
  ready_table();
  const DB_COLUMN_REGINFO area = wanted(u"CODE", DB_CT_DOUBLE, 12, 2, DB_COLREG_NULLABLE);
  expect_describe();
  expect_counts("0", "0");
  expect_column_drop("[EDITOR1].[PARCELS]", false, "CODE");
  expect_column_drop("[EDITOR1].[A7]", false, "CODE");
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [CODE] NUMERIC(12,2) NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[A7] ADD [CODE] NUMERIC(12,2) NULL");
  // The add moves the registry's stamp, and the change once more.
  expect_registry_stamp();
  expect_registry_stamp();
  ASSERT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &area), 0);

  // Archived as well: the history table gives its column up too, so that all three
  // tables take the new one; a refused add puts the old column back.
  reg_.object_flags |= DB_REG_ARCHIVING;
  history_registered_ = true;
  expect_describe();
  expect_counts("0", "0");
  odbc_.expect("select count(*) from [editor1].[parcels_h]");
  odbc_.column("count", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  expect_column_drop("[EDITOR1].[PARCELS]", false, "CODE");
  expect_column_drop("[EDITOR1].[A7]", false, "CODE");
  expect_column_drop("[EDITOR1].[PARCELS_H]", false, "CODE");
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [CODE] NUMERIC(12,2) NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[A7] ADD [CODE] NUMERIC(12,2) NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS_H] ADD [CODE] NUMERIC(12,2) NULL");
  odbc_.fail("42000", 1701, "row size too large");
  expect_column_drop("[EDITOR1].[PARCELS]", false, "CODE");
  expect_column_drop("[EDITOR1].[A7]", false, "CODE");
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS] ADD [CODE] INTEGER NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[A7] ADD [CODE] INTEGER NULL");
  odbc_.expect("ALTER TABLE [EDITOR1].[PARCELS_H] ADD [CODE] INTEGER NULL");
  // The old column back is a change of its own.
  expect_registry_stamp();
  EXPECT_EQ(DB_registered_column_metadata_alter(inst_, &reg_, &area), QO_UNSUPPORTED);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1701);
}

}  // namespace
