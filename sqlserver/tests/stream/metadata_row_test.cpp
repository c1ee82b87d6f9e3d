// Metadata rows read through the one row reader: NULL texts become empty, the creation
// date is the stored local time in seconds, and the fetch step releases the cursor after
// the last row.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "stream/mss_metadata_row.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::N;

// Pins the process time zone to UTC for each test, because the expected creation date is worked
// out from a local time.
class MssMetadataRows : public msstest::Scripted {
 protected:
  void SetUp() override {
    msstest::Scripted::SetUp();
    const char* tz = std::getenv("TZ");
    // The text is copied before setenv, which may invalidate the pointer from getenv; had_tz_
    // keeps an unset TZ distinct from an empty one.
    saved_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    // The C library must reread TZ after the restore, or later tests in this process could keep
    // converting in UTC.
    tzset();
    msstest::Scripted::TearDown();
  }
  // The order follows the select list, and every scripted row gives its ten values in this same
  // order.
  void metadata_columns() {
    odbc_.column("record_id", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"object_name", "object_database", "object_owner"}) odbc_.column(c, SQL_WVARCHAR, 160, 0, true);
    odbc_.column("object_type", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"class_name", "property", "prop_value", "description"})
      odbc_.column(c, SQL_WVARCHAR, 255, 0, true);
    odbc_.column("creation_date", SQL_TYPE_TIMESTAMP, 23, 3, true);
  }
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(MssMetadataRows, RowsFillTheRecordAndTheEndReleasesTheCursor) {
  open_ready();
  const std::u16string sql =
      u"SELECT record_id, object_name, object_database, object_owner, object_type, class_name, property, "
      u"prop_value, description, creation_date FROM gisdb.vyr.VYR_metadata";
  odbc_.expect(vyr::core::narrow(sql).c_str());
  metadata_columns();
  odbc_.row({"3", "PARCELS", "gisdb", "GIS", "1", "Table", "Keyword", "cadastre", "land parcels",
             "2020-06-01 12:00:00.250"});
  odbc_.row({"4", "ROADS", nullptr, "GIS", "1", nullptr, nullptr, nullptr, nullptr, nullptr});
  // One record serves both rows, so the empty texts checked after row 4 also show that values such
  // as "cadastre" from row 3 are overwritten.
  DB_METADATA_RECORD r{};
  // The first call passes the SQL; later calls pass nullptr and go on with the cursor held in
  // inst_.
  ASSERT_EQ(vyr::sqlserver::db_metadata_fetch_row(inst_, &sql, &r), 0);
  EXPECT_EQ(r.record_id, 3);
  EXPECT_EQ(N(r.object_name), "PARCELS");
  EXPECT_EQ(N(r.prop_value), "cadastre");
  // 2020-06-01 is day 18414 since the epoch: 18414 * 86400 + 43200 for noon = 1591012800.
  EXPECT_EQ(r.creation_date, 1591012800) << "the fraction of a second is dropped";
  ASSERT_EQ(vyr::sqlserver::db_metadata_fetch_row(inst_, nullptr, &r), 0);
  EXPECT_EQ(r.record_id, 4);
  for (const VYRWCHAR* t : {r.object_database, r.class_name, r.property, r.prop_value, r.description})
    EXPECT_EQ(N(t), "") << "a NULL text is empty";
  // A NULL date reads as -1, which keeps it apart from 0, the epoch itself.
  EXPECT_EQ(r.creation_date, -1);
  EXPECT_EQ(vyr::sqlserver::db_metadata_fetch_row(inst_, nullptr, &r), QO_NO_MORE_ROWS);
  // The cursor object outlives the release; only its connection becomes null.
  EXPECT_EQ(inst_->metadata_cursor->connection(), nullptr) << "the cursor is released after the last row";
}

}  // namespace
