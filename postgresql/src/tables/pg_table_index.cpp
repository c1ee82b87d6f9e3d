/*
 * Creates, lists, copies and drops PostgreSQL indexes. Reading starts from the text of
 * pg_get_indexdef, which small parsers here split into keys, access method and trailing clauses.
 * Writing goes the other way: names, key lists and storage text are checked piece by piece, joined
 * into one statement and run through db_table_ddl. Copying an index joins both halves, since a
 * parsed definition is fed back into create_index. Tables that archive without versioning carry
 * kwx_to_date as an extra last key, which create_index adds and the general index listing hides.
 */
#include "tables/pg_table_index.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_dbtune.h"
#include "statement/pg_names.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/common/id_lists.h"

namespace vyr::pg {
namespace {

// Ids of the DBTUNE parameters that hold index storage text; the kind of table being indexed
// decides which one is read.
constexpr int32_t kBIndexUser = 1, kAIndexUser = 8, kDIndexAll = 16;
// The filters that remove this column from key lists spell the name out themselves, so a change
// here must be made there too.
constexpr const char* kToDate = "kwx_to_date";

// Text of nothing but blanks must return early, because substr would throw on a start of npos.
std::u16string trim_index_text(const std::u16string& s) {
  size_t b = s.find_first_not_of(u" \t\r\n");
  if (b == std::u16string::npos) return u"";
  return s.substr(b, s.find_last_not_of(u" \t\r\n") - b + 1);
}

// "a, b DESC" as quoted names with their order words; -322 for anything else.
int column_list(const std::u16string& text, std::string* out) {
  // For "a, b DESC" the items are "a" and "b DESC"; the second splits at its first blank into name
  // and order word, and the result is "a", "b" desc with both names quoted. A longer tail such as
  // "b DESC NULLS LAST" is refused, since the rest after the name must be exactly asc or desc.
  out->clear();
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(u',', start);
    std::u16string item = trim_index_text(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    std::u16string name = item, order;
    size_t blank = item.find_first_of(u" \t");
    if (blank != std::u16string::npos) {
      name = item.substr(0, blank);
      order = db_lower(trim_index_text(item.substr(blank)));
      if (order != u"asc" && order != u"desc") return QO_INVALID_NAME;
    }
    if (!db_identifier_ok(name)) return QO_INVALID_NAME;
    if (!out->empty()) *out += ", ";
    *out += db_quote_ident(name) + (order.empty() ? "" : " " + db_utf8(order));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  return 0;
}

// The registration of a table through the server's hook: archiving without versioning
// adds the history column to every index.
bool carries_history_column(DB_INSTANCE* inst, const VYRWCHAR* table) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // Without the hook or its context, or when the hook reports an error, the table counts as one
  // without a history column.
  if (!h.registration_by_name_hook || !h.server_context) return false;
  DB_REGINFO reg{};
  if (h.registration_by_name_hook(h.server_context, table, &reg) != 0) return false;
  return (reg.object_flags & DB_REG_ARCHIVING) && !(reg.object_flags & DB_REG_MULTIVERSION);
}

// The index clause of a keyword for a kind, "USING INDEX" words removed; -87 unknown
// keyword, -66 a text outside the storage grammar.
int keyword_clause(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t param, std::string* out) {
  out->clear();
  DB_DBTUNE_KEYWORD* kw = nullptr;
  if (int rc = db_dbtune_get_keyword(inst, 0, keyword, &kw)) return rc;
  // A keyword that has no rows of its own is treated as unknown, so a misspelt name gives an error
  // and not somebody else's storage settings.
  if (!kw || !kw->own_rows) return QO_DBTUNE_KEYWORD_NOTFOUND;
  const VYRWCHAR* v = db_dbtune_param_get_string(kw, param);
  // A keyword may leave this parameter unset. The clause then stays empty and the server's own
  // defaults apply.
  if (!v || !*v) return 0;
  // A private copy with its terminator, since the words are stripped in place and the keyword's
  // own text must stay unchanged.
  std::vector<VYRWCHAR> buf(v, v + wlen(v) + 1);
  db_strip_using_index(buf.data());
  std::string text = db_utf8(trim_index_text(buf.data()));
  if (text.empty()) return 0;
  if (!db_storage_clause_is_safe(text)) return QO_INVALID_PARAM_VALUE;
  *out = text;
  return 0;
}

// Keywords are looked up only when this is true, that is, when the instance has its system tables
// open. Otherwise create_index falls back to the clauses passed by its caller.
bool index_has_schema(DB_INSTANCE* inst) { return inst->open.system_tables != 0; }

// Takes what follows the last dot, in lower case: "Gis.IX_Lots" becomes "ix_lots". The owner can
// be dropped because a PostgreSQL index always lives in the schema of its table.
std::u16string index_part(const VYRWCHAR* index) {
  std::u16string s(index);
  size_t dot = s.rfind(u'.');
  return db_lower(dot == std::u16string::npos ? s : s.substr(dot + 1));
}

// Folds both "object exists" codes into one. The index copy relies on this to recognise a name
// that is already taken.
int map_exists(int rc) { return rc == QO_DBMS_OBJECT_EXISTS || rc == QO_OBJECT_EXISTS ? QO_INDEX_EXISTS : rc; }

// One key of an index definition: outer blanks cut and inner runs made one blank, so
// that "b DESC" stays two words instead of running together into "bDESC".
std::u16string index_key_text(const std::u16string& key) {
  std::u16string k;
  for (char16_t c : key) {
    if (c == u' ') {
      if (!k.empty() && k.back() != u' ') k += c;
    } else {
      k += c;
    }
  }
  while (!k.empty() && k.back() == u' ') k.pop_back();
  return k;
}

}  // namespace

// Lists the keys of a definition as plain text. "CREATE INDEX ix ON gis.lots USING btree (a, b
// DESC)" gives "a" and "b DESC". Scanning stops at the parenthesis that closes the key list, so
// later clauses are not read. On an error the vector may already hold some keys.
int db_index_definition_keys(const std::u16string& def_in, std::vector<std::u16string>* keys) {
  keys->clear();
  std::u16string def = def_in;
  // Quotes become blanks, so quoted names come out bare once index_key_text has trimmed them.
  for (char16_t& c : def)
    if (c == u'"') c = u' ';
  size_t open = def.find(u'(');
  if (open == std::u16string::npos) return QO_DB_IO_ERROR;
  size_t p = open + 1;
  for (;;) {
    // The nearest of the three marks decides what the current key is: an opening parenthesis first
    // means an expression, a comma ends a plain key, and a closing one ends the list. A missing
    // mark is npos and must be tested for separately.
    size_t comma = def.find(u',', p), close = def.find(u')', p), paren = def.find(u'(', p);
    size_t end;
    bool last = false;
    if (paren != std::u16string::npos && (comma == std::u16string::npos || paren < comma) &&
        (close == std::u16string::npos || paren < close)) {
      // An expression key runs to its own closing parenthesis.
      end = def.find(u')', paren);
      if (end == std::u16string::npos) return QO_DB_IO_ERROR;
      ++end;
      // The character after the expression tells whether the list goes on. In "(lower(name), id)"
      // the first key is "lower(name)", the next character is a comma, and the scan resumes behind
      // it.
      size_t next = def.find_first_not_of(u' ', end);
      if (next == std::u16string::npos) return QO_DB_IO_ERROR;
      last = def[next] == u')';
      keys->push_back(index_key_text(def.substr(p, end - p)).substr(0, 31));
      p = next + 1;
      if (last) return 0;
      continue;
    }
    if (comma != std::u16string::npos && (close == std::u16string::npos || comma < close)) {
      end = comma;
    } else {
      if (close == std::u16string::npos) return QO_DB_IO_ERROR;
      end = close;
      last = true;
    }
    // Keys are cut to 31 characters, the same length to which db_table_get_unique_key_columns cuts
    // column names.
    keys->push_back(index_key_text(def.substr(p, end - p)).substr(0, 31));
    if (last) return 0;
    p = end + 1;
  }
}

namespace {

// Writes and runs one CREATE INDEX. keys: the key list as SQL, already checked.
// with_clause and tablespace_clause are used only without a keyword.
int create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const PgTableRef& t, const std::string& keys,
                 int32_t unique, const std::u16string& name, const VYRWCHAR* keyword, int32_t kind,
                 const VYRWCHAR* using_clause, const VYRWCHAR* with_clause, const VYRWCHAR* tablespace_clause,
                 const VYRWCHAR* where_clause) {
  // Only the value 1 asks for uniqueness. The index name is written without a schema, because
  // PostgreSQL does not accept one in CREATE INDEX.
  std::string sql = std::string("CREATE ") + (unique == 1 ? "UNIQUE" : "") + " INDEX " + db_quote_ident(name) + " ON " +
                    t.quoted();
  if (using_clause && *using_clause) {
    std::u16string m = trim_index_text(using_clause);
    // Both "gist" and "USING gist" are accepted: the six characters of "using " are cut before the
    // word is written again. The method must pass as an identifier, since it goes into the
    // statement unquoted.
    if (m.size() > 6 && db_lower(m.substr(0, 6)) == u"using ") m = trim_index_text(m.substr(6));
    if (!db_identifier_ok(m)) return QO_INVALID_PARAM_VALUE;
    sql += " USING " + db_utf8(db_lower(m));
  }
  // The history column comes after the caller's keys, so they remain the leading columns of the
  // index.
  sql += carries_history_column(inst, table) ? " (" + keys + ", " + kToDate + ") " : " (" + keys + ") ";
  // A usable keyword takes precedence, and with_clause and tablespace_clause are then ignored.
  if (keyword && *keyword && index_has_schema(inst)) {
    std::string clause;
    if (int rc = keyword_clause(inst, keyword, kind == DB_TABLE_KIND_ADDS ? kAIndexUser : kBIndexUser, &clause))
      return rc;
    if (!clause.empty()) sql += " " + clause;
  } else {
    std::string storage = db_utf8(trim_index_text(with_clause ? with_clause : u""));
    std::string ts = db_utf8(trim_index_text(tablespace_clause ? tablespace_clause : u""));
    // PostgreSQL's grammar fixes the order WITH, TABLESPACE, WHERE, so the two storage parts are
    // joined this way and the condition is appended last.
    std::string both = storage + (ts.empty() ? "" : " " + ts);
    if (both.find_first_not_of(' ') != std::string::npos) {
      if (!db_storage_clause_is_safe(both)) return QO_INVALID_PARAM_VALUE;
      sql += " " + both;
    }
  }
  if (where_clause && *where_clause) {
    std::u16string w = trim_index_text(where_clause);
    if (w.size() > 6 && db_lower(w.substr(0, 6)) == u"where ") w = w.substr(6);
    // A nonzero result means refusal here, the reverse of db_identifier_ok, where false refuses.
    if (db_expression_text_ok(w)) return QO_INVALID_PARAM_VALUE;
    sql += " WHERE " + db_utf8(w);
  }
  return map_exists(db_table_ddl(inst, sql, 1));
}

}  // namespace

