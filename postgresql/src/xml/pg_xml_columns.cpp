// XML columns: the business column (an INTEGER referring to the document table, or a
// column of PostgreSQL's XML type), the per-column document and index-values tables
// with their text-search objects, and the XML-columns row of the admin schema.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/pg_dbtune.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "shared_state/pg_id_generators.h"
#include "statement/pg_cursor.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xml_index_hand_out.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

namespace vyr::pg {
namespace {

// DBTUNE parameters of XML columns, by number.
constexpr int32_t kBIndexXml = 4, kAIndexXml = 11, kDocStorage = 37, kDocIndex = 38, kDocUncompressedType = 39,
                  kIdxStorage = 40, kIdxIndexPk = 41, kIdxIndexId = 42, kIdxIndexTag = 43, kIdxIndexDouble = 44,
                  kIdxIndexString = 45, kFulltextUpdateMethod = 46, kTsConfig = 47, kColumnStorage = 48;
// Added to a column id to give the id-generator type of that column, so column 7 uses type 1007.
// DB_xmlcolumn_create starts the generator under this number and DB_xmlcolumn_delete clears it
// under the same one, so both sums must stay alike.
constexpr int32_t kXmlIdTypeBase = 1000;
// Width of string_tag in each index-values table. It is built into the CREATE TABLE text, so a
// change reaches new tables and leaves existing ones as they are.
constexpr int32_t kStringTagLength = 256;
const char kDefaultTsConfig[] = "pg_catalog.english";

std::string num(int64_t v) { return std::to_string(v); }

// Changes only a to z and keeps the byte length, so a position found in the result is valid in the
// original string. strip_using_index depends on that.
std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The DBTUNE parameters of a column's keyword; without one every clause is empty.
struct XmlTune {
  // Borrowed from the DBTUNE lookup and not freed here. Null stands for "no keyword given", and
  // then text() returns an empty string for every parameter.
  DB_DBTUNE_KEYWORD* k = nullptr;
  // An unset parameter and a missing keyword look the same to the caller: both come back as an
  // empty string.
  std::string text(int32_t id) const {
    if (!k) return {};
    const VYRWCHAR* v = db_dbtune_param_get_string(k, id);
    return v ? db_utf8(v) : std::string();
  }
  // A clause pasted into DDL: only the plain storage forms pass.
  int clause(int32_t id, std::string* out) const {
    *out = text(id);
    // An empty clause is accepted and adds nothing to the DDL. The caller must stop on the error
    // code, because *out already holds the refused text by then.
    if (!out->empty() && !db_storage_clause_is_safe(*out)) return QO_INVALID_PARAM_VALUE;
    return 0;
  }
  // The result is placed between single quotes in the CREATE TRIGGER text, so it must not contain
  // a quote. A name with any other character than letters, digits, underscore or dot is replaced
  // by the default instead of raising an error.
  std::string ts_config() const {
    std::string c = text(kTsConfig);
    if (c.empty()) return kDefaultTsConfig;
    for (char ch : c)  // a configuration name, qualified at most
      if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.')) return kDefaultTsConfig;
    return c;
  }
  // Case does not matter. Any other value, including no keyword at all, means that no trigger is
  // created, and the vectors column is then refreshed through DB_xmlindex_update_text_index.
  bool automatic() const { return upper_ascii(text(kFulltextUpdateMethod)) == "AUTOMATIC"; }
};

// An empty or null keyword is a success that leaves k null, while a keyword that was named but
// cannot be found is an error. Callers can therefore test tune.k to learn whether a keyword was in
// use.
int load_tune(DB_INSTANCE* inst, const VYRWCHAR* keyword, int64_t reg_flags, XmlTune* out) {
  out->k = nullptr;
  if (!keyword || !keyword[0]) return 0;
  int rc = db_dbtune_get_keyword(inst, reg_flags, keyword, &out->k);
  if (rc) return rc;
  // The record falls back on DEFAULTS' rows: a keyword with no rows of its own is not
  // there, rather than a silent DEFAULTS.
  if (!out->k || (!out->k->own_rows && db_lower(keyword) != u"defaults")) {
    // Cleared so that a caller cannot read the DEFAULTS values through a record it was told does
    // not exist.
    out->k = nullptr;
    return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  return 0;
}

// " USING " and " INDEX " of a key's clause blanked for CREATE INDEX.
std::string strip_using_index(std::string s) {
  // The same parameter text may serve a PRIMARY KEY clause, where PostgreSQL wants USING INDEX
  // TABLESPACE, and a CREATE INDEX, where it wants TABLESPACE alone. "USING INDEX TABLESPACE ts1"
  // becomes twelve blanks followed by "TABLESPACE ts1".
  for (const char* w : {" USING ", " INDEX "}) {
    // The search runs on an uppercased copy while the blanks go into s. Overwriting with spaces
    // instead of erasing keeps the offsets of both strings equal, so later matches still land in
    // the right place.
    std::string up = upper_ascii(s);
    for (size_t p = up.find(w); p != std::string::npos; p = up.find(w, p + 1))
      for (size_t i = 1; i + 1 < std::strlen(w); ++i) s[p + i] = ' ';
  }
  std::string up = upper_ascii(s);
  // The loop looks for a word with a space on both sides, so a USING at the very start of the
  // clause is missed there and is blanked here.
  if (up.rfind("USING ", 0) == 0) s.replace(0, 5, "     ");
  return s;
}

std::string business_table(const DB_REGINFO& reg) {
  return db_quote_ident(reg.owner) + "." + db_quote_ident(reg.table_name);
}
// The adds table of a versioned table sits in the owner's schema and is named by registration id:
// registration 12 gives a12. Callers use it only after multiversioned() has said yes.
std::string adds_table(const DB_REGINFO& reg) { return db_quote_ident(reg.owner) + ".a" + num(reg.registration_id); }
bool multiversioned(const DB_REGINFO& reg) { return reg.object_flags & DB_REG_MULTIVERSION; }

// Runs DDL inside the caller's unit (no commit).
int run(DB_INSTANCE* inst, const std::string& sql) { return db_sql_run(inst, sql, 1, 0); }

// Decides whether DB_xmlcolumn_create may use a column that is already in the table. A
// document-table column must be a nullable INTEGER, and a native one must be of type XML, which
// sets native_done and ends the work. Everything else is refused, as is an INTEGER column that
// already holds values.
int column_exists_check(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg, bool* exists,
                        bool* native_done) {
  *exists = false;
  *native_done = false;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, column->table_name, &reg, &count, &defs);
  if (rc) return rc;
  // Both sides of the comparison are lowercased, so the caller's spelling of the name does not
  // matter.
  std::u16string want = db_lower(column->column_name);
  const DB_COLUMN_DEF* found = nullptr;
  for (int16_t i = 0; i < count; ++i)
    if (db_lower(defs[i].name) == want) found = &defs[i];
  if (found) {
    *exists = true;
    // The branch order matters: the type is judged first, and the nullability test at the end is
    // reached by a document-table column that has already proved to be INTEGER. It must be
    // nullable because the column is to hold no value yet.
    if ((column->xflags & DB_XML_DOC_TABLE) && found->type != DB_CT_INTEGER) rc = QO_INVALID_COLUMN_TYPE;
    else if ((column->xflags & DB_XML_NATIVE) && found->type == DB_CT_XML) *native_done = true;
    else if (column->xflags & DB_XML_NATIVE) rc = QO_INVALID_COLUMN_TYPE;  // a column of another type stays itself
    else if (!found->nullable) rc = QO_COLUMN_NOT_NULLABLE;
  }
  std::free(defs);
  if (rc || !found || *native_done) return rc;
  // A column that is taken over must hold no value yet, in the adds table neither.
  std::string col = db_quote_ident(column->column_name);
  // Any non-null number already there would be taken for a document id, and the foreign key added
  // later would find no document for it.
  std::string sql = "SELECT COUNT(*) FROM " + business_table(reg) + " WHERE " + col + " IS NOT NULL";
  if (multiversioned(reg)) sql += " UNION ALL SELECT COUNT(*) FROM " + adds_table(reg) + " WHERE " + col + " IS NOT NULL";
  DBCursor cur;
  // The inner query gives one row, or two for a versioned table, and the sum covers both. With 0
  // values in the business table and 3 in the adds table the sum is 3, and the column is refused.
  std::u16string w = from_utf8("SELECT SUM(n) FROM (" + sql + ") v(n)");
  rc = cur.executeImmediate(inst, nullptr, w.c_str());
  int64_t values = 0;
  int ind = 0;
  if (rc == 0) cur.getInt64(1, &ind, &values);
  cur.close();
  if (rc) return rc;
  return values ? QO_XML_COLUMN_HAS_VALUES : 0;
}

// Ties one table to the document table. A column that exists already skips the ADD but still gets
// its index and foreign key. The document table must have been created before, since the
// constraint refers to it, and the column name must arrive quoted.
int add_to_table(DB_INSTANCE* inst, const std::string& table, const std::string& index_name,
                 const std::string& key_name, const std::string& column, const std::string& doc_table,
                 const std::string& storage, bool exists) {
  int rc = exists ? 0 : run(inst, "ALTER TABLE " + table + " ADD " + column + " INTEGER NULL");
  if (rc == 0) rc = run(inst, "CREATE INDEX " + index_name + " on " + table + " (" + column + ") " + storage);
  if (rc == 0)
    rc = run(inst, "ALTER TABLE " + table + " ADD CONSTRAINT " + key_name + " FOREIGN KEY (" + column +
                       ") REFERENCES " + doc_table + " (vyr_xml_id)");
  return rc;
}

// Side tables are created under the owner's schema, so the admin user needs explicit rights on
// them unless it is the owner itself. Names are compared in lower case.
int grant_admin(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::string& table) {
  std::u16string admin = db_lower(from_utf8(db_admin_schema(inst)));
  if (db_lower(reg.owner) == admin) return 0;  // the owner holds every right already
  return run(inst, "GRANT SELECT,UPDATE,DELETE,INSERT ON " + table + " TO " + db_quote_ident(admin));
}

// Creates the index-values table and its row policies. The document table must exist first because
// of the foreign key. ON DELETE CASCADE means that deleting a document also removes its index
// values without a separate statement.
int create_index_table(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t n, const XmlTune& tune) {
  std::string pk, storage;
  // Both clauses are checked before any SQL is sent, so a refused one leaves nothing behind. This
  // one goes inside the PRIMARY KEY constraint and therefore keeps its USING INDEX words.
  if (int rc = tune.clause(kIdxIndexPk, &pk)) return rc;
  if (int rc = tune.clause(kIdxStorage, &storage)) return rc;
  std::string t = db_xml_idx_table_name(reg, n);
  std::string sql = "CREATE TABLE " + t + " (xml_key_column SERIAL, vyr_xml_id INTEGER NOT NULL, tag_id INTEGER NOT "
                    "NULL, double_tag DOUBLE PRECISION,  string_tag VARCHAR(" + num(kStringTagLength) +
                    "), text_tag TEXT,   CONSTRAINT xmlix" + num(n) + "_pk PRIMARY KEY (xml_key_column) " + pk +
                    ", CONSTRAINT    xmlix" + num(n) + "_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES " +
                    db_xml_doc_table_name(reg, n) + " (vyr_xml_id) ON DELETE CASCADE)";
  if (!storage.empty()) sql += " " + storage;
  int rc = run(inst, sql);
  return rc ? rc : db_xml_side_table_policies(inst, reg, n, t);
}

// Shared by DB_xmlcolumn_create and DB_xml_create_index_table. Both call it between begin() and
// commit() of their unit, so that the table, its rights and its indexes are committed together.
int index_values_table_setup(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t n, const XmlTune& tune) {
  int rc = create_index_table(inst, reg, n, tune);
  if (rc == 0) rc = grant_admin(inst, reg, db_xml_idx_table_name(reg, n));
  if (rc == 0) {
    // The index helper takes a keyword and loads it again by itself. A null k is passed on as a
    // null keyword, which again means empty clauses.
    const VYRWCHAR* kw = tune.k ? tune.k->name : nullptr;
    rc = db_xml_idx_table_indexes_create(inst, reg, n, kw, true);
  }
  return rc;
}

// A null index is allowed and means no table. An index description without a positive id does not
// count either, because the column's catalogue row could not point to it.
bool has_index_table(const DB_XMLINDEX_INFO* index) {
  return index && (index->index_type == DB_XML_INDEX_SHARED || index->index_type == DB_XML_INDEX_OWN) &&
         index->index_id > 0;
}

// Removes what a failed create left after its DDL unit committed.
void undo_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg) {
  // Both deletes may overwrite the error record. It is put back afterwards so that the caller
  // reads why the create failed and not how the clean-up went.
  DB_XERR kept = inst->common.xerr;
  DB_xml_delete_index_table(inst, column, &reg);
  DB_xmlcolumn_delete(inst, column, &reg);
  inst->common.xerr = kept;
}

}  // namespace

