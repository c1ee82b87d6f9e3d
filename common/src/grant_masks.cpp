/*
 * Derives business and storage masks for grants and revokes. A write right brings SELECT with it,
 * and UPDATE needs INSERT and DELETE on storage.
 */
#include "vyr/common/grant_masks.h"

#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::common {

namespace {

constexpr int32_t kWrites = QO_PRIV_UPDATE | QO_PRIV_INSERT | QO_PRIV_DELETE;

}  // namespace

GrantMasks db_grant_masks(int32_t mask) {
  GrantMasks m;
  m.business = mask;
  if (m.business & kWrites) m.business |= QO_PRIV_SELECT;
  m.storage = m.business;
  if (m.storage & QO_PRIV_UPDATE) m.storage |= QO_PRIV_INSERT | QO_PRIV_DELETE;
  return m;
}

int db_revoke_masks(int32_t mask, int32_t held, GrantMasks* out) {
  *out = GrantMasks{};
  if (mask == 0) return 0;
  // SELECT stays while another write right remains: revoking it alone with INSERT held leaves
  // nothing to revoke.
  if (held & ~mask & kWrites) mask &= ~QO_PRIV_SELECT;
  if (mask == 0) return QO_NOTHING_TO_REVOKE;
  out->business = mask;
  int32_t s = mask;
  if (mask & QO_PRIV_UPDATE) {
    if (!(held & QO_PRIV_INSERT)) s |= QO_PRIV_INSERT;
    if (!(held & QO_PRIV_DELETE)) s |= QO_PRIV_DELETE;
  } else if (held & QO_PRIV_UPDATE) {
    // The remaining UPDATE still needs both rights on storage.
    s &= ~(QO_PRIV_INSERT | QO_PRIV_DELETE);
  }
  out->storage = s;
  return 0;
}

}  // namespace vyr::common
