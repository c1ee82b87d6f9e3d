// The archive-import error list of a stream: failed rows recorded and the import going
// on until the list is full.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../statement/ora_test_instance.h"
#include "stream/ora_archive_import.h"
#include "stream/ora_stream.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

class OraArchiveImportTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, nullptr), 0);
  }
  void TearDown() override {
    if (stream) DB_stream_free(stream), std::free(stream);
    OraInstanceTest::TearDown();
  }
  DB_STREAM* stream = nullptr;
};

// The 999th failure is swallowed (the edit goes on, the extended error cleared), the
// 1,000th is recorded and returned, later ones only returned; the entries come back in
// order, each once, then -4.
TEST_F(OraArchiveImportTest, TheThousandthFailureEndsTheImport) {
  EXPECT_EQ(db_stream_archive_error_add(stream, 1, QO_DB_IO_ERROR), QO_DB_IO_ERROR) << "not importing";
  EXPECT_EQ(DB_stream_archive_import_error(stream), QO_FAILURE);
  ASSERT_EQ(DB_stream_archive_import_edit(stream), 0);
  EXPECT_EQ(DB_stream_archive_import_error(stream), QO_FAILURE) << "nothing collected yet";
  EXPECT_EQ(db_stream_archive_error_add(stream, 5, 0), 0) << "a row that did not fail";
  for (int64_t row = 1; row <= 1002; ++row) {
    vyr::core::wcopy(stream->common.xerr.message, DB_XERR_MSG_LEN,
                     vyr::core::widen("row " + std::to_string(row) + " failed").c_str());
    const int32_t rc = db_stream_archive_error_add(stream, row + 1000000000000LL, QO_DB_IO_ERROR);
    if (row < 1000) {
      ASSERT_EQ(rc, 0) << row;
      ASSERT_EQ(stream->common.xerr.message[0], 0) << "a swallowed failure leaves no error";
    } else {
      ASSERT_EQ(rc, QO_DB_IO_ERROR) << row;
    }
  }
  int64_t row_id = -1;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  int read = 0;
  while (DB_stream_archive_import_error(stream) == 0) {
    ASSERT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), 0);
    ++read;
    ASSERT_EQ(row_id, read + 1000000000000LL) << "64-bit row ids in the order they failed";
    ASSERT_EQ(vyr::core::narrow(message), "row " + std::to_string(read) + " failed");
    ASSERT_EQ(name[0], 0);
  }
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), QO_NO_MORE_ROWS);
  EXPECT_EQ(row_id, 0) << "outputs cleared";

  // A new import starts empty.
  ASSERT_EQ(DB_stream_archive_import_edit(stream), 0);
  EXPECT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), QO_NO_MORE_ROWS);
  EXPECT_EQ(db_stream_archive_error_add(stream, 3, QO_NO_ROWS_UPDATED), 0);
  EXPECT_EQ(DB_stream_archive_import_error(stream), 0);
}

}  // namespace
}  // namespace vyr::ora
