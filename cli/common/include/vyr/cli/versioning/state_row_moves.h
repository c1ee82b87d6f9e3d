// Given rows of a CLI back-end's multiversioned table moved between states: the rows of
// one state replaced by their versions as another sees them (copy_state_rows), and what
// a state wrote for given rows taken back (restore_rows). The listed row ids go through
// working log files; the shapes, rasters and documents only the removed adds rows used
// are logged first and go after the rows. Everything runs in the primary connection's
// unit of work, which a failure once rows may have changed rolls back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// The raster ids of the adds rows that go, logged before they go, and the rasters no row
// holds any more deleted afterwards; a table without a raster column logs nothing.
class RasterIdLog {
 public:
  virtual ~RasterIdLog() = default;
  // The adds rows of the state whose row ids the log lists.
  virtual int by_logfile(const DeltaNames& names, const DB_LOGFILE_INFO& rows, int64_t state) = 0;
  // Deletes the rasters among the logged ids that no row holds, then the log.
  virtual int clean_up(int32_t commit) = 0;
};

struct StateRowMovePolicy {
  const DeltaLogPolicy* logs;
  // The delta tables of a registration and its layer (null for another table).
  int (*names_and_layer)(DB_INSTANCE* inst, const DB_REGINFO& registration, DeltaNames* names,
                         const QO_LAYER** layer);
  std::unique_ptr<RasterIdLog> (*raster_log)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // A temporary log file of row ids that the versioned read joins (deleted on failure).
  int (*ids_log)(DB_INSTANCE* inst, const DB_REGINFO& registration, const int64_t* ids, int32_t count,
                 DB_LOGFILE_INFO* log);
  // database.owner.table of the registration, as the versioned read names it.
  std::u16string (*state_table)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // The lineage of a state as the versioned read embeds it.
  std::u16string (*lineage_literal)(DB_INSTANCE* inst, int64_t lineage_name, int64_t state);
  // The versioned read of the state select over the table.
  int (*versioned_from)(DB_INSTANCE* inst, const DB_STATE_SELECT* select, const VYRWCHAR* table, VYRWCHAR** text);
  // A statement in the primary connection's unit of work, and the rollback of that unit.
  int (*execute)(DB_INSTANCE* inst, const std::u16string& sql);
  void (*rollback)(DB_INSTANCE* inst);
  // The layer's CAD side table when its CAD data live there, else empty.
  std::u16string (*cad_table)(const QO_LAYER* layer);
};

// The log of the row ids given, deleted with the operation (its error kept after a
// failure; after success a log that cannot be deleted is told, not failed).
class StateIdLog {
 public:
  StateIdLog(const StateRowMovePolicy& policy, DB_INSTANCE* inst) : p_(policy), inst_(inst) {}
  ~StateIdLog() { drop(); }
  StateIdLog(const StateIdLog&) = delete;
  StateIdLog& operator=(const StateIdLog&) = delete;
  int make(const DB_REGINFO& registration, const int64_t* ids, int32_t count);
  void done();
  void drop();
  DB_LOGFILE_INFO info{};

 private:
  const StateRowMovePolicy& p_;
  DB_INSTANCE* inst_;
  bool made_ = false;
};

int db_registered_table_copy_state_rows(const StateRowMovePolicy& policy, DB_INSTANCE* inst, const DB_REGINFO* r,
                                        int64_t source_state, int64_t source_lineage, int64_t target_state,
                                        int64_t target_lineage, const int64_t* row_ids, int64_t count);
int db_registered_table_restore_rows(const StateRowMovePolicy& policy, DB_INSTANCE* inst, const DB_REGINFO* r,
                                     int64_t state, const int64_t* row_ids, int32_t count);

}  // namespace vyr::cli
