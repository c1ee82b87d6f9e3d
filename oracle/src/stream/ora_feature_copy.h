// A fetched feature row of a binary layer into a shape record: the compressed points of
// the feature arrays as they came (VYRBINARY and VYRLOB), OGC WKB read through the row's
// locator and converted (OGCWKB), and points cut at a row's share of the points buffer
// read again whole by the row's ROWID.
#pragma once

#include <cstdint>
#include <string_view>

#include "stream/ora_feature_fetch.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

// Bytes of a re-read's piece.
constexpr int32_t kPointsPiece = 10240;

// Row `row` of the feature arrays (negative: the next unread row) into `shape`. 0; 1 for
// a NULL shape (nothing copied); -4 when no feature rows are left; -12; -51 with the
// Oracle error in the stream; -196 for a storage without feature table; the shape
// library's mapped codes. A next-row copy of a binary row uses the row up even when it
// fails.
int32_t db_copy_feature_row(DB_STREAM* stream, int32_t row, COMPRESSED_FEATURE* shape);

// The whole points of a row the batch cut, by its ROWID, in pieces of kPointsPiece
// bytes, into `shape`. 0, -12, -51 (the Oracle error in the stream).
int32_t db_fetch_points_only(DB_STREAM* stream, int32_t row, COMPRESSED_FEATURE* shape);

// The shape's annotation text `text` (at most an annotation's), its annotation part made
// when it has none. 0, -12.
int32_t db_shape_set_anno_text(COMPRESSED_FEATURE* shape, std::u16string_view text);

// The row's feature id, point count, entity and, on an annotation layer, its annotation
// text (empty when NULL) into the shape; derived values and the length cleared. 0, -12.
int32_t db_shape_set_row_header(const OraFeatureArrays& arrays, COMPRESSED_FEATURE* shape, int32_t row);

// The row of the feature arrays that holds feature `fid`, -1 when none.
int32_t db_feature_row_of(const OraFeatureArrays& arrays, int64_t fid);

}  // namespace vyr::ora
