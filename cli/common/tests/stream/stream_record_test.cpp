// The shared head of a CLI stream record without a connection: the archive import's
// error list (what a failed row records, when the import goes on, the read-back order)
// and the edit extent a stream's writes leave for its layer record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/cli/stream/archive_errors.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::cli::StreamRecord;

// The record is zero-filled by its maker; the tests make it so too.
struct Record {
  StreamRecord s{};
  DB_COLUMN_DEF defs[2]{};
  Record() {
    defs[0].type = DB_CT_INT64;
    defs[1].type = DB_CT_STRING;
    s.columns = defs;
    s.column_count = 2;
    s.archive_id_column = 1;
    s.archive_name_column = 2;
  }
  ~Record() { vyr::cli::db_stream_archive_errors_free(&s); }
};

void fail_with(StreamRecord& s, const char16_t* message) {
  vyr::core::wcopy(s.common.xerr.message, DB_XERR_MSG_LEN, message);
  s.common.xerr.code = QO_DB_IO_ERROR;
}

TEST(CliArchiveErrors, FailedRowsAreRecordedAndReadBackInOrder) {
  Record r;
  int64_t id = 0;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  // Off: the failure stays the caller's and nothing is kept.
  int status = QO_DB_IO_ERROR;
  vyr::cli::db_stream_archive_error_add(&r.s, nullptr, nullptr, &status);
  EXPECT_EQ(status, QO_DB_IO_ERROR);
  EXPECT_EQ(vyr::cli::db_stream_archive_import_error(&r.s), QO_FAILURE);

  ASSERT_EQ(vyr::cli::db_stream_archive_import_edit(&r.s), 0);
  int64_t row = 7;
  char text[] = "parcel";
  void* values[] = {&row, text};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
  fail_with(r.s, u"duplicate key");
  vyr::cli::db_stream_archive_error_add(&r.s, indicators, values, &status);
  // Recorded: the import goes on with the stream's error cleared.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r.s.common.xerr.message[0], 0);
  status = QO_NO_ROWS_UPDATED;
  indicators[1] = DB_IND_NULL;
  row = 9;
  vyr::cli::db_stream_archive_error_add(&r.s, indicators, values, &status);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(vyr::cli::db_stream_archive_import_error(&r.s), 0);
  ASSERT_EQ(vyr::cli::db_stream_archive_error_next(&r.s, &id, name, message), 0);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(std::u16string(name), u"parcel");
  EXPECT_EQ(std::u16string(message), u"duplicate key");
  ASSERT_EQ(vyr::cli::db_stream_archive_error_next(&r.s, &id, name, message), 0);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(std::u16string(message), u"No rows were updated");
  EXPECT_EQ(vyr::cli::db_stream_archive_error_next(&r.s, &id, name, message), QO_NO_MORE_ROWS);
  EXPECT_EQ(vyr::cli::db_stream_archive_import_error(&r.s), QO_FAILURE);
  // A new import starts empty.
  ASSERT_EQ(vyr::cli::db_stream_archive_import_edit(&r.s), 0);
  EXPECT_EQ(vyr::cli::db_stream_archive_import_error(&r.s), QO_FAILURE);
}

TEST(CliArchiveErrors, TheFailureThatFillsTheListEndsTheImport) {
  Record r;
  ASSERT_EQ(vyr::cli::db_stream_archive_import_edit(&r.s), 0);
  int status = 0;
  for (int32_t i = 1; i < vyr::cli::kArchiveErrorsMax; ++i) {
    status = QO_DB_IO_ERROR;
    vyr::cli::db_stream_archive_error_add(&r.s, nullptr, nullptr, &status);
    ASSERT_EQ(status, 0) << i;
  }
  fail_with(r.s, u"the last one");
  status = QO_DB_IO_ERROR;
  vyr::cli::db_stream_archive_error_add(&r.s, nullptr, nullptr, &status);
  EXPECT_EQ(status, QO_DB_IO_ERROR);
  EXPECT_EQ(std::u16string(r.s.common.xerr.message), u"the last one");
  int64_t id = -1;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  int32_t read = 0;
  while (vyr::cli::db_stream_archive_error_next(&r.s, &id, name, message) == 0) ++read;
  EXPECT_EQ(read, vyr::cli::kArchiveErrorsMax);
}

