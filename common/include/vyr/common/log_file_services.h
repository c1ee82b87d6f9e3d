// The root's log-file calls (XPath searches through log files, the server's log-file
// requests) over this library's own log-file exports. A back-end that keeps log files
// derives its root from LogFileServices<BackendServices>; the exports it links are its own.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/logfile.h"
#include "vyr/common/backend.h"
#include "vyr/errors.h"

namespace vyr::common {

template <class Base>
class LogFileServices : public Base {
 public:
  int log_combine(DB_INSTANCE* i, const VYRWCHAR* first, const VYRWCHAR* second, const VYRWCHAR* result,
                  int operation, int64_t* count) override {
    int64_t ignored = 0;  // the export counts the result always
    return DB_log_combine(i, first, second, result, operation, count ? count : &ignored);
  }
  int log_delete(DB_INSTANCE* i, const VYRWCHAR* name) override { return DB_log_delete(i, name); }
  int log_make_name(DB_INSTANCE* i, std::u16string* name) override {
    if (!name) return QO_INVALID_POINTER;
    VYRWCHAR made[DB_LOG_NAME_LEN] = {};
    if (int rc = DB_log_make_name(i, made)) return rc;
    *name = made;
    return 0;
  }
  int log_get_id(DB_INSTANCE* i, const VYRWCHAR* name, int64_t* id) override {
    if (!id) return QO_INVALID_POINTER;
    DB_LOGFILE_INFO info{};
    if (int rc = DB_log_get_by_name(i, name, &info)) return rc;
    *id = info.logfile_id;
    return 0;
  }
};

}  // namespace vyr::common