// A grantee writes a document or its index values only where the adds rows that hold
// the document are in states it may edit, as it writes those rows; reading stays open.
// The table's owner is not bound by them.
int db_xml_side_table_policies(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t n, const std::string& table) {
  // Put into each write policy, where vyr_xml_id means the id of the row being judged. The
  // registration id and column id are fixed numbers in the text, so the policies belong to this
  // one table.
  const std::string edits = std::string(db_admin_schema(inst)) + ".VYR_xml_doc_user_can_edit(" +
                            num(reg.registration_id) + ", " + num(n) + ", vyr_xml_id)";
  // Once row level security is on, PostgreSQL hides every row from users it applies to until a
  // policy admits them. The read policy is therefore needed for plain SELECT to keep working.
  // UPDATE checks both the old row (USING) and the new one (WITH CHECK), so an id cannot be
  // changed to a document the user may not edit.
  for (const std::string& sql :
       {"ALTER TABLE " + table + " ENABLE ROW LEVEL SECURITY",
        "CREATE POLICY vyr_read ON " + table + " FOR SELECT USING (true)",
        "CREATE POLICY vyr_insert ON " + table + " FOR INSERT WITH CHECK (" + edits + ")",
        "CREATE POLICY vyr_update ON " + table + " FOR UPDATE USING (" + edits + ") WITH CHECK (" + edits + ")",
        "CREATE POLICY vyr_delete ON " + table + " FOR DELETE USING (" + edits + ")"})
    if (int rc = run(inst, sql)) return rc;
  return 0;
}

