#include "stream/pg_metadata_row.h"

#include "vyr/common/metadata_rows.h"

namespace vyr::pg {

void db_metadata_read_row(vyr::common::Cursor& cur, DB_METADATA_RECORD* rec) {
  vyr::common::db_metadata_read_row(cur, rec, {false});
}

}  // namespace vyr::pg
