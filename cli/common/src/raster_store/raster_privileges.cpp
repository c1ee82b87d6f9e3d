#include "vyr/cli/raster_store/raster_privileges.h"

#include "vyr/layer_record.h"

namespace vyr::cli {

namespace {
constexpr int32_t kPrivSelect = QO_PRIV_SELECT, kPrivUpdate = QO_PRIV_UPDATE, kPrivInsert = QO_PRIV_INSERT,
                  kPrivDelete = QO_PRIV_DELETE;
}  // namespace

int32_t db_raster_grant_mask(int32_t privileges) {
  return (privileges & (kPrivUpdate | kPrivInsert | kPrivDelete)) ? privileges | kPrivSelect : privileges;
}

int32_t db_raster_tables_grant_mask(int32_t business) {
  return (business & kPrivUpdate) ? business | kPrivInsert | kPrivDelete : business;
}

int32_t db_raster_revoke_mask(int32_t revoke, int32_t held) {
  if ((revoke & kPrivSelect) && (held & ~revoke & (kPrivUpdate | kPrivInsert | kPrivDelete))) revoke &= ~kPrivSelect;
  return revoke;
}

int32_t db_raster_tables_revoke_mask(int32_t revoke, int32_t held) {
  const int32_t kept = held & ~revoke;
  if (revoke & kPrivUpdate) {
    if (!(kept & kPrivInsert)) revoke |= kPrivInsert;
    if (!(kept & kPrivDelete)) revoke |= kPrivDelete;
  } else if (held & kPrivUpdate) {
    revoke &= ~(kPrivInsert | kPrivDelete);
  }
  return revoke;
}

}  // namespace vyr::cli
