// An archive-moment layer query on DB2: the rows the archive difference read classified
// into the connection's session table, joined by their row id, each kind filtered at its
// moment (inserts and updates as of the later moment, deletes as of the earlier, rows
// inserted and deleted in between by their whole life), ordered by the kind.
#include <cstdio>
#include <string>

#include "catalog/db2_names.h"
#include "stream/db2_layer_query.h"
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
  const std::u16string low = moment_literal(inst->archive_low_moment), high = moment_literal(inst->archive_high_moment);
  q->from += u"INNER JOIN " + changes + u" ON " + owner + u"." + table + u"." + rowid + u" = " + changes +
             u".VYR_ROW_ID ";
  const auto kind = [&](const char16_t* dml, const std::u16string& from, const char16_t* from_label,
                        const char16_t* from_op, const std::u16string& to, const char16_t* to_label,
                        const char16_t* to_op) {
    return u"( " + changes + u".DML_TYPE = " + dml + u"      AND KWX_FROM_DATE " + from_op + u" " + from + u" /* " +
           from_label + u" moment */      AND KWX_TO_DATE " + to_op + u" " + to + u" /* " + to_label + u" moment */ )";
  };
  q->where += std::u16string(q->where.empty() ? u" WHERE" : u" AND") + u" ( " +
              kind(u"1", high, u"high", u"<=", high, u"high", u">") + u"    OR " +
              kind(u"2", high, u"high", u"<=", high, u"high", u">") + u"    OR " +
              kind(u"3", low, u"low", u"<=", low, u"low", u">") + u"    OR " +
              kind(u"4", low, u"low", u">=", high, u"high", u"<=") + u" ) ";
  q->order = u" ORDER BY " + changes + u".DML_TYPE";
  return 0;
}

}  // namespace vyr::db2
