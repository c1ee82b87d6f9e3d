// The cursor roles' numbers as the CLI cursor's prepare and open calls take them.
#pragma once

#include <cstdint>

#include "vyr/common/cursor.h"

namespace vyr::cli {

constexpr int32_t kRolePrimary = int32_t(vyr::common::CursorRole::kPrimary);
constexpr int32_t kRolePooledDefault = int32_t(vyr::common::CursorRole::kPooledDefault);
constexpr int32_t kRolePrimaryDefault = int32_t(vyr::common::CursorRole::kPrimaryDefault);

}  // namespace vyr::cli
