// What a grant or a revoke on a table gives or takes on the tables that keep parts of its
// rows (a layer's storage tables, an XML column's document and index tables): changing
// rows needs reading them, and an update of a row inserts and deletes those tables' rows.
// Masks of QO_PRIV_SELECT, QO_PRIV_UPDATE, QO_PRIV_INSERT and QO_PRIV_DELETE.
#pragma once

#include <cstdint>

namespace vyr::common {

struct GrantMasks {
  int32_t business = 0;  // the table the caller names
  int32_t storage = 0;   // the tables behind it
};

// A grant of `mask`: SELECT with any write, and INSERT and DELETE behind an UPDATE.
GrantMasks db_grant_masks(int32_t mask);

// A revoke of `mask` from a grantee holding `held` on the table: SELECT stays while a
// write kept needs it; behind an UPDATE taken go the INSERT and DELETE that were not
// granted for themselves, and while UPDATE stays INSERT and DELETE stay behind. 0 with
// both masks 0 for an empty mask; QO_NOTHING_TO_REVOKE when the SELECT rule leaves
// nothing to take from the table.
int db_revoke_masks(int32_t mask, int32_t held, GrantMasks* out);

}  // namespace vyr::common