// Column 7 gives vyr_xml_doc7 in the owner's schema. The owner is quoted, so the result is ready
// for SQL text; for_each_xml_table builds the same name without quotes for functions that take a
// plain table name.
std::string db_xml_doc_table_name(const DB_REGINFO& reg, int32_t column_id) {
  return db_quote_ident(reg.owner) + ".vyr_xml_doc" + num(column_id);
}
std::string db_xml_idx_table_name(const DB_REGINFO& reg, int32_t column_id) {
  return db_quote_ident(reg.owner) + ".vyr_xml_idx" + num(column_id);
}

// The structure is zeroed first, so a failed lookup does not leave old values in it. The lookup
// itself belongs to the server's hook, and an instance without that hook answers as if the table
// were not registered.
int db_xml_registration(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_id_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_id_hook(h.server_context, registration_id, out);
}

// Called with add_vectors true when the column is created and with false on the way back from load
// mode, where the vectors column was kept. Index and trigger names are derived from the ids, and
// DB_xml_set_load_mode must build the same index names to drop them.
int db_xml_doc_table_indexes_create(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t n, const VYRWCHAR* keyword,
                                    bool add_vectors) {
  XmlTune tune;
  if (int rc = load_tune(inst, keyword, reg.object_flags, &tune)) return rc;
  std::string doc_index;
  if (int rc = tune.clause(kDocIndex, &doc_index)) return rc;
  std::string t = db_xml_doc_table_name(reg, n);
  // The clause is the one DB_xmlcolumn_create also puts in the document table's primary key, so
  // its USING INDEX words have to be blanked before CREATE INDEX can take it.
  int rc = run(inst, "CREATE INDEX xml_doc" + num(n) + "_ix ON " + t + " (doc_property) " + strip_using_index(doc_index));
  if (rc) return rc;
  if (add_vectors && (rc = run(inst, "Alter Table " + t + " Add Column VECTORS TSVECTOR")) != 0 &&
      rc != QO_COLUMN_EXISTS)
    return rc;
  // This name carries the registration id as well as the column id: registration 12 and column 7
  // give doc_val_12_7.
  rc = run(inst, "Create Index doc_val_" + num(reg.registration_id) + "_" + num(n) + " ON " + t + " USING gin(vectors)");
  if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
  // Does nothing on a table just created. After load mode it fills the vectors of the rows already
  // stored, since a trigger acts on a row only when that row is written.
  if ((rc = run(inst, "Update " + t + " Set vectors = to_tsvector(xml_doc_val)")) != 0) return rc;
  if (tune.automatic()) {
    rc = run(inst, "CREATE TRIGGER tsidx_docupd_" + num(n) + "  BEFORE UPDATE OR INSERT ON " + t +
                       "  FOR EACH ROW  EXECUTE PROCEDURE tsvector_update_trigger  (vectors,'" + tune.ts_config() +
                       "', xml_doc_val)");
    if (rc == QO_DBMS_OBJECT_EXISTS) rc = 0;
  }
  return rc;
}

// Does for the index-values table what db_xml_doc_table_indexes_create does for the documents.
// Each step runs only while rc is still 0, so the first failure is returned and the rest is
// skipped.
int db_xml_idx_table_indexes_create(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t n, const VYRWCHAR* keyword,
                                    bool add_vectors) {
  XmlTune tune;
  if (int rc = load_tune(inst, keyword, reg.object_flags, &tune)) return rc;
  std::string id_ix, tag_ix, double_ix, string_ix;
  // All four clauses are read and checked before the first statement, so a refused one is reported
  // with the table still untouched.
  for (auto [id, out] : {std::pair{kIdxIndexId, &id_ix}, std::pair{kIdxIndexTag, &tag_ix},
                         std::pair{kIdxIndexDouble, &double_ix}, std::pair{kIdxIndexString, &string_ix}})
    if (int rc = tune.clause(id, out)) return rc;
  std::string t = db_xml_idx_table_name(reg, n), ns = num(n);
  int rc = add_vectors ? run(inst, "Alter Table " + t + " Add Column VECTORS TSVECTOR") : 0;
  if (rc == 0) rc = run(inst, "Create Index text_tag_" + ns + " ON " + t + " USING gin(vectors)");
  if (rc == 0) rc = run(inst, "Update " + t + " Set vectors = to_tsvector(text_tag)");
  // The endings _id, _tg, _db and _st are repeated in DB_xml_set_load_mode. An index added or
  // renamed here must be changed there too, or load mode will leave it in place.
  if (rc == 0) rc = run(inst, "CREATE  INDEX xmlix" + ns + "_id ON " + t + " (vyr_xml_id) " + id_ix);
  if (rc == 0) rc = run(inst, "CREATE INDEX xmlix" + ns + "_tg ON " + t + " (tag_id) " + tag_ix);
  if (rc == 0) rc = run(inst, "CREATE  INDEX xmlix" + ns + "_db ON " + t + " (double_tag) " + double_ix);
  if (rc == 0) rc = run(inst, "CREATE  INDEX xmlix" + ns + "_st ON " + t + " (string_tag) " + string_ix + " ");
  if (rc == 0 && tune.automatic()) {
    rc = run(inst, "CREATE TRIGGER tsidx_idxupd_" + ns + "  BEFORE UPDATE OR INSERT ON " + t +
                       "  FOR EACH ROW  EXECUTE PROCEDURE tsvector_update_trigger  (vectors,'" + tune.ts_config() +
                       "', text_tag)");
    if (rc == QO_DBMS_OBJECT_EXISTS) rc = 0;  // load mode keeps the triggers
  }
  return rc;
}

