// A new XML column of a registered table on Informix: an INTEGER column of document ids
// (an empty nullable INTEGER column of the name is taken as it is) over the column's
// document table with its full-text index under the extension DBTUNE names, the index
// table where the column's index keeps one, its id generator, its cache entry and its
// catalogue row. A failure takes back everything the call made, the first error kept:
// the business table's key, index and added column too, so that no half-made column
// stays behind.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "shared_state/ifx_generators.h"
#include "statement/ifx_grants.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_column_values.h"
#include "vyr/column_def.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "xml/ifx_xml_tables.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// DBTUNE parameters of the document table.
constexpr int32_t kDocStorage = 35, kDocLobStorage = 36, kDocValLobStorage = 37;
// Native answers that mean the catalogue holds the column already.
constexpr int32_t kDuplicateNative = -63, kDuplicateAnswer = -20063, kDuplicateRow = -803, kDuplicateSerial = -20333;

// The first failure stays what the caller reads while the clean-up runs.
struct KeptError {
  explicit KeptError(DB_INSTANCE* i) : inst(i), kept(i->common.xerr) {}
  ~KeptError() { inst->common.xerr = kept; }
  DB_INSTANCE* inst;
  DB_XERR kept;
};

// The named column among the table's: absent, or an empty nullable INTEGER column.
int existing_column(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& name, bool* exists) {
  *exists = false;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const Text table = db_xml_business_table(reg);
  // Only the columns' types count here: the registration's roles are not asked for.
  int rc = DB_table_describe(inst, table.c_str(), nullptr, &count, &defs);
  if (rc) return rc;
  for (int16_t i = 0; i < count && !*exists; ++i) {
    if (!vyr::core::wequal_nocase(vyr::core::wstr(defs[i].name), name)) continue;
    *exists = true;
    if (defs[i].type != DB_CT_INTEGER) rc = QO_INVALID_COLUMN_TYPE;
    else if (!defs[i].nullable) rc = QO_COLUMN_NOT_NULLABLE;
  }
  std::free(defs);
  return rc;
}

// -366 when a row (of the adds table too, multiversioned) holds a value in the column.
int column_empty(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& column) {
  return vyr::cli::xml_column_holds_no_values(inst, db_xml_business_table(reg),
                                              db_xml_multiversioned(reg) ? db_xml_adds_table(inst, reg) : Text(), column,
                                              db_cli_set_instance_xerr);
}

// The column's catalogue row and its new id: -331 where the catalogue holds it already,
// -51 for every other failure (the instance keeps its cause).
int insert_row(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& column, int32_t* id) {
  XmlCatalogueUnit unit(inst);
  int rc = unit.call(u"vyr_xmlcols_ins", u"(?,?,?,?,?,?)",
                     {routine_int(reg.registration_id), routine_wide(vyr::core::wstr(column.column_name)),
                      routine_int(0, true), routine_int(column.minimum_id),
                      routine_wide(vyr::core::wstr(column.config_keyword)), routine_int(column.xflags)},
                     id);
  rc = unit.finish(rc);
  if (rc == 0) return 0;
  const int32_t native = inst->common.xerr.dbms_code;
  const int32_t shifted = rc - 20000;
  if (native == kDuplicateNative || native == kDuplicateRow || shifted == kDuplicateAnswer ||
      shifted == kDuplicateSerial || rc == QO_XML_INDEX_EXISTS)
    return QO_XML_COLUMN_EXISTS;
  return QO_DB_IO_ERROR;
}

// The document table with its storage, its property index, its objects' spaces and its
// full-text index.
int create_doc_table(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, XmlFullText type, int32_t n, const Text& doc,
                     bool* made) {
  Text storage, doc_space, val_space;
  if (int rc = db_xml_dbtune_text(k, kDocStorage, &storage)) return rc;
  if (int rc = db_xml_dbtune_text(k, kDocLobStorage, &doc_space)) return rc;
  if (int rc = db_xml_dbtune_text(k, kDocValLobStorage, &val_space)) return rc;
  Text index_sql;
  if (int rc = db_xml_fulltext_index_sql(k, type, u"xmldoc" + db_xml_number(n) + u"_txt", doc, u"xml_doc_val",
                                         &index_sql))
    return rc;
  const Text num = db_xml_number(n);
  Text create = u"CREATE TABLE " + doc +
                u" (vyr_xml_id INTEGER NOT NULL, doc_property INTEGER, xml_doc BLOB NOT NULL, xml_doc_val CLOB, "
                u"PRIMARY KEY (vyr_xml_id) CONSTRAINT xml_doc" + num + u"_pk) ";
  if (!storage.empty()) create += storage;
  if (int rc = db_xml_ddl(inst, create)) return rc;
  *made = true;
  if (int rc = db_xml_ddl(inst, u"CREATE INDEX xml_doc" + num + u"_ix ON " + doc + u" (doc_property)")) return rc;
  if (!doc_space.empty())
    if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + doc + u" PUT xml_doc IN ( " + doc_space + u" )")) return rc;
  if (!val_space.empty())
    if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + doc + u" PUT xml_doc_val IN ( " + val_space + u" )")) return rc;
  return db_xml_ddl(inst, index_sql);
}

// What the business table (or the adds table) got: the column, its index, its key.
struct TableSteps {
  Text table;
  bool column = false, index = false, key = false;
};

