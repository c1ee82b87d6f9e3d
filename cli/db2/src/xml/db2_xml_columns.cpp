// A new XML column of a registered table, in one of DB2's two storage kinds: engine
// storage (an INTEGER document-id column over a document table of the engine's, with its
// text-search index, its index-values table, its id generator and its catalogue row;
// every failure after the catalogue row undoes what was made, the first error kept) or
// DB2's own XML type (with its value indexes, text-search index and schema triggers).
// The column's catalogue row is rewritten through the engine's procedure.
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_grants.h"
#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_generators.h"
#include "tables/db2_table_indexes.h"
#include "tables/db2_table_maintenance.h"
#include "tables/db2_table_names.h"
#include "tables/db2_text_indexes.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_column_values.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "xml/db2_xml_columns.h"
#include "xml/db2_xml_validation.h"
#include "xml/db2_xml_value_index_form.h"
#include "xml/db2_xml_value_type.h"
#include "xml/db2_xml_index_table.h"
#include "xml/db2_xml_names.h"
#include "xml/db2_xml_procs.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// DBTUNE parameters of XML columns.
constexpr int32_t kDocStorage = 36, kDocLobSize = 37, kDocValLobSize = 38, kDocUncompressedType = 39,
                  kNativeInline = 52, kNativeCompressed = 54, kNativeInvalidValues = 55, kNativeFullText = 56,
                  kNativeIndexTag = 57;
// The longest name of a native value index.
constexpr size_t kValueIndexNameChars = 160;


bool is_yes(const DB_DBTUNE_KEYWORD* k, int32_t param) { return db_ascii_upper(db_xml_param(k, param)) == u"YES"; }

// A LOB size as DB2 writes it: digits with an optional K, M or G.
bool lob_size(const Text& s) {
  // An empty size is valid: sized() then writes no parentheses and the column takes DB2's default
  // length.
  if (s.empty()) return true;
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= u'0' && s[digits] <= u'9') ++digits;
  // A unit without a number, such as "K", stops here.
  if (digits == 0) return false;
  // "512K" has 3 digits and a size of 4, so its one extra character is tested as the unit and
  // passes; "5KB" has two extra characters and fails. Only capital units match, so callers
  // upper-case the text first.
  return digits == s.size() || (digits + 1 == s.size() && (s.back() == u'K' || s.back() == u'M' || s.back() == u'G'));
}

// "10M" becomes "(10M)", ready to follow a type name.
Text sized(const Text& size) { return size.empty() ? Text() : u"(" + size + u")"; }


}  // namespace

// The registration's tables as statements name them.
Text db_xml_business_table(const DB_REGINFO& reg) {
  return db_statement_part(vyr::core::wstr(reg.owner)) + u"." + db_statement_part(vyr::core::wstr(reg.table_name));
}
Text db_xml_adds_table(const DB_REGINFO& reg) {
  // Registration 42 gives the table A42 under the registration's owner.
  return db_statement_part(vyr::core::wstr(reg.owner)) + u".A" + db_xml_number(reg.registration_id);
}

Text db_xml_generator(const DB_REGINFO& reg) {
  return db_make_rowid_generator_name(reg.registration_id, vyr::core::wstr(reg.database_name),
                                      vyr::core::wstr(reg.owner));
}

