// An archive-moment layer query on DB2: the CLI family's join and condition over the
// connection's session table of the archive difference, with DB2's timestamp literals.
#include <cstdio>
#include <string>

#include "catalog/db2_names.h"
#include "stream/db2_layer_query.h"
#include "vyr/cli/stream/archive_moments.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

std::u16string moment_literal(const SQL_TIMESTAMP_STRUCT& t) {
  char text[48] = {};
  std::snprintf(text, sizeof text, "TIMESTAMP '%04d-%02d-%02d %02d:%02d:%02d.%03d'", int(t.year), int(t.month),
                int(t.day), int(t.hour), int(t.minute), int(t.second), int(t.fraction / 1000000u));
  return vyr::core::widen(text);
}

}  // namespace

int db_layer_query_archive_moments(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                                   Db2LayerQuery* q) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO reg{};
  if (int rc = h.registration_by_name_hook(h.server_context, (owner + u"." + table).c_str(), &reg)) return rc;
  // The rows of another table, or none read yet on this connection, are no answer.
  const std::u16string changes = u"SESSION.VYR_ARCHIVING_CHANGES_" + vyr::core::widen(std::to_string(reg.registration_id));
  if (inst->archive_changes_table != changes) return QO_NO_ARCHIVE;
  const std::u16string rowid = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  const vyr::cli::ArchiveMomentsSql m = vyr::cli::db_archive_moments_sql(
      changes, owner + u"." + table + u"." + rowid, moment_literal(inst->archive_low_moment),
      moment_literal(inst->archive_high_moment));
  q->from += m.join;
  q->where += std::u16string(q->where.empty() ? u" WHERE " : u" AND ") + m.condition;
  q->order = u" " + m.order;
  return 0;
}

}  // namespace vyr::db2
