/*
 * Turns table names given by callers into checked, lower-case parts and supplies the helpers that
 * build on them: quoting, catalogue queries, DDL with its commit, and tests for expression text.
 * Text that goes into SQL unbound is checked first, names by db_identifier_ok and conditions by
 * db_expression_text_ok. PgDdlUnit wraps several statements in one savepoint: begin() opens it,
 * commit() keeps the work, and the destructor undoes it if commit() was not called. The helpers
 * commit only when the user has no transaction of their own open.
 */
#include "tables/pg_table_util.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "statement/pg_names.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/common/ascii_case.h"
#include "vyr/errors.h"

namespace vyr::pg {

// Accepts ASCII letters, digits, _ and $, with neither a digit nor $ in front: t_1 passes, 1t and
// $t do not. As a quote can never pass, db_quote_ident can wrap such a name without escaping.
bool db_identifier_ok(const std::u16string& s) {
  if (s.empty() || s.size() > PG_IDENTIFIER_MAX) return false;
  for (char16_t c : s) {
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
              c == u'$';
    if (!ok) return false;
  }
  return !(s[0] >= u'0' && s[0] <= u'9') && s[0] != u'$';
}

std::u16string db_lower(std::u16string s) { return vyr::common::db_ascii_lower(std::move(s)); }

std::string db_quote_ident(const std::u16string& name) { return "\"" + db_utf8(db_lower(name)) + "\""; }

std::string PgTableRef::quoted() const { return db_quote_ident(owner) + "." + db_quote_ident(table); }

std::u16string db_current_user(DB_INSTANCE* inst) {
  // Zeroed so that the name is empty if the call writes nothing; its return code is not looked at.
  VYRWCHAR user[PG_USER_LEN] = {};
  DB_instance_get_current_user(inst, user);
  return db_lower(user);
}

std::u16string db_current_database(DB_INSTANCE* inst) {
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {};
  DB_database_get_current(inst, db);
  return db_lower(db);
}

namespace {

std::u16string unquoted(const VYRWCHAR* part) {
  std::u16string s(part);
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

int db_table_catalog_query(DB_INSTANCE* inst, DBCursor& cur, const char16_t* sql, const PgTableRef& t) {
  const PgParamDef defs[2] = {{PG_CT_STRING, 160}, {PG_CT_STRING, 64}};
  int rc = cur.prepareParams(inst, nullptr, sql, 2, defs);
  std::string tb = db_utf8(t.table), ow = db_utf8(t.owner);
  if (rc == 0) rc = cur.setString(1, 0, tb.c_str());
  if (rc == 0) rc = cur.setString(2, 0, ow.c_str());
  if (rc == 0) rc = cur.execute();
  return rc;
}

// Quotes are stripped and case is folded for each part, so "Orders" in quotes and orders mean the
// same table. A database part is accepted only if it is the current one. On an error after
// parsing, out may already be filled.
int db_table_ref(DB_INSTANCE* inst, const VYRWCHAR* name, PgTableRef* out) {
  if (!inst || !name || !out) return QO_INVALID_POINTER;
  *out = PgTableRef{};
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, table[PG_TABLE_PART_LEN] = {};
  std::u16string user = db_current_user(inst);
  if (int rc = db_parse_table_name(inst, name, user.c_str(), db, owner, table)) return rc;
  out->database = db_lower(unquoted(db));
  out->owner = db_lower(unquoted(owner));
  out->table = db_lower(unquoted(table));
  if (!db_identifier_ok(out->owner) || !db_identifier_ok(out->table)) return QO_INVALID_NAME;
  if (!out->database.empty()) {
    if (out->database != db_current_database(inst)) return QO_INVALID_DATABASE;
  }
  return 0;
}

int db_table_ddl(DB_INSTANCE* inst, const std::string& sql, int print) {
  int rc = db_sql_run(inst, sql, print, 0);
  // Inside a user transaction the change stays pending, and the user's own commit or rollback
  // decides.
  if (rc == 0 && !inst->user_trans) rc = db_trans_commit(inst);
  return rc;
}

// Scans once, tracking the open quote and the bracket depth. Inside quotes everything passes, so a
// = ';' is accepted while a; b is refused. A closing bracket without an opener fails at once, so
// ")(" is refused although its counts balance; this keeps the text inside the brackets a caller
// puts round it.
int db_expression_text_ok(const std::u16string& t) {
  if (t.empty()) return QO_INVALID_PARAM_VALUE;
  int depth = 0;
  char16_t quote = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote reopens at once
      continue;
    }
    if (c == u'\'' || c == u'"') quote = c;
    else if (c == u';') return QO_INVALID_PARAM_VALUE;
    else if (c == u'-' && i + 1 < t.size() && t[i + 1] == u'-') return QO_INVALID_PARAM_VALUE;
    else if (c == u'/' && i + 1 < t.size() && t[i + 1] == u'*') return QO_INVALID_PARAM_VALUE;
    else if (c == u'$') return QO_INVALID_PARAM_VALUE;  // dollar quotes could hide the rest
    else if (c == u'(') ++depth;
    else if (c == u')' && --depth < 0) return QO_INVALID_PARAM_VALUE;
  }
  return quote || depth ? QO_INVALID_PARAM_VALUE : 0;
}

int db_expression_check(DB_INSTANCE* inst, const std::u16string& text, const std::string& table) {
  if (int rc = db_expression_text_ok(text)) return rc;
  std::string sql = "SELECT (" + db_utf8(text) + ")";
  if (!table.empty()) sql += " FROM " + table;
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  // The statement is prepared and not executed. Any failure, whatever its cause, comes back as
  // QO_INVALID_PARAM_VALUE.
  int rc = cur.prepare(inst, nullptr, w.c_str());
  return rc == 0 ? 0 : QO_INVALID_PARAM_VALUE;
}

PgDdlUnit::PgDdlUnit(DB_INSTANCE* inst) : inst_(inst) {}

namespace {

// Savepoint commands run bare: inside a statement savepoint of the cursor their own
// savepoint would be released together with it.
int savepoint_command(DB_INSTANCE* inst, const char16_t* sql) {
  DBCursor cur;
  cur.disableSavepoint();
  return cur.executeImmediate(inst, nullptr, sql);
}

}  // namespace

PgDdlUnit::~PgDdlUnit() {
  if (!open_) return;
  // Rolling back to a savepoint leaves it defined, so it must be released as well. The commit
  // after that ends the transaction, in which nothing of the unit is left.
  savepoint_command(inst_, u"ROLLBACK TO SAVEPOINT vyr_table_unit");
  savepoint_command(inst_, u"RELEASE SAVEPOINT vyr_table_unit");
  if (!inst_->user_trans) db_trans_commit(inst_);
}

int PgDdlUnit::begin() {
  if (int rc = DB_trans_updt_start(inst_)) return rc;
  int rc = savepoint_command(inst_, u"SAVEPOINT vyr_table_unit");
  // Set only once the savepoint exists; otherwise the destructor would roll back to a name the
  // server does not know.
  open_ = rc == 0;
  return rc;
}

int PgDdlUnit::commit() {
  if (!open_) return QO_INVALID_PARAM_VALUE;
  // Cleared before the release, so the destructor does nothing even if the release fails, and a
  // second commit() is refused.
  open_ = false;
  int rc = savepoint_command(inst_, u"RELEASE SAVEPOINT vyr_table_unit");
  if (rc == 0 && !inst_->user_trans) rc = db_trans_commit(inst_);
  return rc;
}

// The copy comes from malloc and belongs to the caller, who releases it with free. It is null when
// memory runs out.
VYRWCHAR* db_wdup(const std::u16string& s) {
  auto* p = static_cast<VYRWCHAR*>(std::malloc((s.size() + 1) * sizeof(VYRWCHAR)));
  if (p) std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(VYRWCHAR));
  return p;
}

