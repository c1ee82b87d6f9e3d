/*
 * Builds qualified names, runs UTF-8 SQL, vets storage clauses and asks the catalogue whether
 * objects exist, for the code that creates the system tables. SQL text arrives narrow and is
 * widened to UTF-16 for the execution helpers, while names built wide are narrowed on the way
 * back. A configured storage clause goes through a small tokenizer and a fixed grammar before the
 * caller gets it. The two existence probes bind names as parameters to a counting query and turn
 * the counts into result codes. Nothing is kept between calls.
 */
#include "catalog/pg_systab_util.h"

#include <cctype>
#include <cstring>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_grants.h"
#include "connection/pg_text.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

namespace vyr::pg {

const char* db_admin_schema(DB_INSTANCE*) { return "vyr"; }

// Names come from the back-end's one set of name builders.
std::string db_systab_name(DB_INSTANCE* inst, const char* table) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  // When the builder fails, the name is still formed, as the admin schema, a dot and the table, so
  // callers get no error code from here.
  if (db_make_vyr_object_name(inst, table, name) != 0) return std::string(db_admin_schema(inst)) + "." + table;
  std::string out;
  out = vyr::core::narrow(name);
  return out;
}

std::string db_srid_table_name() {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  db_make_srid_table_name(name);
  std::string out;
  out = vyr::core::narrow(name);
  return out;
}

int db_sql_run(DB_INSTANCE* inst, const std::string& sql, int print, int mode) {
  std::u16string w = from_utf8(sql);
  return db_execute_direct_primary(inst, w.c_str(), print, mode);
}

int db_sql_int64(DB_INSTANCE* inst, const std::string& sql, int64_t* out) {
  // Cleared first, so a query that fails before storing a value leaves 0 behind.
  if (out) *out = 0;
  std::u16string w = from_utf8(sql);
  return db_select_int64(inst, w.c_str(), out);
}

namespace {

// Tokens of a storage clause: words, numbers, and the punctuation ( ) , =.
struct ClauseLexer {
  // A reference, not a copy: the clause must outlive the lexer.
  const std::string& s;
  size_t i = 0;
  std::string tok;
  bool bad = false;

  // Returns false both at the end of the text and at a character it does not take; bad tells the
  // two apart, so a caller that accepts the end must check it as well.
  bool next() {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    tok.clear();
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '(' || c == ')' || c == ',' || c == '=') {
      tok = c;
      ++i;
      return true;
    }
    // The dot belongs to a word so that a number such as 0.5 is one token; is_name later refuses a
    // dot where a plain name is due.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.')) tok += s[i++];
      return true;
    }
    bad = true;  // quotes, separators, comment starts and anything else
    return false;
  }
};

// Ignores the case of the token alone, so w must be given in capitals: "with" matches "WITH".
bool is_word(const std::string& t, const char* w) {
  if (t.size() != std::strlen(w)) return false;
  for (size_t k = 0; k < t.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(t[k])) != w[k]) return false;
  return true;
}

bool is_name(const std::string& t) {
  return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_') &&
         t.find('.') == std::string::npos;
}

bool is_value(const std::string& t) { return !t.empty() && t != "(" && t != ")" && t != "," && t != "="; }

}  // namespace

// Walks the grammar one token ahead, with more telling whether lx.tok holds an unread token. For
// "WITH (fillfactor=80) TABLESPACE ts" the loop takes one name, "=", value group and stops at ")",
// the second branch takes the name, and the text ends, giving true. An empty clause is accepted
// too, as every part is optional.
bool db_storage_clause_is_safe(const std::string& clause) {
  ClauseLexer lx{clause, 0, {}, false};
  bool more = lx.next();
  if (more && is_word(lx.tok, "WITH")) {
    if (!lx.next() || lx.tok != "(") return false;
    // At least one pair is required, and a comma must be followed by another: "WITH ()" and "WITH
    // (a=1,)" both fail at is_name, which gets ")".
    for (;;) {
      if (!lx.next() || !is_name(lx.tok)) return false;
      if (!lx.next() || lx.tok != "=") return false;
      if (!lx.next() || !is_value(lx.tok)) return false;
      if (!lx.next()) return false;
      if (lx.tok == ")") break;
      if (lx.tok != ",") return false;
    }
    more = lx.next();
  }
  if (more && is_word(lx.tok, "USING")) {
    if (!lx.next() || !is_word(lx.tok, "INDEX")) return false;
    if (!lx.next() || !is_word(lx.tok, "TABLESPACE")) return false;
    if (!lx.next() || !is_name(lx.tok)) return false;
    more = lx.next();
  } else if (more && is_word(lx.tok, "TABLESPACE")) {
    if (!lx.next() || !is_name(lx.tok)) return false;
    more = lx.next();
  }
  // Both tests are needed: a leftover word keeps more true, while in "TABLESPACE ts;" the
  // semicolon makes next() return false and shows in bad alone.
  return !more && !lx.bad;
}