// Checks and quotes the index name and the columns, then leaves the rest to create_index. The
// column text may carry ASC or DESC but no expressions, as column_list accepts plain names only.
int db_table_create_index_by_config_string(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* columns,
                                           int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword,
                                           int32_t kind, const VYRWCHAR* using_clause, const VYRWCHAR* with_clause,
                                           const VYRWCHAR* tablespace_clause, const VYRWCHAR* where_clause) {
  if (!inst || !table || !columns || !index) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string name = index_part(index);
  if (!db_identifier_ok(name)) return QO_INVALID_NAME;
  std::string cols;
  if (int rc = column_list(columns, &cols)) return rc;
  return create_index(inst, table, t, cols, unique, name, keyword, kind, using_clause, with_clause,
                      tablespace_clause, where_clause);
}

// A table without indexes gives 0 with a count of zero and a null list. Each descriptor owns two
// calloc arrays, for key names and sort orders, which pass to the caller with the list.
int db_table_get_index_list(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** out) {
  if (!inst || !table || !count || !out) return QO_INVALID_PARAM_VALUE;
  *count = 0;
  *out = nullptr;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  const bool history = carries_history_column(inst, table);
  std::u16string sql =
      u"   SELECT pgCX.relname,           pgIX.indisunique,           pgCX.relnatts,           "
      u"pg_catalog.pg_get_indexdef (pgIX.indexrelid)      FROM pg_catalog.pg_index     pgIX      JOIN "
      u"pg_catalog.pg_class     pgCT ON pgCT.oid = pgIX.indrelid      JOIN pg_catalog.pg_class     pgCX ON pgCX.oid "
      u"= pgIX.indexrelid LEFT JOIN pg_catalog.pg_namespace pgNS ON pgNS.oid = pgCT.relnamespace     WHERE "
      u"pgCT.relname = $1       AND pgNS.nspname = $2 ";
  // Indexes with the conflict tables' prefixes are left out for such a table. The underscores are
  // escaped because a bare one matches any character in LIKE.
  if (history)
    sql += u"AND pgCX.relname NOT LIKE 'kwx\\_ct1\\_%' AND pgCX.relname NOT LIKE 'kwx\\_ct2\\_%' AND pgCX.relname NOT "
           u"LIKE 'kwx\\_ct3\\_%'";
  sql += u" ORDER BY pgCX.relname";
  DBCursor cur;
  int rc = db_table_catalog_query(inst, cur, sql.c_str(), t);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  std::vector<DB_INDEX_DESC> list;
  // Frees the arrays of the descriptors already in the list. One still being filled is not in it
  // yet and must be released separately.
  auto fail = [&](int code) {
    for (DB_INDEX_DESC& d : list) {
      std::free(d.column_names);
      std::free(d.sort_orders);
    }
    return code;
  };
  for (; rc == 0; rc = cur.fetch()) {
    DB_INDEX_DESC d{};
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, name, PG_OBJECT_NAME_LEN);
    wcopy(d.index_name, DB_INDEX_NAME_LEN, name);
    int16_t u = 0;
    cur.getShort(2, &ind, &u);
    d.unique = u ? 1 : 0;
    int32_t len = 0;
    cur.getLength(4, &ind, &len);
    // The definition has no fixed size, so the buffer is sized from the column's length plus a
    // terminator. A zero or negative length still leaves room for an empty string.
    std::vector<VYRWCHAR> def(size_t(len > 0 ? len : 0) + 1);
    cur.getWString(4, &ind, def.data(), def.size());
    std::vector<std::u16string> keys;
    if (int k = db_index_definition_keys(def.data(), &keys)) return fail(k);
    if (history) {
      std::vector<std::u16string> kept;
      // Compares the first 11 characters, the length of the column name, so that a key with an
      // order word such as "kwx_to_date DESC" is hidden as well.
      for (auto& k : keys)
        if (db_lower(k.substr(0, 11)) != u"kwx_to_date") kept.push_back(k);
      keys.swap(kept);
    }
    d.column_count = int16_t(keys.size());
    // At least one element is requested, because calloc may return null for a size of zero and
    // that would look like lack of memory.
    d.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
        std::calloc(keys.size() ? keys.size() : 1, sizeof(VYRWCHAR[DB_INDEX_COLUMN_LEN])));
    d.sort_orders = static_cast<int32_t*>(std::calloc(keys.size() ? keys.size() : 1, sizeof(int32_t)));
    if (!d.column_names || !d.sort_orders) {
      std::free(d.column_names);
      std::free(d.sort_orders);
      return fail(QO_OUT_OF_MEMORY);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      wcopy(d.column_names[i], DB_INDEX_COLUMN_LEN, keys[i].c_str());
      d.sort_orders[i] = 1;
    }
    list.push_back(d);
  }
  if (rc != QO_NO_MORE_ROWS) return fail(rc);
  // On success the key arrays belong to the list that was handed out, so fail must run on the
  // error path only.
  if (int handed = vyr::common::db_hand_out_list(list, out, count)) return fail(handed);
  return 0;
}

