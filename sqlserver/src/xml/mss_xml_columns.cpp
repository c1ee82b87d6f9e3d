// XML columns: creation of a native column (SQL Server's XML type) or of a product-stored
// one (an INTEGER business column referring to the document table vyr_xml_doc<n>, with
// its full-text index, generator, cache entry and grants), and the VYR_xml_columns rows.
#include "xml/mss_xml_columns.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "schema/mss_index_copies.h"
#include "schema/mss_privileges.h"
#include "schema/mss_registration_ids.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {
namespace {

using vyr::common::db_dbtune_param_get_int;
using vyr::common::db_dbtune_param_get_string;

// DBTUNE parameters of XML columns, by number.
constexpr int32_t kXcBIndexXml = 17, kXcBPartitionXml = 32, kXcAIndexXml = 38, kXcAPartitionXml = 53, kXcIStorage = 63,
                  kXcDocStorage = 104, kXcDocIndex = 105, kXcDocOutOfRow = 106, kXcDocUncompressedType = 107,
                  kXcFulltextCat = 114, kXcFulltextLanguage = 115, kXcFulltextUpdateMethod = 116,
                  kXcFulltextTimestamp = 123, kXcColumnStorage = 124;
// SQL Server's error for a duplicate key in a unique index. db_sp_xmlcolumns_def_insert looks for
// it to tell an XML column that is already recorded from other failures.
constexpr int32_t xc_kDuplicateKey = 2601;
constexpr int32_t xc_kIn = kParamInput;

std::u16string xc_upper(std::u16string s) {
  // Changes the letters a to z and nothing else, independent of the locale. That is enough here,
  // as the results are compared with fixed ASCII words such as DEFAULTS or CHANGE_TRACKING.
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return s;
}

std::u16string xc_param(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  // A missing keyword and an unset parameter both come out as an empty text, so callers need no
  // null test of their own.
  const VYRWCHAR* v = k ? db_dbtune_param_get_string(k, id) : nullptr;
  return v ? vyr::core::wstr(v) : std::u16string();
}

// Where an empty text would stand in a statement, a blank stands.
std::u16string xc_or_blank(std::u16string s) { return s.empty() ? u" " : s; }

// Used for the separate steps of creating and dropping, each of which is undone by a
// counter-statement if need be. Statements that must stand or fall together do not go through
// here: xc_delete_native_column calls db_execute_immediate itself with commit kind 0.
int xc_run(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_immediate(inst, sql, true, 1); }

// Full-text statements cannot xc_run inside a unit of work: an autocommit connection.
int xc_run_autocommit(DB_INSTANCE* inst, const std::u16string& sql) {
  vyr::odbc::CliCursor cursor;
  return cursor.prepareAndExecute(inst, nullptr, sql, kCursorAutocommit);
}

// The flag also tells whether there is an adds table. Each step on the business table is repeated
// on the adds table when this is true, and the adds table must not be touched when it is false.
bool xc_multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

std::u16string xc_business_table(const DB_REGINFO& reg) { return db_xml_qualified(reg, vyr::core::wstr(reg.table_name)); }
std::u16string xc_adds_table(const DB_REGINFO& reg) {
  return db_xml_qualified(reg, u"a" + vyr::common::db_decimal(reg.registration_id));
}
std::u16string xc_idx_table(const DB_REGINFO& reg, int32_t n) {
  return db_xml_qualified(reg, u"vyr_xml_idx" + vyr::common::db_decimal(n));
}

bool xc_has_index_table(const DB_XMLINDEX_INFO* index) {
  // Other index types have no index-values table, and a null index means the column has none at
  // all. Both answer false, so the table is neither created nor granted on.
  return index && (index->index_type == DB_XML_INDEX_SHARED || index->index_type == DB_XML_INDEX_OWN);
}

// The storage kind a keyword's XML_COLUMN_STORAGE names, added to *flags.
int xc_storage_of(const DB_DBTUNE_KEYWORD* k, int32_t* flags) {
  // The bit is added to what *flags already holds and nothing is cleared, so a caller passes flags
  // without a storage bit. An unknown or unset value leaves them as they were and gives
  // QO_UNSUPPORTED_STORAGE.
  const std::u16string s = xc_upper(xc_param(k, kXcColumnStorage));
  if (s == u"VYR_XML") *flags |= DB_XML_DOC_TABLE;
  else if (s == u"DB_XML") *flags |= DB_XML_NATIVE;
  else return QO_UNSUPPORTED_STORAGE;
  return 0;
}

// The parameter set of a column's keyword (DEFAULTS when empty): -87 for a keyword
// without rows of its own.
int xc_keyword_params(DB_INSTANCE* inst, int32_t registration_flags, const std::u16string& keyword,
                      DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, registration_flags, keyword.c_str(), k)) return rc;
  // A keyword of its own must exist; DEFAULTS rows alone do not make one.
  if (!*k || (!(*k)->own_rows && xc_upper(keyword) != u"DEFAULTS")) return QO_DBTUNE_KEYWORD_NOTFOUND;
  return 0;
}

// Whether the column is there already, and whether it may be taken over.
int xc_existing_column_check(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg, bool* exists,
                          bool* nothing_to_do) {
  *exists = false;
  *nothing_to_do = false;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, column->table_name, &reg, &count, &defs);
  if (rc) return rc;
  const DB_COLUMN_DEF* found = nullptr;
  for (int16_t i = 0; i < count && !found; ++i)
    if (db_compare_names(inst, defs[i].name, column->column_name) == 0) found = &defs[i];
  if (found) {
    *exists = true;
    // A product-stored column must be an integer because it holds document ids. A column that is
    // native XML already, when native storage is asked for, needs no further work. Otherwise a
    // column taken over has to accept NULL, the value it has for rows without a document.
    if ((column->xflags & DB_XML_DOC_TABLE) && found->type != DB_CT_INTEGER) rc = QO_INVALID_COLUMN_TYPE;
    else if ((column->xflags & DB_XML_NATIVE) && found->type == DB_CT_XML) *nothing_to_do = true;
    else if (!found->nullable) rc = QO_COLUMN_NOT_NULLABLE;
  }
  // The description array is this function's to free; that happens before the value check, so none
  // of the returns below has to do it.
  std::free(defs);
  if (rc || !found || *nothing_to_do) return rc;
  const std::u16string col = db_bracket_identifier(vyr::core::wstr(column->column_name));
  std::u16string sql;
  if (xc_multiversioned(reg))
    sql = u"SELECT COUNT(*)  FROM " + xc_adds_table(reg) + u" WHERE " + col +
          u" IS NOT NULL           UNION           SELECT COUNT(*) FROM " + xc_business_table(reg) + u" WHERE " + col +
          u" IS NOT NULL";
  else
    sql = u"SELECT COUNT(*) FROM " + xc_business_table(reg) + u" WHERE " + col + u" IS NOT NULL";
  // Counts of 3 and 3 give one row "3", counts of 0 and 5 give two rows; both mean the column is
  // in use. Two empty tables collapse to the single row "0". Existing values are refused because
  // they could not be ids of documents in a table that is yet to be made.
  std::u16string counts[3];
  size_t rows = 0;
  if ((rc = db_query_column(inst, nullptr, sql, counts, &rows, 3)) != 0) return rc;
  // UNION leaves one row only when both counts are equal, so zero alone means empty.
  if (rows > 1 || (rows == 1 && counts[0] != u"0")) return QO_XML_COLUMN_HAS_VALUES;
  return 0;
}

