// The settings a client makes on a stream before its operation: kept until the close,
// which returns each to its default; a cursor type is not taken (the stream's
// statements have one cursor, whatever the client asks); Informix keeps no row locks,
// so the row-locking flags stay 0 whatever the client asks and its lock tables never
// exist.
#include <cstdint>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

class InformixStreamSettings : public ifxtest::ScriptedStream {};

TEST_F(InformixStreamSettings, SettingsLastUntilTheCloseReturnsThemToTheirDefaults) {
  EXPECT_EQ(stream_->cursor_type, -1) << "the default after init";
  EXPECT_EQ(DB_stream_set_cursor_type(stream_, 2), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_stream_set_schema_edit_mode(stream_, 1), 0);
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(stream_, 1), 0);
  EXPECT_EQ(stream_->cursor_type, -1) << "no cursor type kept";
  EXPECT_EQ(stream_->schema_edit_mode, 1);
  EXPECT_EQ(stream_->noreg_insert_mode, 1);
  ASSERT_EQ(DB_stream_close(stream_, 0, 0), 0);
  EXPECT_EQ(stream_->cursor_type, -1);
  EXPECT_EQ(stream_->schema_edit_mode, 0);
  EXPECT_EQ(stream_->noreg_insert_mode, 0);
  EXPECT_EQ(DB_stream_set_cursor_type(nullptr, 1), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_stream_set_schema_edit_mode(nullptr, 1), 0) << "nothing to keep it in, nothing refused";
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(nullptr, 1), 0);
}

TEST_F(InformixStreamSettings, RowLockingStaysOffAndTheLockTablesNeverExist) {
  const std::string before = odbc_.statements();
  int32_t report = 7, flags = 7;
  EXPECT_EQ(DB_stream_set_rowlocking(stream_, 3, &report), 0);
  EXPECT_EQ(DB_stream_get_rowlocking(stream_, &flags), 0);
  EXPECT_EQ(flags, 0);
  const DB_REGINFO reg{};
  EXPECT_EQ(DB_row_lock_table_create(inst_, &reg, nullptr, nullptr), 0);
  EXPECT_EQ(DB_row_lock_table_truncate(inst_, &reg), 0);
  EXPECT_EQ(DB_row_lock_table_drop(inst_, &reg), 0);
  int32_t count = 7;
  int64_t* ids = reinterpret_cast<int64_t*>(&count);
  VYRWCHAR** users = reinterpret_cast<VYRWCHAR**>(&count);
  EXPECT_EQ(DB_row_lock_get_by_user(stream_, u"editor1", &count, &ids, &users), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(users, nullptr);
  EXPECT_EQ(odbc_.statements(), before) << "nothing asked of the DBMS";
}

}  // namespace