// Returns the key list as one piece in the server's wording, with quotes and order words left in.
// Callers that need single keys use db_index_definition_keys instead.
int db_table_get_index_columns(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, std::u16string* key,
                               int32_t* unique) {
  if (!inst || !table || !index || !key || !unique) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  DBCursor cur;
  // Sizes of the owner, table and index parameters, in the order of $1, $2 and $3. The texts given
  // to the execute call must keep that order.
  PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 160}, {PG_CT_STRING, 160}};
  int rc = cur.prepareParams(
      inst, nullptr,
      u"   SELECT pgIX.indisunique,           pg_catalog.pg_get_indexdef (pgIX.indexrelid)      FROM "
      u"pg_catalog.pg_index     pgIX      JOIN pg_catalog.pg_class     pgCT ON pgCT.oid = pgIX.indrelid      JOIN "
      u"pg_catalog.pg_class     pgCX ON pgCX.oid = pgIX.indexrelid LEFT JOIN pg_catalog.pg_namespace pgNS ON "
      u"pgNS.oid = pgCT.relnamespace     WHERE pgNS.nspname = $1       AND pgCT.relname = $2       AND pgCX.relname "
      u"= $3 ",
      3, defs);
  std::string ow = db_utf8(t.owner), tb = db_utf8(t.table), ix = db_utf8(index_part(index));
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(cur, {ow.c_str(), tb.c_str(), ix.c_str()});
  // No row means that this table has no index of that name, which differs from a failed query.
  if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
  if (rc != 0) return rc;
  int ind = 0;
  int16_t u = 0;
  cur.getShort(1, &ind, &u);
  *unique = u ? 1 : 0;
  int32_t len = 0;
  cur.getLength(2, &ind, &len);
  std::vector<VYRWCHAR> def(size_t(len > 0 ? len : 0) + 1);
  cur.getWString(2, &ind, def.data(), def.size());
  std::u16string d(def.data());
  size_t open = d.find(u'('), close = open == std::u16string::npos ? open : d.find(u')', open);
  if (close == std::u16string::npos) return QO_DB_IO_ERROR;
  *key = d.substr(open + 1, close - open - 1);
  return 0;
}