// The column added to one table with its index and its key to the document table.
int xc_add_xml_id_column_to(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, const std::u16string& table,
                         const std::u16string& col, const std::u16string& doc, bool adds, int32_t n, bool existed) {
  // Column 12 gets vyr_xmlid_ix12 and vyr_xmlid_fk12 on the business table, vyr_xmlid_aix12 and
  // vyr_xmlid_afk12 on the adds table. xc_Made::undo, DB_xmlcolumn_delete and
  // DB_xml_columns_delete_all build the same names by hand, so a change here has to be made there
  // too.
  const std::u16string ix = (adds ? u"vyr_xmlid_aix" : u"vyr_xmlid_ix") + vyr::common::db_decimal(n);
  const std::u16string fk = (adds ? u"vyr_xmlid_afk" : u"vyr_xmlid_fk") + vyr::common::db_decimal(n);
  const int32_t cluster = db_dbtune_param_get_int(k, adds ? kA_CLUSTER_XML : kB_CLUSTER_XML);
  const std::u16string storage = xc_param(k, adds ? kXcAIndexXml : kXcBIndexXml);
  std::u16string extra;
  // Asked for before the first statement that changes the table, so a failure here leaves nothing
  // to take back. The extra column text is placed behind the XML column in the index key.
  int rc = db_dbtune_get_extra_index_column(inst, k, adds ? kXcAPartitionXml : kXcBPartitionXml, table, &col, 1, &extra);
  if (rc) return rc;
  if (!existed && (rc = xc_run(inst, u"ALTER TABLE " + table + u" ADD " + col + u" INTEGER NULL")) != 0) return rc;
  // A column that was there before the call is the user's and stays. For a new one, the failure
  // that led here is saved round the DROP, since running another statement may overwrite the
  // instance's extended error.
  auto undo_column = [&] {
    if (existed) return;
    DB_XERR kept = inst->common.xerr;
    xc_run(inst, u"ALTER TABLE " + table + u" DROP COLUMN " + col);
    inst->common.xerr = kept;
  };
  // On Azure the keyword's storage clause is replaced by a blank; elsewhere the clause goes in as
  // the DBTUNE row has it. A cluster parameter of 1 makes the index clustered, and any other value
  // nonclustered.
  rc = xc_run(inst, u"CREATE " + std::u16string(cluster == 1 ? u"CLUSTERED" : u"NONCLUSTERED") + u" INDEX " + ix +
                     u" on " + table + u" (" + col + extra + u") " + (inst->azure ? u" " : xc_or_blank(storage)));
  if (rc) {
    undo_column();
    return rc;
  }
  // The key lets a row refer to existing documents alone, and keeps the DBMS from deleting a
  // document still in use. NULL is exempt, so rows without a document satisfy it. The document
  // table must exist by now.
  rc = xc_run(inst, u"ALTER TABLE " + table + u" ADD CONSTRAINT " + fk + u" FOREIGN KEY (" + col + u") REFERENCES " +
                     doc + u" (vyr_xml_id)");
  if (rc) {
    DB_XERR kept = inst->common.xerr;
    // The index goes before the column, because SQL Server does not drop a column that an index
    // still uses.
    xc_run(inst, u"DROP INDEX " + ix + u" ON " + table);
    inst->common.xerr = kept;
    undo_column();
  }
  return rc;
}

// *tables_done: how many of the tables (business, then adds) got their objects.
int S_add_xml_id_column(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, const DB_XMLCOLUMN_INFO* column,
                      const DB_REGINFO& reg, bool existed, int* tables_done) {
  *tables_done = 0;
  const std::u16string col = db_bracket_identifier(vyr::core::wstr(column->column_name));
  const std::u16string doc = db_xml_doc_table(reg, column->column_id);
  // Each call cleans up after itself when it fails, so *tables_done counts finished tables only.
  // If the business table succeeds and the adds table fails, it is 1, and the caller's undo takes
  // the objects off the business table without trying the adds table.
  int rc = xc_add_xml_id_column_to(inst, k, xc_business_table(reg), col, doc, false, column->column_id, existed);
  if (rc == 0) *tables_done = 1;
  if (rc == 0 && xc_multiversioned(reg))
    rc = xc_add_xml_id_column_to(inst, k, xc_adds_table(reg), col, doc, true, column->column_id, existed);
  if (rc == 0 && xc_multiversioned(reg)) *tables_done = 2;
  return rc;
}

// The column on the business table, then on the adds table, each followed by the
// clustered row-id key and the XML indexes SQL Server needs for it.
int S_add_native_xml_column(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg, bool existed,
                            const std::u16string& keyword) {
  const std::u16string col = db_bracket_identifier(vyr::core::wstr(column->column_name));
  // The key may add the row-id column and rewrite the registration: the adds table's
  // turn sees that.
  DB_REGINFO r = reg;
  // A one-element list for the call below, which takes a count and an array of column names.
  const VYRWCHAR* names[] = {column->column_name};
  for (bool adds : {false, true}) {
    if (adds && !xc_multiversioned(reg)) break;
    if (!existed)
      if (int rc = xc_run(inst, u"ALTER TABLE " + (adds ? xc_adds_table(reg) : xc_business_table(reg)) + u" ADD " + col +
                                    u" XML NULL"))
        return rc;
    // Bracketed parts keep the registration's spelling through the name parse.
    const std::u16string table = adds ? xc_adds_table(reg) : xc_business_table(reg);
    if (int rc = DB_add_objectid_pkcluster_xmlindex(inst, &r, keyword.c_str(), 1, names, table.c_str())) return rc;
  }
  return 0;
}

// What a failed product-storage creation made, removed again in reverse order with the
// first failure's extended error kept.
struct xc_Made {
  // Lives through one creation: a flag is set just after its step succeeded, and undo removes
  // exactly the objects whose flag is set. A step added to the creation needs a flag here and a
  // matching removal. The registration is held by reference and has to outlive the object.
  DB_INSTANCE* inst;
  DB_XMLCOLUMN_INFO* column;
  const DB_REGINFO& reg;
  bool row = false, doc = false, idx = false, generator = false, cache = false;
  // Tables (business, then adds) whose column has its index and its key to the documents,
  // and whether the column was there before.
  int keyed_tables = 0;
  bool existed = false;

