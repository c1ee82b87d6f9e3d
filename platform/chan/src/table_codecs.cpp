// Index definitions and column metadata on the channel, from the channel's own calls.
#include <vyr/chan/table_codecs.h>

#include <cstdlib>
#include <cstring>

#include <vyr/chan/shape_records.h>
#include <vyr/errors.h>

namespace {

// Evaluates the expression once and returns a nonzero result from the calling function, so the
// first failed channel call ends the record. The do/while wrapper makes it one statement, which
// lets it stand as the body of an unbraced for. It jumps over any cleanup further down, so
// CH_read_index_def, which owns buffers midway, carries rc by hand instead.
#define PUT(expr)                           \
  do {                                      \
    if (int32_t rc_ = (expr)) return rc_;   \
  } while (0)

// The scalar fields of a column's metadata, in record order.
int32_t* metadata_ints(DB_COLUMN_METADATA* c, int i) {
  // The entries are addresses inside *c, so one table serves both the writer, which loads through
  // them, and the reader, which stores through them. Moving an entry changes the record for both
  // directions.
  int32_t* f[] = {&c->column_type, &c->spatial_kind,   &c->nullable,         &c->column_privilege,
                  &c->has_decimals, &c->size,          &c->decimal_digits,   &c->suppress_default,
                  &c->serial,       &c->unique,        &c->readonly};
  return f[i];
}
// Must equal the number of entries in metadata_ints: a larger value would index past the table, a
// smaller one would drop the last fields from the record.
constexpr int kMetadataInts = 11;

}  // namespace

extern "C" {

// The number of definitions is not sent, so the reader has to be given the same count. Each record
// does carry its own column_count, ahead of that many name and order pairs.
int32_t CH_write_index_def(VYR_CHANNEL* ch, int32_t count, const DB_INDEX_DESC* defs) {
  if (count < 0 || (count > 0 && !defs)) return QO_INVALID_PARAM_VALUE;
  for (int32_t i = 0; i < count; ++i) {
    const DB_INDEX_DESC& d = defs[i];
    if (d.column_count < 0 || (d.column_count > 0 && (!d.column_names || !d.sort_orders)))
      return QO_INVALID_PARAM_VALUE;
    PUT(CH_write_nstring(ch, d.index_name));
    PUT(CH_write_long(ch, d.unique));
    PUT(CH_write_short(ch, d.column_count));
    for (int16_t k = 0; k < d.column_count; ++k) {
      PUT(CH_write_nstring(ch, d.column_names[k]));
      PUT(CH_write_long(ch, d.sort_orders[k]));
    }
  }
  return 0;
}

// On success each record with columns owns two calloc'd arrays, to be released with
// CH_index_defs_free. On failure that call has already been made here.
int32_t CH_read_index_def(VYR_CHANNEL* ch, int32_t count, DB_INDEX_DESC* defs) {
  if (count < 0 || (count > 0 && !defs)) return QO_NET_FAILURE;
  // Null pointers from the start let CH_index_defs_free run on a record that failed before its
  // arrays were allocated.
  std::memset(defs, 0, sizeof(DB_INDEX_DESC) * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    DB_INDEX_DESC& d = defs[i];
    int16_t n = 0;
    int32_t rc = CH_read_safe_string(ch, d.index_name, DB_INDEX_NAME_LEN);
    if (rc == 0) rc = CH_read_long(ch, &d.unique);
    if (rc == 0) rc = CH_read_short(ch, &n);
    if (rc == 0 && n < 0) rc = QO_NET_FAILURE;
    if (rc == 0 && n > 0) {
      d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
          std::calloc(static_cast<size_t>(n), sizeof *d.column_names));
      d.sort_orders = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
      if (!d.column_names || !d.sort_orders) rc = QO_CORE_OUT_OF_MEMORY;
      d.column_count = n;
    }
    // Out of memory: the rest of the record is still taken off the channel.
    VYRWCHAR spare[DB_INDEX_COLUMN_LEN];
    int32_t order = 0;
    for (int16_t k = 0; k < n && (rc == 0 || rc == QO_CORE_OUT_OF_MEMORY); ++k) {
      // Turns false once the arrays could not be had; the pairs then land in spare and order, and
      // rc keeps the memory error unless a channel error replaces it.
      bool keep = rc == 0;
      int32_t r = CH_read_safe_string(ch, keep ? d.column_names[k] : spare, DB_INDEX_COLUMN_LEN);
      if (r == 0) r = CH_read_long(ch, keep ? &d.sort_orders[k] : &order);
      if (r != 0) rc = r;
    }
    if (rc != 0) {
      // i + 1 takes in the failing record too, since one or both of its arrays may exist.
      CH_index_defs_free(i + 1, defs);
      return rc;
    }
  }
  return 0;
}

// Releases what the records point to, not the array of records. Clearing the pointers makes a
// second call on the same records harmless.
void CH_index_defs_free(int32_t count, DB_INDEX_DESC* defs) {
  for (int32_t i = 0; defs && i < count; ++i) {
    std::free(defs[i].column_names);
    std::free(defs[i].sort_orders);
    defs[i].column_names = nullptr;
    defs[i].sort_orders = nullptr;
    defs[i].column_count = 0;
  }
}