int id_column_on(DB_INSTANCE* inst, const DB_REGINFO& reg, TableSteps& t, const Text& column, const Text& doc,
                 int32_t n, bool adds, bool exists) {
  const Text index = db_xml_column_object(reg, adds ? u"vyr_xmlid_aix" : u"vyr_xmlid_ix", n);
  const Text key = (adds ? u"vyr_xmlid_afk" : u"vyr_xmlid_fk") + db_xml_number(n);
  if (!exists) {
    if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" ADD " + column + u" INTEGER")) return rc;
    t.column = true;
  }
  if (int rc = db_xml_ddl(inst, u"CREATE INDEX " + index + u" on " + t.table + u" (" + column + u") ")) return rc;
  t.index = true;
  if (int rc = db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" ADD CONSTRAINT (FOREIGN KEY (" + column +
                                    u") REFERENCES " + doc + u" (vyr_xml_id) CONSTRAINT " + key + u")"))
    return rc;
  t.key = true;
  return 0;
}

void undo_table(DB_INSTANCE* inst, const DB_REGINFO& reg, const TableSteps& t, const Text& column, int32_t n,
                bool adds) {
  if (t.key)
    (void)db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" DROP CONSTRAINT " +
                               (adds ? u"vyr_xmlid_afk" : u"vyr_xmlid_fk") + db_xml_number(n));
  if (t.index)
    (void)db_xml_ddl(inst, u"DROP INDEX " + db_xml_column_object(reg, adds ? u"vyr_xmlid_aix" : u"vyr_xmlid_ix", n));
  // The column the call added holds nothing yet.
  if (t.column) (void)db_xml_ddl(inst, u"ALTER TABLE " + t.table + u" DROP " + column);
}

bool keeps_index_table(const DB_XMLINDEX_INFO* index) {
  return index && (index->index_type == DB_XML_INDEX_SHARED || index->index_type == DB_XML_INDEX_OWN);
}

int create_column(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                  const DB_REGINFO& reg) {
  const Text name = vyr::core::wstr(column->column_name);
  // The name goes into the statements' text: a plain name only.
  if (name.empty() || name.size() >= DB_XMLCOLUMN_NAME_LEN || !db_plain_name(name)) return QO_INVALID_NAME;
  // Informix has no XML type of its own: a column asked for in the DBMS's type is refused
  // before anything is made, as the column add refuses the type (a document table under
  // it would be read as the DBMS's type by the registration's mark).
  if (column->xflags & DB_XML_NATIVE) return QO_INVALID_COLUMN_TYPE;
  bool exists = false;
  if (int rc = existing_column(inst, reg, name, &exists)) return rc;
  if (exists)
    if (int rc = column_empty(inst, reg, name)) return rc;
  DB_DBTUNE_KEYWORD* k = nullptr;
  XmlFullText type{};
  if (int rc = db_xml_keyword(inst, column->config_keyword, &k, &type)) return rc;
  // Uncompressed documents of a column without a keyword are kept as plain bytes.
  if ((column->xflags & DB_XML_UNCOMPRESSED) && !column->config_keyword[0]) column->xflags |= DB_XML_DOC_BYTEA;
  int32_t n = 0;
  if (int rc = insert_row(inst, reg, *column, &n)) return rc;
  column->column_id = n;
  column->registration_id = reg.registration_id;
  const XmlColumnTables tables = db_xml_column_tables(inst, *column, &reg);
  const bool with_index_table = keeps_index_table(index);
  bool doc_made = false, idx_made = false, generator_made = false, cached = false;
  TableSteps business{db_xml_business_table(reg)}, adds{db_xml_multiversioned(reg) ? db_xml_adds_table(inst, reg) : Text()};
  auto undo = [&] {
    KeptError keep(inst);
    undo_table(inst, reg, adds, name, n, true);
    undo_table(inst, reg, business, name, n, false);
    if (cached) db_xml_cache_drop(inst, n);
    if (generator_made) (void)db_generator_clear_ids(inst, 1000 + n, &reg);
    if (idx_made) (void)db_xml_ddl(inst, u"DROP TABLE " + tables.idx);
    if (doc_made) (void)db_xml_ddl(inst, u"DROP TABLE " + tables.doc);
    (void)db_xml_procedure(inst, u"vyr_xmlcols_del", u"(?)", {routine_int(n)});
    column->column_id = 0;
  };
  int rc = create_doc_table(inst, k, type, n, tables.doc, &doc_made);
  if (rc == 0 && with_index_table) {
    // The index table's catalogue write names the column's index.
    column->index_id = index->index_id;
    rc = DB_xml_create_index_table(inst, column, index, &reg);
    idx_made = rc == 0;
  }
  if (rc == 0) {
    rc = db_generator_create(inst, 1000 + n, &reg, column->minimum_id);
    generator_made = rc == 0;
  }
  if (rc == 0) {
    rc = db_xml_cache_add(inst, column, reg.registration_id);
    cached = rc == 0;
  }
  if (rc == 0) rc = id_column_on(inst, reg, business, name, tables.doc, n, false, exists);
  if (rc == 0 && db_xml_multiversioned(reg)) rc = id_column_on(inst, reg, adds, name, tables.doc, n, true, exists);
  // The grants are read by the table's owner and name.
  const Text source = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  if (rc == 0) rc = db_table_copy_privileges(inst, source, tables.doc, false);
  if (rc == 0 && with_index_table) rc = db_table_copy_privileges(inst, source, tables.idx, false);
  if (rc == 0) rc = db_grant_privileges(inst, "SELECT,UPDATE,DELETE,INSERT", tables.doc, u"vyr", true, false);
  if (rc == 0 && with_index_table)
    rc = db_grant_privileges(inst, "SELECT,UPDATE,DELETE,INSERT", tables.idx, u"vyr", true, false);
  if (rc) undo();
  return rc;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                        const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  if (index && index->tag_count > 0 && !index->tags) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    return vyr::informix::create_column(inst, column, index, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
