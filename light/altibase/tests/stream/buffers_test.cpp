// The statement steps of the Altibase build through the scripted driver: the text
// prepared as given on a fresh statement, the attribute buffer grown to the described
// short columns, ODBC 3 timestamps in date buffers, and long values read whole in
// pieces of 60,000 bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ab_scripted.h"
#include "stream/ab_stream_buffers.h"
#include "vyr/layer_record.h"
#include "vyr/light/light_row_buffers.h"
#include "vyr/light/odbc/light_shapes.h"

namespace {

using namespace vyr::altibase;

constexpr const char* kSelect = "SELECT ID, NAME, SEEN, NOTE, SHAPE FROM ROADS";

class AbBuffers : public abtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    DB_STREAM_OPTIONS options{};
    options.attrbufsize = 8;  // far too small: the columns decide
    options.shapeptsbufsize = 60000;
    stream_ = new_stream(options);
    layer_.layer_id = LIGHT_STREAM_OWN_LAYER_ID;
    stream_->common.layer = &layer_;
  }
  void TearDown() override {
    vyr::light::db_stream_release_columns(stream_);
    db_cli_free_cursor(&stream_->sql.cursor);
    stream_->common.layer = nullptr;
    std::free(stream_);
    Scripted::TearDown();
  }
  // The description of kSelect as the describe leaves it.
  void describe() {
    LIGHT_STREAM_SQL& q = stream_->sql;
    const int n = 5;
    q.column_count = n;
    const int16_t types[n] = {SQL_C_SLONG, SQL_C_WCHAR, SQL_C_TYPE_TIMESTAMP, SQL_C_CHAR, SQL_C_BINARY};
    const int32_t lengths[n] = {4, 11, 16, 60000, 60000};
    q.c_types = static_cast<int16_t*>(std::calloc(n, sizeof(int16_t)));
    q.buffer_lengths = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
    q.column_data = static_cast<void**>(std::calloc(n, sizeof(void*)));
    for (int i = 0; i < n; ++i) q.c_types[i] = types[i], q.buffer_lengths[i] = lengths[i];
    columns_[3].type = DB_CT_CLOB;
    q.columns = columns_;
    stream_->spatial_column_index = 4;
  }

  DB_STREAM* stream_ = nullptr;
  QO_LAYER layer_{};
  DB_COLUMN_DEF columns_[5]{};
};

TEST_F(AbBuffers, RowOfShortAndLongColumnsIsFetchedWhole) {
  odbc_.expect(kSelect);
  // Long values over several pieces: the text must come back without a lost character
  // at a piece's end.
  std::string note, shape;
  for (int i = 0; i < 130000; ++i) note += char('a' + i % 26), shape += char(i % 251);
  odbc_.row_bytes({"42", "Main", "2024-05-06 07:08:09", note, shape});
  ASSERT_EQ(db_stream_prepare_sql(stream_, abtest::W(kSelect).c_str()), 0);
  ASSERT_NE(stream_->sql.cursor, nullptr);
  describe();
  ASSERT_EQ(stream_->sql.cursor->executeBound(), SQL_SUCCESS);
  ASSERT_EQ(db_init_attr_array(stream_), 0);
  LIGHT_STREAM_SQL& q = stream_->sql;
  // 4 -> 8, 11 wide characters -> 22 bytes -> 24, the timestamp 16.
  EXPECT_EQ(q.array_buffer_size, 48);
  EXPECT_EQ(q.buffer_lengths[1], 22);
  EXPECT_EQ(q.rows_per_fetch, 1);
  ASSERT_EQ(q.date_count, 1) << "an ODBC 3 timestamp has a date buffer";
  EXPECT_EQ(q.column_data[2], q.date_buffers[0]);
  EXPECT_EQ(q.long_count, 2);

  ASSERT_EQ(db_array_fetch_attrs(stream_), 0);
  int32_t id = 0;
  std::memcpy(&id, q.column_data[0], 4);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(abtest::N(static_cast<const VYRWCHAR*>(q.column_data[1])), "Main");
  SQL_TIMESTAMP_STRUCT ts{};
  std::memcpy(&ts, q.column_data[2], sizeof ts);
  EXPECT_EQ(ts.year, 2024);
  EXPECT_EQ(ts.second, 9);
  ASSERT_EQ(q.lengths[3], SQLLEN(note.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(q.column_data[3]), note.size()), note);
  ASSERT_EQ(q.lengths[4], SQLLEN(shape.size()));
  EXPECT_EQ(std::string(static_cast<const char*>(q.column_data[4]), shape.size()), shape);
  EXPECT_EQ(db_array_fetch_attrs(stream_), QO_NO_MORE_ROWS);
  EXPECT_EQ(db_free_attribute_buffers(stream_, 0), 0);
  EXPECT_EQ(q.array_buffer, nullptr);
  EXPECT_EQ(q.array_buffer_size, -1);
}

TEST_F(AbBuffers, FailedPrepareIsTheStreamsErrorAndLeavesNoStatement) {
  odbc_.expect("SELECT NOPE FROM ROADS");
  odbc_.fail_prepare("42S02", -1, "table not found");
  const int rc = db_stream_prepare_sql(stream_, u"SELECT NOPE FROM ROADS");
  EXPECT_NE(rc, 0);
  EXPECT_EQ(rc, db_cli_map_sqlstate(u"42S02", -1));
  EXPECT_EQ(stream_->sql.cursor, nullptr);
  EXPECT_EQ(stream_->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(stream_->common.xerr.dbms_code, -1);
  EXPECT_EQ(count_in_log("db_stream_prepare_sql"), 0u) << "this build writes no trace";
}

}  // namespace