  // Returns the code it is given, so a failing step can be left with a single return statement.
  // The removals' own results are not looked at: the caller learns of the first failure, not of
  // trouble while cleaning up.
  int undo(int rc) {
    DB_XERR kept = inst->common.xerr;
    // The id is copied because the record's own is set to 0 at the end, while the names of all the
    // objects to be removed are built from it.
    const int32_t n = column->column_id;
    // The keys first: while one refers to the document table the DBMS keeps that table.
    const std::u16string col = db_bracket_identifier(vyr::core::wstr(column->column_name)),
                         ns = vyr::common::db_decimal(n);
    // Index 0 is the business table and 1 the adds table. On each the constraint goes first, then
    // the index, then the column, since the latter two cannot be dropped while something depends
    // on them.
    for (int t = 0; t < keyed_tables; ++t) {
      const std::u16string table = t == 0 ? xc_business_table(reg) : xc_adds_table(reg);
      const std::u16string fk = (t == 0 ? u"vyr_xmlid_fk" : u"vyr_xmlid_afk") + ns,
                           ix = (t == 0 ? u"vyr_xmlid_ix" : u"vyr_xmlid_aix") + ns;
      xc_run(inst, u"ALTER TABLE " + table + u" DROP CONSTRAINT " + fk);
      xc_run(inst, u"DROP INDEX " + ix + u" ON " + table);
      if (!existed) xc_run(inst, u"ALTER TABLE " + table + u" DROP COLUMN " + col);
    }
    // The index-values table has a foreign key to the document table, so it has to go before it.
    if (idx) xc_run(inst, u"DROP TABLE " + xc_idx_table(reg, n));
    if (doc) xc_run(inst, u"DROP TABLE " + db_xml_doc_table(reg, n));
    if (row) db_sp_xmlcolumns_def_delete(inst, n);
    if (generator) db_generator_clear_ids(inst, kXmlIdTypeBase + n, &reg);
    if (cache) db_xml_cache_remove(inst, column);
    inst->common.xerr = kept;
    // The record must not go on naming a column whose catalogue row and tables are gone.
    column->column_id = 0;
    return rc;
  }
};

int xc_create_product_column(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                          const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* k, const std::u16string& keyword,
                          const char16_t* doc_type, bool existed) {
  int32_t n = 0;
  // The catalogue row comes first because its insert yields the column id, and the tables,
  // indexes, constraints and generator are all named or numbered by that id. Until it succeeds
  // there is nothing to undo.
  int rc = db_sp_xmlcolumns_def_insert(inst, reg.registration_id, column->column_name, column->minimum_id,
                                       keyword.c_str(), column->xflags, &n);
  if (rc) return rc;
  column->column_id = n;
  column->registration_id = reg.registration_id;
  xc_Made made{inst, column, reg};
  made.row = true;
  const std::u16string doc = db_xml_doc_table(reg, n);
  // The primary key does two jobs: it is what the business and adds columns refer to, and its
  // index xml_doc<n>_pk is the key index the full-text index requires. That full-text index covers
  // xml_doc_val, which may be NULL, while the document itself in xml_doc may not. The timestamp
  // column is added when the keyword asks for it.
  rc = xc_run(
      inst, u"CREATE TABLE " + doc +
                u"  (vyr_xml_id INTEGER NOT NULL,            doc_property INTEGER,            xml_doc    " + doc_type +
                u" NOT NULL,            xml_doc_val NVARCHAR(MAX) NULL, " +
                (db_dbtune_param_get_int(k, kXcFulltextTimestamp) == 1 ? u"vyr_time_stamp TIMESTAMP NOT NULL," : u" ") +
                u"            CONSTRAINT xml_doc" + vyr::common::db_decimal(n) +
                u"_pk PRIMARY KEY CLUSTERED (vyr_xml_id) " + xc_or_blank(xc_param(k, kXcDocIndex)) + u") " +
                xc_or_blank(xc_param(k, kXcDocStorage)));
  if (rc) return made.undo(rc);
  made.doc = true;
  // Has large values stored outside the data row. The table name goes inside a string literal
  // here, so it passes through db_sql_literal on top of its brackets.
  if (db_dbtune_param_get_int(k, kXcDocOutOfRow) > 0 &&
      (rc = xc_run(inst, u"{ CALL sp_tableoption (N'" + db_sql_literal(doc) + u"','large value types out of row','1') } ")))
    return made.undo(rc);
  if ((rc = S_create_xml_doc_indexes(inst, n, doc, k)) != 0) return made.undo(rc);
  // Needs the document table, which the index-values table refers to. On failure
  // DB_xml_create_index_table drops its own table, so the idx flag is set after success alone. It
  // has also written the index id to the catalogue by then; the caller's record is brought in line
  // here.
  if (xc_has_index_table(index)) {
    rc = DB_xml_create_index_table(inst, column, index, &reg);
    if (rc) return made.undo(rc);
    made.idx = true;
    column->index_id = index->index_id;
  }
  const std::u16string i_storage = xc_param(k, kXcIStorage);
  // Ids start at the column's minimum when that is positive: 1000 gives 1000, while 0 or -5 gives
  // 1.
  rc = db_generator_init(inst, kXmlIdTypeBase + n, &reg, i_storage.empty() ? nullptr : i_storage.c_str(), false,
                         column->minimum_id > 0 ? column->minimum_id : 1);
  if (rc) return made.undo(rc);
  made.generator = true;
  if ((rc = db_generator_grant_execute(inst, &reg)) != 0) return made.undo(rc);
  if ((rc = db_xml_cache_add(inst, column, reg.registration_id)) != 0) return made.undo(rc);
  made.cache = true;
  // Stored before the tables are changed: should the next step fail after the business table is
  // done, undo must know whether the column may be dropped.
  made.existed = existed;
  if ((rc = S_add_xml_id_column(inst, k, column, reg, existed, &made.keyed_tables)) != 0) return made.undo(rc);
  std::vector<std::u16string> targets{doc};
  if (xc_has_index_table(index)) targets.push_back(xc_idx_table(reg, n));
  // Whoever has privileges on the business table needs them on the tables behind the XML column as
  // well, or could see the row but not its document.
  if ((rc = db_table_copy_grants(inst, reg.owner, reg.table_name, targets, true, 0)) != 0) return made.undo(rc);
  for (const std::u16string& t : targets)
    if ((rc = db_grant_revoke(inst, u"SELECT,UPDATE,DELETE,INSERT", t, vyr::core::wstr(inst->admin_schema), true,
                              false)) != 0)
      return made.undo(rc);
  return 0;
}

