// Auto-increment (SERIAL) columns: the sequence behind a column, its next value, setting
// it to the column's maximum and restarting a table's sequences; the AUTOCOMMIT interval.
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "catalog/pg_instance_query.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

// A catalogue name as it stands, in double quotes.
std::string quote_raw(const std::u16string& name) {
  // Keeps the case, unlike db_quote_ident, because names read from the catalogue are already
  // exact. Embedded quotes are doubled: a"b becomes "a""b". Going byte by byte is fine in UTF-8,
  // where no multi-byte character contains an ASCII byte.
  std::string s = db_utf8(name), out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string serial_literal(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The defaults of a table's columns with the sequence each one uses (from the
// dependency the server records for a nextval default), in column order. The default
// is read with pg_get_expr: the stored source text column no longer exists.
const char16_t* kDefaults =
    u" SELECT pg_catalog.pg_get_expr(d.adbin, d.adrelid)::varchar, sn.nspname, s.relname, aa.attname \n"
    u"  FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_attribute aa \n"
    u"    ON d.adrelid = aa.attrelid AND d.adnum = aa.attnum AND aa.atthasdef \n"
    u"  JOIN pg_catalog.pg_class c ON c.oid = d.adrelid \n"
    u"  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace \n"
    u"  LEFT JOIN pg_catalog.pg_depend dep ON dep.classid = 'pg_catalog.pg_attrdef'::regclass \n"
    u"    AND dep.objid = d.oid AND dep.refclassid = 'pg_catalog.pg_class'::regclass \n"
    u"  LEFT JOIN pg_catalog.pg_class s ON s.oid = dep.refobjid AND s.relkind = 'S' \n"
    u"  LEFT JOIN pg_catalog.pg_namespace sn ON sn.oid = s.relnamespace \n"
    u"  WHERE c.relname = $1 AND n.nspname = $2 AND aa.attnum > 0 AND NOT aa.attisdropped \n"
    u"  ORDER BY aa.attnum";

// Names exactly as the catalogue holds them, unquoted and with their case.
struct SerialColumn {
  std::u16string column, schema, sequence;
};

// The table's columns whose default is a nextval on a sequence.
int serial_columns(DB_INSTANCE* inst, const PgTableRef& t, std::vector<SerialColumn>* out) {
  DBCursor cur;
  // The helper binds the table as $1 and the schema as $2, the order kDefaults expects.
  int rc = db_table_catalog_query(inst, cur, kDefaults, t);
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR text[256] = {}, nsp[PG_OBJECT_NAME_LEN] = {}, seq[PG_OBJECT_NAME_LEN] = {},
             col[PG_OBJECT_NAME_LEN] = {};
    int ind = 0, sind = 0;
    int32_t len = 0;
    cur.getLength(1, &ind, &len);
    if (ind) continue;
    // The buffer holds 255 characters and a terminator. A longer default ends the scan with an
    // error, so a cut-off expression is not parsed.
    if (len >= 256) {
      cur.close();
      return QO_NAME_TOO_LONG;
    }
    cur.getWString(1, &ind, text, 256);
    // This indicator is overwritten by the next call, which does no harm: schema and sequence come
    // from the same outer join and are null together.
    cur.getWString(2, &sind, nsp, PG_OBJECT_NAME_LEN);
    cur.getWString(3, &sind, seq, PG_OBJECT_NAME_LEN);
    cur.getWString(4, &ind, col, PG_OBJECT_NAME_LEN);
    std::u16string parsed;
    // The parsed name is only a test that the default starts as a nextval call on a readable name.
    // The sequence itself is taken from the dependency, since the printed text can omit the
    // schema.
    if (!db_parse_nextval_default(inst, nullptr, nullptr, text, &parsed)) continue;
    // A default also depends on its own table, and that dependency comes back as a row with a null
    // sequence. Such rows are dropped here.
    if (sind || !seq[0]) continue;
    out->push_back({col, nsp, seq});
  }
  cur.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// -296 for a registered table whose ids the engine keeps, 0 with *registered set for
// another registered table, 0 for an unregistered one.
int registered_check(DB_INSTANCE* inst, const VYRWCHAR* table, bool* registered) {
  *registered = false;
  // Without the engine's system tables no table can be registered, so the lookup is skipped.
  if (!inst->open.system_tables) return 0;
  DB_REGINFO reg = {};
  int rc = db_registration_get_by_name(inst, table, &reg);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  *registered = true;
  const int both = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  // Both flags must be set for the refusal; a table with just one of them passes as registered.
  return (reg.object_flags & both) == both ? QO_UNSUPPORTED : 0;
}

}  // namespace

// Returns 1 for a nextval default and 0 for anything else, a null text included. In
// nextval('s_seq'::regclass) the name starts at index 9, after the seven letters, the bracket and
// the quote. The cast is found at 15, so the name has 15 - 10 = 5 characters, the 10 covering the
// 9 in front and the closing quote.
int db_parse_nextval_default(DB_INSTANCE* inst, const void*, const void*, const VYRWCHAR* text,
                             std::u16string* sequence) {
  if (sequence) sequence->clear();
  if (!text) return 0;
  std::u16string t(text);
  if (t.size() < 9 || db_lower(t.substr(0, 7)) != u"nextval") return 0;
  size_t end = t.find(u"::", 9);
  // An end below 10 would make the unsigned end - 10 wrap round.
  if (end == std::u16string::npos || end < 10) return 0;
  std::u16string name = t.substr(9, end - 10);
  // Without an output string only the shape is tested; the name is not parsed.
  if (!sequence) return 1;
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, seq[PG_TABLE_PART_LEN] = {};
  std::u16string user = db_current_user(inst);
  if (db_parse_table_name(inst, name.c_str(), user.c_str(), db, owner, seq) != 0) return 0;
  *sequence = std::u16string(owner) + u"." + seq;
  return 1;
}

// A column that does not exist or has no sequence is a success with an empty result, so callers
// must test for empty. The column is folded to lower case before it is compared with the catalogue
// name.
int db_column_get_default_sequence(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                   const VYRWCHAR* column, std::u16string* sequence) {
  if (!inst || !owner || !table || !column || !sequence) return QO_INVALID_POINTER;
  sequence->clear();
  PgTableRef t;
  t.owner = db_lower(owner);
  t.table = db_lower(table);
  std::vector<SerialColumn> cols;
  if (int rc = serial_columns(inst, t, &cols)) return rc;
  for (const SerialColumn& c : cols)
    if (c.column == db_lower(column)) {
      *sequence = c.schema + u"." + c.sequence;
      break;
    }
  return 0;
}

int db_table_get_autoincrement_sequence(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* sequence) {
  if (!inst || !table || !sequence) return QO_INVALID_POINTER;
  sequence->clear();
  bool registered = false;
  if (int rc = registered_check(inst, table, &registered)) return rc;
  // A registered table yields an empty name, which DB_table_get_next_aincr_id reports as
  // QO_NO_AUTOINCREMENT.
  if (registered) return 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::vector<SerialColumn> cols;
  if (int rc = serial_columns(inst, t, &cols)) return rc;
  // Rows come in column order, so the leftmost serial column wins when there are several.
  if (!cols.empty()) *sequence = cols[0].schema + u"." + cols[0].sequence;
  return 0;
}

// Counts calls and returns 1 on each one that completes the interval, then starts over: an
// interval of 3 gives 0, 0, 1, 0, 0, 1. An interval of zero or less turns this off and leaves the
// counter alone.
int db_trans_autocommit_due(DB_INSTANCE* inst) {
  if (!inst || inst->autocommit_interval <= 0) return 0;
  if (++inst->autocommit_counter < inst->autocommit_interval) return 0;
  inst->autocommit_counter = 0;
  return 1;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_table_get_next_aincr_id(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* value) {
  if (!inst || !table || !value) return QO_INVALID_POINTER;
  *value = 0;
  // Exceptions must not cross the C interface, so whatever is thrown inside is returned as
  // QO_OUT_OF_MEMORY.
  try {
    std::u16string seq;
    if (int rc = db_table_get_autoincrement_sequence(inst, table, &seq)) return rc;
    if (seq.empty()) return QO_NO_AUTOINCREMENT;
    size_t dot = seq.find(u'.');
    // nextval folds unquoted names in its text argument to lower case, so the quoted identifiers
    // go inside the string literal: '"app"."T_seq"' reaches T_seq.
    std::string name = quote_raw(seq.substr(0, dot)) + "." + quote_raw(seq.substr(dot + 1));
    std::u16string sql = from_utf8("SELECT nextval(" + serial_literal(name) + ")");
    // Taken on the bookkeeping connection: a rollback of the caller's work keeps it used.
    DBCursor cur;
    cur.useConnection(1);
    cur.disableSavepoint();
    int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
    int ind = 0;
    if (rc == 0) rc = cur.getInt64(1, &ind, value);
    cur.close();
    if (rc != 0) return rc;
    // Ends the transaction on the bookkeeping connection. It is reached only after the value was
    // read, and a failed commit is returned although value is already set.
    return db_trans_commit_secondary(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_set_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t flag) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    PgTableRef t;
    if (int rc = db_table_ref(inst, table, &t)) return rc;
    // Flag 0 changes nothing, but the table name has been checked by then and a bad one is still
    // reported.
    if (flag == 0) return 0;
    std::u16string col = db_lower(column);
    // The column is written into the SQL text further down, and db_quote_ident does not double
    // quotes, so this check has to come first.
    if (!db_identifier_ok(col)) return QO_INVALID_NAME;
    std::u16string seq;
    if (int rc = db_column_get_default_sequence(inst, t.owner.c_str(), t.table.c_str(), col.c_str(), &seq))
      return rc;
    if (seq.empty()) return QO_TYPE_MISSING;
    size_t dot = seq.find(u'.');
    std::u16string owner = seq.substr(0, dot), name = seq.substr(dot + 1);
    int64_t n = 0;
    std::u16string count = from_utf8(
        "SELECT Count(*) From information_schema.sequences \nWhere sequence_catalog = " +
        serial_literal(db_utf8(db_current_database(inst))) + " AND \n       sequence_schema  = " + serial_literal(db_utf8(owner)) +
        " AND \n       sequence_name    = " + serial_literal(db_utf8(name)));
    if (int rc = db_select_int64(inst, count.c_str(), &n)) return rc;
    // information_schema.sequences shows only sequences the current user has some access to, so an
    // inaccessible one is reported like a missing one.
    if (n != 1) return QO_TYPE_MISSING;
    std::string qualified = quote_raw(owner) + "." + quote_raw(name);
    // With ids 1, 5 and 9 the sequence is set to 9, and with an increment of 1 the next value is
    // 10. On an empty table max() is null, and setval given a null does nothing, so the sequence
    // stays where it was.
    return db_sql_run(inst,
                      "SELECT setval(" + serial_literal(qualified) + ", max(" + db_quote_ident(col) + ")) FROM " +
                          t.quoted(),
                      1, 3);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_reset_autoincrement(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst || !table) return QO_INVALID_POINTER;
  try {
    bool registered = false;
    if (int rc = registered_check(inst, table, &registered)) return rc;
    if (registered) return 0;
    PgTableRef t;
    if (int rc = db_table_ref(inst, table, &t)) return rc;
    vyr_xerr_clear(&inst->common.xerr);
    std::vector<SerialColumn> cols;
    if (int rc = serial_columns(inst, t, &cols)) return rc;
    // RESTART without a value returns a sequence to its recorded start value, whatever ids the
    // table still holds. All serial columns are handled, not just the first, and the first failure
    // ends the loop.
    for (const SerialColumn& c : cols)
      if (int rc = db_sql_run(inst, "ALTER SEQUENCE " + quote_raw(c.schema) + "." + quote_raw(c.sequence) + " RESTART",
                              1, 3))
        return rc;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