namespace {

Text business_table(const DB_REGINFO& reg) { return db_xml_business_table(reg); }
Text adds_table(const DB_REGINFO& reg) { return db_xml_adds_table(reg); }
Text generator_of(const DB_REGINFO& reg) { return db_xml_generator(reg); }

// The first failure stays what the caller reads while the clean-up runs.
struct KeptError {
  // The extended error is copied here and written back by the destructor, so the object has to be
  // made before the first clean-up call and live until the last one.
  explicit KeptError(DB_INSTANCE* i) : inst(i), kept(i->common.xerr) {}
  ~KeptError() { inst->common.xerr = kept; }
  DB_INSTANCE* inst;
  DB_XERR kept;
};

// -366 when a row counts a value in the column.
int column_empty(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& column) {
  // The adds table is named only for a versioned registration; otherwise an empty text is passed
  // in its place.
  return vyr::cli::xml_column_holds_no_values(inst, business_table(reg), db_xml_versioned(reg) ? adds_table(reg) : Text(),
                                              column, db_instance_set_cursor_xerr);
}

// The named column among the table's: absent, or a nullable INTEGER column to reuse.
int existing_column(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg, const Text& name,
                    bool* exists) {
  *exists = false;
  // The caller passes the name already upper-cased, since only the described names are folded
  // here. The search stops at the first match, and a match of the wrong kind sets both *exists and
  // an error code.
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, column->table_name, &reg, &count, &defs);
  if (rc) return rc;
  for (int16_t i = 0; i < count && !*exists; ++i) {
    if (db_ascii_upper(vyr::core::wstr(defs[i].name)) != name) continue;
    *exists = true;
    if (defs[i].type != DB_CT_INTEGER) rc = QO_INVALID_COLUMN_TYPE;
    else if (!defs[i].nullable) rc = QO_COLUMN_NOT_NULLABLE;
  }
  // The described array is released on the error outcomes of the loop too, which is why they set
  // rc and do not return from inside it.
  std::free(defs);
  return rc;
}

// The document-id column on one table (unless it is there), its index and its key to
// the document table.
int add_id_column_to(DB_INSTANCE* inst, const Text& table, const Text& column, const Text& doc, int32_t n,
                     bool adds, bool exists) {
  // The column id makes the names: for id 7 the business table gets vyr_xmlid_ix7 and
  // vyr_xmlid_fk7, the adds table vyr_xmlid_aix7 and vyr_xmlid_afk7. The differing prefixes keep
  // the two tables' objects apart.
  const Text num = db_xml_number(n);
  const Text index = (adds ? u"vyr_xmlid_aix" : u"vyr_xmlid_ix") + num;
  const Text key = (adds ? u"vyr_xmlid_afk" : u"vyr_xmlid_fk") + num;
  if (!exists)
    if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + table + u" ADD " + column + u" INTEGER")) return rc;
  if (int rc = db_xml_ddl(inst, u"CREATE INDEX " + index + u" on " + table + u" (" + column + u") ")) return rc;
  // The key refers to the document table's primary key, so that table must have been created
  // before this runs.
  return db_xml_ddl(inst, u"ALTER TABLE " + table + u" ADD CONSTRAINT " + key + u" FOREIGN KEY (" + column +
                              u") REFERENCES " + doc + u" (vyr_xml_id)");
}

// The engine's administrator reads and writes every column's tables.
int grant_admin(DB_INSTANCE* inst, const Text& table) {
  VYRWCHAR admin[DB_REGINFO_NAME_LEN] = {};
  if (int rc = DB_instance_get_admin_user(inst, admin)) return rc;
  return db_grant_execute(inst, "SELECT,UPDATE,DELETE,INSERT", table, vyr::core::wstr(admin), true, false);
}