namespace {

// A definition of pg_get_indexdef split into its access method, key list and trailing
// clauses. -51 when the key list is not closed.
struct IndexDefinition {
  // The method and keys are bare, without USING or the outer parentheses. The other three keep
  // their leading word, as in "WHERE (a > 0)"; create_index appends storage text as it stands and
  // strips a leading WHERE itself.
  std::u16string method, keys, with, tablespace, where;
};

// Take "... USING btree (a, b) WITH (fillfactor='70') TABLESPACE ts WHERE (a > 0)". The method is
// "btree", the keys are "a, b", and with becomes "WITH (fillfactor=70)" after its quotes are
// removed.
int split_definition(const std::u16string& def, IndexDefinition* out) {
  *out = IndexDefinition{};
  size_t open = def.find(u'(');
  if (open == std::u16string::npos) return QO_DB_IO_ERROR;
  // The search covers just the text before the first parenthesis, so the word inside a key or
  // condition is not taken for the access method. The 7 is the length of " USING " with its
  // blanks.
  size_t u = db_find_nocase(def.substr(0, open), u" USING ");
  if (u != std::u16string::npos) out->method = trim_index_text(def.substr(u + 7, open - u - 7));
  std::u16string rest = def.substr(open);
  auto cut = [&](const char16_t* word, std::u16string* part) {
    size_t p = db_find_nocase(rest, word);
    if (p == std::u16string::npos) return;
    *part = trim_index_text(rest.substr(p));
    rest = rest.substr(0, p);
  };
  // Clauses are cut from the back, each cut shortening the rest. In another order, the tablespace
  // part would still have the WHERE clause attached.
  cut(u" WHERE ", &out->where);
  cut(u" TABLESPACE ", &out->tablespace);
  cut(u" WITH ", &out->with);
  // With the trailing clauses gone, the last closing parenthesis is taken as the end of the key
  // list, so parentheses inside expression keys do no harm.
  size_t close = rest.rfind(u')');
  if (close == std::u16string::npos || close == 0) return QO_DB_IO_ERROR;
  out->keys = trim_index_text(rest.substr(1, close - 1));
  // The server writes option values as literals; the storage grammar takes them bare.
  std::u16string bare;
  for (char16_t c : out->with)
    if (c != u'\'') bare += c;
  out->with = bare;
  return 0;
}

// Compares without regard to case. A null list matches nothing, and null entries are passed over.
bool in_list(const std::u16string& name, const VYRWCHAR* const* list, int32_t count) {
  for (int32_t i = 0; list && i < count; ++i)
    if (list[i] && wcasecmp(list[i], name.c_str()) == 0) return true;
  return false;
}

// One result row of read_index_rows. A query passed to that function must select name, uniqueness,
// column count and definition in exactly this order, as they are read by position.
struct IndexRow {
  std::u16string name, definition;
  int32_t unique = 0, columns = 0;
};

// The indexes of owner.table with their definitions, bound by name.
int read_index_rows(DB_INSTANCE* inst, const PgTableRef& t, const char16_t* sql, std::vector<IndexRow>* rows) {
  rows->clear();
  DBCursor cur;
  int rc = db_table_catalog_query(inst, cur, sql, t);
  // A table without indexes ends the loop at once and gives 0 with no rows. After an error the
  // vector may hold a part of them, so callers check the result first.
  for (; rc == 0; rc = cur.fetch()) {
    IndexRow r;
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, name, PG_OBJECT_NAME_LEN);
    r.name = name;
    int16_t u = 0;
    cur.getShort(2, &ind, &u);
    r.unique = u ? 1 : 0;
    int16_t n = 0;
    cur.getShort(3, &ind, &n);
    r.columns = n;
    int32_t len = 0;
    cur.getLength(4, &ind, &len);
    std::vector<VYRWCHAR> def(size_t(len > 0 ? len : 0) + 1);
    cur.getWString(4, &ind, def.data(), def.size());
    r.definition = def.data();
    rows->push_back(std::move(r));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// A key of a stored index record as SQL: a name quoted, an expression in parentheses.
int key_sql(const std::u16string& key, std::string* out) {
  if (db_identifier_ok(key)) {
    *out = db_quote_ident(key);
    return 0;
  }
  // What is not a plain name has to be an expression, and PostgreSQL wants those in parentheses
  // inside a key list. A nonzero answer from the check refuses the text.
  if (db_expression_text_ok(key)) return QO_INVALID_PARAM_VALUE;
  *out = "(" + db_utf8(key) + ")";
  return 0;
}

}  // namespace

// Copies the indexes of one table to another by splitting each definition and building it anew
// under a name that suits the target's kind. Unique indexes need allow_unique or an entry in
// unique_ok, unless they are skipped. If a later copy fails, the ones made before it stay.
int db_registered_table_duplicate_indexes(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target,
                                          const VYRWCHAR* const* skip, int32_t skip_count, int32_t allow_unique,
                                          const VYRWCHAR* const* unique_ok, int32_t unique_ok_count,
                                          const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !source || !target) return QO_INVALID_POINTER;
  PgTableRef s, t;
  if (int rc = db_table_ref(inst, source, &s)) return rc;
  if (int rc = db_table_ref(inst, target, &t)) return rc;
  std::vector<IndexRow> rows;
  int rc = read_index_rows(
      inst, s,
      u"SELECT relname, indisunique, relnatts, indexdef FROM (SELECT t.relname, i.indisunique,t.relnatts, "
      u"pg_catalog.pg_get_indexdef(i.indexrelid) AS indexdef FROM pg_catalog.pg_index i, pg_catalog.pg_class t , "
      u"pg_catalog.pg_class c, pg_catalog.pg_namespace n WHERE ( c.relname = $1 ) AND (c.relnamespace = n.oid AND "
      u"n.nspname = $2) AND (t.oid = i.indexrelid) AND (c.oid = i.indrelid) ) idxdefs ORDER BY relname",
      &rows);
  if (rc != 0) return rc;
  // Every unique index is checked before the first copy is made, so a refusal leaves
  // the target as it was.
  for (const IndexRow& r : rows)
    if (r.unique && !allow_unique && !in_list(r.name, skip, skip_count) &&
        !in_list(r.name, unique_ok, unique_ok_count))
      return QO_UNIQUE_INDEX_NOT_COPIED;
  // The target's registration id is part of history index names. It is fetched when first needed
  // and then reused; -1 means not fetched yet.
  int32_t history_id = -1;
  for (const IndexRow& r : rows) {
    if (in_list(r.name, skip, skip_count)) continue;
    IndexDefinition d;
    if ((rc = split_definition(r.definition, &d)) != 0) return rc;
    // The key list comes from the server; it must still be one list of keys.
    if (d.keys.empty() || db_expression_text_ok(d.keys)) return QO_INVALID_PARAM_VALUE;
    VYRWCHAR made[PG_OBJECT_NAME_LEN] = {};
    if (kind == DB_TABLE_KIND_ADDS) {
      rc = db_make_adds_index_name(r.name.c_str(), made);
    } else if (kind == DB_TABLE_KIND_HISTORY) {
      if (history_id < 0) {
        const DB_INSTANCE_HOOKS& h = inst->common.hooks;
        if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
        DB_REGINFO reg{};
        if ((rc = h.registration_by_name_hook(h.server_context, target, &reg)) != 0) return rc;
        history_id = reg.registration_id;
      }
      rc = db_make_history_index_name(r.name.c_str(), history_id, made);
    } else {
      // Other kinds keep the source's name. PostgreSQL index names are unique within a schema, so
      // in the same schema such a copy meets the existing index and is skipped with a log line
      // below.
      rc = r.name.size() < PG_OBJECT_NAME_LEN ? 0 : QO_INVALID_NAME;
      if (rc == 0) wcopy(made, PG_OBJECT_NAME_LEN, r.name.c_str());
    }
    if (rc != 0) return rc;
    std::u16string name = db_lower(made);
    if (!db_identifier_ok(name)) return QO_INVALID_NAME;
    // A btree is the default method and is not written.
    const VYRWCHAR* method = d.method.empty() || db_lower(d.method) == u"btree" ? nullptr : d.method.c_str();
    // The 0 makes every copy a non-unique index, including copies of unique ones. The split-off
    // WITH and TABLESPACE texts count only when no keyword applies.
    rc = create_index(inst, target, t, db_utf8(d.keys), 0, name, keyword, kind, method, d.with.c_str(),
                      d.tablespace.c_str(), d.where.c_str());
    // A name already in use does not stop the run, so the remaining indexes are still copied.
    if (rc == QO_INDEX_EXISTS) {
      log_print(inst, 0,
                "Unable to duplicate index %s for table %s onto table %s because index %s already exists.\n",
                db_utf8(r.name).c_str(), db_utf8(source).c_str(), db_utf8(target).c_str(), db_utf8(name).c_str());
      continue;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

// Marks the columns that are unique by themselves. The query keeps to indexes of one column,
// because a column of a two-column unique index may repeat. Flags are set but never cleared, so
// entries must arrive with unique already initialised.
int db_table_get_unique_key_columns(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                    DB_COLUMN_METADATA* entries, int32_t count) {
  if (!inst || !owner || !table || (count > 0 && !entries)) return QO_INVALID_POINTER;
  std::string tb = db_utf8(db_lower(table)), ow = db_utf8(db_lower(owner));
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 160}, {PG_CT_STRING, 64}};
  int rc = cur.prepareParams(
      inst, nullptr,
      u"SELECT a.attname FROM pg_catalog.pg_index i,      pg_catalog.pg_class c,      pg_catalog.pg_attribute a,      "
      u"pg_catalog.pg_namespace n WHERE ( c.relname = $1 ) AND (c.relnamespace = n.oid AND n.nspname = $2) AND "
      u"i.indisunique = 't' AND i.indnatts = 1 AND (c.oid = i.indrelid) AND (a.attrelid = i.indrelid) AND (a.attnum "
      u"= i.indkey[0])",
      2, defs);
  if (rc == 0) rc = cur.setString(1, 0, tb.c_str());
  if (rc == 0) rc = cur.setString(2, 0, ow.c_str());
  if (rc == 0) rc = cur.execute();
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, name, PG_OBJECT_NAME_LEN);
    if (ind) continue;
    // Shortens the name to 31 characters before it is compared with the entries.
    name[31] = 0;
    for (int32_t i = 0; i < count; ++i)
      if (wcasecmp(entries[i].name, name) == 0) {
        entries[i].unique = 1;
        break;
      }
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The caller frees the result with db_free_unique_indexes, passing the same count. A table without
// unique indexes gives 0 and leaves the list null.
int db_table_list_unique_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count,
                                 DB_UNIQUE_INDEX_INFO** out) {
  if (!inst || !table || !count || !out) return QO_INVALID_PARAM_VALUE;
  *count = 0;
  *out = nullptr;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::vector<IndexRow> rows;
  // Indexes of the conflict tables (kwx_ct...) are not the table's own.
  int rc = read_index_rows(inst, t,
                           u"   SELECT pgCX.relname, \n          pgIX.indisunique, \n          pgCX.relnatts, \n          "
                           u"pg_catalog.pg_get_indexdef (pgIX.indexrelid) \n     FROM pg_catalog.pg_index     pgIX \n   "
                           u"  JOIN pg_catalog.pg_class     pgCT ON pgCT.oid = pgIX.indrelid \n     JOIN "
                           u"pg_catalog.pg_class     pgCX ON pgCX.oid = pgIX.indexrelid \nLEFT JOIN "
                           u"pg_catalog.pg_namespace pgNS ON pgNS.oid = pgCT.relnamespace \n    WHERE pgIX.indisunique "
                           u"= 't' \n      AND pgCX.relname not like 'kwx\\_ct%' \n      AND pgCT.relname = $1 \n      "
                           u"AND pgNS.nspname = $2 \n ORDER BY pgCX.relname",
                           &rows);
  if (rc != 0) return rc;
  if (rows.empty()) return 0;
  auto* list = static_cast<DB_UNIQUE_INDEX_INFO*>(std::calloc(rows.size(), sizeof(DB_UNIQUE_INDEX_INFO)));
  if (!list) return QO_OUT_OF_MEMORY;
  int32_t made = 0;
  for (const IndexRow& r : rows) {
    // The counter goes up before the entry is filled, so that an error below also frees this
    // entry. Its array pointers are null until set, thanks to calloc, and free accepts null.
    DB_UNIQUE_INDEX_INFO& u = list[made++];
    wcopy(u.index_name, DB_INDEX_NAME_LEN, r.name.c_str());
    u.unique = r.unique;
    std::vector<std::u16string> keys;
    // Two parsers read the same text: this one yields the single keys, split_definition the access
    // method.
    rc = db_index_definition_keys(r.definition, &keys);
    IndexDefinition d;
    if (rc == 0) rc = split_definition(r.definition, &d);
    if (rc != 0) {
      db_free_unique_indexes(made, list);
      return rc;
    }
    std::u16string method;
    for (char16_t c : d.method)
      if (c != u' ' && c != u'"') method += c;
    wcopy(u.method, DB_INDEX_NAME_LEN, method.c_str());
    u.column_count = int16_t(keys.size());
    u.column_names = static_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(
        std::calloc(keys.size() ? keys.size() : 1, sizeof(VYRWCHAR[DB_INDEX_COLUMN_LEN])));
    u.column_flags = static_cast<int32_t*>(std::calloc(keys.size() ? keys.size() : 1, sizeof(int32_t)));
    if (!u.column_names || !u.column_flags) {
      db_free_unique_indexes(made, list);
      return QO_OUT_OF_MEMORY;
    }
    for (size_t k = 0; k < keys.size(); ++k) {
      wcopy(u.column_names[k], DB_INDEX_COLUMN_LEN, keys[k].c_str());
      u.column_flags[k] = 1;
    }
  }
  *out = list;
  *count = made;
  return 0;
}

