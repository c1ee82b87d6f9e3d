// The state-tree repair's clean-up of the rasters and documents of the adds rows it
// removes, registered with the repair.
#include <memory>
#include <string>

#include "connection/db2_instance.h"
#include "instance/db2_state_tree_columns.h"
#include "registry/db2_delta_rows.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/cli/maintenance/state_tree_tools.h"
#include "vyr/core/errlog.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

// The rasters and documents of the adds rows the repair removes: their ids collected
// before the rows go, those no row holds any more deleted after them with the table's
// unit of work. The log files go with this object, which the repair ends after the
// table's unit of work: deleting one inside it would end that unit.
class HeldColumnsLog final : public vyr::cli::StateTreeFeatureLog {
 public:
  HeldColumnsLog(DB_INSTANCE* inst, const DB_REGINFO& registration)
      : inst_(inst), names_(db_delta_names(inst, registration)), rasters_(inst, registration),
        documents_(inst, registration) {}
  // A log that cannot be deleted after a clean-up is told; after a failure the first
  // error is kept.
  ~HeldColumnsLog() override {
    if (cleaned_) documents_.finish();
  }
  int log(const std::u16string& condition) override {
    if (int rc = rasters_.collect_where(names_.adds, condition)) return rc;
    return db_xml_deleted_logfiles_by_sql(names_, condition, &documents_);
  }
  bool active() const override { return true; }
  int clean_up() override {
    if (int rc = rasters_.remove_orphans()) return rc;
    if (int rc = documents_.delete_orphans()) {
      MUB_print_vyrerr(inst_->common.log, 0,
                       "S_registered_table_clean_mvdata(): Error removing orphan xml docs, result = %d.\n", rc);
      return rc;
    }
    cleaned_ = true;
    return 0;
  }
  // The logs go with the object, after the table's unit of work.
  void discard() override {}

 private:
  DB_INSTANCE* inst_;
  const Db2DeltaNames names_;
  Db2RemovedRasters rasters_;
  Db2XmlLogs documents_;
  bool cleaned_ = false;
};

}  // namespace

const Db2StateTreeColumnsRegistration kStateTreeColumns(
    [](DB_INSTANCE* inst, const DB_REGINFO& registration) -> std::unique_ptr<vyr::cli::StateTreeFeatureLog> {
      return std::make_unique<HeldColumnsLog>(inst, registration);
    });

}  // namespace vyr::db2
