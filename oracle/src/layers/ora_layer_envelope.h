// The envelope queries of a layer that its exports and the edit envelopes share.
#pragma once

#include <string>

#include "connection/ora_instance.h"
#include "stream/ora_versioned_read.h"
#include "vyr/layer_record.h"

struct DB_STREAM;
struct DB_QUERYINFO;
struct DB_LOGFILE_INFO;

namespace vyr::ora::envelopes {

// The query's tables a versioned read takes through their state's rows: each one's
// derived table (empty for a table read as it is), the aliases that stand for them in
// the texts, and the lineage values those bind.
struct OraEnvelopeVersions {
  std::vector<std::u16string> from;
  std::vector<OraVersionedTable> tables;
  OraStreamVersioned lineage;
  const DB_STATE_SELECT* select = nullptr;
  bool any() const { return !tables.empty(); }
};
// Fills it for a state select of a versioned kind (2 on) with entries; else leaves it
// empty (the tables are read as they are). -1008 without the versioned generator.
// `layer`: the layer whose table the query may read, or null.
int32_t S_envelope_versions(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                            const DB_STATE_SELECT* state, OraEnvelopeVersions* out);

// The envelope SELECT of a layer over a query's tables and condition (each table by the
// identifier rule, the condition checked as one piece); *where tells whether the text
// ends in a where clause. -196 for no storage kind, -1008 for SDO_GEOMETRY.
// With a log file its rows alone (a binary layer's); *bind_data_id tells whether the
// text binds the log file's data id as :lf_data_id.
// With `versions` the versioned tables are read through their derived tables.
int32_t S_build_envelope_sql(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables,
                             std::u16string* sql, bool* where, const DB_LOGFILE_INFO* log = nullptr,
                             bool* bind_data_id = nullptr, const OraEnvelopeVersions* versions = nullptr);
// Runs it: no row, or NULLs, leave the envelope empty (layer units, DB_ENVELOPE_EMPTY_*).
// A failure is the instance's DBMS error.
// With `versions` their lineage values are bound by name.
int32_t S_exec_get_envelope(DB_INSTANCE* inst, const std::u16string& sql, double envelope[4], double* zmin,
                            double* zmax, const int32_t* data_id = nullptr, OraEnvelopeVersions* versions = nullptr);
// The same with the stream's parameter values bound; a failure is the stream's error too.
int32_t S_stream_exec_get_envelope(DB_STREAM* stream, const std::u16string& sql, double envelope[4]);

// The extent of the layer's grid index (layer units, z 0), reading no shape: a binary
// layer's S table, an ST_Geometry column's own index table; empty without an index.
int32_t db_spix_calculate_envelope(DB_INSTANCE* inst, double envelope[4], double* zmin, double* zmax,
                                   const QO_LAYER* layer);

// One row's: the key bound by name as a 64-bit integer.
int32_t S_exec_get_row_envelope(DB_STREAM* stream, const std::u16string& sql, const char* key_name, int64_t key,
                                double envelope[4], double* zmin, double* zmax);

}  // namespace vyr::ora::envelopes
