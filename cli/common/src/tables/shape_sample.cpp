// A shape sampled through a stream of its own: the stream's described columns and row
// buffers, released at the end with the stream's failure put back on the instance.
#include "vyr/cli/tables/shape_sample.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/row_pointers.h"
#include "vyr/shape/shape.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

constexpr int32_t kSampleRowBytes = 60000;
constexpr int32_t kSampleZ = 0x10000;
constexpr int32_t kSampleM = 0x80000;

// A temporary stream with its described columns and row buffers, all released at the end.
class ShapeSampleStream {
 public:
  explicit ShapeSampleStream(DB_INSTANCE* inst) : inst_(inst) {}
  ~ShapeSampleStream() {
    if (values_) MUB_free_row_pointers(count_, defs_, values_);
    if (stream_) {
      DB_stream_free(stream_);
      std::free(stream_);
    }
    std::free(defs_);
    // The stream's end commits, which clears the instance's error: the failure goes back after it.
    if (failed_) db_instance_set_xerr(inst_, &error_);
  }
  ShapeSampleStream(const ShapeSampleStream&) = delete;
  ShapeSampleStream& operator=(const ShapeSampleStream&) = delete;

  // Prepares and describes the text on a stream of the user's (the stream keeps the name).
  int open(const Text& user, const Text& sql) {
    user_ = user;
    DB_STREAM_OPTIONS options{};
    options.maxbufsize = kSampleRowBytes;
    options.maxarraysize = 1;
    const DB_STREAM_CALLER caller{user_.c_str(), nullptr};
    if (int rc = DB_stream_init(&stream_, inst_, &caller, &options)) return rc;
    if (int rc = DB_stream_prepare_sql(stream_, sql.c_str(), 0)) return rc;
    return DB_stream_describe_sql(stream_, nullptr, &count_, &defs_, nullptr, nullptr);
  }
  // The first shape column at `preferred` or after; -1 for none.
  int16_t shape_column(int16_t preferred) const {
    if (preferred >= 0 && preferred < count_ && defs_[preferred].type == DB_CT_SHAPE) return preferred;
    for (int16_t i = 0; i < count_; ++i)
      if (defs_[i].type == DB_CT_SHAPE) return i;
    return -1;
  }
  int execute() {
    const int32_t rc = MUB_allocate_row_pointers(count_, defs_, &values_);
    if (rc != 0) return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
    indicators_.assign(size_t(count_), DB_IND_NULL);
    return DB_stream_execute_query(stream_, 0, 0, nullptr, values_);
  }
  int fetch() { return DB_stream_fetch_row(stream_, 0, values_, indicators_.data(), nullptr, nullptr); }
  bool is_null(int16_t column) const { return indicators_[size_t(column)] == DB_IND_NULL; }
  const COMPRESSED_FEATURE* shape(int16_t column) const {
    return static_cast<const COMPRESSED_FEATURE*>(values_[column]);
  }
  // The SRID the stream took from the column's values; -999 while it has none.
  int32_t recorded_srid() const {
    const QO_LAYER* layer = stream_ ? common_state(stream_)->layer : nullptr;
    if (!layer || !layer->coordref || layer->coordref->srid == -1) return kSampleSridUnknown;
    return layer->coordref->srid;
  }
  // The stream's error goes to the instance; the shape library's lack of memory is -12.
  int failed(int rc) {
    if (stream_) {
      db_instance_copy_stream_xerr(stream_, inst_);
      error_ = common_state(stream_)->xerr;
      failed_ = true;
    }
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }

 private:
  DB_INSTANCE* inst_;
  Text user_;
  DB_STREAM* stream_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  void** values_ = nullptr;
  std::vector<int16_t> indicators_;
  DB_XERR error_{};
  bool failed_ = false;
};

// The z and m bits of a shape held in its transfer form: the flag byte at offset 5.
int32_t ss_transfer_form_zm(const COMPRESSED_FEATURE* f) {
  if (!f->data || f->data_size < 9) return 0;
  int32_t flags = 0;
  if (!MUB_decode_varLONG(f->data + 5, f->data + f->data_size, &flags)) return 0;
  return ((flags & 1) ? kSampleZ : 0) | ((flags & 2) ? kSampleM : 0);
}

bool ss_carries_transfer_form(const COMPRESSED_FEATURE* f) { return f->data != nullptr && f->data_size > 0; }

// The sampled row: its shape's type, the SRID the stream took and the z/m flags; no row
// is a column without shapes.
}  // namespace

