// DB2's BLOB (its own SQL type) as the CLI cursor meets it: a described result column is
// the client's BLOB of its declared size, read whole through the long-value reads, and a
// marker the driver describes as a BLOB takes the bytes bound to it.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

using db2test::scripted_db2;

constexpr int kSqlBlob = -98;

class Db2BlobColumns : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("GIS", u"gis"); }
};

TEST_F(Db2BlobColumns, ADescribedBlobColumnIsReadWholeAndNullAsNull) {
  const char* sql = "SELECT OBJECTID, PHOTO FROM GIS.PHOTOS";
  // Bytes a text read would stop at or change: a zero, a line end, the top bit.
  const std::string photo("\x00\x01\n\xff\x7f", 5);
  scripted_db2().expect(sql);
  scripted_db2().on_connection(primary_);
  scripted_db2().column("OBJECTID", SQL_INTEGER, 10, 0, false);
  scripted_db2().column("PHOTO", kSqlBlob, 2048, 0, true);
  scripted_db2().row_bytes({"1", photo});
  scripted_db2().row_bytes({"2", ""}, {false, true});
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepareAndExecuteDefault(inst_, nullptr, vyr::core::widen(sql)), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  ASSERT_EQ(c.getColumnDefs(&count, &defs, &sizes), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_BLOB);
  EXPECT_EQ(defs[1].size, 2048);
  EXPECT_EQ(defs[1].nullable, 1);
  std::free(defs);
  std::free(sizes);
  std::vector<uint8_t> value;
  bool null = true;
  ASSERT_EQ(vyr::cli::db_cursor_read_long_value(&c, 2, &value, &null), 0);
  EXPECT_FALSE(null);
  EXPECT_EQ(std::string(value.begin(), value.end()), photo);
  ASSERT_EQ(c.fetch(), 0);
  ASSERT_EQ(vyr::cli::db_cursor_read_long_value(&c, 2, &value, &null), 0);
  EXPECT_TRUE(null);
  EXPECT_EQ(c.fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(scripted_db2().faults(), "");
}

TEST_F(Db2BlobColumns, AMarkerDescribedAsABlobTakesItsBytes) {
  const char* sql = "UPDATE GIS.PHOTOS SET PHOTO = ? WHERE OBJECTID = 1";
  const std::string photo("\x00\x01\n\xff\x7f", 5);
  scripted_db2().expect(sql);
  scripted_db2().on_connection(primary_);
  scripted_db2().describe_param(kSqlBlob, 2048, 0);
  scripted_db2().binds({photo});
  vyr::odbc::CliCursor c;
  ASSERT_EQ(c.prepare(inst_, nullptr, vyr::core::widen(sql), vyr::odbc::kCursorPrimary), 0);
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(photo.data()), photo.size());
  ASSERT_EQ(c.setBlob(1, 0, bytes), 0);
  EXPECT_EQ(c.execute(), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
