// Metadata rows read: one row by its id on a statement of its own, and the scan over the
// instance's metadata cursor by a caller's condition (one expression, in parentheses), by
// an object name (its parts bound) or over all rows.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "../mss_scripted.h"
#include "connection/mss_cli_profile.h"
#include "schema/mss_metadata_rows.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::N;
using MssMetadataReads = msstest::Scripted;

const std::string kSelect =
    "SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, prop_value, "
    "description, creation_date FROM gisdb.vyr.VYR_metadata";

void expect_metadata(vyr::odbc::ScriptedOdbc& odbc, const std::string& sql) {
  odbc.expect(sql.c_str());
  odbc.column("record_id", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"object_name", "object_database", "object_owner"}) odbc.column(c, SQL_WVARCHAR, 160, 0, true);
  odbc.column("object_type", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"class_name", "property", "prop_value", "description"})
    odbc.column(c, SQL_WVARCHAR, 255, 0, true);
  odbc.column("creation_date", SQL_TYPE_TIMESTAMP, 23, 3, true);
}

void metadata_row(vyr::odbc::ScriptedOdbc& odbc, const char* id, const char* name) {
  odbc.row({id, name, "gisdb", "GIS", "1", "VYR internal", "Locator ID", "7", nullptr, "2020-06-01 12:00:00"});
}

TEST_F(MssMetadataReads, OneRowByItsId) {
  open_ready();
  expect_metadata(odbc_, kSelect + " WHERE record_id = 12");
  metadata_row(odbc_, "12", "PARCELS");
  DB_METADATA_RECORD r{};
  ASSERT_EQ(DB_metadata_get_info_by_id(inst_, 12, &r), 0);
  EXPECT_EQ(r.record_id, 12);
  EXPECT_EQ(N(r.object_name), "PARCELS");
  EXPECT_EQ(N(r.property), "Locator ID");
  EXPECT_EQ(N(r.description), "");
  expect_metadata(odbc_, kSelect + " WHERE record_id = -5");
  EXPECT_EQ(DB_metadata_get_info_by_id(inst_, -5, &r), QO_METADATA_ID_NOEXIST);
  EXPECT_EQ(DB_metadata_get_info_by_id(inst_, 1, nullptr), QO_INVALID_POINTER);
}

// The scan's first call picks its text; the next calls read on to -4, after which the
// cursor is released. A read by id between two calls leaves the scan where it was.
TEST_F(MssMetadataReads, ScanByConditionObjectNameOrAll) {
  struct Case {
    const char* what;
    const char16_t* where;
    const char16_t* object;
    std::string sql;
    const char* params;  // the values bound, as the driver logs them
  };
  const Case cases[] = {
      {"a condition", u"object_type = 2 OR property = 'a;b'", u"gis.parcels",
       kSelect + " WHERE (object_type = 2 OR property = 'a;b') ORDER BY record_id", ""},
      {"owner and table", nullptr, u"gis.parcels",
       kSelect + " WHERE object_name = ?   AND object_owner = ? ORDER BY record_id", "1=PARCELS;2=GIS;\n"},
      {"a table of the user", u"", u"roads",
       kSelect + " WHERE object_name = ?   AND object_owner = ? ORDER BY record_id", "1=ROADS;2=EDITOR1;\n"},
      {"database, owner and table", nullptr, u"db1.gis.parcels",
       kSelect + " WHERE object_name = ? AND object_database = ?    AND object_owner = ? ORDER BY record_id",
       "1=PARCELS;2=DB1;3=GIS;\n"},
      {"a name with a quote", nullptr, u"gis.o'hara",
       kSelect + " WHERE object_name = ?   AND object_owner = ? ORDER BY record_id", "1=O'HARA;2=GIS;\n"},
      {"all rows", nullptr, nullptr, kSelect + " ORDER BY record_id", ""},
  };
  open_ready();
  for (const Case& c : cases) {
    const std::string before = odbc_.params_log();
    expect_metadata(odbc_, c.sql);
    if (*c.params) msstest::binds_log(odbc_, c.params);
    metadata_row(odbc_, "3", "PARCELS");
    metadata_row(odbc_, "4", "ROADS");
    DB_METADATA_RECORD r{};
    ASSERT_EQ(DB_metadata_first(inst_, &r, c.where, c.object), 0) << c.what;
    EXPECT_EQ(r.record_id, 3) << c.what;
    const std::string bound = odbc_.params_log().substr(before.size());
    if (*c.params)
      EXPECT_EQ(bound, c.params) << c.what;
    else
      EXPECT_EQ(bound.find('='), std::string::npos) << c.what << ": " << bound;
    expect_metadata(odbc_, kSelect + " WHERE record_id = 9");
    metadata_row(odbc_, "9", "OTHER");
    DB_METADATA_RECORD one{};
    ASSERT_EQ(DB_metadata_get_info_by_id(inst_, 9, &one), 0);
    ASSERT_EQ(DB_metadata_next(inst_, &r, c.where, c.object), 0) << c.what;
    EXPECT_EQ(r.record_id, 4) << c.what;
    EXPECT_EQ(DB_metadata_next(inst_, &r, c.where, c.object), QO_NO_MORE_ROWS) << c.what;
    EXPECT_EQ(inst_->metadata_cursor->connection(), nullptr) << c.what;
  }
}

// A condition that could end the statement or start another is refused before anything
// is sent; a scan with no row answers -4.
TEST_F(MssMetadataReads, ConditionsThatAreNotOneExpressionAreRefused) {
  open_ready();
  for (const char16_t* where : {u"1=1; DROP TABLE gisdb.vyr.VYR_metadata", u"1=1 -- rest", u"1=1 /* x */",
                                u"1=1) OR (1=1", u"object_type = 1\nGO\nSELECT 1"}) {
    DB_METADATA_RECORD r{};
    EXPECT_EQ(DB_metadata_first(inst_, &r, where, nullptr), QO_INVALID_PARAM_VALUE) << N(where);
  }
  expect_metadata(odbc_, kSelect + " WHERE (object_type = 5) ORDER BY record_id");
  DB_METADATA_RECORD r{};
  EXPECT_EQ(DB_metadata_first(inst_, &r, u"object_type = 5", nullptr), QO_NO_MORE_ROWS);
}

}  // namespace
