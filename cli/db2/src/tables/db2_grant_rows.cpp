// The rows of a grantee's rights and the end of their read.
#include "tables/db2_grant_rows.h"

#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "vyr/cli/tables/table_privileges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

}  // namespace

bool db_grantee_has_prefix(const Text& text, const char16_t* prefix) {
  const Text p(prefix);
  return text.size() >= p.size() && vyr::core::wequal_nocase(text.substr(0, p.size()), p);
}

// O'NEIL comes out as 'O''NEIL', so a quote in the name cannot end the literal.
Text db_quoted_literal(const Text& name) {
  Text out = u"'";
  for (char16_t c : name) out += c == u'\'' ? Text(u"''") : Text(1, c);
  return out + u"'";
}

// The rights of the rows are added together in *mask, which is not cleared here: the caller must
// set it to 0 first.
int db_read_grant_rows(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int rc, int32_t* mask) {
  // The order matches the query's four columns, since column i + 1 sets bits[i].
  const int32_t bits[] = {vyr::cli::kPrivDelete, vyr::cli::kPrivInsert, vyr::cli::kPrivSelect, vyr::cli::kPrivUpdate};
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    for (int i = 0; i < 4; ++i) {
      Text letter;
      bool null = false;
      if (db2_primary_calls().text(st, i + 1, &null, &letter) == 0 && !null && (letter == u"Y" || letter == u"G"))
        *mask |= bits[i];
    }
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

// A failed read passes its code through without a commit.
int db_end_catalogue_read(DB_INSTANCE* inst, int rc) {
  if (rc != 0 || inst->user_transaction) return rc;
  return db2_primary_calls().commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
}

int db_read_dba_count(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, int rc, int32_t* mask) {
  *mask = 0;
  if (rc == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = db2_primary_calls().int64(st, 1, &null, &count);
  // No row is taken as a count of 0, which ends in an empty mask and a commit.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    // The extended error is saved and put back, so that the caller sees the read's failure
    // whatever the rollback leaves there.
    const DB_XERR kept = inst->common.xerr;
    (void)st.rollback();
    inst->common.xerr = kept;
    return QO_DB_IO_ERROR;
  }
  *mask = count > 0 ? vyr::cli::kPrivAll : 0;
  return st.commit() == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace vyr::db2
