// The feature half of a layer query's array fetch on a binary layer: the features of an
// attribute batch are read by a second array statement on the feature table F<n>, by the
// distinct ids the batch holds, into per-row feature arrays. The statement is prepared
// once a stream with a fixed list of ":fid<n>" placeholders bound by address; a later
// batch only rewrites the list and runs it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/ora_lob.h"
#include "stream/ora_stream.h"

namespace vyr::ora {

// Characters of an annotation text a feature row holds.
constexpr int32_t kAnnoTextUnits = 255;

// Sizes of a stream's feature arrays from its options.
struct OraFeatureSizes {
  int32_t rows = 0;                  // MAXARRAYSIZE: rows of a feature batch, placeholders
  int64_t fixed_bytes = 0;           // 602 bytes a row
  int32_t points_bytes = 0;          // SHAPEPTSBUFSIZE
  int32_t points_bytes_per_row = 0;  // SHAPEPTSBUFSIZE / MAXARRAYSIZE
};
// -57 when SHAPEPTSBUFSIZE gives a row fewer than 16 bytes of points.
int32_t db_size_feature_arrays(const DB_STREAM* stream, OraFeatureSizes* out);

// The id list of a batch: the distinct ids from the batch row `from` on, ascending, ids
// of 0 left out, zeros up to `rows` entries.
std::vector<int64_t> db_feature_id_list(std::vector<int64_t> batch_ids, size_t from, int32_t rows);

struct OraFeatureArrays {
  OraFeatureSizes sizes;
  int32_t storage = 0;  // the layer's single storage kind (ora_feature_rows.h)
  std::vector<int64_t> fid_list;
  std::vector<int64_t> ids;
  std::vector<int32_t> npoints;
  std::vector<int16_t> entities;
  std::vector<char16_t> rowids;  // 18 characters a row
  std::vector<int16_t> indicators;
  std::vector<uint8_t> points;   // points_bytes_per_row a row
  std::vector<int16_t> points_indicators;
  std::vector<uint16_t> points_lengths, points_codes;
  // An annotation layer's text, kAnnoTextUnits a row, when the feature query reads it.
  std::vector<char16_t> anno_texts;
  std::vector<int16_t> anno_text_indicators;
  std::vector<uint16_t> anno_text_lengths;
  bool with_anno_text = false;
  OCILobLocator** locators = nullptr;  // OGC WKB storage: a locator a row
  int64_t batch_rows = 0, rows_left = 0, rows_total = 0;
  int32_t fetch_status = 0;      // 1403 once the statement reported its last rows
  int32_t query_unprepared = 1;
  // A stream that reads features only: the feature table in one scan, joined to the
  // business table, instead of by lists of the query's ids.
  bool features_only = false;
  std::u16string sql;            // kept until the first execute
  DB_VYA statement{};
  bool statement_made = false;
  int32_t allocated_rows = 0;
  // The re-read of a row's points cut by the batch: its statement, bound to a copy of
  // the row's ROWID, and the value read.
  DB_VYA points_statement{};
  bool points_made = false;
  char16_t points_rowid[18] = {};
  int16_t points_ind = 0;
  std::vector<uint8_t> points_readbuf;
  // Lent by the connection's feature pool: the stream gives it back, never frees it.
  bool pooled = false;
  ~OraFeatureArrays();
};

// The stream's feature arrays for its layer's storage, once a query: the feature and
// spatial-index sets taken from the connection's pools, the arrays made in the feature
// set when it holds none of this layout; -57, -196 for a storage that keeps no feature
// table, -12.
int32_t db_init_feature_array(DB_STREAM* stream);
// Frees a lent set's statements and forgets its query, keeping the arrays for the next
// stream.
void db_feature_arrays_clear(OraFeatureArrays* arrays);
// The list of the current attribute batch (its shape column's ids, or those of select
// position `id_column`, from the current row on) and, the first time, the feature query
// prepared, defined and bound; 0 or a code.
int32_t db_prepare_feature_batch(DB_STREAM* stream, int32_t id_column = -1);
// The feature query for the layer with its `max` placeholders: prepared, its defines on
// the arrays and the list bound; -196 for a storage without feature table, -51.
int32_t db_prepare_feature_query(DB_STREAM* stream, int32_t id_count);
// A features-only stream's feature query: every feature the business table references,
// in one full scan of the feature table; 0 or the prepare's codes, -196.
int32_t db_prepare_feature_fetch(DB_STREAM* stream);
// ":fid1" to ":fid<n>" on list elements n-1 down to 0, the rest on the remaining ones
// from the end, each an 8-byte integer by address. -51.
int32_t db_bind_FidList_array(DB_STREAM* stream, int32_t id_count);
// The next feature batch: 0, 1403 when no rows came, -42 for ORA-920, -51.
int32_t db_array_fetch_features(DB_STREAM* stream);
// Releases the arrays and their statement, or gives a lent set back to its pool (at the
// stream's close, or when the feature query cannot be made).
void db_free_feature_array(DB_STREAM* stream);

}  // namespace vyr::ora
