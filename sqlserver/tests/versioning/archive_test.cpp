// The archive catalogue: its row written and removed through the catalogue procedures on
// a connection of their own, the record read back with both tables' names, the history
// generators brought up to the business table's, and the features a binary history
// layer shares split before archiving ends.
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "archive_rows.h"
#include "versioning/mss_archive.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;

DB_REGINFO archive_reg(int32_t id, const char16_t* table, int32_t flags) {
  DB_REGINFO r;
  std::memset(&r, 0, sizeof r);
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, id == 8 ? u"HISTID" : u"OBJECTID");
  r.object_flags = flags;
  return r;
}

int32_t archive_regs(void*, int64_t id, DB_REGINFO* out) {
  if (id == 7) *out = archive_reg(7, u"parcels", DB_REG_ARCHIVING);
  else if (id == 8) *out = archive_reg(8, u"parcels_h", DB_REG_HISTORY);
  else return QO_TABLE_NOEXIST;
  if (id == 8) out->database_name[0] = 0;  // a two-part name
  return 0;
}

class MssArchive : public Scripted {
 protected:
  void start() {
    open_ready();
    inst_->common.hooks.registration_by_id_hook = &archive_regs;
  }
  // The generator, in the registration's database and owner schema, answers a request
  // with its next id and the count granted.
  void expect_ids(int32_t registration, const char* next, const char* granted) {
    const std::string call = "{call gisdb.gis.i" + std::to_string(registration) + "_get_ids (?,?,?,?)}";
    odbc_.expect(call.c_str());
    odbc_.output(3, next);
    odbc_.output(4, granted);
  }
};

constexpr const char* kInfoBy[] = {msstest::kArchiveInfoByArchiving, msstest::kArchiveInfoByHistory};

// By the archiving id or, without one, by the history id: the record carries both
// tables (the history one in the two-part form of a registration without a database),
// the history row-id column, the date columns and the moment; the ids are not kept.
TEST_F(MssArchive, InfoIsReadByEitherKey) {
  start();
  struct Case {
    int32_t archiving, history;
    const char* sql;
    const char* bound;
  } cases[] = {{7, 0, kInfoBy[0], "1=7;"}, {0, 8, kInfoBy[1], "1=8;"}, {-1, 8, kInfoBy[1], "1=8;"}};
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    msstest::binds_log(odbc_, std::string(c.bound) + "\n");
    msstest::script_parcels_archive(odbc_);
    DB_ARCHIVE_INFO info;
    ASSERT_EQ(DB_archive_get_info(inst_, c.archiving, c.history, &info), 0) << c.sql;
    EXPECT_EQ(vyr::core::narrow(info.table_name), "gisdb.gis.parcels");
    EXPECT_EQ(vyr::core::narrow(info.history_table_name), "gis.parcels_h");
    EXPECT_EQ(vyr::core::narrow(info.history_rowid_column), "HISTID");
    EXPECT_EQ(vyr::core::narrow(info.from_date), "VALID_FROM");
    EXPECT_EQ(vyr::core::narrow(info.to_date), "VALID_TO");
    EXPECT_EQ(info.archive_date, 1700000000);
    EXPECT_EQ(info.archiving_regid, 0);
    EXPECT_EQ(info.history_regid, 0);
    EXPECT_EQ(msstest::bound_values(odbc_).back().rfind(c.bound, 0), 0u) << odbc_.params_log();
  }
}