// Recreates indexes from descriptors such as those of db_table_list_unique_indexes. The history
// column is first dropped from the keys and then put back at the end on request: keys id and
// kwx_to_date with with_to_date set give ("id", kwx_to_date). The first failure ends the call, and
// indexes made before it stay.
int db_table_create_unique_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                   const DB_UNIQUE_INDEX_INFO* indexes, int32_t with_to_date) {
  if (!inst || !table || count < 0 || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  for (int32_t i = 0; i < count; ++i) {
    const DB_UNIQUE_INDEX_INFO& u = indexes[i];
    std::u16string name = index_part(u.index_name), method = db_lower(u.method);
    if (!db_identifier_ok(name) || !db_identifier_ok(method)) return QO_INVALID_NAME;
    std::string sql = "Create unique index " + db_quote_ident(name) + " on " + t.quoted() + " USING " +
                      db_utf8(method) + " (";
    int written = 0;
    for (int16_t k = 0; k < u.column_count && u.column_names; ++k) {
      // The length is capped because a name that fills its array might have no terminator inside
      // it.
      std::u16string key(u.column_names[k], wlen(u.column_names[k]) < DB_INDEX_COLUMN_LEN
                                                ? wlen(u.column_names[k])
                                                : DB_INDEX_COLUMN_LEN);
      if (db_lower(key) == u"kwx_to_date") continue;
      std::string k_sql;
      if (int rc = key_sql(key, &k_sql)) return rc;
      sql += (written++ ? ", " : " ") + k_sql;
    }
    // A comma before the history column is valid only after another key, hence the test of
    // written.
    if (with_to_date && written) sql += std::string(", ") + kToDate;
    sql += ")";
    if (int rc = db_table_ddl(inst, sql, 1)) return map_exists(rc);
  }
  return 0;
}

// Accepts a null list and entries whose arrays are null, so it also clears a list that was only
// partly built.
void db_free_unique_indexes(int32_t count, DB_UNIQUE_INDEX_INFO* list) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(list[i].column_names);
    std::free(list[i].column_flags);
  }
  std::free(list);
}