// Adds the column's row through a function in the admin schema and returns the new column id, from
// which the names of the side tables, indexes and constraints are then made.
int db_xml_columns_def_insert(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                              int32_t minimum_id, const VYRWCHAR* keyword, int32_t xflags, int32_t* column_id) {
  DBCursor cur;
  // In PostgreSQL an error spoils the whole open transaction unless a savepoint was set before it,
  // and a duplicate column is an error that can be expected here.
  cur.enableSavepoint();
  static const PgParamDef defs[6] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4},
                                     {PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4}};
  std::u16string sql =
      u"SELECT " + from_utf8(db_systab_name(inst, "vyr_xml_columns_def_insert")) + u" ($1, $2, $3, $4, $5, $6)";
  std::u16string name = db_lower(column);
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 6, defs);
  if (rc == 0) rc = cur.setInt(1, 0, registration_id);
  if (rc == 0) rc = cur.setWString(2, 0, name.c_str());
  // The second argument is the null flag. The index is not linked yet at this point;
  // DB_xmlcolumn_create does that later with db_xml_columns_def_update, once the index-values
  // table is there.
  if (rc == 0) rc = cur.setInt(3, 1, 0);
  if (rc == 0) rc = cur.setInt(4, 0, minimum_id);
  if (rc == 0) rc = cur.setWString(5, keyword && keyword[0] ? 0 : 1, keyword ? keyword : u"");
  if (rc == 0) rc = cur.setInt(6, 0, xflags);
  if (rc == 0) rc = cur.executeDiscard();
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, column_id);
  // 23505 is PostgreSQL's unique violation: the registration already has such a column. The state
  // is read before the cursor is closed, and other errors are returned unchanged.
  if (rc != 0 && (std::strcmp(cur.pgError().sqlstate, "23505") == 0 ||
                  std::strcmp(cur.pgError().sqlstate, "40002") == 0))
    rc = QO_XML_COLUMN_EXISTS;
  cur.close();
  return rc;
}

// The second argument of each set call is a null flag. Updating with column 7, index 3, minimum -1
// and no keyword sends (7, 3, NULL, NULL, xflags). The flags have no null form and are sent on
// every call, so a caller must pass the full set it wants stored.
int db_xml_columns_def_update(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                              const VYRWCHAR* keyword, int32_t xflags) {
  DBCursor cur;
  static const PgParamDef defs[5] = {
      {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}, {PG_CT_INTEGER, 4}};
  std::u16string sql = u"SELECT " + from_utf8(db_systab_name(inst, "vyr_xml_columns_def_update")) + u" ($1, $2, $3, $4, $5)";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 5, defs);
  if (rc == 0) rc = cur.setInt(1, 0, column_id);
  // Ids start at 1, so 0 or less is sent as null and stands for a column without an index.
  if (rc == 0) rc = cur.setInt(2, index_id < 1 ? 1 : 0, index_id);
  // A negative minimum id changes the index id alone.
  if (rc == 0) rc = cur.setInt(3, minimum_id < 0 ? 1 : 0, minimum_id);
  if (rc == 0) rc = cur.setWString(4, minimum_id < 0 || !keyword || !keyword[0] ? 1 : 0, keyword ? keyword : u"");
  if (rc == 0) rc = cur.setInt(5, 0, xflags);
  if (rc == 0) rc = cur.executeDiscard();
  cur.close();
  return rc;
}

// May return QO_NO_MORE_ROWS when there is no such row. DB_xmlcolumn_delete counts that as
// success.
int db_xml_columns_def_delete(DB_INSTANCE* inst, int32_t column_id) {
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = u"SELECT " + from_utf8(db_systab_name(inst, "vyr_xml_columns_def_delete")) + u" ($1) ";
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, column_id);
  if (rc == 0) rc = cur.executeDiscard();
  cur.close();
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

// Adds one storage bit to *flags and keeps the bits already there, so the caller must have
// initialised them. An empty keyword is read as DEFAULTS here, unlike in load_tune, where it means
// no parameters at all.
extern "C" int DB_xml_get_default_storage_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  try {
    XmlTune tune;
    const VYRWCHAR* kw = keyword && keyword[0] ? keyword : u"DEFAULTS";
    if (int rc = load_tune(inst, kw, 0, &tune)) return rc;
    std::string s = upper_ascii(tune.text(kColumnStorage));
    if (s == "VYR_XML") *flags |= DB_XML_DOC_TABLE;
    else if (s == "DB_XML") *flags |= DB_XML_NATIVE;
    else return QO_UNSUPPORTED_STORAGE;
    return 0;
  } catch (...) {
    // An exception must not leave a function with C linkage that C callers use. Whatever was
    // thrown is reported under this one code, even when memory was not the cause.
    return QO_OUT_OF_MEMORY;
  }
}

