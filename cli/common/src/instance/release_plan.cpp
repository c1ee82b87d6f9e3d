#include "vyr/cli/instance/release_plan.h"

#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"

namespace vyr::cli {

vyr::common::SystemTablesPlan library_release_plan(int32_t accept_low, int32_t accept_high) {
  vyr::common::SystemTablesPlan plan;
  plan.release.major = VYR_RELEASE_MAJOR;
  plan.release.minor = VYR_RELEASE_MINOR;
  plan.release.bugfix = 0;
  plan.release.release = VYR_RELEASE_NUMBER;
  plan.release.release_low = accept_low;
  char r1[DB_REV_LEN] = {}, r2[DB_REV_LEN] = {}, r3[DB_REV_LEN] = {}, r4[DB_REV_LEN] = {};
  DB_dbms_get_rev(r1, r2, r3, r4);
  r4[DB_REV_LEN - 1] = 0;
  vyr::core::wcopy(plan.release.desc, RELEASE_DESC_LEN, vyr::core::widen(r4));
  plan.accept_low = accept_low;
  plan.accept_high = accept_high;
  return plan;
}

}  // namespace vyr::cli