// An empty clause together with 0 means that the server's defaults apply. This happens when the
// registration names no keyword, when the parameter is unset, and when its text is blank after
// stripping.
int db_rowid_index_storage(DB_INSTANCE* inst, const DB_REGINFO* registration, std::string* clause) {
  if (!inst || !registration || !clause) return QO_INVALID_POINTER;
  clause->clear();
  if (!registration->config_keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_dbtune_get_keyword(inst, 0, registration->config_keyword, &k)) return rc;
  // The defaults stand in for a keyword without rows of its own: not for a named one. The
  // default keyword itself may have no rows (an empty DBTUNE): the DBMS's defaults then.
  if (!k || !k->own_rows) return db_lower(registration->config_keyword) == u"defaults" ? 0 : QO_DBTUNE_KEYWORD_NOTFOUND;
  // The parameter is looked up by name to get its id; an unknown name ends up like an unset text.
  const DbtuneParamDef* p = db_dbtune_param_by_name("B_INDEX_ROWID");
  const VYRWCHAR* text = p ? db_dbtune_param_get_string(k, p->id) : nullptr;
  if (!text || !*text) return 0;
  std::vector<VYRWCHAR> copy(text, text + wlen(text) + 1);
  db_strip_using_index(copy.data());
  std::string s = db_utf8(copy.data());
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  if (a == std::string::npos) return 0;
  s = s.substr(a, b - a + 1);
  // DBTUNE text goes into DDL: it keeps to the storage grammar or is refused.
  if (!db_storage_clause_is_safe(s)) return QO_INVALID_PARAM_VALUE;
  *clause = s;
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// The index and column arguments change places in the call below, which takes the columns first.
// The four nulls mean no access method, storage or condition, so the keyword alone supplies the
// storage.
VYR_EXPORT int DB_table_create_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                     const VYRWCHAR* columns, int32_t unique, const VYRWCHAR* keyword, int32_t kind) {
  return db_table_create_index_by_config_string(inst, table, columns, unique, index, keyword, kind, nullptr, nullptr,
                                                nullptr, nullptr);
}