int db_storage_clause(const DB_SYSTAB_STORAGE_CONFIG* st, int slot, std::string* out) {
  out->clear();
  if (!st || st->state < DB_SYSTAB_STORAGE_FILLED || slot < 0 || slot >= DB_SYSTAB_STORAGE_TEXTS) return 0;
  if (!st->text[slot][0]) return 0;
  std::string text;
  text = vyr::core::narrow(st->text[slot]);
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return 0;
  // Checked on the untrimmed text, which makes no difference as the lexer skips white space; out
  // is still empty when the clause is refused.
  if (!db_storage_clause_is_safe(text)) return QO_INVALID_PARAM_VALUE;
  *out = text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
  return 0;
}

int db_grant_revoke(DB_INSTANCE* inst, const char* privileges, const std::string& object,
                    const char* grantee, int grant) {
  // A null grantee is passed on as an empty string. Both wide strings are locals that live until
  // the call below returns.
  std::u16string o = from_utf8(object), g = from_utf8(grantee ? grantee : "");
  return db_grant_revoke(inst, nullptr, privileges, o.c_str(), g.c_str(), grant, 0);
}

int db_probe_table(DB_INSTANCE* inst, const char* column, const std::string& table, int clear) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (clear) vyr_xerr_clear(&inst->common.xerr);
  // The catalogue answers: a statement on a missing table would leave an error in the
  // server's log on every first install. Looked up by name, not through to_regclass,
  // which refuses a schema the caller may not use.
  size_t dot = table.find('.');
  std::string schema = dot == std::string::npos ? std::string(db_admin_schema(inst)) : table.substr(0, dot);
  std::string name = dot == std::string::npos ? table : table.substr(dot + 1);
  // With either marker the column count is ignored at the end and the table alone decides.
  const bool any = std::strcmp(column, "*") == 0 || std::strcmp(column, "1") == 0;
  DBCursor cur;
  cur.prepareAtFirstExecute();  // asked once: parsed with its execution, one round trip
  cur.readsOnly();
  PgParamDef defs[3] = {{PG_CT_STRING, 128}, {PG_CT_STRING, 128}, {PG_CT_STRING, 128}};
  // The counts have no GROUP BY, so a missing table gives one row of zeros rather than no row. The
  // left join keeps the table's row when the column is absent: 1 and 0 then mean
  // QO_COLUMN_NOEXIST. Dropped and system columns are not counted, and names are folded to lower
  // case before they are compared.
  int rc = cur.prepareParams(inst, nullptr,
                             u"select count(*), count(a.attname) from pg_catalog.pg_class c join "
                             u"pg_catalog.pg_namespace n on n.oid = c.relnamespace left join pg_catalog.pg_attribute "
                             u"a on a.attrelid = c.oid and a.attname = lower($3) and not a.attisdropped and "
                             u"a.attnum > 0 where n.nspname = lower($1) and c.relname = lower($2)",
                             3, defs);
  if (rc == 0) rc = cur.setString(1, 0, schema.c_str());
  if (rc == 0) rc = cur.setString(2, 0, name.c_str());
  if (rc == 0) rc = cur.setString(3, 0, any ? "" : column);
  if (rc == 0) rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  int64_t tables = 0, columns = 0;
  cur.getInt64(1, &ind, &tables);
  cur.getInt64(2, &ind, &columns);
  if (tables == 0) return QO_TABLE_NOEXIST;
  return any || columns > 0 ? 0 : QO_COLUMN_NOEXIST;
}

// Reads the extended error as it stands, so call it before anything that clears or overwrites that
// record.
void db_print_dbms_error(DB_INSTANCE* inst, int level) {
  if (!inst) return;
  std::string msg, text;
  msg = vyr::core::narrow(inst->common.xerr.message);
  text = vyr::core::narrow(inst->common.xerr.text);
  log_print(inst, level, "DBMS error code: %d\n%s\n%s\n", int(inst->common.xerr.dbms_code), msg.c_str(),
            text.c_str());
}

int db_function_exists(DB_INSTANCE* inst, const std::string& name) {
  if (!inst) return QO_INVALID_POINTER;
  size_t dot = name.find('.');
  std::string schema = dot == std::string::npos ? std::string(db_admin_schema(inst)) : name.substr(0, dot);
  std::string fn = dot == std::string::npos ? name : name.substr(dot + 1);
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 128}, {PG_CT_STRING, 128}};
  int rc = cur.prepareParams(inst, nullptr,
                             u"select count(*) from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on "
                             u"n.oid = p.pronamespace where n.nspname = lower($1) and p.proname = lower($2)",
                             2, defs);
  if (rc == 0) rc = cur.setString(1, 0, schema.c_str());
  if (rc == 0) rc = cur.setString(2, 0, fn.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  int64_t n = 0;
  cur.getInt64(1, &ind, &n);
  // Overloads share a name and are counted together, so n may exceed 1; argument types are not
  // compared.
  return n > 0 ? 0 : QO_FUNCTION_MISSING;
}

// Adds the enclosing quotes as well, so callers must not: it's becomes 'it''s'.
std::string db_sql_literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace vyr::pg
