// Envelopes of layers computed by the DBMS: the aggregate SELECT over a layer's shapes
// and its readers, shared by the envelope exports and the layer statistics.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "versioning/pg_version_sql.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/envelope_exports.h"

struct QO_LAYER;
struct DB_LOGFILE_INFO;
struct DB_QUERYINFO;
struct DB_STATE_SELECT;

namespace vyr::pg {

// A client's filter (a leading "where " skipped by db_skip_where_keyword) as one bracketed expression, "" when there is none; -66 when the text is
// not a single expression (statement separators, comments, unbalanced brackets).
int db_client_filter(const VYRWCHAR* filter, std::string* out);

// A read through versioned views: the state select has a type and per-table entries
// naming registrations.
bool db_state_select_is_versioned(const DB_STATE_SELECT* state);
// A client's filter with the names of tables read through versioned views replaced by
// the views' aliases (unchanged for a plain read).
int db_versioned_filter(DB_INSTANCE* inst, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                        std::u16string* filter);
// db_client_filter of the filter rewritten so.
int db_versioned_client_filter(DB_INSTANCE* inst, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                               const VYRWCHAR* filter, std::string* out);

// The tables of a layer's SELECT: the log file's rows first when one is given and no
// versioned view applies it (*log_in_view), the other tables of the list, and the
// layer's own table last; quoted and joined by ", ". A table with a versioned entry in
// the state select goes in as its view, and the layer's qualifier is then the alias.
// *others is set when another table must be joined in the WHERE.
int db_layer_from_list(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                       const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, std::string* from,
                       std::string* layer_qualifier, bool* others, bool* log_in_view);
// The log file's join condition, "" without a log file or when a view applies it.
int db_layer_log_condition(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log, bool log_in_view, std::string* out);

// The extent SELECT of a layer (UTF-8); -196 for a layer that is neither ST_Geometry nor
// PostGIS.
int db_envelope_build_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                          const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t* where_present,
                          std::string* sql);
// Runs it: columns xmin, ymin, xmax, ymax, zmin, zmax, mmin, mmax; NULLs and no row
// leave the empty values.
int db_envelope_select_extent(DB_INSTANCE* inst, const std::string& sql, double envelope[4], double* zmin,
                              double* zmax, double* mmin, double* mmax);
int db_envelope_stream_select_extent(DB_STREAM* stream, const std::string& sql, double envelope[4], double* zmin,
                                     double* zmax, double* mmin, double* mmax);
int db_envelope_select_row_extent(DB_INSTANCE* inst, DB_STREAM* stream, const std::string& sql,
                                  double envelope[4], double* zmin, double* zmax, double* mmin, double* mmax,
                                  int64_t row_id);

// A stream's accumulated extent: x/y, and z and m ranges (minimum, maximum).
struct PgStreamExtent {
  double env[4] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX, DB_ENVELOPE_EMPTY_MAX};
  double z[2] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX};
  double m[2] = {DB_ENVELOPE_EMPTY_MIN, DB_ENVELOPE_EMPTY_MAX};
};
// Widens the extent by an envelope and its z/m record (zmin, mmin, zmax, mmax) for a
// layer of these eflags.
int db_stream_grow_extent(PgStreamExtent* extent, int32_t eflags, const double envelope[4], const double zm[4]);
// What the root gives the envelope exports written once in common.
const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy();

}  // namespace vyr::pg
