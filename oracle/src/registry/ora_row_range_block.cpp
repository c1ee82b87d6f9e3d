// The row-range block. The table stays locked in exclusive mode while it is numbered
// (taken again for each range, the commit before having released it), and each range moves the next number on
// by the rows it really updated, so that rows other sessions insert between two ranges
// can never share a number. Counters are INTEGER: PLS_INTEGER ends at 2^31 rows.
#include "registry/ora_row_range_block.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;
using Piece = std::u16string_view;

// Collects the block's text line by line. The first append that fails stays in rc and turns each
// later call into a no-op, so the builder can emit its lines unchecked and report rc once at the
// end.
struct RangeOut {
  SQL_STRING* s;
  int rc = 0;
  void line(std::initializer_list<Piece> pieces) {
    for (Piece p : pieces)
      if (rc == 0 && !p.empty()) rc = db_sql_string_append_w(s, Text(p).c_str());
    if (rc == 0) rc = db_sql_string_end_line(s);
  }
};

}  // namespace

// The product is formed in 64 bits, so a large base cannot overflow. For numbering, a base of 500
// gives 5000, while 100 gives 1000 and is raised to 2500; for UUIDs a base of 100 stays 100.
int64_t db_row_range_commit_interval(int32_t base, bool uuid) {
  if (uuid) return base > 0 ? base : 1000;
  if (base <= 0) return 100000;
  return std::max<int64_t>(int64_t(base) * 10, 2500);
}

