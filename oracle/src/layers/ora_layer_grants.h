// Privileges on a layer: granted on the business table and, widened, on its storage
// tables (a shape's update inserts and deletes storage rows); revoked with the rule that
// SELECT stays while the user keeps a privilege needing it; the admin schema's read
// access to the business table; and the results of every GRANT and REVOKE.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ora_instance.h"
#include "vyr/common/grant_masks.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

constexpr int32_t kPrivSelect = 0x2, kPrivUpdate = 0x4, kPrivInsert = 0x8, kPrivDelete = 0x10;
constexpr int32_t kPrivAll = kPrivSelect | kPrivUpdate | kPrivInsert | kPrivDelete;

// What a grant of `asked` gives the business table and the storage tables.
using LayerGrantMasks = vyr::common::GrantMasks;
LayerGrantMasks db_layer_grant_masks(int32_t asked);
// What a revoke of `asked` takes from a user holding `held` on the business table: 0
// with the masks (storage 0: nothing to take there), or -441 when the SELECT rule
// leaves nothing to take from the business table.
int db_layer_revoke_masks(int32_t asked, int32_t held, LayerGrantMasks* out);

// The statements of the masks: "GRANT UPDATE, SELECT ON <object> to <grantee>" and
// "REVOKE SELECT, UPDATE ON <object> from <grantee>" (REVOKE ALL for all four).
std::u16string db_grant_text(int32_t mask, const std::u16string& object, const std::u16string& grantee,
                             bool grant_option);
std::u16string db_revoke_text(int32_t mask, const std::u16string& object, const std::u16string& grantee);

// A GRANT or REVOKE run: 0; with ignore_errors every failure 0; else 942 -37, 1031 -25,
// 1917 -9, 1927 -105, 1749 kept as 1749 for the caller, another -51.
int db_execute_grant(DB_INSTANCE* inst, const std::u16string& sql, bool ignore_errors);

}  // namespace vyr::ora