constexpr vyr::cli::LayerZmFlags kZm{0x10000, 0x80000};

void empty(double* lo, double* hi) { *lo = DB_ENVELOPE_EMPTY_MIN, *hi = DB_ENVELOPE_EMPTY_MAX; }

TEST(CliEditExtent, TheLayerRecordWidensByWhatTheEditsWrote) {
  QO_LAYER layer{};
  layer.eflags = kZm.z;  // z values, no measures
  layer.minx = layer.miny = 0, layer.maxx = layer.maxy = 10;
  empty(&layer.minz, &layer.maxz);
  layer.minm = 1, layer.maxm = 2;
  StreamRecord s{};
  s.common.layer = &layer;
  vyr::cli::db_stream_empty_edit_xy(&s);
  empty(&s.edit_z[0], &s.edit_z[1]);
  empty(&s.edit_m[0], &s.edit_m[1]);

  // Nothing written: the record as it was.
  QO_LAYER out{};
  ASSERT_EQ(vyr::cli::db_layer_update_extent(&s, &out), 0);
  EXPECT_EQ(out.maxx, 10);
  EXPECT_EQ(out.minz, DB_ENVELOPE_EMPTY_MIN);

  const double a[4] = {-5, 2, 4, 20}, b[4] = {1, -1, 30, 3};
  const double z[2] = {3, 4}, z2[2] = {-1, 2}, m[2] = {5, 6};
  vyr::cli::db_stream_extend_edit_extent(&s, a, z, m, kZm);
  vyr::cli::db_stream_extend_edit_extent(&s, b, z2, m, kZm);
  // Measures a layer without them does not keep stay empty.
  EXPECT_GT(s.edit_m[0], s.edit_m[1]);
  ASSERT_EQ(vyr::cli::db_layer_update_extent(&s, &out), 0);
  EXPECT_EQ(out.minx, -5);
  EXPECT_EQ(out.miny, -1);
  EXPECT_EQ(out.maxx, 30);
  EXPECT_EQ(out.maxy, 20);
  // An empty z range takes the edits'; the kept measures stand.
  EXPECT_EQ(out.minz, -1);
  EXPECT_EQ(out.maxz, 4);
  EXPECT_EQ(out.minm, 1);
  EXPECT_EQ(out.maxm, 2);

  // An empty layer envelope takes the edits' whole.
  layer.minx = 1, layer.maxx = 0;
  ASSERT_EQ(vyr::cli::db_layer_update_extent(&s, &out), 0);
  EXPECT_EQ(out.minx, -5);
  EXPECT_EQ(out.maxy, 20);

  // No layer: a failure; no record: a missing argument.
  s.common.layer = nullptr;
  EXPECT_EQ(vyr::cli::db_layer_update_extent(&s, &out), QO_FAILURE);
  EXPECT_EQ(vyr::cli::db_layer_update_extent(nullptr, &out), QO_INVALID_POINTER);
}

TEST(CliEditExtent, MeasuresWidenOnlyWhereTheLayerKeepsThem) {
  QO_LAYER layer{};
  layer.eflags = kZm.m;
  StreamRecord s{};
  s.common.layer = &layer;
  vyr::cli::db_stream_empty_edit_xy(&s);
  empty(&s.edit_z[0], &s.edit_z[1]);
  empty(&s.edit_m[0], &s.edit_m[1]);
  const double env[4] = {0, 0, 1, 1}, z[2] = {7, 8};
  const double none[2] = {std::nan(""), std::nan("")}, m[2] = {2, 9};
  vyr::cli::db_stream_extend_edit_extent(&s, env, z, none, kZm);
  // No measures written: still empty; z not kept by the layer: untouched.
  EXPECT_GT(s.edit_m[0], s.edit_m[1]);
  EXPECT_GT(s.edit_z[0], s.edit_z[1]);
  vyr::cli::db_stream_extend_edit_extent(&s, env, z, m, kZm);
  EXPECT_EQ(s.edit_m[0], 2);
  EXPECT_EQ(s.edit_m[1], 9);
}

}  // namespace