// Works in three stages: settle the flags and check the table, create everything in one DDL unit,
// then do the steps that lie outside it (generator, cache, grants). The caller's column structure
// is changed on the way: it receives the final xflags and the ids, and the column and index ids go
// back to 0 if a later stage fails.
extern "C" int DB_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    if (!db_identifier_ok(column->column_name)) return QO_INVALID_NAME;
    XmlTune tune;
    int rc = load_tune(inst, column->config_keyword, reg.object_flags, &tune);
    if (rc) return rc;
    const char* doc_type = "BYTEA";
    if (column->xflags & DB_XML_UNCOMPRESSED) {
      // Both type bits are cleared first, so exactly one of them is set afterwards, whatever the
      // caller passed in.
      column->xflags &= ~(DB_XML_DOC_BYTEA | DB_XML_DOC_TEXT);
      if (upper_ascii(tune.text(kDocUncompressedType)) == "TEXT") {
        doc_type = "TEXT";
        column->xflags |= DB_XML_DOC_TEXT;
      } else {
        column->xflags |= DB_XML_DOC_BYTEA;
      }
    }
    // A storage kind chosen by the caller wins. The parameter is consulted only when neither bit
    // is set, and without a usable value there the create stops, since no storage is assumed.
    if (!(column->xflags & (DB_XML_DOC_TABLE | DB_XML_NATIVE))) {
      std::string s = upper_ascii(tune.text(kColumnStorage));
      if (s == "VYR_XML") column->xflags |= DB_XML_DOC_TABLE;
      else if (s == "DB_XML") column->xflags |= DB_XML_NATIVE;
      else return QO_UNSUPPORTED_STORAGE;
    }
    bool exists = false, native_done = false;
    // Also ends with success when the table already has the column with type XML: a native column
    // needs no further objects and no catalogue row.
    if ((rc = column_exists_check(inst, column, reg, &exists, &native_done)) != 0 || native_done) return rc;
    std::string col = db_quote_ident(column->column_name);

    // From here on a plain return leaves the function without commit(), so every failing step can
    // return directly instead of undoing its predecessors.
    PgDdlUnit unit(inst);
    if ((rc = unit.begin()) != 0) return rc;
    if (column->xflags & DB_XML_NATIVE) {
      if (!exists) rc = run(inst, "ALTER TABLE " + business_table(reg) + " ADD " + col + " XML NULL");
      if (rc == 0 && !exists && multiversioned(reg))
        rc = run(inst, "ALTER TABLE " + adds_table(reg) + " ADD " + col + " XML NULL");
      if (rc) return rc;
      if ((rc = unit.commit()) != 0) return rc;
      // Done after the commit, once the new column is part of the table. The calls get a copy
      // because the caller's registration is const, and their results do not change the outcome.
      if ((reg.object_flags & DB_REG_ARCHIVING) && !multiversioned(reg)) {
        DB_REGINFO copy = reg;
        DB_registered_table_delete_imv_view(inst, &copy);
        DB_registered_table_create_imv_view(inst, &copy);
      }
      return 0;
    }

    std::string doc_storage, doc_index, b_index, a_index;
    // The || chain stops at the first refused clause. It comes before the catalogue insert, so a
    // bad parameter costs neither a row nor a column id.
    if ((rc = tune.clause(kDocStorage, &doc_storage)) || (rc = tune.clause(kDocIndex, &doc_index)) ||
        (rc = tune.clause(kBIndexXml, &b_index)) || (rc = tune.clause(kAIndexXml, &a_index)))
      return rc;
    int32_t n = 0;
    // Must be the first write, because the names of all objects below are built from the id it
    // returns.
    if ((rc = db_xml_columns_def_insert(inst, reg.registration_id, column->column_name, column->minimum_id,
                                        column->config_keyword, column->xflags, &n)) != 0)
      return rc;
    // Stored at once because undo_create and the cache read the id from this structure, not from
    // n.
    column->column_id = n;
    column->registration_id = reg.registration_id;
    std::string ns = num(n), doc = db_xml_doc_table_name(reg, n);
    // The documents' primary key is what the business column refers to. The key clause is used
    // unstripped here, because it stands inside a constraint.
    std::string sql = "CREATE TABLE " + doc + "  (vyr_xml_id INTEGER NOT NULL,         doc_property INTEGER,         "
                      "xml_doc    " + doc_type + " NOT NULL,         xml_doc_val TEXT NULL,           CONSTRAINT xml_doc" +
                      ns + "_pk PRIMARY KEY (vyr_xml_id) " + doc_index + ")";
    if (!doc_storage.empty()) sql += " " + doc_storage;
    rc = run(inst, sql);
    if (rc == 0) rc = db_xml_doc_table_indexes_create(inst, reg, n, tune.k ? column->config_keyword : nullptr, true);
    if (rc == 0) rc = grant_admin(inst, reg, doc);
    if (rc == 0) rc = db_xml_side_table_policies(inst, reg, n, doc);
    if (rc == 0 && has_index_table(index)) {
      rc = index_values_table_setup(inst, reg, n, tune);
      if (rc == 0) {
        // The minimum id of -1 and the null keyword leave the values stored by the insert as they
        // are; this call is there to record the index id.
        rc = db_xml_columns_def_update(inst, n, index->index_id, -1, nullptr, column->xflags);
        column->index_id = index->index_id;
      }
    }
    // Comes last among the DDL because the foreign key needs the finished document table. A
    // versioned table repeats it for the adds table under separate names, since index names must
    // be unique within a schema: column 7 gets vyr_xmlid_ix7 and vyr_xmlid_aix7.
    if (rc == 0)
      rc = add_to_table(inst, business_table(reg), "vyr_xmlid_ix" + ns, "vyr_xmlid_fk" + ns, col, doc, b_index, exists);
    if (rc == 0 && multiversioned(reg))
      rc = add_to_table(inst, adds_table(reg), "vyr_xmlid_aix" + ns, "vyr_xmlid_afk" + ns, col, doc,
                        strip_using_index(a_index), exists);
    if (rc == 0) rc = unit.commit();
    // The ids are reset so that the caller does not hold the id of a column whose creation was not
    // committed.
    if (rc) {
      column->column_id = 0;
      column->index_id = 0;
      return rc;
    }
    // Outside the unit: the generator lives on the bookkeeping connection and grants commit.
    rc = db_generator_init(inst, kXmlIdTypeBase + n, reg.registration_id, reg.owner,
                           column->minimum_id > 0 ? column->minimum_id : 1);
    if (rc == 0) rc = db_xml_cache_add(inst, column, reg.registration_id);
    if (rc == 0) {
      std::u16string doc_w = from_utf8(doc), idx_w = from_utf8(db_xml_idx_table_name(reg, n));
      // The array always names both tables, but the count passed below is 1 when there is no
      // index-values table. The two wide strings have to live until the call ends, as the array
      // only points into them.
      const VYRWCHAR* targets[2] = {doc_w.c_str(), idx_w.c_str()};
      rc = db_table_copy_grants(inst, reg.owner, reg.table_name, has_index_table(index) ? 2 : 1, targets, 1, 0);
    }
    // The DDL is committed by now, so dropping the unit no longer helps, and the tables have to be
    // removed by explicit deletes.
    if (rc) {
      undo_create(inst, column, reg);
      column->column_id = 0;
      column->index_id = 0;
    }
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// A native column is just dropped from the one or two tables that hold it. For the other kind all
// dependent objects go in one unit, from the outside in: foreign keys, their indexes, the columns,
// the index-values table, the documents and finally the catalogue row.
extern "C" int DB_xmlcolumn_delete(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    if (!db_identifier_ok(column->column_name)) return QO_INVALID_NAME;
    std::string col = db_quote_ident(column->column_name);
    if (column->xflags & DB_XML_NATIVE) {
      int rc = db_table_ddl(inst, "ALTER TABLE " + business_table(reg) + " DROP COLUMN " + col, 1);
      if (rc == 0 && multiversioned(reg))
        rc = db_table_ddl(inst, "ALTER TABLE " + adds_table(reg) + " DROP COLUMN " + col, 1);
      return rc;
    }
    const int32_t n = column->column_id;
    if (n <= 0) return QO_NOT_XML_COLUMN;
    std::string ns = num(n);
    PgDdlUnit unit(inst);
    int rc = unit.begin();
    if (rc) return rc;
    // IF EXISTS: a create that failed half-way is removed by the same steps.
    rc = run(inst, "ALTER TABLE " + business_table(reg) + " DROP CONSTRAINT IF EXISTS vyr_xmlid_fk" + ns);
    if (rc == 0) rc = run(inst, "DROP INDEX IF EXISTS " + db_quote_ident(reg.owner) + ".vyr_xmlid_ix" + ns);
    if (rc == 0 && multiversioned(reg)) {
      rc = run(inst, "ALTER TABLE " + adds_table(reg) + " DROP CONSTRAINT IF EXISTS vyr_xmlid_afk" + ns);
      if (rc == 0) rc = run(inst, "DROP INDEX IF EXISTS " + db_quote_ident(reg.owner) + ".vyr_xmlid_aix" + ns);
    }
    // The constraints were dropped above, so by the time the document table goes nothing in the
    // business or adds table refers to it. PostgreSQL would otherwise refuse to drop it without
    // CASCADE.
    if (rc == 0) rc = run(inst, "ALTER TABLE " + business_table(reg) + " DROP COLUMN IF EXISTS " + col);
    if (rc == 0 && multiversioned(reg)) rc = run(inst, "ALTER TABLE " + adds_table(reg) + " DROP COLUMN IF EXISTS " + col);
    // The index-values table refers to the documents: it goes first when still there.
    if (rc == 0) rc = run(inst, "DROP TABLE IF EXISTS " + db_xml_idx_table_name(reg, n));
    if (rc == 0) rc = run(inst, "DROP TABLE IF EXISTS " + db_xml_doc_table_name(reg, n));
    if (rc == 0) {
      rc = db_xml_columns_def_delete(inst, n);
      // A catalogue row that is already gone counts as deleted, so the call can be repeated.
      if (rc == QO_NO_MORE_ROWS) rc = 0;
    }
    if (rc == 0) rc = unit.commit();
    if (rc) return rc;
    // Kept until the commit has succeeded: if the unit fails, the column still exists and still
    // needs its generator and its cache entry.
    db_generator_clear_ids(inst, kXmlIdTypeBase + n, reg.registration_id, reg.owner);
    db_xml_cache_remove(inst, column);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Writes the structure's values as they stand, under the rules of db_xml_columns_def_update: an
// index id below 1 is sent as null, and with a negative minimum id the keyword is not sent either.
extern "C" int DB_xmlcolumn_update(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    return db_xml_columns_def_update(inst, column->column_id, column->index_id, column->minimum_id,
                                     column->config_keyword, column->xflags);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// The business table's registration of a column that switches mode, and whether its
// index keeps an index-values table (index types 1 and 2).
int mode_switch_target(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column, DB_REGINFO* reg, bool* indexed) {
  *indexed = false;
  int rc = db_xml_registration(inst, column.registration_id, reg);
  // A column without an index is finished here with *indexed false, so the index lookup is made
  // only for a positive id.
  if (rc || column.index_id <= 0) return rc;
  // Zeroed so that freeing its tags below is harmless even if the lookup failed before filling
  // anything in.
  DB_XMLINDEX_INFO index{};
  rc = db_xmlindex_get_info_by_id(inst, column.index_id, &index);
  if (rc == 0) *indexed = index.index_type == DB_XML_INDEX_SHARED || index.index_type == DB_XML_INDEX_OWN;
  DB_xmlindex_free_tags(&index);
  return rc;
}

}  // namespace

// Only the keys, the vectors columns and the triggers stay. Index names are taken with
// the owner's schema, where the tables are; IF EXISTS lets a switch that stopped half-way
// be asked for again.
extern "C" int DB_xml_set_load_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (!(column->xflags & DB_XML_DOC_TABLE)) return 0;  // a native column has no tables of its own
  try {
    DB_REGINFO reg;
    bool indexed = false;
    int rc = mode_switch_target(inst, *column, &reg, &indexed);
    if (rc) return rc;
    const std::string schema = db_quote_ident(reg.owner) + ".", n = num(column->column_id);
    // For column 7 of registration 12 the list is xml_doc7_ix and doc_val_12_7, and with an index
    // also xmlix7_id, xmlix7_tg, xmlix7_db, xmlix7_st and text_tag_7. The names must match those
    // given by the two functions that create the indexes.
    std::vector<std::string> names = {"xml_doc" + n + "_ix", "doc_val_" + num(reg.registration_id) + "_" + n};
    if (indexed)
      for (const char* suffix : {"_id", "_tg", "_db", "_st"}) names.push_back("xmlix" + n + suffix);
    if (indexed) names.push_back("text_tag_" + n);
    for (const std::string& name : names)
      if ((rc = run(inst, "DROP INDEX IF EXISTS " + schema + name)) != 0) return rc;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The vectors columns are recomputed with the indexes: documents written in load mode
// become searchable here.
extern "C" int DB_xml_set_normal_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (!(column->xflags & DB_XML_DOC_TABLE)) return 0;
  try {
    DB_REGINFO reg;
    bool indexed = false;
    int rc = mode_switch_target(inst, *column, &reg, &indexed);
    if (rc) return rc;
    // The keyword is an array inside the structure, so "none" shows as an empty first character
    // and is turned into the null the helpers accept.
    const VYRWCHAR* keyword = column->config_keyword[0] ? column->config_keyword : nullptr;
    // The flag false says that the vectors column is already there. The index-values table follows
    // only if the documents succeeded.
    rc = db_xml_doc_table_indexes_create(inst, reg, column->column_id, keyword, false);
    if (rc == 0 && indexed) rc = db_xml_idx_table_indexes_create(inst, reg, column->column_id, keyword, false);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// With a column name it looks for that column; with null it takes the registration's column with
// the lowest id. A name without a catalogue row may still be a native XML column, which is then
// looked up in the table's own description. An index handed out through the last argument belongs
// to the caller, who frees its tags and then the structure, as DB_xml_columns_delete_all does.
extern "C" int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                                     DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index) {
  if (!inst || !registration || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  if (index) *index = nullptr;
  try {
    DBCursor cur;
    static const PgParamDef defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_STRING, 32}};
    std::u16string sql = from_utf8("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
                                   db_systab_name(inst, "vyr_xml_columns") + " WHERE registration_id = $1" +
                                   (column ? " AND column_name = $2" : " ORDER BY column_id LIMIT 1"));
    // Compared in lower case because db_xml_columns_def_insert stores the name that way.
    std::u16string name = column ? db_lower(column) : std::u16string();
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), column ? 2 : 1, defs);
    if (rc == 0) rc = cur.setInt(1, 0, registration->registration_id);
    if (rc == 0 && column) rc = cur.setWString(2, 0, name.c_str());
    if (rc == 0) rc = cur.executeDiscard();
    int ind = 0;
    if (rc == 0) {
      cur.getInt(1, &ind, &out->column_id);
      cur.getWString(2, &ind, out->column_name, DB_XMLCOLUMN_NAME_LEN);
      cur.getInt(3, &ind, &out->index_id);
      // A null from the catalogue is turned into 0, the value the rest of the code takes for "no
      // index".
      if (ind) out->index_id = 0;
      cur.getInt(4, &ind, &out->minimum_id);
      if (ind) out->minimum_id = 0;
      cur.getWString(5, &ind, out->config_keyword, DB_XMLCOLUMN_KEYWORD_LEN);
      if (ind) out->config_keyword[0] = 0;
      cur.getInt(6, &ind, &out->xflags);
    }
    cur.close();
    // QO_NO_MORE_ROWS is let through when a column was named and the registration carries the
    // native XML flag. It stays in rc and selects the fallback further down.
    if (rc == QO_NO_MORE_ROWS && !(column && (registration->object_flags & DB_REG_NATIVE_XML)))
      return QO_NOT_XML_COLUMN;
    if (rc && rc != QO_NO_MORE_ROWS) return rc;
    out->registration_id = registration->registration_id;
    VYRWCHAR full[DB_XMLCOLUMN_TABLE_LEN] = {};
    if (int made = DB_table_make_name(registration->database_name, registration->owner, registration->table_name, full))
      return made;
    std::memcpy(out->table_name, full, sizeof full);
    // No catalogue row: on a table holding native XML, a column of the DBMS's XML type
    // is one, as the table describes it.
    if (rc == QO_NO_MORE_ROWS) {
      // The description is allocated for the caller, and it is freed right after the search so
      // that neither result leaks it.
      int16_t count = 0;
      DB_COLUMN_DEF* defs = nullptr;
      if ((rc = DB_table_describe(inst, full, registration, &count, &defs)) != 0) return rc;
      bool native = false;
      for (int16_t i = 0; i < count && !native; ++i)
        native = defs[i].type == DB_CT_XML && db_lower(defs[i].name) == name;
      std::free(defs);
      if (!native) return QO_NOT_XML_COLUMN;
      vyr::core::wcopy(out->column_name, DB_XMLCOLUMN_NAME_LEN, name);
      vyr::core::wcopy(out->config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, registration->config_keyword);
      // The ids keep the 0 from the memset above, and *index stays null: such a column has no
      // catalogue row and no side tables.
      out->xflags = DB_XML_NATIVE;
      return 0;
    }
    return vyr::common::db_xmlindex_hand_out(inst, out->index_id, db_xmlindex_get_info_by_id, index);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Gives an existing column its index-values table. The table and the catalogue's link to the index
// are committed together. Grants are copied after that, so if copying fails the error is returned
// while the table stays.
extern "C" int DB_xml_create_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                         const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    XmlTune tune;
    int rc = load_tune(inst, column->config_keyword, reg.object_flags, &tune);
    if (rc) return rc;
    PgDdlUnit unit(inst);
    if ((rc = unit.begin()) != 0) return rc;
    rc = index_values_table_setup(inst, reg, column->column_id, tune);
    if (rc == 0) rc = db_xml_columns_def_update(inst, column->column_id, index->index_id, -1, nullptr, column->xflags);
    if (rc == 0) rc = unit.commit();
    if (rc) return rc;
    std::u16string doc_w = from_utf8(db_xml_doc_table_name(reg, column->column_id));
    std::u16string idx_w = from_utf8(db_xml_idx_table_name(reg, column->column_id));
    const VYRWCHAR* targets[1] = {idx_w.c_str()};
    (void)doc_w;
    return db_table_copy_grants(inst, reg.owner, reg.table_name, 1, targets, 1, 0);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Each part that may be absent is accepted as absent: the table, the catalogue row and the
// document table. That lets undo_create call it without knowing how far a create got.
extern "C" int DB_xml_delete_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                         const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    PgDdlUnit unit(inst);
    int rc = unit.begin();
    if (rc == 0) rc = run(inst, "DROP TABLE IF EXISTS " + db_xml_idx_table_name(reg, column->column_id));
    if (rc == 0) {
      rc = db_xml_columns_def_update(inst, column->column_id, 0, -1, nullptr, 0);
      if (rc == QO_NO_MORE_ROWS) rc = 0;
    }
    if (rc == 0) {
      rc = run(inst, "UPDATE " + db_xml_doc_table_name(reg, column->column_id) +
                         " SET doc_property = NULL WHERE doc_property > 0");
      if (rc == QO_TABLE_NOEXIST) rc = 0;
    }
    if (rc == 0) rc = unit.commit();
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace vyr::pg {

// Lists the XML columns in id order; a registration without any gives an empty list and success.
// The minimum id and keyword are not selected and stay zero, so code that needs them must read the
// column again with DB_xmlcolumn_get_info.
int db_xml_columns_of(DB_INSTANCE* inst, const DB_REGINFO& registration, std::vector<DB_XMLCOLUMN_INFO>* out) {
  out->clear();
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT column_id, column_name, index_id, xflags FROM " +
                                 db_systab_name(inst, "vyr_xml_columns") + " WHERE registration_id = $1 ORDER BY column_id");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, registration.registration_id);
  if (rc == 0) rc = cur.executeDiscard();
  // The execute call has already fetched the first row, so the loop reads before it fetches. It
  // ends with QO_NO_MORE_ROWS, which the return turns into 0.
  for (; rc == 0; rc = cur.fetch()) {
    DB_XMLCOLUMN_INFO c{};
    int ind = 0;
    cur.getInt(1, &ind, &c.column_id);
    cur.getWString(2, &ind, c.column_name, DB_XMLCOLUMN_NAME_LEN);
    cur.getInt(3, &ind, &c.index_id);
    if (ind) c.index_id = 0;
    cur.getInt(4, &ind, &c.xflags);
    c.registration_id = registration.registration_id;
    DB_table_make_name(registration.database_name, registration.owner, registration.table_name, c.table_name);
    out->push_back(c);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

namespace {

// Runs `one` on the document table and, for an indexed column, the index-values table
// of each XML column of the registration; an index-values table that is not there is
// skipped.
template <typename F>
int for_each_xml_table(DB_INSTANCE* inst, const DB_REGINFO& reg, F one) {
  // The whole list is read before the first table is touched, so no catalogue cursor is open while
  // the calls change rights.
  std::vector<DB_XMLCOLUMN_INFO> columns;
  if (int rc = db_xml_columns_of(inst, reg, &columns)) return rc;
  for (const DB_XMLCOLUMN_INFO& c : columns) {
    if (!(c.xflags & DB_XML_DOC_TABLE)) continue;
    const std::u16string n = from_utf8(num(c.column_id));
    // These are plain table names for the grant and revoke functions, not pieces of SQL text, so
    // the owner is not quoted here.
    const std::u16string doc = std::u16string(reg.owner) + u".vyr_xml_doc" + n;
    const std::u16string idx = std::u16string(reg.owner) + u".vyr_xml_idx" + n;
    // A missing document table is an error, because every column of this kind has one. Only the
    // index-values table below may be absent.
    if (int rc = one(doc)) return rc;
    if (c.index_id <= 0) continue;
    int rc = one(idx);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
  }
  return 0;
}

// An empty database name means the current database. The comparison ignores case.
bool other_database(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return reg.database_name[0] && db_lower(reg.database_name) != db_lower(db_current_database(inst));
}

}  // namespace

// Passes rights given on the business table on to the side tables, with the additions that editing
// documents needs. The bits are 2 for SELECT, 4 for UPDATE, and 8 and 16 for INSERT and DELETE.
int db_xml_tables_grant_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, int32_t with_grant_option,
                               const VYRWCHAR* grantee) {
  if (other_database(inst, reg)) return QO_INVALID_DATABASE;
  // Bits outside these four rights are dropped. A mask of 8 becomes 10, since an edit right brings
  // SELECT with it, and a mask of 4 becomes 6 and then 30. A mask of 1 becomes 0, and nothing is
  // granted.
  mask &= 0x1e;
  if (mask & 0x1c) mask |= 2;
  // Updating a document replaces its rows in both tables.
  if (mask & 4) mask |= 8 | 16;
  if (!mask) return 0;
  return for_each_xml_table(inst, reg, [&](const std::u16string& table) {
    return db_table_grant_access(inst, table.c_str(), mask, with_grant_option, grantee);
  });
}

// Undoes the additions made by db_xml_tables_grant_access, but keeps those that a remaining right
// still needs. `held` has to be the rights on the business table before the revoke, because what
// is left is worked out from it.
int db_xml_tables_revoke_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t revoked, const VYRWCHAR* grantee,
                                int32_t held) {
  if (other_database(inst, reg)) return QO_INVALID_DATABASE;
  revoked &= 0x1e;
  const int32_t left = held & ~revoked;
  // With SELECT and UPDATE held (6), revoking UPDATE (4) gives 4 plus 8 and 16, so 28, and SELECT
  // stays. Revoking SELECT (2) instead leaves UPDATE, which needs to read, so the mask falls to 0
  // and nothing is revoked.
  int32_t mask = revoked;
  // INSERT and DELETE came with UPDATE unless the grantee holds them on the table.
  if (mask & 4) mask |= (8 | 16) & ~held;
  // UPDATE still held keeps both INSERT and DELETE on the side tables, even when one of them is
  // what was revoked on the business table.
  if (left & 4) mask &= ~(8 | 16);
  if (left & 0x1c) mask &= ~2;
  // SELECT kept there for an edit right goes with the table's last right.
  if (!(left & 0x1e)) mask |= 2;
  if (!mask) return 0;
  return for_each_xml_table(inst, reg, [&](const std::u16string& table) {
    return db_table_revoke(inst, table.c_str(), mask, grantee);
  });
}

}  // namespace vyr::pg

