// Another database entered for the length of one operation: the connection goes back to
// the database it was on, at leave() or at the end of the scope.
#pragma once

#include <string>

#include "catalog/mss_dbms.h"
#include "connection/mss_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"

namespace vyr::sqlserver {

class MssDatabaseVisit {
 public:
  explicit MssDatabaseVisit(DB_INSTANCE* inst) : inst_(inst) {}
  ~MssDatabaseVisit() { leave(); }
  MssDatabaseVisit(const MssDatabaseVisit&) = delete;
  MssDatabaseVisit& operator=(const MssDatabaseVisit&) = delete;

  // Nothing to do for an empty name or the current database.
  int enter(const std::u16string& database) {
    VYRWCHAR now[MSS_NAME_LEN] = {};
    DB_database_get_current(inst_, now);
    if (database.empty() || db_compare_names(inst_, database.c_str(), now) == 0) return 0;
    if (int rc = DB_database_use(inst_, database.c_str())) return rc;
    started_ = vyr::core::wstr(now);
    return 0;
  }
  bool entered() const { return !started_.empty(); }
  int leave() {
    if (started_.empty()) return 0;
    int rc = DB_database_use(inst_, started_.c_str());
    started_.clear();
    return rc;
  }

 private:
  DB_INSTANCE* inst_;
  std::u16string started_;
};

}  // namespace vyr::sqlserver
