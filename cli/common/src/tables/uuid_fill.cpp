#include "vyr/cli/tables/uuid_fill.h"

#include <vector>

#include "vyr/column_def.h"
#include "vyr/common/uuid_text.h"
#include "vyr/errors.h"

namespace vyr::cli {

int db_uuid_column_fill(const PrimaryCalls& calls, DB_INSTANCE* inst, const UuidFill& fill) {
  vyr::common::UuidGenerator generator;
  if (int rc = generator.create()) return rc;
  std::vector<int64_t> ids;
  {
    vyr::odbc::CliCursor rows;
    int rc = calls.prepare(rows, inst, fill.select, {}, fill.print);
    if (rc == 0) rc = rows.execute();
    for (; rc == 0; rc = rows.fetch()) {
      bool null = false;
      int64_t id = 0;
      if ((rc = calls.int64(rows, 1, &null, &id)) != 0) break;
      if (!null) ids.push_back(id);
    }
    if (rc != QO_NO_MORE_ROWS) return fill.failure(rows, rc);
  }
  const vyr::common::CursorParam params[] = {{fill.text_type, 38}, {DB_CT_INT64, 8}};
  vyr::odbc::CliCursor update;
  int rc = calls.prepare(update, inst, fill.update, params, fill.print);
  if (rc == 0)
    rc = vyr::common::db_uuid_fill_rows(update, ids, generator.get(), fill.after_row ? fill.after_row : [] { return 0; });
  if (rc != 0) return fill.failure(update, rc);
  update.close();
  return calls.commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace vyr::cli