int32_t CH_write_column_metadata(VYR_CHANNEL* ch, const DB_COLUMN_METADATA* column) {
  if (!column) return QO_INVALID_PARAM_VALUE;
  // metadata_ints needs a non-const record, hence the copy. It is shallow: default_text still
  // belongs to the caller and is not freed here.
  DB_COLUMN_METADATA c = *column;
  PUT(CH_write_nstring(ch, c.name));
  for (int i = 0; i < kMetadataInts; ++i) PUT(CH_write_long(ch, *metadata_ints(&c, i)));
  PUT(CH_write_dynamic_string(ch, c.default_text));
  return CH_write_long(ch, c.shape_flags);
}

int32_t CH_read_column_metadata(VYR_CHANNEL* ch, DB_COLUMN_METADATA* column) {
  std::memset(column, 0, sizeof *column);
  PUT(CH_read_safe_string(ch, column->name, DB_METADATA_NAME_LEN));
  // An early return is enough up to this point, because default_text is still null and nothing is
  // owned.
  for (int i = 0; i < kMetadataInts; ++i) PUT(CH_read_long(ch, metadata_ints(column, i)));
  int32_t rc = CH_read_dynamic_string(ch, &column->default_text);
  if (rc == 0) rc = CH_read_long(ch, &column->shape_flags);
  if (rc != 0) CH_column_metadata_free(1, column);
  return rc;
}

int32_t CH_write_column_metadata_list(VYR_CHANNEL* ch, int16_t count, const DB_COLUMN_METADATA* columns) {
  if (count < 0 || (count > 0 && !columns)) return QO_INVALID_PARAM_VALUE;
  PUT(CH_write_short(ch, count));
  for (int16_t i = 0; i < count; ++i) PUT(CH_write_column_metadata(ch, &columns[i]));
  return 0;
}

int32_t CH_read_column_metadata_list(VYR_CHANNEL* ch, int16_t count, DB_COLUMN_METADATA* columns) {
  int16_t n = 0;
  PUT(CH_read_short(ch, &n));
  // The count on the wire has to match the one the caller sized its array for; otherwise no record
  // is read.
  if (n != count || (count > 0 && !columns)) return QO_NET_FAILURE;
  for (int16_t i = 0; i < count; ++i) {
    if (int32_t rc = CH_read_column_metadata(ch, &columns[i])) {
      // Only the i records before the failing one are freed, as CH_read_column_metadata leaves no
      // text behind when it fails.
      CH_column_metadata_free(i, columns);
      return rc;
    }
  }
  return 0;
}

void CH_column_metadata_free(int32_t count, DB_COLUMN_METADATA* columns) {
  for (int32_t i = 0; columns && i < count; ++i) {
    std::free(columns[i].default_text);
    columns[i].default_text = nullptr;
  }
}

namespace {

// The doubles of a spatial index in wire order.
void index_doubles(SPATIAL_INDEX_INFO* i, double* out[11]) {
  // Entries 0 to 3 travel before dimension_flags and entries 4 to 10 after it, so both loops in
  // the writer and the reader depend on this order.
  double* f[11] = {&i->minx, &i->miny, &i->maxx, &i->maxy, &i->minz, &i->maxz,
                   &i->minm, &i->maxm, &i->gsize1, &i->gsize2, &i->gsize3};
  for (int k = 0; k < 11; ++k) out[k] = f[k];
}

}  // namespace

int32_t CH_write_spatial_indexinfo(VYR_CHANNEL* ch, const SPATIAL_INDEX_INFO* info) {
  if (!info || !info->coordref) return QO_INVALID_PARAM_VALUE;
  SPATIAL_INDEX_INFO copy = *info;
  double* d[11];
  index_doubles(&copy, d);
  PUT(CH_write_nstring(ch, copy.index_name));
  for (int k = 0; k < 4; ++k) PUT(CH_write_lfloat(ch, *d[k]));
  PUT(CH_write_long(ch, copy.dimension_flags));
  for (int k = 4; k < 11; ++k) PUT(CH_write_lfloat(ch, *d[k]));
  return CH_write_coordref(ch, copy.coordref);
}

int32_t CH_read_spatial_indexinfo(VYR_CHANNEL* ch, SPATIAL_INDEX_INFO* info, int32_t description_cap) {
  if (!info || !info->coordref) return QO_NET_FAILURE;
  // The caller supplies the coordref object; its pointer is saved across the memset, which would
  // otherwise wipe it.
  KxCoordRef* ref = info->coordref;
  std::memset(info, 0, sizeof *info);
  info->coordref = ref;
  double* d[11];
  index_doubles(info, d);
  PUT(CH_read_safe_string(ch, info->index_name, DB_SPATIAL_INDEX_NAME_LEN));
  for (int k = 0; k < 4; ++k) PUT(CH_read_lfloat(ch, d[k]));
  PUT(CH_read_long(ch, &info->dimension_flags));
  for (int k = 4; k < 11; ++k) PUT(CH_read_lfloat(ch, d[k]));
  return CH_read_coordref(ch, ref, description_cap);
}

}  // extern "C"