int xc_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                     const DB_REGINFO& reg) {
  // Refused before anything is read or changed. The same test follows further down, because a
  // caller who names no storage may still be led to document storage by the keyword.
  if (inst->azure && (column->xflags & DB_XML_DOC_TABLE)) return QO_OPERATION_NOT_AVAILABLE;
  bool existed = false, nothing_to_do = false;
  int rc = xc_existing_column_check(inst, column, reg, &existed, &nothing_to_do);
  if (rc || nothing_to_do) return rc;
  const std::u16string keyword = column->config_keyword[0] ? vyr::core::wstr(column->config_keyword) : u"DEFAULTS";
  DB_DBTUNE_KEYWORD* k = nullptr;
  if ((rc = xc_keyword_params(inst, reg.object_flags, keyword, &k)) != 0) return rc;
  // The type for compressed documents, and for uncompressed ones when the keyword names neither
  // TEXT nor UNICODE.
  const char16_t* doc_type = u"VARBINARY(MAX)";
  if (column->xflags & DB_XML_UNCOMPRESSED) {
    // The three kind bits exclude each other, so all are cleared before one is set. A parameter of
    // "unicode" gives NVARCHAR(MAX) with DB_XML_DOC_WIDE; an unset one keeps VARBINARY(MAX) with
    // DB_XML_DOC_BYTEA.
    column->xflags &= ~(DB_XML_DOC_BYTEA | DB_XML_DOC_TEXT | DB_XML_DOC_WIDE);
    const std::u16string t = xc_upper(xc_param(k, kXcDocUncompressedType));
    if (t == u"TEXT") {
      doc_type = u"VARCHAR(MAX)";
      column->xflags |= DB_XML_DOC_TEXT;
    } else if (t == u"UNICODE") {
      doc_type = u"NVARCHAR(MAX)";
      column->xflags |= DB_XML_DOC_WIDE;
    } else {
      column->xflags |= DB_XML_DOC_BYTEA;
    }
  }
  // The caller's choice has priority: the keyword is consulted when neither storage bit is set.
  // The chosen bit is written into the caller's record, where it can be read after the call.
  if (!(column->xflags & (DB_XML_DOC_TABLE | DB_XML_NATIVE))) {
    if ((rc = xc_storage_of(k, &column->xflags)) != 0) return rc;
    if (inst->azure && (column->xflags & DB_XML_DOC_TABLE)) return QO_OPERATION_NOT_AVAILABLE;
  }
  if (column->xflags & DB_XML_NATIVE) {
    // A native column gets no row in the XML column catalogue and no id here: the column itself,
    // with SQL Server's type, is all there is.
    column->column_id = 0;
    if ((rc = S_add_native_xml_column(inst, column, reg, existed, keyword)) != 0) return rc;
    if (!xc_multiversioned(reg) && (reg.object_flags & DB_REG_ARCHIVING)) {
      // A table archived in place is read through a view, which is dropped and made again so that
      // it takes in the new column. A copy is passed because the view functions take a
      // registration they may write to.
      DB_REGINFO copy = reg;
      DB_registered_table_delete_imv_view(inst, &copy);
      DB_registered_table_create_imv_view(inst, &copy);
    }
    return 0;
  }
  return xc_create_product_column(inst, column, index, reg, k, keyword, doc_type, existed);
}

}  // namespace

std::u16string db_xml_qualified(const DB_REGINFO& reg, std::u16string_view object) {
  std::u16string s;
  // Without a database the name has two parts and is resolved in the current one. Database gis,
  // owner dbo and object a42 give [gis].[dbo].[a42].
  if (reg.database_name[0]) s = db_bracket_identifier(vyr::core::wstr(reg.database_name)) + u".";
  return s + db_bracket_identifier(vyr::core::wstr(reg.owner)) + u"." + db_bracket_identifier(object);
}

std::u16string db_xml_doc_table(const DB_REGINFO& reg, int32_t column_id) {
  return db_xml_qualified(reg, u"vyr_xml_doc" + vyr::common::db_decimal(column_id));
}