// No catalogue row is -414 with a cleared record; a registration that is gone and a
// failing statement are returned as they are.
TEST_F(MssArchive, InfoFailures) {
  start();
  DB_ARCHIVE_INFO info;
  std::memset(&info, 0x5a, sizeof info);
  odbc_.expect(kInfoBy[0]);
  odbc_.binds({"7"});
  msstest::script_archive_row(odbc_, {});
  EXPECT_EQ(DB_archive_get_info(inst_, 7, 0, &info), QO_NOT_ARCHIVED);
  EXPECT_EQ(info.table_name[0], 0);
  EXPECT_EQ(info.archive_date, 0);

  odbc_.expect(kInfoBy[0]);
  odbc_.binds({"7"});
  msstest::script_archive_row(odbc_, {"7", "9", "F", "T", "1", "0"});
  EXPECT_EQ(DB_archive_get_info(inst_, 7, 0, &info), QO_TABLE_NOEXIST) << "history registration 9 is gone";

  odbc_.expect(kInfoBy[0]);
  odbc_.binds({"7"});
  odbc_.fail("HY000", 8180, "Statement(s) could not be prepared.");
  EXPECT_EQ(DB_archive_get_info(inst_, 7, 0, &info), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8180);
}

// The catalogue procedures: the six values in the procedure's order (flags always 0),
// the delete with its id in the text; each on its own connection and committed there.
TEST_F(MssArchive, CatalogueRowsGoThroughTheirProcedures) {
  start();
  DB_ARCHIVE_INFO info{};
  vyr::core::wcopy(info.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(info.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  info.archive_flags = 5;
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_insert (?,?,?,?,?,?) }");
  odbc_.binds({"7", "8", "VALID_FROM", "VALID_TO", "1700000000", "0"});
  ASSERT_EQ(vyr::sqlserver::db_sp_archive_def_insert(inst_, 7, 8, 1700000000, &info), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).back().rfind("1=7;2=8;3=VALID_FROM;4=VALID_TO;5=1700000000;6=0;", 0),
            0u)
      << odbc_.params_log();
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_delete (7) }");
  ASSERT_EQ(vyr::sqlserver::db_sp_archive_def_delete(inst_, 7), 0);
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_insert (?,?,?,?,?,?) }");
  odbc_.binds({"7", "8", "VALID_FROM", "VALID_TO", "1", "0"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'archives_pk'.");
  EXPECT_EQ(vyr::sqlserver::db_sp_archive_def_insert(inst_, 7, 8, 1, &info), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2627);
}

// The target generator is drawn on, unused, until it reaches the source's next id, the
// difference shrinking by each grant; a target ahead or level takes nothing; a source
// that never handed out an id of the type asks nothing of the target; a grant of nothing
// ends with a failure rather than a loop.
TEST_F(MssArchive, GeneratorsAreBroughtLevel) {
  start();
  expect_ids(7, "500", "0");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  expect_ids(8, "200", "0");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  expect_ids(8, "200", "250");
  odbc_.binds({"2", "300", "<out>", "<out>"});
  expect_ids(8, "450", "50");
  odbc_.binds({"2", "50", "<out>", "<out>"});
  const DB_REGINFO business = archive_reg(7, u"parcels", DB_REG_ARCHIVING);
  const DB_REGINFO history = archive_reg(8, u"parcels_h", DB_REG_HISTORY);
  ASSERT_EQ(vyr::sqlserver::db_sync_id_generator(inst_, &business, 2, &history, 2), 0);
  const std::vector<std::string> asked = msstest::bound_values(odbc_);
  ASSERT_EQ(asked.size(), 4u) << odbc_.params_log();
  EXPECT_EQ(asked[2].rfind("1=2;2=300;", 0), 0u) << asked[2];
  EXPECT_EQ(asked[3].rfind("1=2;2=50;", 0), 0u) << asked[3];

  expect_ids(7, "100", "0");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  expect_ids(8, "100", "0");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  EXPECT_EQ(vyr::sqlserver::db_sync_id_generator(inst_, &business, 2, &history, 2), 0);

  expect_ids(7, "<null>", "0");
  odbc_.binds({"3", "0", "<out>", "<out>"});
  const size_t before = msstest::bound_values(odbc_).size();
  EXPECT_EQ(vyr::sqlserver::db_sync_id_generator(inst_, &business, 3, &history, 3), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).size(), before + 1) << "the source's probe only: " << odbc_.params_log();

  expect_ids(7, "100", "0");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  expect_ids(8, "10", "0");
  odbc_.binds({"2", "0", "<out>", "<out>"});
  expect_ids(8, "10", "0");
  odbc_.binds({"2", "90", "<out>", "<out>"});
  EXPECT_EQ(vyr::sqlserver::db_sync_id_generator(inst_, &business, 2, &history, 2), QO_FAILURE);
}

