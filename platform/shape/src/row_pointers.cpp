/*
 * Allocates and frees the array of value buffers that receives one row, with one buffer for each
 * column definition. The column type decides both the size of a buffer and what else hangs from
 * it, so allocation and release must be given the same definitions and count. Buffers start
 * zeroed, which lets release run on a row that was never filled or only partly allocated.
 */
#include "vyr/shape/row_pointers.h"

#include <cstdlib>

#include "vyr/backend/stream_query.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

bool long_value(int32_t type) {
  return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB || type == DB_CT_XML;
}

size_t value_size(const DB_COLUMN_DEF& d) {
  switch (d.type) {
    case DB_CT_SMALLINT: return sizeof(int16_t);
    case DB_CT_INTEGER: return sizeof(int32_t);
    case DB_CT_RASTER: return sizeof(QO_RASTERATTR);
    case DB_CT_FLOAT: return sizeof(float);
    case DB_CT_DOUBLE: return sizeof(double);
    case DB_CT_INT64: return sizeof(int64_t);
    case DB_CT_DATE: return sizeof(DB_DATE_VALUE);
    case DB_CT_SHAPE: return sizeof(COMPRESSED_FEATURE);
    case DB_CT_STRING:
    case DB_CT_UUID:
    // Room for the terminator is added to the declared length: size 20 gives 21 characters, and a
    // zero or negative size still gives one.
    case DB_CT_NSTRING: return (size_t(d.size > 0 ? d.size : 0) + 1) * sizeof(VYRWCHAR);
    default:
      if (long_value(d.type)) return sizeof(DB_BLOB_VALUE);
      return sizeof(int64_t);  // a column only reported as present or NULL
  }
}

}  // namespace

extern "C" {

void MUB_free_row_pointers(int16_t count, const DB_COLUMN_DEF* defs, void** values) {
  if (!values) return;
  for (int16_t i = 0; i < count; ++i) {
    if (!values[i]) continue;
    // Nested memory goes first, since its pointers live in the buffer freed at the end of the
    // loop. Without defs only the buffers and the array are freed.
    if (defs && defs[i].type == DB_CT_SHAPE) MUB_comp_feature_free(static_cast<COMPRESSED_FEATURE*>(values[i]));
    if (defs && long_value(defs[i].type)) std::free(static_cast<DB_BLOB_VALUE*>(values[i])->data);
    if (defs && defs[i].type == DB_CT_RASTER) {
      auto* raster = static_cast<QO_RASTERATTR*>(values[i]);
      // The allocators differ: bands must come from malloc, while object and pixel_block must come
      // from new.
      std::free(raster->bands);
      // A value that lives wholly in the raster value brought its content or pixel block.
      delete raster->object;
      delete raster->pixel_block;
    }
    std::free(values[i]);
  }
  std::free(values);
}

int32_t MUB_allocate_row_pointers(int16_t count, const DB_COLUMN_DEF* defs, void*** values) {
  if (!values || (count > 0 && !defs)) return QO_INVALID_POINTER;
  *values = nullptr;
  if (count <= 0) return 0;
  auto** out = static_cast<void**>(std::calloc(size_t(count), sizeof(void*)));
  if (!out) return QO_OUT_OF_MEMORY;
  for (int16_t i = 0; i < count; ++i) {
    out[i] = std::calloc(1, value_size(defs[i]));
    bool ok = out[i] != nullptr;
    if (ok && long_value(defs[i].type)) {
      auto* b = static_cast<DB_BLOB_VALUE*>(out[i]);
      // Long values start with one piece of space, and capacity records how much data can hold.
      b->data = static_cast<uint8_t*>(std::malloc(DB_LONG_VALUE_PIECE));
      b->capacity = b->data ? DB_LONG_VALUE_PIECE : 0;
      ok = b->data != nullptr;
    }
    if (!ok) {
      // Passing i + 1 includes the column that failed. Its slot is either null and skipped, or a
      // long value whose null data is harmless to free.
      MUB_free_row_pointers(int16_t(i + 1), defs, out);
      return QO_OUT_OF_MEMORY;
    }
  }
  *values = out;
  return 0;
}

}  // extern "C"