// Goes on after a failing column so that one bad column does not keep the others. The first error
// code and its error record are returned at the end; later ones are dropped. A registration
// without XML columns is reported as QO_NOT_XML_COLUMN.
extern "C" int DB_xml_columns_delete_all(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    std::vector<DB_XMLCOLUMN_INFO> columns;
    if (int rc = db_xml_columns_of(inst, *registration, &columns)) return rc;
    if (columns.empty()) return QO_NOT_XML_COLUMN;
    int first = 0;
    DB_XERR kept{};
    for (DB_XMLCOLUMN_INFO& c : columns) {
      DB_XMLCOLUMN_INFO full{};
      DB_XMLINDEX_INFO* index = nullptr;
      // The list entry lacks some fields and the index, so each column is read in full before it
      // is deleted.
      int rc = DB_xmlcolumn_get_info(inst, registration, c.column_name, &full, &index);
      if (rc == 0) rc = DB_xmlcolumn_delete(inst, &full, registration);
      // A column's own index goes with it; a shared one stays for other columns.
      if (rc == 0 && index && index->index_type != DB_XML_INDEX_SHARED) {
        // The index is deleted after its column, when the column no longer refers to it. The
        // result is not looked at, so a failure here does not count as a failure of the column.
        std::u16string name = std::u16string(index->owner) + u"." + index->index_name;
        DB_xmlindex_delete(inst, name.c_str());
      }
      if (index) {
        DB_xmlindex_free_tags(index);
        std::free(index);
      }
      if (rc && !first) {
        first = rc;
        // Copied now because the deletes of the following columns may overwrite the instance's
        // error record.
        kept = inst->common.xerr;
      }
    }
    if (first) inst->common.xerr = kept;
    return first;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Empties the side tables and leaves the column in place. The index-values table goes first and
// may be missing.
extern "C" int DB_xml_column_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    DB_XMLCOLUMN_INFO info{};
    int rc = DB_xmlcolumn_get_info(inst, registration, column, &info, nullptr);
    if (rc) return rc;
    rc = db_table_ddl(inst, "TRUNCATE TABLE " + db_xml_idx_table_name(*registration, info.column_id), 1);
    // The documents are removed with DELETE because PostgreSQL refuses to TRUNCATE a table that
    // foreign keys refer to. The DELETE in turn fails while rows of the business table still hold
    // ids of these documents.
    if (rc == 0 || rc == QO_TABLE_NOEXIST)
      rc = db_table_ddl(inst, "DELETE FROM " + db_xml_doc_table_name(*registration, info.column_id), 1);
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Recomputes the vectors of the documents, and of the index values if the column has an index, but
// only for tables that lack the update trigger. Native columns have no such tables and succeed at
// once.
extern "C" int DB_xmlindex_update_text_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  if (!(column->xflags & DB_XML_DOC_TABLE)) return 0;
  try {
    DB_REGINFO reg;
    int rc = db_xml_registration(inst, column->registration_id, &reg);
    if (rc) return rc;
    std::u16string current = db_current_database(inst);
    if (reg.database_name[0] && db_lower(reg.database_name) != db_lower(current)) return QO_INVALID_DATABASE;
    struct Target {
      std::string table, column, trigger;
    };
    std::vector<Target> targets;
    if (column->index_id > 0)
      targets.push_back({db_xml_idx_table_name(reg, column->column_id), "text_tag",
                         "tsidx_idxupd_" + num(column->column_id)});
    targets.push_back({db_xml_doc_table_name(reg, column->column_id), "xml_doc_val",
                       "tsidx_docupd_" + num(column->column_id)});
    for (const Target& t : targets) {
      // The trigger name alone is not enough, since another schema may hold a trigger of the same
      // name, so the table is compared too. The cast to regclass turns the quoted name into the
      // table's id and raises an error if the table does not exist.
      int64_t triggers = 0;
      if ((rc = db_sql_int64(inst, "SELECT count(*) FROM pg_trigger WHERE tgname = '" + t.trigger +
                                       "' AND tgrelid = " + db_sql_literal(t.table) + "::regclass",
                             &triggers)) != 0)
        return rc;
      if (triggers) continue;  // kept current by its trigger
      // The caller's transaction is left to the caller: no commit of its own here.
      if ((rc = db_table_ddl(inst, "Update " + t.table + " Set vectors = to_tsvector(" + t.column + ")", 1)) != 0)
        return rc;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
