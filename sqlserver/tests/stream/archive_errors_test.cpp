// The error list of an archive import: each failed row recorded with its id, name and
// message while the import goes on, read back in order; the failure that fills the list
// stays the caller's and ends the import.
#include <cstring>
#include <string>

#include "../mss_scripted.h"
#include "stream/mss_archive_errors.h"
#include "stream_fixture.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

class MssArchiveErrors : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    stream_ = msstest::make_stream(inst_, 10);
    std::memset(defs_, 0, sizeof defs_);
    vyr::core::wcopy(defs_[0].name, DB_COLUMN_NAME_LEN, u"NAME");
    defs_[0].type = DB_CT_STRING;
    vyr::core::wcopy(defs_[1].name, DB_COLUMN_NAME_LEN, u"OBJECTID");
    defs_[1].type = DB_CT_INT64;
    stream_->columns = defs_;
    stream_->column_count = 2;
    stream_->archive_import = 1;
    stream_->archive_id_column = 2;
    stream_->archive_name_column = 1;
  }
  void TearDown() override {
    stream_->columns = nullptr;
    msstest::free_stream(stream_);
    Scripted::TearDown();
  }
  // A failed row: its name and id, the code and the stream's error message.
  int fail_row(const char* name, int64_t id, int code, const char16_t* message) {
    int16_t indicators[2] = {0, 0};
    void* values[2] = {const_cast<char*>(name), &id};
    vyr::core::wcopy(stream_->common.xerr.message, DB_XERR_MSG_LEN, message);
    stream_->common.xerr.dbms_code = 2627;
    int status = code;
    db_stream_archive_error_add(stream_, indicators, values, &status);
    return status;
  }
  DB_STREAM* stream_ = nullptr;
  DB_COLUMN_DEF defs_[2];
};

TEST_F(MssArchiveErrors, FailedRowsAreRecordedAndTheImportGoesOn) {
  EXPECT_EQ(fail_row("Lot 4", 40, QO_DB_IO_ERROR, u"Violation of PRIMARY KEY constraint"), 0);
  EXPECT_EQ(stream_->common.xerr.dbms_code, 0) << "the stream's error is cleared";
  EXPECT_EQ(fail_row("Lot 5", 5000000000LL, QO_NO_ROWS_UPDATED, u"ignored"), 0);

  const struct {
    int64_t id;
    const char* name;
    const char* message;
  } want[] = {{40, "Lot 4", "Violation of PRIMARY KEY constraint"}, {5000000000LL, "Lot 5", "No rows were updated"}};
  for (const auto& w : want) {
    int64_t id = 0;
    VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
    ASSERT_EQ(DB_stream_archive_error_next(stream_, &id, name, message), 0);
    EXPECT_EQ(id, w.id);
    EXPECT_EQ(vyr::core::narrow(name), w.name);
    EXPECT_EQ(vyr::core::narrow(message), w.message);
  }
  int64_t id = 7;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  EXPECT_EQ(DB_stream_archive_error_next(stream_, &id, name, message), QO_NO_MORE_ROWS);
  EXPECT_EQ(id, 0);

  // Outside an import nothing is recorded and the failure stays.
  stream_->archive_import = 0;
  EXPECT_EQ(fail_row("Lot 6", 6, QO_DB_IO_ERROR, u"x"), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_stream_archive_error_next(stream_, &id, name, message), QO_NO_MORE_ROWS);
}

// The row that fills the list to 1,000 entries is recorded and ends the import with its
// failure; later failures are not recorded.
TEST_F(MssArchiveErrors, TheFailureThatFillsTheListEndsTheImport) {
  for (int i = 1; i < kArchiveErrorsMax; ++i) ASSERT_EQ(fail_row("n", i, QO_DB_IO_ERROR, u"dup"), 0) << i;
  EXPECT_EQ(fail_row("last", 1000, QO_DB_IO_ERROR, u"dup"), QO_DB_IO_ERROR);
  EXPECT_EQ(stream_->common.xerr.dbms_code, 2627) << "its error is the caller's";
  EXPECT_EQ(fail_row("over", 1001, QO_DB_IO_ERROR, u"dup"), QO_DB_IO_ERROR);
  int64_t id = 0, last = 0;
  int read = 0;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  while (DB_stream_archive_error_next(stream_, &id, name, message) == 0) ++read, last = id;
  EXPECT_EQ(read, kArchiveErrorsMax);
  EXPECT_EQ(last, 1000);
}

// The import is started on the stream, which then records; whether unread failures
// remain is asked at any time, and a new start empties the list and its reading.
TEST_F(MssArchiveErrors, AnImportStartsEmptyAndTellsWhetherFailuresWaitToBeRead) {
  stream_->archive_import = 0;
  EXPECT_EQ(DB_stream_archive_import_error(stream_), QO_FAILURE) << "nothing recorded before a start";
  EXPECT_EQ(fail_row("Lot 1", 1, QO_DB_IO_ERROR, u"dup"), QO_DB_IO_ERROR) << "no import yet";
  ASSERT_EQ(DB_stream_archive_import_edit(stream_), 0);
  EXPECT_EQ(stream_->archive_import, 1);
  EXPECT_EQ(DB_stream_archive_import_error(stream_), QO_FAILURE);
  ASSERT_EQ(fail_row("Lot 2", 2, QO_DB_IO_ERROR, u"dup"), 0);
  ASSERT_EQ(fail_row("Lot 3", 3, QO_DB_IO_ERROR, u"dup"), 0);
  EXPECT_EQ(DB_stream_archive_import_error(stream_), 0);
  int64_t id = 0;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  ASSERT_EQ(DB_stream_archive_error_next(stream_, &id, name, message), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(DB_stream_archive_import_error(stream_), 0) << "one still unread";
  ASSERT_EQ(DB_stream_archive_error_next(stream_, &id, name, message), 0);
  EXPECT_EQ(DB_stream_archive_import_error(stream_), QO_FAILURE) << "every failure read";

  // A second start forgets the first import's rows: the list has room for 1,000 again.
  ASSERT_EQ(DB_stream_archive_import_edit(stream_), 0);
  EXPECT_EQ(DB_stream_archive_error_next(stream_, &id, name, message), QO_NO_MORE_ROWS);
  for (int i = 1; i < kArchiveErrorsMax; ++i) ASSERT_EQ(fail_row("n", i, QO_DB_IO_ERROR, u"dup"), 0) << i;
  EXPECT_EQ(fail_row("last", 1000, QO_DB_IO_ERROR, u"dup"), QO_DB_IO_ERROR);
  EXPECT_EQ(DB_stream_archive_import_edit(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_archive_import_error(nullptr), QO_INVALID_POINTER);
}

}  // namespace
