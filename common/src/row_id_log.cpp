#include "vyr/common/row_id_log.h"

#include "vyr/backend/logfile.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"

namespace vyr::common {

namespace {

constexpr size_t kIdBlock = 100;

}  // namespace

int RowIdLog::open(const DB_REGINFO& reg, const std::u16string& table) {
  info_ = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst_, info_.name)) return rc;
  vyr::core::wcopy(info_.table_name, DB_LOG_TABLE_LEN, table);
  info_.registration_id = reg.registration_id;
  info_.reginfo = reg;
  info_.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  return DB_log_open(inst_, &info_, 1, &fd_);
}

int RowIdLog::add(int64_t id) {
  block_.push_back(id);
  if (block_.size() < kIdBlock) return 0;
  const int rc = DB_log_add_id_list(inst_, fd_, block_.data(), int32_t(block_.size()));
  block_.clear();
  return rc;
}

int RowIdLog::close() {
  if (!block_.empty()) {
    const int rc = DB_log_add_id_list(inst_, fd_, block_.data(), int32_t(block_.size()));
    block_.clear();
    if (rc != 0) return drop(rc);
  }
  return DB_log_close(inst_, fd_);
}

int RowIdLog::drop(int rc) {
  DB_XERR& xerr = ::common_state(inst_)->xerr;
  const DB_XERR kept = xerr;
  DB_log_close(inst_, fd_);
  DB_log_delete(inst_, info_.name);
  xerr = kept;
  block_.clear();
  dropped_ = true;
  return rc;
}

}  // namespace vyr::common