// The work falls into two parts. Up to the catalogue insert, names, an existing column and the
// keyword's parameters are checked, and a failure simply returns. After it, each step runs only
// while rc is 0 and a flag records what was made, so the first failure skips the remaining steps
// and undo() removes what the flags name.
int create_engine_column(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                         const DB_REGINFO& reg) {
  const Text name = db_ascii_upper(vyr::core::wstr(column->column_name));
  const Text col = db_statement_part(name);
  if (name.empty() || name.size() >= DB_XMLCOLUMN_NAME_LEN || col.empty()) return QO_INVALID_NAME;
  bool exists = false;
  if (int rc = existing_column(inst, column, reg, name, &exists)) return rc;
  // A column that is already there may be reused only while it holds no values, because its old
  // numbers would not be ids of documents in the new table.
  if (exists)
    if (int rc = column_empty(inst, reg, col)) return rc;
  const DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_xml_keyword(inst, reg.object_flags, column->config_keyword, &k)) return rc;
  const Text doc_size = db_ascii_upper(db_xml_param(k, kDocLobSize)), val_size = db_ascii_upper(db_xml_param(k, kDocValLobSize));
  const Text storage = db_xml_param(k, kDocStorage);
  // The two sizes and the storage text become part of the CREATE TABLE statement as they are, so
  // they are checked here, before the catalogue row exists.
  if (!lob_size(doc_size) || !lob_size(val_size) || db_xml_clause(storage)) return QO_INVALID_PARAM_VALUE;
  Text doc_type = u"BLOB";
  if (column->xflags & DB_XML_UNCOMPRESSED) {
    const Text wanted = db_ascii_upper(db_xml_param(k, kDocUncompressedType));
    // Any setting other than CLOB or NCLOB, including none, falls back to BLOB and is marked
    // DB_XML_DOC_BYTEA. The flag is set before the catalogue insert so that the row records how
    // the documents are stored.
    doc_type = wanted == u"CLOB" || wanted == u"NCLOB" ? wanted : u"BLOB";
    column->xflags |= wanted == u"CLOB" ? DB_XML_DOC_TEXT : wanted == u"NCLOB" ? DB_XML_DOC_WIDE : DB_XML_DOC_BYTEA;
  }
  int32_t n = 0;
  // The insert yields the column id from which the table, index, constraint and generator names
  // are formed, so it has to come before all of them.
  if (int rc = db_xmlcols_insert(inst, reg.registration_id, column->column_name, column->minimum_id,
                                 column->config_keyword, column->xflags, &n))
    return rc;
  column->column_id = n;
  const Text num = db_xml_number(n), doc = db_xml_doc_table(reg.owner, n), idx = db_xml_idx_table(reg.owner, n);
  const bool with_values = db_xml_has_index_table(index);
  // What the steps made, undone in their order by a failure.
  bool doc_made = false, idx_made = false, generator_made = false, cached = false;
  // Results of the clean-up calls are dropped so that one failing does not stop the next. The
  // catalogue row needs no flag, as it exists whenever this can run. KeptError puts the first
  // error back when the lambda ends.
  auto undo = [&] {
    KeptError keep(inst);
    if (doc_made) (void)DB_table_drop(inst, doc.c_str());
    if (idx_made) (void)DB_table_drop(inst, idx.c_str());
    (void)db_xmlcols_delete(inst, n);
    // Adding the column id to the base type gives each column a generator type of its own;
    // creation and deletion must use the same sum.
    if (generator_made) (void)db_generator_delete(inst, kXmlDocumentIdType + n, generator_of(reg));
    if (cached) db_xml_cache_remove(inst, column);
  };
  // xml_doc holds the document and may not be null; xml_doc_val is a nullable CLOB and is the
  // column the text-search index covers. With a BLOB type and a size of "10M" the document column
  // reads "xml_doc BLOB (10M) NOT NULL". The storage text comes last, after the organize clause.
  int rc = db_xml_ddl(inst, u"CREATE TABLE " + doc + u"   (vyr_xml_id INTEGER NOT NULL,   doc_property INTEGER,   "
                                                      u"xml_doc    " + doc_type + u" " + sized(doc_size) +
                                u" NOT NULL,   xml_doc_val CLOB " + sized(val_size) + u" ,   CONSTRAINT xml_doc" +
                                num + u"_pk PRIMARY KEY (vyr_xml_id)) " + db_xml_organize_by_row(inst) + storage);
  doc_made = rc == 0;
  if (rc == 0) rc = db_xml_ddl(inst, u"CREATE INDEX xml_doc" + num + u"_ix ON " + doc + u" (doc_property)");
  // The names are in capitals because DB2 stores unquoted identifiers that way: XML_DOC_VAL is the
  // xml_doc_val of the statement above.
  if (rc == 0)
    rc = db_xml_text_index_create(inst, u"XMLDOC" + num + u"_TXT", doc, u"XML_DOC_VAL", &reg, column->config_keyword);
  if (rc == 0 && with_values) {
    // idx_made is set only when the table was really created, so undo() never drops an
    // index-values table this call did not make.
    rc = DB_xml_create_index_table(inst, column, index, &reg);
    idx_made = rc == 0;
  }
  if (rc == 0) {
    rc = db_generator_create(inst, kXmlDocumentIdType + n, &reg, column->minimum_id);
    generator_made = rc == 0;
  }
  if (rc == 0) {
    // The cache takes the column only after its tables and generator exist; a later failure
    // removes it again.
    rc = db_xml_cache_add(inst, column, reg.registration_id);
    cached = rc == 0;
  }
  // The steps on the user's own tables come after everything undo() can remove, so most failures
  // happen before those tables are touched.
  if (rc == 0) rc = add_id_column_to(inst, business_table(reg), col, doc, n, false, exists);
  // Whether the column exists was found on the business table, and that answer also decides
  // whether the adds table gets an ALTER TABLE.
  if (rc == 0 && db_xml_versioned(reg)) rc = add_id_column_to(inst, adds_table(reg), col, doc, n, true, exists);
  // Users who hold privileges on the business table receive them on the document table, and on the
  // index-values table when there is one.
  if (rc == 0) rc = db_table_copy_privileges(inst, business_table(reg).c_str(), doc.c_str(), true);
  if (rc == 0 && with_values) rc = db_table_copy_privileges(inst, business_table(reg).c_str(), idx.c_str(), true);
  if (rc == 0) rc = grant_admin(inst, doc);
  if (rc == 0 && with_values) rc = grant_admin(inst, idx);
  // The business table's column, index and key stay: their DDL is committed.
  if (rc) undo();
  return rc;
}

}  // namespace

