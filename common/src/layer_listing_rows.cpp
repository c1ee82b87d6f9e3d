#include "vyr/common/layer_listing_rows.h"

#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

void free_row(QO_LAYER& row) {
  db_coordref_free_with_text(row.coordref);
  db_coordref_free_with_text(row.secondary_coordref);
}

}  // namespace

int db_layer_listing_read_rows(DB_INSTANCE* inst, Cursor& cursor, const std::function<int(QO_LAYER*)>& read_row,
                               bool skip_bad_spatial_column, std::vector<QO_LAYER>* records) {
  CommonInstanceState* st = ::common_state(inst);
  int rc = 0;
  while (rc == 0) {
    // Every record gets references of its own.
    st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
    QO_LAYER row{};
    rc = read_row(&row);
    if (rc == QO_INVALID_SPATIAL_COLUMN_NAME && skip_bad_spatial_column) {
      MUB_print_vyrerr(st->log, VYR_LOG_ERROR, "VYR code (%d): %U\n", st->xerr.code, st->xerr.message);
      vyr_xerr_clear(&st->xerr);
      free_row(row);
      rc = cursor.fetch();
      continue;
    }
    if (rc != 0) {
      free_row(row);
      break;
    }
    records->push_back(row);
    rc = cursor.fetch();
  }
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  return rc;
}

void db_layer_listing_free_rows(std::vector<QO_LAYER>* records) {
  for (QO_LAYER& r : *records) free_row(r);
  records->clear();
}

}  // namespace vyr::common
