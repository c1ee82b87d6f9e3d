// Registered tables outside their registration over the scripted driver: the metadata
// writers (ten ids a call, a caller's condition kept to the table's rows), the companion
// tables found by the catalogue, locator ids read and deleted with every name bound, the
// upgrade, and column changes with their companion tables and registry rows.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "registered_tables/mss_registered_columns.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/metadata_record.h"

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
  odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"4"});
  odbc_.row({"9"});
  odbc_.expect("{ call gisdb.vyr.VYR_metadata_def_delete ( 4, 9, -1, -1, -1, -1, -1, -1, -1, -1 ) }");
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(inst_, &reg, u" where class_name = 'x' OR 1 = 1"), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=editor1;3=parcels;"), std::string::npos) << odbc_.params_log();
  odbc_.expect(select);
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

}  // namespace