// The value indexes of a native column on one table: one over all text without an index
// record, else one per tag of the SQL type its data type gives.
int db_xml_value_indexes(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, const DB_REGINFO& reg, const Text& table,
                  const Text& column, int32_t ordinal, bool adds, const DB_DBTUNE_KEYWORD* k) {
  // The text stays empty without a keyword or when kXmlValueIndexKeywordClause is off. It ends
  // each per-tag statement below; the index over all text does not take it.
  const Text invalid = k && kXmlValueIndexKeywordClause ? db_xml_param(k, kNativeInvalidValues) : Text();
  if (db_xml_clause(invalid)) return QO_INVALID_PARAM_VALUE;
  if (!index) {
    // Without an index record this DBMS may have no general index to make, which counts as
    // success.
    if (!kXmlValueIndexOverAllText) return 0;
    // For registration 12 and ordinal 2 the names are b_xml_12_2 on the business table and
    // a_xml_12_2 on the adds table.
    const Text name = (adds ? u"a_xml_" : u"b_xml_") + db_xml_number(reg.registration_id) + u"_" +
                      db_xml_number(ordinal);
    return db_xml_ddl(inst, u"CREATE INDEX " + name + u" ON " + table + u" (" + column +
                                u") generate key using xmlpattern '//text()'  as sql varchar hashed");
  }
  const Text index_name = db_statement_part(db_ascii_upper(vyr::core::wstr(index->index_name)));
  if (index_name.empty()) return QO_INVALID_NAME;
  for (int32_t i = 0; i < index->tag_count; ++i) {
    const DB_XMLINDEX_TAG& t = index->tags[i];
    // The number is the tag's position in the array, not its tag id: the first tag's index ends in
    // _b_0 on the business table and _a_0 on the adds table. The length is checked with this
    // suffix included.
    const Text name = index_name + (adds ? u"_a_" : u"_b_") + db_xml_number(i);
    if (name.size() > kValueIndexNameChars) return QO_XML_VALUE_INDEX_NAME_TOO_LONG;
    const char16_t* type = db_xml_value_index_type(t.data_type);
    if (!type) return QO_XML_TAG_TYPE_NO_VALUE_INDEX;
    // The pattern is a literal: its quotes doubled.
    Text pattern;
    // A tag name /a[b='x'] is written as /a[b=''x''], so its quotes do not end the literal.
    for (const VYRWCHAR* c = t.tag_name; *c; ++c) pattern += *c == u'\'' ? Text(u"''") : Text(1, *c);
    if (int rc = db_xml_ddl(inst, u"CREATE INDEX " + name + u" ON " + table + u" (" + column +
                                      u") generate key using xmlpattern '" + pattern + u"'  as sql " + type + u" " +
                                      invalid))
      return rc;
  }
  return 0;
}

