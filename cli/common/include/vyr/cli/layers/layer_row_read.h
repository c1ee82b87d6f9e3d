// Layer rows read for the common layer cache on a CLI back-end: the 48 columns of the
// layer SELECTs (vyr/common/layer_sql.h's column list) into a QO_LAYER with its
// coordinate references, one row of an executed statement stored into the cache or
// copied into the caller's record. The texts, their binding and what a DBMS keeps beside
// a layer's row are the build's policy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

// Bytes of the text buffer every coordinate reference of a layer record gets.
constexpr int32_t kLayerRefTextBytes = 1024;
// The longest spatial column name a layer record holds.
constexpr int32_t kLayerSpatialColumnMax = 31;

// Where the 48 columns stand in the 44-column list of the builds that select no grid
// sizes and no authority srid.
extern const int16_t kLayerColumnsWithoutGrid[48];

struct LayerRowPolicy {
  // The rounding values of a reference whose units were read.
  void (*set_rounding)(KxCoordRef* ref);
  // The layer's authority srid (column 39, not NULL) read with its row; null: nothing kept.
  int (*auth_srid)(DB_INSTANCE* instance, const QO_LAYER& layer, int32_t auth_srid);
  // Where each of the 48 columns stands in the build's own list (1-based, 0 for one it
  // does not select, read as NULL); null: the 48 in their order.
  const int16_t* columns = nullptr;
  // The coordinate-system text read without its trailing blanks.
  bool trims_text = false;
};

// Readers of one column of the current row: a NULL (or a failed read, or column 0) is
// `if_null`.
double db_layer_read_double(vyr::odbc::CliCursor& cursor, int16_t column, double if_null);
int32_t db_layer_read_int(vyr::odbc::CliCursor& cursor, int16_t column, int32_t if_null);
bool db_layer_int_null(vyr::odbc::CliCursor& cursor, int16_t column);
// A name column (empty for NULL), and a name into a fixed field, cut to it.
std::u16string db_layer_read_name(vyr::odbc::CliCursor& cursor, int16_t column);
void db_layer_put_name(VYRWCHAR* field, size_t capacity, const std::u16string& name);
// The text of a reference into its buffer.
void db_layer_set_ref_text(KxCoordRef* ref, const char* text);
// The spatial column into the record: its first 31 characters, -161 (and the extended
// error) when it is longer.
int db_layer_take_spatial_column(DB_INSTANCE* inst, QO_LAYER* layer, const std::u16string& column);
// The record's primary reference, made when the connection's flags say it has none.
int db_layer_ensure_primary(DB_INSTANCE* inst, QO_LAYER* layer);
// The record's secondary reference, made when the connection's flags say it has none.
int db_layer_ensure_secondary(DB_INSTANCE* inst, QO_LAYER* layer);
// A layer made up from a row of the DBMS's geometry columns (owner, table and spatial
// column from `position` on): nothing else is known of it, its extent empty, its
// reference's text "UNKNOWN", the flags given.
int db_layer_read_unregistered(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, QO_LAYER* layer, int16_t position,
                               int32_t eflags);
// The 48 layer columns from `position` on into the record, whose primary reference exists.
int db_layer_read_columns(const LayerRowPolicy& policy, DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor,
                          QO_LAYER* layer, int16_t position);
// Everything of the record but its coordinate references back to zero (the references'
// values zeroed, their text buffers kept).
void db_layer_clear_keeping_refs(QO_LAYER* layer);
// A reference's values into another, which keeps its own text buffer.
int db_layer_copy_coordref(const KxCoordRef* src, KxCoordRef* dst);
// The current row of an executed statement read by `fetch_row` into a record of its own
// and then, with `caching`, stored into the layer cache (*layer the cached record or
// null) or else copied into *layer, which keeps its two references.
int db_layer_read_one(DB_INSTANCE* inst, DB_STREAM* stream, const std::function<int(QO_LAYER*)>& fetch_row,
                      QO_LAYER** layer, int32_t store_mode, bool caching);

}  // namespace vyr::cli
