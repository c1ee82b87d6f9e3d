// Array inserts on Informix: the set-up takes the caller's definitions of the described
// columns (their count must be the statement's, none set up is refused) and the rows then
// bind as single inserts do; the row-lock set-up an edit asks for first has nothing to do.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// Runs an array insert against a scripted driver: the table insert is set up first, the array
// set-up then checks the caller's column definitions against it, and rows are executed one at a
// time through the ordinary insert call. Comparing the statements seen before and after a call
// shows which calls send nothing.
class InformixArrayInsert : public ifxtest::ScriptedStream {
 protected:
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  static DB_COLUMN_DEF def(const char16_t* name, int32_t type, int32_t size) {
    DB_COLUMN_DEF d{};
    vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, name);
    d.type = type;
    d.size = size;
    d.nullable = 1;
    return d;
  }
};

TEST_F(InformixArrayInsert, TheDescribedColumnsTakeTheRowsAndOtherCountsAreRefused) {
  const DB_COLUMN_DEF defs[] = {def(u"name", DB_CT_STRING, 40), def(u"kind", DB_CT_INTEGER, 10)};
  // The definitions are good and their count is right; the call fails only because the table
  // insert must be set up first.
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 1), QO_NOT_SET_UP) << "no insert set up";

  expect("SELECT name, kind FROM ann.roads");
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.column("kind", SQL_INTEGER, 10, 0, true);
  expect("INSERT INTO ann.roads (name, kind) VALUES (?,?)");
  odbc_.binds({"Main", "3"});
  // Both rows run through one INSERT, so the script queues a second execution with its own binds
  // instead of a second statement.
  odbc_.next_execution();
  odbc_.binds({"<null>", "4"});
  const VYRWCHAR* columns[] = {u"name", u"kind"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"ann.roads", nullptr, 0, 2, columns, nullptr), 0);
  const std::string sent = odbc_.seen_statements();
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 1, defs, 1), QO_INVALID_PARAM_VALUE) << "one column short";
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 3, defs, 1), QO_INVALID_PARAM_VALUE) << "one column too many";
  EXPECT_EQ(DB_stream_init_array_insert(stream_, 2, nullptr, 1), QO_INVALID_POINTER);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs, 1), 0);
  EXPECT_EQ(odbc_.seen_statements(), sent) << "the set-up sends nothing";

  VYRWCHAR name[41] = u"Main";
  int32_t kind = 3;
  // The array holds addresses, so setting kind to 4 later changes the second row without building
  // it again.
  void* values[] = {name, &kind};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, values, 1, 0), 0);
  kind = 4;
  // The name buffer still holds Main; the indicator alone makes the column NULL.
  int16_t no_name[] = {DB_IND_NULL, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, no_name, values, 1, 0), 0);
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream_), 0);
  EXPECT_TRUE(odbc_.ok()) << odbc_.statements();
}

TEST_F(InformixArrayInsert, TheRowLockSetUpSucceedsAndSendsNothing) {
  DB_REGINFO reg{};
  reg.registration_id = 3;
  const std::string sent = odbc_.seen_statements();
  EXPECT_EQ(DB_row_lock_init(stream_, &reg, 0x101, 1, 100, 0x2), 0);
  // Null pointers succeed too, so a 0 from this call does not show that a row was locked.
  EXPECT_EQ(DB_row_lock_init(nullptr, nullptr, 0x8, 0, 0, 0), 0);
  EXPECT_EQ(odbc_.seen_statements(), sent);
}

}  // namespace