// Which pairs a business table's kinds bring level: features of a layer not stored
// natively, XML columns matched by name (ids 1000 + column id on each side), rasters'
// types 3 and 4; a native layer's features are not.
TEST_F(MssArchive, HistoryGeneratorsFollowTheTablesKinds) {
  start();
  const char* layer_sql =
      "SELECT layer_id, eflags, spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND owner = ? AND "
      "table_name = ?";
  DB_REGINFO history = archive_reg(8, u"parcels_h", DB_REG_HISTORY);

  DB_REGINFO layer = archive_reg(7, u"parcels", DB_REG_LAYER);
  odbc_.expect(layer_sql);
  odbc_.binds({"gisdb", "gis", "parcels"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("eflags", SQL_INTEGER, 10, 0, false);
  odbc_.column("spatial_column", SQL_WVARCHAR, 32, 0, false);
  odbc_.row({"3", "16777216", "SHAPE"});
  expect_ids(7, "5", "0");
  odbc_.binds({"1", "0", "<out>", "<out>"});
  expect_ids(8, "5", "0");
  odbc_.binds({"1", "0", "<out>", "<out>"});
  ASSERT_EQ(vyr::sqlserver::db_sync_history_id_generators(inst_, &layer, &history), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).back().rfind("1=1;2=0;", 0), 0u) << "feature ids, type 1";

  odbc_.expect(layer_sql);
  odbc_.binds({"gisdb", "gis", "parcels"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("eflags", SQL_INTEGER, 10, 0, false);
  odbc_.column("spatial_column", SQL_WVARCHAR, 32, 0, false);
  odbc_.row({"3", "134217728", "SHAPE"});
  ASSERT_EQ(vyr::sqlserver::db_sync_history_id_generators(inst_, &layer, &history), 0) << "native: no generator";

  DB_REGINFO xml = archive_reg(7, u"parcels", DB_REG_XML | DB_REG_RASTER);
  const char* xml_sql =
      "SELECT column_id, column_name, index_id FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = ?";
  odbc_.expect(xml_sql);
  odbc_.binds({"7"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.row({"4", "DEED", nullptr});
  odbc_.row({"5", "NOTES", "2"});
  odbc_.expect(xml_sql);
  odbc_.binds({"8"});
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.row({"9", "notes", nullptr});
  // the id types asked of 7 and 8 in turn: the XML columns' documents, then the two raster types'
  const char* id_types[] = {"1005", "1009", "3", "3", "4", "4"};
  for (int i = 0; i < 6; ++i) {
    expect_ids(i % 2 ? 8 : 7, "1", "0");
    odbc_.binds({id_types[i], "0", "<out>", "<out>"});
  }
  ASSERT_EQ(vyr::sqlserver::db_sync_history_id_generators(inst_, &xml, &history), 0);
  const std::vector<std::string> asked = msstest::bound_values(odbc_);
  ASSERT_GE(asked.size(), 8u);
  const size_t at = asked.size() - 8;
  // The XML columns of both registrations read, then XML column 5 of the business table
  // against 9 of the history table, then the two raster types.
  const char* types[] = {"1=7;", "1=8;", "1=1005;", "1=1009;", "1=3;", "1=3;", "1=4;", "1=4;"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(asked[at + i].rfind(types[i], 0), 0u) << i << " " << asked[at + i];
}

// Archiving of a history table that is not a binary layer ends with its catalogue row;
// archiving in place whose registration cannot be read keeps its catalogue row.
TEST_F(MssArchive, DeleteRemovesTheCatalogueRow) {
  start();
  DB_REGINFO history = archive_reg(8, u"parcels_h", DB_REG_HISTORY);
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_delete (7) }");
  EXPECT_EQ(DB_archive_delete(inst_, 7, &history, 0), 0);
  inst_->common.hooks.registration_by_id_hook = [](void*, int64_t, DB_REGINFO*) -> int32_t {
    return QO_TABLE_NOREGISTERED;
  };
  DB_REGINFO none{};
  EXPECT_EQ(DB_archive_delete(inst_, 7, &none, 0), QO_TABLE_NOREGISTERED);
}

// Two history rows share feature 40 and three share 41: each extra row gets a new
// feature from the history generator (a block of 100), its feature and spatial-index
// rows copied, one row moved over at a time; the ids left are given back.
TEST_F(MssArchive, SharedHistoryFeaturesAreSplit) {
  start();
  DB_REGINFO history = archive_reg(8, u"parcels_h", DB_REG_HISTORY | DB_REG_LAYER);
  QO_LAYER layer{};
  layer.layer_id = 3;
  layer.eflags = 0x1000000;
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"gis");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"parcels_h");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  odbc_.expect("SELECT SHAPE,count_big(*) FROM gisdb.gis.parcels_h GROUP BY SHAPE having count_big(*) > 1");
  odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
  odbc_.column("count", SQL_BIGINT, 19, 0, false);
  odbc_.row({"40", "2"});
  odbc_.row({"41", "3"});
  const char* copy_feature =
      "INSERT INTO gisdb.gis.f3 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,    "
      "min_measure,max_measure,area,len,points) SELECT ?,numofpts,entity,eminx,eminy,    "
      "emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,points FROM gisdb.gis.f3    WHERE fid = ?";
  const char* copy_spix =
      "INSERT INTO gisdb.gis.s3 (sp_fid,gx,gy,eminx,eminy,emaxx,emaxy)    SELECT ?,gx,gy,eminx,eminy,emaxx,emaxy "
      "FROM gisdb.gis.s3 WHERE sp_fid = ?";
  const char* repoint =
      "UPDATE gisdb.gis.parcels_h SET SHAPE = ? WHERE HISTID = (SELECT TOP 1 HISTID FROM gisdb.gis.parcels_h WHERE "
      "SHAPE = ?)";
  odbc_.expect(copy_feature);
  odbc_.binds({"900", "40"});
  odbc_.binds({"901", "41"});
  odbc_.binds({"902", "41"});
  odbc_.expect(copy_spix);
  odbc_.binds({"900", "40"});
  odbc_.binds({"901", "41"});
  odbc_.binds({"902", "41"});
  odbc_.expect(repoint);
  odbc_.binds({"900", "40"});
  odbc_.binds({"901", "41"});
  odbc_.binds({"902", "41"});
  expect_ids(8, "900", "100");
  odbc_.binds({"1", "100", "<out>", "<out>"});
  odbc_.expect("{call gisdb.gis.i8_return_ids (?, ?, ? )}");
  odbc_.binds({"1", "903", "97"});
  ASSERT_EQ(vyr::sqlserver::db_split_shared_history_features(inst_, &history, &layer), 0) << odbc_.statements();
  const std::string log = odbc_.params_log();
  for (const char* moved : {"1=900;2=40;", "1=901;2=41;", "1=902;2=41;"})
    EXPECT_NE(log.find(moved), std::string::npos) << moved << "\n" << log;
  EXPECT_NE(log.find("1=1;2=903;3=97;"), std::string::npos) << "97 ids from 903 go back\n" << log;
}

// The catalogue row alone, as the server removes it: the delete procedure with its id
// in the text; the procedure's failure is the DBMS's error.
TEST_F(MssArchive, MetadataDeleteRemovesTheCatalogueRowOnly) {
  start();
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_delete (12) }");
  EXPECT_EQ(DB_archive_delete_metadata(inst_, 12), 0);
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_delete (12) }");
  odbc_.fail("HY000", 8180, "Statement(s) could not be prepared.");
  EXPECT_EQ(DB_archive_delete_metadata(inst_, 12), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8180);
  EXPECT_EQ(DB_archive_delete_metadata(nullptr, 12), QO_INVALID_POINTER);
}

}  // namespace