namespace {

// Documents of the column validated against the schema on insert and on update.
int schema_triggers(DB_INSTANCE* inst, const Text& table, const Text& table_part, const Text& column,
                    const Text& schema, int32_t ordinal) {
  // The first letter of the event ends the trigger name: table part ORDERS with ordinal 2 gives
  // ORDERS2_I and ORDERS2_U before the statement form is taken. Each trigger runs before the
  // change and assigns the validated document to the new row's column.
  for (const char16_t* kind : {u"INSERT", u"UPDATE"}) {
    const Text name = db_statement_part(vyr::core::wstr(table_part.c_str()) + db_xml_number(ordinal) + u"_" + kind[0]);
    if (name.empty()) return QO_INVALID_NAME;
    if (int rc = db_xml_ddl(inst, u"CREATE TRIGGER " + name + u" NO CASCADE BEFORE " + kind + u" ON " + table +
                                      u" REFERENCING NEW AS N FOR EACH ROW BEGIN ATOMIC SET (N." + column +
                                      u") = " + db_xml_validated_document(column, schema) + u"; END"))
      return rc;
  }
  return 0;
}

// The same steps run for the business table and then, if the registration is versioned, for the
// adds table: add the column, find its ordinal, then make the text index, value indexes and
// triggers asked for. Later steps depend on earlier ones through the ordinal and through the
// row-id column noted in reg.
int create_native_column(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                         DB_REGINFO* reg) {
  const Text name = db_ascii_upper(vyr::core::wstr(column->column_name));
  const Text col = db_statement_part(name);
  if (name.empty() || name.size() >= DB_XMLCOLUMN_NAME_LEN || col.empty()) return QO_INVALID_NAME;
  // An empty schema means none was asked for, and the trigger step is skipped; a given one that
  // has no statement form is an error.
  Text schema;
  if (column->schema[0]) {
    schema = db_statement_part(db_ascii_upper(vyr::core::wstr(column->schema)));
    if (schema.empty()) return QO_INVALID_NAME;
  }
  const DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_xml_keyword(inst, reg->object_flags, column->config_keyword, &k)) return rc;
  // With a keyword, its parameters alone decide and DB_XML_UNCOMPRESSED is not looked at. Without
  // one, compression follows that flag, value indexes are made and a text index is not.
  const bool compress = k ? is_yes(k, kNativeCompressed) : !(column->xflags & DB_XML_UNCOMPRESSED);
  const bool with_values = k ? is_yes(k, kNativeIndexTag) : true;
  const bool with_text = k ? is_yes(k, kNativeFullText) : false;
  const Text inline_text = k ? db_xml_param(k, kNativeInline) : Text();
  if (db_xml_clause(inline_text)) return QO_INVALID_PARAM_VALUE;
  for (bool adds : {false, true}) {
    if (adds && !db_xml_versioned(*reg)) break;
    const Text table = adds ? adds_table(*reg) : business_table(*reg);
    // This is the bare name without its owner; schema_triggers adds its suffix first and takes the
    // statement form of the whole.
    const Text table_part = adds ? u"A" + db_xml_number(reg->registration_id) : vyr::core::wstr(reg->table_name);
    if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + table + u" ADD COLUMN " + col + u" XML " + inline_text +
                                      (compress ? u" COMPRESS YES" : u"")))
      return rc;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = DB_table_describe(inst, table.c_str(), reg, &count, &defs)) return rc;
    // The table is described after the column was added, so the new column is counted: a table
    // that had two XML columns gives 3. The ordinal goes into the index and trigger names.
    int32_t ordinal = 0;
    for (int16_t i = 0; i < count; ++i) ordinal += defs[i].type == DB_CT_XML;
    std::free(defs);
    if (with_text) {
      // A table without an integer key is given a primary key before its text index is created; an
      // existing key is used as it is.
      int rc = db_table_check_integer_key(inst, table.c_str());
      if (rc == QO_NO_INTEGER_KEY) {
        rc = 0;
        // Only the business pass can add the row-id column. The name and flags set in reg carry
        // over, so the adds pass finds DB_REG_ROWID_COLUMN set and builds its key on the same
        // column.
        if (!adds && !(reg->object_flags & DB_REG_ROWID_COLUMN)) {
          vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"ROW_ID");
          reg->object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
          int64_t max_rowid = 0;
          rc = DB_registered_table_add_rowid_column(inst, reg, &max_rowid);
        }
        if (rc == 0 && (reg->object_flags & DB_REG_ROWID_COLUMN)) {
          // For registration 12 the keys are PK_12_B on the row id and PK_12_A on the row id with
          // VYR_STATE_ID, which lets a row id occur in the adds table once for each state.
          const Text rowid = db_statement_part(db_ascii_upper(vyr::core::wstr(reg->rowid_column)));
          rc = db_xml_ddl(inst, u"ALTER TABLE " + table + u" ADD CONSTRAINT PK_" +
                                    db_xml_number(reg->registration_id) + (adds ? u"_A" : u"_B") + u" PRIMARY KEY (" +
                                    rowid + (adds ? u", VYR_STATE_ID" : u"") + u")");
        }
      }
      if (rc) return rc;
      const Text text_index = u"TXT_IDX_" + db_xml_number(reg->registration_id) + u"_" + db_xml_number(ordinal) +
                              (adds ? u"_A" : u"_B");
      // The text index receives the upper-cased plain name, whereas the statements built here use
      // its statement form.
      if ((rc = db_text_index_create(inst, text_index.c_str(), name.c_str(), table.c_str(), reg,
                                     column->config_keyword)))
        return rc;
    }
    if (with_values)
      if (int rc = db_xml_value_indexes(inst, index, *reg, table, col, ordinal, adds, k)) return rc;
    if (!schema.empty())
      if (int rc = schema_triggers(inst, table, table_part, col, schema, ordinal)) return rc;
  }
  // A multiversioned view shows the table's columns: made again with the new one.
  if (!db_xml_versioned(*reg) && (reg->object_flags & DB_REG_HAS_MV_VIEW)) {
    if (int rc = DB_registered_table_delete_imv_view(inst, reg)) return rc;
    return DB_registered_table_create_imv_view(inst, reg);
  }
  return 0;
}

}  // namespace