// Creates all listed indexes or tries to leave none: a failure drops those made by this call. The
// storage clause is resolved once, before the first statement, so a bad keyword is reported while
// nothing has been created.
VYR_EXPORT int DB_table_create_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword, int32_t kind) {
  if (!inst || !table || count < 0 || (count > 0 && !indexes)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::string clause;
  if (keyword && *keyword && index_has_schema(inst)) {
    // Tables of deletes have a parameter of their own here, next to those for adds and for other
    // tables.
    int32_t param = kind == DB_TABLE_KIND_ADDS ? kAIndexUser : kind == DB_TABLE_KIND_DELETES ? kDIndexAll : kBIndexUser;
    if (int rc = keyword_clause(inst, keyword, param, &clause)) return rc;
  }
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::vector<std::string> made;
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) {
    const DB_INDEX_DESC& d = indexes[i];
    std::u16string name = index_part(d.index_name);
    if (!db_identifier_ok(name) || d.column_count <= 0 || !d.column_names) {
      // A missing column count is reported as a bad parameter, while a bad index name or a null
      // column array is reported as a bad name.
      rc = d.column_count <= 0 ? QO_INVALID_PARAM_VALUE : QO_INVALID_NAME;
      break;
    }
    std::string sql = std::string("CREATE ") + (d.unique == 1 ? "UNIQUE" : "") + " INDEX " + db_quote_ident(name) +
                      " on " + t.quoted() + " (";
    for (int16_t k = 0; k < d.column_count && rc == 0; ++k) {
      std::u16string col(d.column_names[k], wlen(d.column_names[k]) < DB_INDEX_COLUMN_LEN ? wlen(d.column_names[k])
                                                                                            : DB_INDEX_COLUMN_LEN);
      // The bad column is still appended, but the error ends the loop and the check after it
      // leaves before the statement can run.
      if (!db_identifier_ok(col)) rc = QO_INVALID_NAME;
      sql += (k ? "," : "") + db_quote_ident(col) + " ";
    }
    if (rc != 0) break;
    sql += ")";
    if (!clause.empty()) sql += " " + clause;
    rc = map_exists(db_table_ddl(inst, sql, 1));
    if (rc == 0) made.push_back(db_quote_ident(t.owner) + "." + db_quote_ident(name));
  }
  // Results of these drops are ignored, so the caller sees the error that caused them.
  if (rc != 0)
    for (const std::string& m : made) db_table_ddl(inst, " DROP INDEX " + m, 0);
  return rc;
}

