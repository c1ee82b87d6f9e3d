// Envelopes of a layer's shapes computed by one aggregate SELECT in the DBMS: over the
// whole layer, a where clause, listed feature ids, a log file's rows or the rows an edit
// changes; for binary storage also from the grid cells of its spatial-index table.
#pragma once

#include <cstdint>
#include <string>

#include "connection/mss_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::sqlserver {

// A name of a caller's table list as a statement writes it: each part checked and in
// brackets (folded as the DBMS does), the database part kept when the caller gave one.
// -322 for a part that is no name.
int db_client_table_sql(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string& user, std::u16string* out);

// A versioned read: a state select of a filter kind with a table read through its
// registration; the same for the table at `index`.
bool db_state_select_is_versioned(const DB_STATE_SELECT* state);
bool db_state_table_is_versioned(const DB_STATE_SELECT* state, int32_t index);
// Whether the log file belongs to one of the versioned tables, whose text applies it.
bool db_state_select_has_log(const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log);
// The versioned text that stands for table `index` of the state select, "(...) <alias>",
// over the caller's name; -322 for an alias or a name part that is no plain name.
int db_versioned_table_sql(DB_INSTANCE* inst, const DB_STATE_SELECT* state, int32_t index, const VYRWCHAR* name,
                           std::u16string* out);
// A where text whose qualifiers of versioned tables (the listed name, or its table part)
// name their aliases instead; quoted texts stay as they are.
std::u16string db_versioned_where(const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                                  const std::u16string& where);

// The envelope SELECT of a layer over the table list (or none), restricted by a log file
// (or none). *where_started tells whether the text ends inside a WHERE clause. -66 for a
// where clause that is not one condition, -322 for a table name that is no name. A
// versioned table of the state select stands as its versioned text.
int S_layer_envelope_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                         const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, bool* where_started,
                         std::u16string* sql);
// The whole layer's envelope from its grid index table's lowest and highest cells per
// level; no cells is the empty envelope.
int S_layer_calculate_grid_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, double envelope[4], double* zmin,
                                    double* zmax);
// What the root gives the envelope exports written once in common.
const vyr::common::EnvelopeUpdatePolicy& db_envelope_update_policy();

}  // namespace vyr::sqlserver