int db_sp_xmlcolumns_def_insert(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                int32_t minimum_id, const VYRWCHAR* keyword, int32_t flags, int32_t* column_id) {
  // Three numbers per parameter: type, length and direction. The six entries are the markers
  // inside the parentheses; the returned value in front of the call is not listed and is fetched
  // by getReturnValue.
  const int32_t spec[] = {DB_CT_INTEGER, 4,  xc_kIn, DB_CT_NSTRING, 32, xc_kIn, DB_CT_INTEGER, 4, xc_kIn,
                          DB_CT_INTEGER, 4,  xc_kIn, DB_CT_NSTRING, 32, xc_kIn, DB_CT_INTEGER, 4, xc_kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallReturningWithDirections(
      inst, nullptr, u"{ ? = call " + db_make_systab_name(inst, u"VYR_xml_columns_def_insert") + u" (?, ?, ?, ?, ?, ?) }",
      6, spec, kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt(1, 0, registration_id);
  if (rc == 0) rc = cursor.setWString(2, 0, column);
  // The second argument marks NULL, so a new row starts without an index id.
  // DB_xml_create_index_table fills it in once the index-values table exists.
  if (rc == 0) rc = cursor.setInt(3, 1, 0);
  if (rc == 0) rc = cursor.setInt(4, 0, minimum_id);
  if (rc == 0) rc = cursor.setWString(5, 0, keyword);
  if (rc == 0) rc = cursor.setInt(6, 0, flags);
  if (rc == 0) rc = cursor.execute();
  // The DBMS code is looked at just when a step has failed, since the instance may still carry the
  // code of an earlier statement after a success.
  if (rc != 0 && inst->common.xerr.dbms_code == xc_kDuplicateKey) return QO_XML_COLUMN_EXISTS;
  if (rc == 0) rc = cursor.getReturnValue(column_id);
  return rc;
}

int db_sp_xmlcolumns_def_delete(DB_INSTANCE* inst, int32_t column_id) {
  const int32_t spec[] = {DB_CT_INTEGER, 4, xc_kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(
      inst, nullptr, u"{ call " + db_make_systab_name(inst, u"VYR_xml_columns_def_delete") + u" (?) }", 1, spec,
      kCursorPrimaryDefault);
  if (rc == 0) rc = cursor.setInt(1, 0, column_id);
  return rc == 0 ? cursor.execute() : rc;
}

int db_sp_xmlcolumns_def_update(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                                const VYRWCHAR* keyword, int32_t flags) {
  const int32_t spec[] = {DB_CT_INTEGER, 4, xc_kIn, DB_CT_INTEGER, 4,  xc_kIn, DB_CT_INTEGER, 4,
                          xc_kIn,           DB_CT_NSTRING, 32, xc_kIn, DB_CT_INTEGER, 4, xc_kIn};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareCallWithDirections(
      inst, nullptr, u"{ call " + db_make_systab_name(inst, u"VYR_xml_columns_def_update") + u" (?, ?, ?, ?, ?) }", 5,
      spec, kCursorPrimaryDefault);
  // With a negative minimum_id both the minimum and the keyword are sent as NULL. The functions
  // that make and drop the index-values table pass -1 and an empty keyword this way, as they have
  // a new index id and flags to write and nothing to say about the other two.
  const bool keep = minimum_id < 0;
  if (rc == 0) rc = cursor.setInt(1, 0, column_id);
  // An index id of 0 or less is written as NULL, so the catalogue never holds 0 as if it were the
  // id of an index.
  if (rc == 0) rc = cursor.setInt(2, index_id > 0 ? 0 : 1, index_id);
  if (rc == 0) rc = cursor.setInt(3, keep ? 1 : 0, minimum_id);
  if (rc == 0) rc = cursor.setWString(4, keep || !keyword ? 1 : 0, keyword ? keyword : u"");
  if (rc == 0) rc = cursor.setInt(5, 0, flags);
  return rc == 0 ? cursor.execute() : rc;
}

int db_xml_set_doc_property(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t column_id,
                            int32_t document_id, int32_t value) {
  // A bare registration with just the two fields the table name is built from. A null or empty
  // database gives a two-part name in the current database.
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.database_name, DB_REGINFO_NAME_LEN, database ? database : u"");
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, owner ? owner : u"");
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  // The table name cannot be a parameter and is part of the text; the value and the document id
  // are bound.
  int rc = cursor.prepareWithParams(
      inst, nullptr, u"UPDATE " + db_xml_doc_table(reg, column_id) + u" SET doc_property = ? WHERE vyr_xml_id = ?", 2,
      pairs);
  if (rc == 0) rc = cursor.setInt(1, 0, value);
  if (rc == 0) rc = cursor.setInt(2, 0, document_id);
  return rc == 0 ? cursor.execute() : rc;
}

namespace {

// A full-text index on one column of a document or index-values table: the procedures
// below server level 3, one CREATE FULLTEXT INDEX from level 3 on; tracking by the
// keyword's update method either way.
int xc_create_fulltext(DB_INSTANCE* inst, const std::u16string& table, const char16_t* column, const std::u16string& key,
                       const char16_t* key_gap, bool wide_catalog, const DB_DBTUNE_KEYWORD* k) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const std::u16string catalog = xc_param(k, kXcFulltextCat), language = xc_param(k, kXcFulltextLanguage);
  // The update method: CHANGE_TRACKING and what follows it (blanks and tabs skipped).
  const std::u16string method = xc_param(k, kXcFulltextUpdateMethod);
  // The first 15 characters must be CHANGE_TRACKING in any case of letters. "change_tracking
  // background" therefore sets tracking and leaves BACKGROUND as the rest; a method that begins
  // otherwise counts as no tracking.
  const bool tracking = method.size() >= 15 && xc_upper(method.substr(0, 15)) == u"CHANGE_TRACKING";
  std::u16string rest;
  if (tracking) {
    size_t at = 15;
    while (at < method.size() && (method[at] == u' ' || method[at] == u'\t')) ++at;
    rest = xc_upper(method.substr(at));
  }
  const std::u16string literal = db_sql_literal(table);
  // The older procedures work in steps whose order matters: the table is entered with its catalog
  // and key index, then the column is added, then the index is activated. Tracking can be started
  // after that, and the background update after tracking.
  if (level < 3) {
    int rc = xc_run_autocommit(inst, u"{ CALL sp_fulltext_table (N'" + literal + u"', 'create', " +
                                         (wide_catalog ? u"N'" : u"'") + db_sql_literal(catalog) + u"', '" + key +
                                         u"') }");
    if (rc == 0)
      rc = xc_run_autocommit(inst, u"{ CALL sp_fulltext_column (N'" + literal + u"', '" + column + u"', 'add' " +
                                       (language.empty() ? u" " : u", " + db_sql_literal(language)) + u") }");
    if (rc == 0) rc = xc_run_autocommit(inst, u"{ CALL sp_fulltext_table (N'" + literal + u"', 'activate') }");
    // NONE and a method without CHANGE_TRACKING end here with an active index that is not kept up
    // to date by tracking.
    if (rc || !tracking || rest == u"NONE") return rc;
    rc = xc_run_autocommit(inst, u"{ CALL sp_fulltext_table (N'" + literal + u"', 'start_change_tracking') }");
    if (rc == 0 && rest == u"BACKGROUND")
      rc = xc_run_autocommit(inst, u"{ CALL sp_fulltext_table (N'" + literal + u"', 'start_background_updateindex') }");
    return rc;
  }
  // No tracking or NONE gives OFF, BACKGROUND gives AUTO, and any other rest, an empty one
  // included, gives MANUAL. This matches the older branch, where tracking starts but the
  // background update does not.
  const char16_t* form = !tracking || rest == u"NONE" ? u"OFF" : rest == u"BACKGROUND" ? u"AUTO" : u"MANUAL";
  // KEY INDEX must name a unique index on a single column that is not nullable; both callers pass
  // the table's primary key for this.
  return xc_run_autocommit(inst, u"CREATE FULLTEXT INDEX ON " + table + u" (" + column + u" " +
                                     (language.empty() ? u" " : u"LANGUAGE " + language) + u") KEY INDEX " + key +
                                     key_gap + u"ON " + xc_or_blank(catalog) + u" WITH CHANGE_TRACKING " + form);
}

std::u16string xc_clustering(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  return db_dbtune_param_get_int(k, id) == 1 ? u"CLUSTERED" : u"NONCLUSTERED";
}

}  // namespace

int S_create_xml_doc_indexes(DB_INSTANCE* inst, int32_t column_id, const std::u16string& doc_table,
                             const DB_DBTUNE_KEYWORD* k) {
  const std::u16string n = vyr::common::db_decimal(column_id);
  // Also called by DB_xml_set_normal_mode with an unqualified table name, so the name has to be
  // used as passed and not built again from a registration.
  int rc = xc_run(inst, u"CREATE INDEX xml_doc" + n + u"_ix ON " + doc_table + u" (doc_property) " +
                            xc_or_blank(xc_param(k, kXcDocIndex)));
  if (rc) return rc;
  return xc_create_fulltext(inst, doc_table, u"xml_doc_val", u"xml_doc" + n + u"_pk", u"      ", false, k);
}