int db_make_row_range_update_block(DB_INSTANCE*, const DB_REGINFO* r, int32_t base, int32_t size,
                                   const VYRWCHAR* uuid_column, int32_t which, VYRWCHAR** text) {
  if (!r || !text) return QO_INVALID_POINTER;
  SQL_STRING s;
  const bool fresh = size <= 0;
  // *text is read only when size is positive, so a caller asking for a new text may pass an
  // uninitialised pointer.
  if (fresh) db_sql_string_init(&s);
  else db_sql_string_init_fixed(&s, *text, uint64_t(size));
  // Every exit after the init goes through here: a fresh text must reach the caller even on
  // failure, or nobody could free it. A caller's own buffer pointer is left as it was.
  const auto finish = [&](int rc) {
    if (fresh) *text = s.text;
    return rc;
  };
  if (which != kRangeBlockTable && which != kRangeBlockAdds) return finish(QO_INVALID_PARAM_VALUE);
  const bool uuid = uuid_column != nullptr;
  const Text column = uuid ? Text(uuid_column) : Text(r->rowid_column);
  // The names are spliced into the PL/SQL as they stand, so each must pass the name check first.
  // Owner and table name are checked for the adds table too.
  for (Piece p : {Piece(r->owner), Piece(r->table_name), Piece(column)})
    if (p.empty() || db_ddl_name_check(p) != 0) return finish(QO_INVALID_NAME);
  const Text table = which == kRangeBlockTable ? Text(r->owner) + u"." + r->table_name
                                               : db_make_adds_table_name(r->registration_id, r->owner);
  const Text interval = vyr::core::widen(std::to_string(db_row_range_commit_interval(base, uuid)));
  const Text lock = u"LOCK TABLE " + table + u" IN EXCLUSIVE MODE; ";
  RangeOut o{&s};
  o.line({u"DECLARE "});
  o.line({u"TYPE row_range_t IS RECORD (start_rowid   ROWID, "});
  o.line({u"end_rowid     ROWID, "});
  o.line({u"update_count  INTEGER); "});
  o.line({u"TYPE row_range_table_t IS TABLE OF row_range_t INDEX BY BINARY_INTEGER; "});
  o.line({u"CURSOR update_query_cursor IS "});
  o.line({u"SELECT ROWID "});
  o.line({u"FROM ", table, u" "});
  // ROWID order makes each run of fetched rows one contiguous range, so the ranges cannot overlap
  // and start_rowid never lies after end_rowid.
  o.line({u"ORDER BY ROWID; "});
  o.line({u"row_range_table      row_range_table_t; "});
  o.line({u"row_range_count      BINARY_INTEGER DEFAULT 0; "});
  o.line({u"start_rowid          ROWID; "});
  o.line({u"end_rowid            ROWID; "});
  o.line({u"update_query_record  ", u"update_query_cursor%ROWTYPE; "});
  o.line({u"update_count INTEGER DEFAULT 0;"});
  o.line({u"end_of_table BOOLEAN DEFAULT FALSE; "});
  o.line({u"commit_interval INTEGER := ", interval, u"; "});
  if (!uuid) o.line({u"new_row_id INTEGER := 1;"});
  o.line({u"BEGIN /* Wendal plsql */ "});
  // Numbering locks before the scan opens. UUID values do not depend on other rows, so that form
  // takes no lock.
  if (!uuid) o.line({lock});
  o.line({u"OPEN update_query_cursor; "});
  o.line({u"WHILE NOT end_of_table LOOP "});
  // With an interval of 100000, 250000 rows give ranges of 100000, 100000 and 50000. Exactly
  // 200000 rows give a third range with count 0, as does an empty table for its only range; the
  // update_count test below skips these.
  o.line({u"WHILE NOT end_of_table AND update_count ", u"< commit_interval LOOP "});
  o.line({u"FETCH update_query_cursor INTO ", u"update_query_record; "});
  o.line({u"end_of_table := ", u"update_query_cursor%NOTFOUND; "});
  o.line({u"IF NOT end_of_table THEN "});
  o.line({u"IF start_rowid IS NULL THEN "});
  o.line({u"start_rowid := update_query_record.ROWID; "});
  o.line({u"END IF; "});
  o.line({u"update_count := update_count + 1; "});
  o.line({u"end_rowid := update_query_record.ROWID; "});
  o.line({u"END IF; "});
  o.line({u"END LOOP; "});
  o.line({u"row_range_table (row_range_count).start_rowid := start_rowid; "});
  o.line({u"row_range_table (row_range_count).end_rowid := end_rowid; "});
  o.line({u"row_range_table (row_range_count).update_count := update_count; "});
  o.line({u"row_range_count := row_range_count + 1; "});
  o.line({u"update_count := 0; "});
  o.line({u"start_rowid := NULL; "});
  o.line({u"END LOOP; "});
  // The scan is finished and closed before the first COMMIT, so no fetch runs across a commit.
  o.line({u"CLOSE update_query_cursor; "});
  o.line({u"FOR row_range_table_pos IN 0 .. (row_range_count - 1) LOOP "});
  o.line({u"start_rowid := row_range_table (row_range_table_pos).start_rowid; "});
  o.line({u"end_rowid := row_range_table (row_range_table_pos).end_rowid; "});
  o.line({u"update_count := row_range_table (row_range_table_pos).update_count; "});
  o.line({u"IF update_count > 0 THEN "});
  if (!uuid) o.line({lock});
  o.line({u"UPDATE /*+ FIRST_ROWS */ ", table, u" "});
  // The 32 hex digits of SYS_GUID are split 8-4-4-4-12 and braced, giving 38 characters.
  if (uuid)
    o.line({u"SET    ", column,
            u" = '{' || REGEXP_REPLACE (RAWTOHEX (SYS_GUID ()), '(.{8})(.{4})(.{4})(.{4})(.{12})', "
            u"'\\1-\\2-\\3-\\4-\\5') || '}' "});
  else
    o.line({u"SET    ", column, u" = (new_row_id - 1) + ROWNUM "});
  o.line({u"WHERE  ROWID >= start_rowid AND ROWID <= end_rowid; "});
  // If the first range updates 100003 rows, they get 1 to 100003 and the next range starts at
  // 100004, whatever count the scan had noted.
  if (!uuid) o.line({u"new_row_id := new_row_id + SQL%ROWCOUNT; "});
  o.line({u"COMMIT; "});
  o.line({u"END IF; "});
  o.line({u"END LOOP; "});
  o.line({u"END; "});
  return finish(o.rc);
}

}  // namespace vyr::ora
