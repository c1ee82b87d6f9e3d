// The envelope exports of a CLI back-end over its one envelope SELECT (the layer's
// shapes under a table list, a state select, a log file or a where clause): the whole
// layer or a query, a row, listed ids, a log file's rows, an update's rows and a delete's
// row. The SELECT, the grid cells' shortcut and the conditions on ids are the build's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct EnvelopePolicy {
  // The envelope SELECT of the layer (columns min x, min y, max x, max y, min z, max z);
  // *where_started: the text ends inside its WHERE clause.
  int (*envelope_sql)(DB_INSTANCE* instance, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                      const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, bool* where_started,
                      std::u16string* sql);
  // The whole layer's envelope from its grid cells, for a layer that keeps them (null: none).
  bool (*has_grid)(const QO_LAYER& layer);
  int (*grid_envelope)(DB_INSTANCE* instance, const QO_LAYER* layer, double envelope[4], double* zmin, double* zmax);
  // The text's row restriction by the layer's feature ids ("<column> in (<ids>)").
  std::u16string (*fid_condition)(const QO_LAYER& layer, int32_t count, const int64_t* fids);
  // "<the layer's table>.<key column> = <value>", the column checked (-322 otherwise).
  int (*key_condition)(DB_INSTANCE* instance, const QO_LAYER* layer, const VYRWCHAR* column,
                       const std::u16string& value, std::u16string* out);
  // The layer's table as an edit names it.
  std::u16string (*edit_table)(const QO_LAYER& layer);
  // The envelope reader on the stream's row statement (one 64-bit marker).
  int (*row_envelope)(DB_INSTANCE* instance, DB_STREAM* stream, const std::u16string& sql, double envelope[4],
                      double* zmin, double* zmax, int64_t row_id);
  // The shape column of an edit on the stream (-1 none).
  int16_t (*edit_shape_column)(const DB_STREAM* stream);
  // Two names the DBMS takes for one.
  bool (*same_name)(DB_INSTANCE* instance, const VYRWCHAR* a, const VYRWCHAR* b);
  // The reader of an envelope SELECT the build wrote with markers of its own (null: the
  // family's plain reader, db_fetch_envelope).
  int (*fetch_envelope)(DB_INSTANCE* instance, const std::u16string& sql, double envelope[4], double* zmin,
                        double* zmax);
  // The row restriction by feature ids where it needs the connection (the registration's
  // row-id column); null: fid_condition.
  int (*fid_condition_of)(DB_INSTANCE* instance, const QO_LAYER& layer, int32_t count, const int64_t* fids,
                          std::u16string* out);
  // The column that names a registered table's rows by id (null: the back-end's
  // DB_registered_table_get_row_query_column).
  int (*row_query_column)(DB_INSTANCE* instance, const DB_REGINFO* registration, VYRWCHAR column[DB_REGINFO_NAME_LEN]);
};

int db_layer_calculate_envelope(const EnvelopePolicy& policy, DB_INSTANCE* inst, const QO_LAYER* layer,
                                const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, int32_t use_grid,
                                double envelope[4], double* zmin, double* zmax);
int db_layer_calculate_row_envelope(const EnvelopePolicy& policy, DB_STREAM* stream, const QO_LAYER* layer,
                                    const DB_QUERYINFO* tables, int32_t use_grid, double envelope[4], double* zmin,
                                    double* zmax, const int64_t* row_id);
int db_envelope_get_by_fids(const EnvelopePolicy& policy, DB_STREAM* stream, const QO_LAYER* layer, int32_t count,
                            const int64_t* fids, int64_t envelope[4]);
int db_envelope_get_by_logfile(const EnvelopePolicy& policy, DB_INSTANCE* inst, const QO_LAYER* layer,
                               const DB_LOGFILE_INFO* log, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                               double envelope[4], double* zmin, double* zmax);
int db_envelope_get_rows_update(const EnvelopePolicy& policy, DB_STREAM* stream, double envelope[4],
                                const int64_t* const* row_id, const VYRWCHAR* rowid_column, int32_t* layer_id);
// The extent of the rows of a list of ids: the features' own envelope when the rows are
// named by feature id, else the layer envelope of the table's rows in batches of ids.
int db_envelope_get_id_list(const EnvelopePolicy& policy, DB_STREAM* stream, const DB_REGINFO* registration,
                            const QO_LAYER* layer, const int64_t* ids, int32_t count, int64_t envelope[4]);
// The envelope of a deleted row, in system units: a failed query is returned first (the
// DBMS's words copied to the stream), then a row without a shape is -22.
int db_envelope_get_delete_by_id(const EnvelopePolicy& policy, DB_STREAM* stream, const DB_REGINFO* registration,
                                 int64_t row_id, int64_t envelope[4], int32_t* layer_id);
// The same for the rows a delete's condition (the client's, checked; "" for every row)
// picks from the registration's table.
int db_envelope_get_delete_where(const EnvelopePolicy& policy, DB_STREAM* stream, const DB_REGINFO* registration,
                                 const std::u16string& condition, int64_t envelope[4], int32_t* layer_id);
// The extent (layer units) of the rows of the stream's layer's table that a condition
// picks ("" for every row); a failure's words copied to the stream.
int db_envelope_edit_rows(const EnvelopePolicy& policy, DB_STREAM* stream, const QO_LAYER* layer,
                          const std::u16string& condition, double extent[4]);

}  // namespace vyr::cli