int db_xml_column_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                         DB_REGINFO* registration) {
  // Only the native path receives the registration as a pointer it can change; the engine path
  // takes it by const reference.
  if (column->xflags & DB_XML_NATIVE) return create_native_column(inst, column, index, registration);
  return create_engine_column(inst, column, index, *registration);
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                        const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  // No index record at all is valid, and so is one with no tags; a positive count with a null
  // array is not.
  if (index && index->tag_count > 0 && !index->tags) return QO_INVALID_POINTER;
  try {
    // The extended error is cleared first, so what the caller reads afterwards does not come from
    // an earlier call.
    db_instance_xerr_clear(inst);
    // The native path may add the row-id column: the registration it works on is a copy.
    DB_REGINFO reg = *registration;
    // Changes to the copy end with this call: a row-id column added on the way does not show in
    // the caller's registration. The column record is the caller's own, and the engine path writes
    // its new id and flags there.
    return db_xml_column_create(inst, column, index, &reg);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_update(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    // Only the index id, minimum id, keyword and flags are passed on for the row with this column
    // id. Name and schema are not, and no table is altered here.
    return db_xmlcols_update(inst, column->column_id, column->index_id, column->minimum_id, column->config_keyword,
                             column->xflags);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlcolumn_alter(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) { return DB_xmlcolumn_update(inst, column); }

}  // extern "C"