int shape_sample_row(DB_INSTANCE* inst, const Text& user, const Text& sql, ShapeSample* sample) {
  ShapeSampleStream s(inst);
  int rc = s.open(user, sql);
  if (rc == 0) rc = s.execute();
  if (rc == 0) rc = s.fetch();
  if (rc == QO_NO_MORE_ROWS) {
    sample->srid = kSampleSridNoShape;
    return 0;
  }
  if (rc != 0) return s.failed(rc);
  const int16_t shape = s.shape_column(0);
  if (shape >= 0 && !s.is_null(shape)) {
    const COMPRESSED_FEATURE* f = s.shape(shape);
    sample->shape_type = f->entity;
    sample->srid = s.recorded_srid();
    if (ss_carries_transfer_form(f)) sample->zm_flags = ss_transfer_form_zm(f);
  }
  return 0;
}

// The first non-NULL shape of the query's spatial column decides the sample.
namespace {

int ss_sample_query(DB_INSTANCE* inst, const Text& user, const Text& sql, int16_t column, ShapeSample* sample,
                    KxCoordRef* ref) {
  ShapeSampleStream s(inst);
  int rc = s.open(user, sql);
  if (rc != 0) return s.failed(rc);
  const int16_t shape = s.shape_column(column);
  if (shape < 0) return QO_NO_SPATIAL_COLUMN;
  if ((rc = s.execute()) != 0) return s.failed(rc);
  while ((rc = s.fetch()) == 0) {
    if (s.is_null(shape)) continue;
    const COMPRESSED_FEATURE* f = s.shape(shape);
    sample->shape_type = f->entity;
    if (!ss_carries_transfer_form(f)) {
      sample->srid = kSampleSridNoShape;
      return 0;
    }
    sample->zm_flags = ss_transfer_form_zm(f);
    sample->srid = s.recorded_srid();
    if (sample->srid == kSampleSridUnknown) {
      sample->srid = kSampleSridNoShape;
      return 0;
    }
    return DB_table_get_coordref(inst, nullptr, nullptr, nullptr, sample->srid, ref);
  }
  if (rc != QO_NO_MORE_ROWS) return s.failed(rc);
  if (sample->srid == kSampleSridUnknown) sample->srid = kSampleSridNoShape;
  return 0;
}

}  // namespace

int shape_sample_query(DB_INSTANCE* inst, const Text& user, const VYRWCHAR* sql, int (*check)(const Text& sql),
                       int16_t* count, DB_COLUMN_DEF** defs, int32_t* spatial_kind, ShapeSample* sample,
                       KxCoordRef* ref) {
  *count = 0;
  *defs = nullptr;
  *spatial_kind = 0;
  *sample = ShapeSample{};
  const Text text = vyr::core::wstr(sql);
  if (int rc = check(text)) return rc;
  int16_t n = 0;
  DB_COLUMN_DEF* described = nullptr;
  int32_t *sizes = nullptr, *types = nullptr, *kinds = nullptr;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareOnPrimary(inst, nullptr, text);
  if (rc == 0) rc = cursor.getColumnDefsEx(&n, &described, &sizes, &types, &kinds);
  cursor.reset();
  std::free(sizes);
  std::free(types);
  if (rc != 0) {
    std::free(described);
    std::free(kinds);
    return rc;
  }
  int16_t column = -1;
  int spatial = 0;
  for (int16_t i = 0; kinds && i < n; ++i) {
    if (kinds[i] != 1 && kinds[i] != 2) continue;
    if (spatial++ == 0) column = i, *spatial_kind = kinds[i];
  }
  std::free(kinds);
  *count = n;
  *defs = described;
  if (spatial != 1) {
    *spatial_kind = 0;
    sample->srid = kSampleSridNoShape;
    if (int r = db_coordref_set_default(ref)) return r;
    ref->srid = kSampleSridNoShape;
    return spatial == 0 ? QO_NO_SPATIAL_COLUMN : QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  rc = ss_sample_query(inst, user, text, column, sample, ref);
  return rc == QO_ROW_NOEXIST ? 0 : rc;
}

int32_t db_entity_mask_of_shape_type(int32_t shape_type) {
  switch (shape_type) {
    case 2:
      return 4;
    case 4:
    case 260:
      return 0x40008;
    case 8:
      return 16;
    case 257:
      return 0x40002;
    case 258:
      return 0x40004;
    case 264:
      return 0x40010;
    default:
      return 2;
  }
}

}  // namespace vyr::cli