// The index is qualified with the table's schema, where PostgreSQL keeps it, so an owner given in
// the index name has no effect.
VYR_EXPORT int DB_table_drop_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index) {
  if (!inst || !table || !index) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::u16string name = index_part(index);
  if (!db_identifier_ok(name)) return QO_INVALID_NAME;
  int rc = db_table_ddl(inst, "drop index " + db_quote_ident(t.owner) + "." + db_quote_ident(name), 1);
  // Either code can come back for an absent index and is reported as such.
  return rc == QO_TYPE_MISSING || rc == QO_TABLE_NOEXIST ? QO_INDEX_NOEXIST : rc;
}

// Finds a table from the index name alone; an owner in front of it is cut off. The caller's buffer
// must hold DB_INDEX_NAME_LEN characters and is emptied first, so it is an empty string after most
// failures. The name comes back without its schema.
VYR_EXPORT int DB_table_get_name_from_index_name(DB_INSTANCE* inst, const VYRWCHAR* index, VYRWCHAR* table) {
  if (!inst || !index || !table) return QO_INVALID_POINTER;
  table[0] = 0;
  DBCursor cur;
  PgParamDef d = {PG_CT_STRING, 160};
  int rc = cur.prepareParams(inst, nullptr,
                             u"select relname from pg_class where pg_class.oid = (select indrelid from "
                             u"pg_index,pg_class where indexrelid = pg_class.oid and relname = lower($1))",
                             1, &d);
  std::string ix = db_utf8(index_part(index));
  if (rc == 0) rc = cur.setString(1, 0, ix.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return QO_INDEX_NOEXIST;
  if (rc != 0) return rc;
  int ind = 0;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  cur.getWString(1, &ind, name, PG_OBJECT_NAME_LEN);
  if (ind) return QO_INDEX_NOEXIST;
  wcopy(table, DB_INDEX_NAME_LEN, name);
  return 0;
}

// Null arguments give QO_INVALID_PARAM_VALUE here, from the function called, where the
// neighbouring entry points return QO_INVALID_POINTER.
VYR_EXPORT int DB_table_describe_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count,
                                         DB_INDEX_DESC** indexes) {
  return db_table_get_index_list(inst, table, count, indexes);
}

}  // extern "C"