int S_create_xml_idx_indexes(DB_INSTANCE* inst, int32_t column_id, const std::u16string& idx_table,
                             const DB_DBTUNE_KEYWORD* k) {
  const std::u16string n = vyr::common::db_decimal(column_id);
  // The full-text index is made before the ordinary ones and depends on the primary key
  // xmlix<n>_pk, which came with the table. Without a keyword set there are no full-text
  // parameters to use, and the step is left out.
  int rc = k ? xc_create_fulltext(inst, idx_table, u"text_tag", u"xmlix" + n + u"_pk", u"        ", true, k) : 0;
  struct Index {
    const char16_t* suffix;
    const char16_t* column;
    int32_t cluster, storage;
  };
  // The two numbers of each entry are the keyword parameters read for clustering and for storage.
  // For column 12 the names are xmlix12_id, xmlix12_tg, xmlix12_db and xmlix12_st;
  // DB_xml_set_load_mode drops them by the same suffixes, so the two lists must agree.
  const Index indexes[] = {{u"_id", u"vyr_xml_id", 119, 110},
                           {u"_tg", u"tag_id", 120, 111},
                           {u"_db", u"double_tag", 121, 112},
                           {u"_st", u"string_tag", 122, 113}};
  for (const Index& x : indexes)
    if (rc == 0)
      rc = xc_run(inst, u"CREATE " + xc_clustering(k, x.cluster) + u" INDEX xmlix" + n + x.suffix + u" ON " +
                            idx_table + u" (" + x.column + u") " + xc_or_blank(xc_param(k, x.storage)));
  return rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    // Callers use a C interface, so running out of memory is turned into a return code here
    // instead of leaving as an exception.
    return xc_xmlcolumn_create(inst, column, index, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The storage a column made with the keyword would get, as DB_xmlcolumn_create chooses it
// when the caller names none.
extern "C" int DB_xml_get_default_storage_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    // No registration is involved, so its flags are passed as 0. A null or empty keyword means
    // DEFAULTS, as at creation.
    int rc = xc_keyword_params(inst, 0, keyword && keyword[0] ? vyr::core::wstr(keyword) : u"DEFAULTS", &k);
    return rc ? rc : xc_storage_of(k, flags);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The column's catalogue row rewritten from the record: no index id without an index.
extern "C" int DB_xmlcolumn_update(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    // The record's values are passed through as they are, so the rules of
    // db_sp_xmlcolumns_def_update apply: a negative minimum_id in the record sends neither the
    // minimum nor the keyword.
    return db_sp_xmlcolumns_def_update(inst, column->column_id, column->index_id, column->minimum_id,
                                       column->config_keyword, column->xflags);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xml_create_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                         const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration) {
  if (!inst || !column || !index || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    const std::u16string keyword = column->config_keyword[0] ? vyr::core::wstr(column->config_keyword) : u"DEFAULTS";
    DB_DBTUNE_KEYWORD* k = nullptr;
    int rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, keyword.c_str(), &k);
    if (rc) return rc;
    // Less strict than xc_keyword_params: a set that consists of DEFAULTS values alone is
    // accepted, and a missing one is refused.
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    const int32_t n = column->column_id;
    const std::u16string idx = xc_idx_table(reg, n), doc = db_xml_doc_table(reg, n), ns = vyr::common::db_decimal(n);
    // The rows need a key of their own because one document can have many values; the identity
    // column provides it and serves as the full-text key. ON DELETE CASCADE removes a document's
    // values with the document, which is what lets the cleanup code delete from the document table
    // alone.
    std::u16string sql =
        u"CREATE TABLE " + idx +
        u" (xml_key_column INTEGER NOT NULL IDENTITY, vyr_xml_id INTEGER NOT    NULL, tag_id INTEGER NOT NULL, "
        u"double_tag DOUBLE PRECISION,    string_tag NVARCHAR(256), text_tag NVARCHAR(MAX),    " +
        (db_dbtune_param_get_int(k, kXcFulltextTimestamp) == 1 ? u"vyr_time_stamp TIMESTAMP NOT NULL," : u" ") +
        u" CONSTRAINT xmlix" + ns + u"_pk PRIMARY KEY " + xc_clustering(k, 118) + u" (xml_key_column) " +
        xc_or_blank(xc_param(k, 109)) + u", CONSTRAINT    xmlix" + ns +
        u"_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES " + doc + u" (vyr_xml_id) ON DELETE CASCADE)";
    const std::u16string storage = xc_param(k, 108);
    if (!storage.empty()) sql += u" " + storage;
    // A failure here returns directly, as there is no table yet to drop. From the next step on, a
    // failure falls through to the DROP at the end.
    if ((rc = xc_run(inst, sql)) != 0) return rc;
    if (db_dbtune_param_get_int(k, 117) > 0)
      rc = xc_run(inst, u"{ CALL sp_tableoption (N'" + db_sql_literal(idx) + u"','large value types out of row','1') } ");
    if (rc == 0) {
      const std::u16string doc_name = u"vyr_xml_doc" + ns;
      // The source is the document table, so whoever may use the documents gets the same on their
      // index values. While a column is being created the document table has no copied grants yet;
      // xc_create_product_column grants on both tables afterwards.
      rc = db_table_copy_grants(inst, reg.owner, doc_name.c_str(), {idx}, true, 0);
    }
    if (rc == 0) rc = S_create_xml_idx_indexes(inst, n, idx, k);
    // Comes last, so the catalogue does not name an index for the column until its table, grants
    // and indexes are in place.
    if (rc == 0) rc = db_sp_xmlcolumns_def_update(inst, n, index->index_id, -1, u"", column->xflags);
    if (rc) {
      DB_XERR kept = inst->common.xerr;
      xc_run(inst, u"DROP TABLE " + idx);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xml_delete_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                         const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    const int32_t n = column->column_id;
    int rc = xc_run(inst, u"DROP TABLE " + xc_idx_table(*registration, n));
    // A table that is already gone is accepted, so a delete that stopped halfway can be repeated
    // and still clear the catalogue and the documents.
    if (rc && rc != QO_TABLE_NOEXIST) return rc;
    // The storage flags stay: the documents are still read by their kind.
    if ((rc = db_sp_xmlcolumns_def_update(inst, n, 0, -1, u"", column->xflags)) != 0) return rc;
    // Values of 0 or below and those already NULL are left alone, which also spares the log a
    // write for each unaffected row.
    rc = xc_run(inst, u"UPDATE " + db_xml_doc_table(*registration, n) + u" SET doc_property = NULL WHERE doc_property > 0");
    return rc == QO_TABLE_NOEXIST ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// A column of SQL Server's XML type goes with the XML indexes on it, as the DBMS drops
// no column an index depends on: the secondary ones first (each is built on a primary
// one), then the primary ones, then the column; on the business table, then on the adds
// table. What goes is read before anything is dropped. The statements are one unit of
// work, the caller's or, outside a transaction, one of their own: a failure takes them
// all back, its error kept.
int xc_delete_native_column(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg) {
  std::vector<std::u16string> statements;
  for (bool adds : {false, true}) {
    if (adds && !xc_multiversioned(reg)) break;
    const std::u16string table = adds ? xc_adds_table(reg) : xc_business_table(reg);
    std::vector<DB_NATIVE_XMLINDEX_INFO> indexes;
    if (int rc = db_table_get_xml_indexes(inst, table.c_str(), &indexes)) return rc;
    // An index with an empty secondary_type is a primary one. The first pass takes those whose
    // type is not empty, the second the others, so a table with one primary and two secondary
    // indexes on the column yields three DROP INDEX statements with the primary last.
    for (bool secondary : {true, false})
      for (const DB_NATIVE_XMLINDEX_INFO& x : indexes)
        if (x.secondary_type.empty() != secondary &&
            db_compare_names(inst, x.column_name.c_str(), column->column_name) == 0)
          statements.push_back(u"DROP INDEX " + db_bracket_identifier(x.index_name) + u" ON " + table);
    statements.push_back(u"ALTER TABLE " + table + u" DROP COLUMN " +
                         db_bracket_identifier(vyr::core::wstr(column->column_name)));
  }
  // Without an open transaction one is started here and committed at the end. Within the caller's,
  // nothing is committed: the drops become final when the caller commits.
  const bool own = !inst->trans_active;
  int rc = own ? db_trans_start(inst) : 0;
  if (rc) return rc;
  for (const std::u16string& sql : statements)
    if ((rc = db_execute_immediate(inst, sql, true, 0)) != 0) {
      // The error is saved because the rollback runs against the same instance and may replace it;
      // the caller is to see why the DROP failed.
      const DB_XERR kept = inst->common.xerr;
      db_trans_rollback(inst);
      inst->common.xerr = kept;
      return rc;
    }
  if (own && (rc = db_trans_commit(inst)) != 0) return rc;
  // As at the column's creation: a table archived in place gets its view again, which
  // would otherwise name the column gone.
  if (!xc_multiversioned(reg) && (reg.object_flags & DB_REG_ARCHIVING)) {
    DB_REGINFO copy = reg;
    DB_registered_table_delete_imv_view(inst, &copy);
    DB_registered_table_create_imv_view(inst, &copy);
  }
  return 0;
}

}  // namespace

// A column of SQL Server's XML type goes as above. One of documents: every step is
// tried, a failure on the business or adds table replaces the result, a later one counts
// only when nothing failed before; the returned failure's error is the instance's at the
// end.
extern "C" int DB_xmlcolumn_delete(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                   const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    // Native columns have no document table, generator or catalogue row from this code, so none of
    // the steps below applies to them.
    if (column->xflags & DB_XML_NATIVE) return xc_delete_native_column(inst, column, *registration);
    const DB_REGINFO& reg = *registration;
    const int32_t n = column->column_id;
    const std::u16string col = db_bracket_identifier(vyr::core::wstr(column->column_name)),
                         ns = vyr::common::db_decimal(n);
    int result = 0;
    DB_XERR kept{};
    // The two differ in which failure wins. If the constraint drop fails with one code and the
    // column drop with another, table_step leaves the second. A later failure to drop the document
    // table is then ignored by later_step and would be reported if the table steps had all
    // succeeded.
    auto table_step = [&](int rc) {
      if (rc) result = rc, kept = inst->common.xerr;
    };
    auto later_step = [&](int rc) {
      if (rc && !result) result = rc, kept = inst->common.xerr;
    };
    // A missing index is reported as such.
    auto drop_index = [&](const std::u16string& index, const std::u16string& table) {
      // Dropping an index that does not exist comes back with the code for a missing table, which
      // would mislead the caller here.
      int r = xc_run(inst, u"DROP INDEX " + index + u" ON " + table);
      return r == QO_TABLE_NOEXIST ? QO_INDEX_NOEXIST : r;
    };
    const std::u16string business = xc_business_table(reg), adds = xc_adds_table(reg);
    // Constraint, index, column: each depends on the one after it. The constraints on both tables
    // also have to be gone before the document table can be dropped further down.
    table_step(xc_run(inst, u"ALTER TABLE " + business + u" DROP CONSTRAINT vyr_xmlid_fk" + ns));
    table_step(drop_index(u"vyr_xmlid_ix" + ns, business));
    if (xc_multiversioned(reg)) {
      table_step(xc_run(inst, u"ALTER TABLE " + adds + u" DROP CONSTRAINT vyr_xmlid_afk" + ns));
      table_step(drop_index(u"vyr_xmlid_aix" + ns, adds));
    }
    table_step(xc_run(inst, u"ALTER TABLE " + business + u" DROP COLUMN " + col));
    if (xc_multiversioned(reg)) table_step(xc_run(inst, u"ALTER TABLE " + adds + u" DROP COLUMN " + col));
    later_step(db_generator_clear_ids(inst, kXmlIdTypeBase + n, &reg));
    // The index-values table refers to the document table: it goes first, or the
    // document table could not be dropped.
    int rc = xc_run(inst, u"DROP TABLE " + xc_idx_table(reg, n));
    // A column without an index has no such table, so its absence is normal and not counted.
    later_step(rc == QO_TABLE_NOEXIST ? 0 : rc);
    rc = xc_run(inst, u"DROP TABLE " + db_xml_doc_table(reg, n));
    later_step(rc == QO_TABLE_NOEXIST ? 0 : rc);
    rc = db_sp_xmlcolumns_def_delete(inst, n);
    later_step(rc == QO_NO_MORE_ROWS ? 0 : rc);
    // Done whatever happened before, so the cache does not go on offering a column that is at
    // least partly gone.
    db_xml_cache_remove(inst, column);
    // The later steps ran on the same instance and may have changed its extended error; this puts
    // back the one that belongs to the returned code.
    if (result) inst->common.xerr = kept;
    return result;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The registration's product-stored columns go one by one; the first failure is kept and
// the loop goes on. The columns stay in the business table.
extern "C" int DB_xml_columns_delete_all(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    // All rows are read into memory first and the cursor is closed at the end of its block, so no
    // open result stands in the way of the statements that drop the tables.
    struct Row {
      int32_t id = 0;
      VYRWCHAR name[DB_XMLCOLUMN_NAME_LEN] = {};
      VYRWCHAR index[DB_XMLINDEX_NAME_LEN] = {};
    };
    std::vector<Row> rows;
    int result = 0;
    DB_XERR kept{};
    auto keep = [&](int rc) {
      if (rc && !result) result = rc, kept = inst->common.xerr;
    };
    {
      vyr::odbc::CliCursor cursor;
      int rc = cursor.prepareAndExecute(inst, nullptr,
                                        u"SELECT col.column_id, col.column_name, idx.index_name FROM " +
                                            db_make_systab_name(inst, u"VYR_xml_columns") + u" col    LEFT JOIN " +
                                            db_make_systab_name(inst, u"VYR_xml_indexes") +
                                            u" idx ON col.index_id = idx.index_id WHERE registration_id = " +
                                            vyr::common::db_decimal(reg.registration_id),
                                        kCursorPrimaryDefault);
      if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
      while (rc == 0) {
        Row r;
        int null = 0;
        rc = cursor.getInt(1, &null, &r.id);
        if (rc == 0) rc = cursor.getWString(2, &null, r.name, DB_XMLCOLUMN_NAME_LEN);
        if (rc == 0) rc = cursor.getWString(3, &null, r.index, DB_XMLINDEX_NAME_LEN);
        if (rc == 0) {
          rows.push_back(r);
          rc = cursor.fetch();
        }
      }
      // A failed read is noted, but the rows read up to then are still worked through.
      if (rc != QO_NO_MORE_ROWS) keep(rc);
    }
    const std::u16string business = xc_business_table(reg), adds = xc_adds_table(reg);
    for (const Row& r : rows) {
      const std::u16string ns = vyr::common::db_decimal(r.id);
      // The result is not noted here. A constraint that really stays behind makes the drop of the
      // document table fail, and that failure is kept.
      xc_run(inst, u"ALTER TABLE " + business + u" DROP CONSTRAINT vyr_xmlid_fk" + ns);
      if (xc_multiversioned(reg)) xc_run(inst, u"ALTER TABLE " + adds + u" DROP CONSTRAINT vyr_xmlid_afk" + ns);
      // A missing index (or table) is no failure here.
      int rc = xc_run(inst, u"DROP INDEX vyr_xmlid_ix" + ns + u" ON " + business);
      keep(rc == QO_TABLE_NOEXIST ? 0 : rc);
      if (xc_multiversioned(reg)) {
        rc = xc_run(inst, u"DROP INDEX vyr_xmlid_aix" + ns + u" ON " + adds);
        keep(rc == QO_TABLE_NOEXIST ? 0 : rc);
      }
      keep(db_generator_clear_ids(inst, kXmlIdTypeBase + r.id, &reg));
      rc = xc_run(inst, u"DROP TABLE " + xc_idx_table(reg, r.id));
      keep(rc == QO_TABLE_NOEXIST ? 0 : rc);
      rc = xc_run(inst, u"DROP TABLE " + db_xml_doc_table(reg, r.id));
      keep(rc == QO_TABLE_NOEXIST ? 0 : rc);
      rc = db_sp_xmlcolumns_def_delete(inst, r.id);
      keep(rc == QO_NO_MORE_ROWS ? 0 : rc);
      // The index definition is removed after the column's row, which referred to it by id.
      if (r.index[0]) DB_xmlindex_delete(inst, r.index);
    }
    if (result) inst->common.xerr = kept;
    return result;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xml_column_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    const DB_REGINFO& reg = *registration;
    // The column name is a value: bound, never pasted into the text.
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, 32};
    int32_t id = 0;
    {
      vyr::odbc::CliCursor cursor;
      int rc = cursor.prepareWithParams(inst, nullptr,
                                        u"SELECT column_id FROM " + db_make_systab_name(inst, u"VYR_xml_columns") +
                                            u" WHERE registration_id = ? AND column_name = ?",
                                        2, pairs);
      if (rc == 0) rc = cursor.setInt(1, 0, reg.registration_id);
      if (rc == 0) rc = cursor.setWString(2, 0, column);
      if (rc == 0) rc = cursor.execute();
      // Execute reports a missing row itself, so an unknown column leaves before any table is
      // touched.
      if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
      int null = 0;
      if (rc == 0) rc = cursor.getInt(1, &null, &id);
      if (rc) return rc;
    }
    // Nothing refers to the index-values table, so it may be truncated, which is quicker than
    // having the cascade remove its rows document by document. A column without such a table goes
    // on to its documents.
    int rc = xc_run(inst, u"TRUNCATE TABLE " + xc_idx_table(reg, id));
    if (rc && rc != QO_TABLE_NOEXIST) return rc;
    // The index-values table's key refers to the documents: no TRUNCATE there.
    return xc_run(inst, u"DELETE FROM " + db_xml_doc_table(reg, id));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Load mode drops the secondary and full-text indexes of the column's tables (keys stay);
// normal mode makes them again from the column's keyword. Tables unqualified, in the
// current schema.
extern "C" int DB_xml_set_load_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    int32_t level = 0;
    int rc = db_get_server_version_level(inst, &level);
    if (rc) return rc;
    const std::u16string ns = vyr::common::db_decimal(column->column_id), doc = u"vyr_xml_doc" + ns,
                         idx = u"vyr_xml_idx" + ns;
    auto drop_fulltext = [&](const std::u16string& table) {
      return xc_run_autocommit(inst, level >= 3 ? u"DROP FULLTEXT INDEX ON " + table
                                                : u"{ CALL sp_fulltext_table ('" + db_sql_literal(table) + u"', 'drop') }");
    };
    // Each drop is run on the autocommit connection and the chain stops at the first failure, with
    // the indexes dropped before it still gone.
    rc = xc_run_autocommit(inst, u"DROP INDEX xml_doc" + ns + u"_ix ON " + doc);
    if (rc == 0) rc = drop_fulltext(doc);
    // Without an index id the column has no index-values table, and the document table's indexes
    // were all there was to drop.
    if (rc || column->index_id <= 0) return rc;
    for (const char16_t* suffix : {u"_id", u"_tg", u"_db"})
      if (rc == 0) rc = xc_run_autocommit(inst, u"DROP INDEX xmlix" + ns + suffix + u" ON " + idx);
    if (rc == 0) rc = drop_fulltext(idx);
    if (rc == 0) rc = xc_run_autocommit(inst, u"DROP INDEX xmlix" + ns + u"_st ON " + idx);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_xml_set_normal_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    const DB_INSTANCE_HOOKS& h = inst->common.hooks;
    DB_REGINFO reg{};
    // The registration is needed for its flags, which take part in finding the keyword's
    // parameters. It comes through the hook, and an instance without one is answered as if the
    // table were not registered.
    if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
    int rc = h.registration_by_name_hook(h.server_context, column->table_name, &reg);
    if (rc) return rc;
    const std::u16string keyword = column->config_keyword[0] ? vyr::core::wstr(column->config_keyword) : u"DEFAULTS";
    DB_DBTUNE_KEYWORD* k = nullptr;
    if ((rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, keyword.c_str(), &k)) != 0) return rc;
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    const std::u16string ns = vyr::common::db_decimal(column->column_id);
    // The same helpers as at creation, so the indexes return with the names and storage they had,
    // provided the keyword's parameters are unchanged. They use plain CREATE statements: an index
    // that was not dropped before makes the call fail.
    rc = S_create_xml_doc_indexes(inst, column->column_id, u"vyr_xml_doc" + ns, k);
    if (rc == 0 && column->index_id > 0) rc = S_create_xml_idx_indexes(inst, column->column_id, u"vyr_xml_idx" + ns, k);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