// Returns a pointer into the caller's text, not a copy, or null when nothing is left. "  WHERE id
// = 1" gives "id = 1", while "wherever = 1" is left alone because the sixth character must be a
// space.
const VYRWCHAR* db_skip_where_keyword(const VYRWCHAR* text) {
  if (!text || !text[0]) return nullptr;
  const VYRWCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  size_t rest = 0;
  while (p[rest]) ++rest;
  // Six characters are compared below, so at least six must remain.
  if (rest > 5) {
    static const char kWhere[] = "where ";
    bool match = true;
    for (int i = 0; i < 6 && match; ++i) {
      char16_t c = p[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      match = c == char16_t(kWhere[i]);
    }
    if (match) {
      p += 6;
      while (*p == u' ' || *p == u'\t') ++p;
    }
  }
  return *p ? p : nullptr;
}

// No condition is a success with an empty result; refused text returns an error and also leaves
// out empty. Line breaks in front are trimmed here because the keyword helper skips only spaces
// and tabs.
int db_client_condition(const VYRWCHAR* text, std::u16string* out) {
  out->clear();
  const VYRWCHAR* f = db_skip_where_keyword(text);
  if (!f) return 0;
  std::u16string t(f);
  size_t b = t.find_first_not_of(u" \t\r\n");
  if (b == std::u16string::npos) return 0;
  t = t.substr(b);
  if (int rc = db_expression_text_ok(t)) return rc;
  *out = t;
  return 0;
}

}  // namespace vyr::pg
