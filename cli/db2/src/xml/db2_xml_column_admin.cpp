// Existing XML columns on DB2: described (the catalogue row with its index, or what DB2
// describes of a native column), removed one at a time or all of a table's (what is
// already gone counts as removed; the first failure is kept while the rest is cleaned
// up), emptied (the documents go, the rows that referred to them lose their ids before
// the keys come back), and their index changed in place.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_generators.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_column_info.h"
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_column_schema.h"
#include "xml/db2_xml_columns.h"
#include "xml/db2_xml_index_defs.h"
#include "xml/db2_xml_native_index.h"
#include "xml/db2_xml_index_table.h"
#include "xml/db2_xml_names.h"
#include "xml/db2_xml_procs.h"
#include "xml/db2_xml_truncate_form.h"
#include "xml/db2_xml_value_index_names.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// DB2 before 9.7 cannot drop a column of XML type.
constexpr int32_t kNativeDropMajor = 9, kNativeDropMinor = 7;


Text xml_columns(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlColumns); }

// The first failure of a run of clean-up steps, with its extended error.
struct FirstFailure {
  explicit FirstFailure(DB_INSTANCE* i) : inst(i) {}
  // Has to be called right after its step, because the extended error is copied from the instance
  // and the next step may overwrite it. Steps returning 0, -5 and -7 leave code at -5 with the
  // error of the second step.
  void note(int rc) {
    if (rc == 0 || code != 0) return;
    code = rc;
    error = inst->common.xerr;
  }
  // Puts the kept error back over whatever later steps left in the instance, so that code and
  // extended error belong together. Without a failure the instance's error is not touched.
  int result() {
    if (code) inst->common.xerr = error;
    return code;
  }
  // Borrowed from the caller, not owned.
  DB_INSTANCE* inst;
  int code = 0;
  DB_XERR error{};
};

const vyr::cli::XmlColumnInfoPolicy& info_policy() {
  static const vyr::cli::XmlColumnInfoPolicy p{
      [](DB_INSTANCE* inst, bool named) {
        // The catalogue keeps the name as the client wrote it; DB2 compares names upper-cased.
        return u"SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
               xml_columns(inst) + u" WHERE registration_id = ?" +
               (named ? u" AND UPPER(column_name) = UPPER(?)" : u" ORDER BY column_id");
      },
      [](const DB_REGINFO& reg, const VYRWCHAR* column) {
        const Text col = db_statement_part(db_ascii_upper(vyr::core::wstr(column)));
        // No name: no statement DB2 could run.
        if (col.empty()) return Text();
        // The condition is false for every row, so the statement returns no data and serves to
        // have DB2 describe the column.
        return u"SELECT " + col + u" FROM " + db_xml_business_table(reg) + u" WHERE 1 = 0";
      },
      db_xmlindex_get_info_by_id,
  };
  return p;
}

// The named column dropped from the table and, for a versioned one, its adds table: the
// adds table's failure is the one kept.
int drop_from_tables(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* column) {
  const Text name = db_ascii_upper(vyr::core::wstr(column));
  // A failure on the business table does not keep the adds table from being tried. If only the
  // business table fails, its code is still the one returned.
  int rc = DB_table_drop_column(inst, db_xml_business_table(reg).c_str(), name.c_str());
  if (db_xml_versioned(reg))
    if (int adds = DB_table_drop_column(inst, db_xml_adds_table(reg).c_str(), name.c_str())) rc = adds;
  return rc;
}

// A table that is already gone counts as dropped, so a clean-up that stopped halfway can be run
// again.
int drop_table_if_there(DB_INSTANCE* inst, const Text& table) {
  const int rc = db_xml_ddl(inst, u"DROP TABLE " + table);
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

// The steps run on after a failure, so one stubborn object does not leave the others behind. The
// column that refers to the documents goes first, then the id generator, the document table and
// the catalogue row.
int delete_engine_column(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg) {
  const int32_t n = column->column_id;
  FirstFailure first(inst);
  first.note(drop_from_tables(inst, reg, column->column_name));
  // The generator's type is a base plus the column id: column 4 has kXmlDocumentIdType + 4.
  // DB_xml_columns_delete_all has to use the same sum.
  first.note(db_generator_delete(inst, kXmlDocumentIdType + n, db_xml_generator(reg)));
  first.note(drop_table_if_there(inst, db_xml_doc_table(reg.owner, n)));
  const int rc = db_xmlcols_delete(inst, n);
  // No row found means the catalogue entry is already gone, which is the wanted state.
  first.note(rc == QO_NO_MORE_ROWS ? 0 : rc);
  // The cache entry goes even if a step above failed, so that the instance does not go on using a
  // half-removed column.
  db_xml_cache_remove(inst, column);
  return first.result();
}

int delete_native_column(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO& reg) {
  // The minor number counts only at major 9: 9 with minor 5 is refused, 9 with minor 7 passes, and
  // so does 10 with minor 1. A refusal comes before either table is changed.
  if (inst->dbms_major < kNativeDropMajor || (inst->dbms_major == kNativeDropMajor && inst->dbms_minor < kNativeDropMinor))
    return QO_OPERATION_NOT_AVAILABLE;
  return drop_from_tables(inst, reg, column->column_name);
}

struct CatalogueColumn {
  int32_t id = 0;
  // index_name stays empty for a column without an index.
  Text name, index_name;
};

// Appends the registration's XML columns to out. A registration without one gives
// QO_NOT_XML_COLUMN rather than an empty success, and a failed read gives QO_DB_IO_ERROR with the
// cursor's error kept in the instance.
int read_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<CatalogueColumn>* out) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = st.openAndPrepareWithParams(
      inst, nullptr,
      u"SELECT col.column_id, col.column_name, idx.index_name FROM " + xml_columns(inst) + u" col LEFT JOIN " +
          db_make_system_table_name(inst, SystemTable::kXmlIndexes) +
          u" idx ON col.index_id = idx.index_id WHERE registration_id = ?",
      1, pairs, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = st.setInt(1, 0, reg.registration_id);
  if (rc == 0) rc = st.execute();
  // A successful execute already stands on the first row, so the body reads before the first
  // fetch. The loop ends on a non-zero code, of which QO_NO_MORE_ROWS is the normal one.
  for (; rc == 0; rc = st.fetch()) {
    CatalogueColumn c;
    VYRWCHAR name[DB_XMLCOLUMN_NAME_LEN + 1] = {}, index[DB_XMLINDEX_NAME_LEN + 1] = {};
    int null = 0;
    if ((rc = st.getInt(1, &null, &c.id)) != 0) break;
    if ((rc = st.getWString(2, &null, name, DB_XMLCOLUMN_NAME_LEN + 1)) != 0) break;
    // Cleared again because the flag of the third column alone decides whether index_name is set;
    // the LEFT JOIN gives NULL there for a column without an index.
    null = 0;
    if ((rc = st.getWString(3, &null, index, DB_XMLINDEX_NAME_LEN + 1)) != 0) break;
    c.name = name;
    if (!null) c.index_name = index;
    out->push_back(c);
  }
  if (rc == QO_NO_MORE_ROWS) return out->empty() ? int(QO_NOT_XML_COLUMN) : 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

// The native column's value indexes on one table dropped and made again for its index.
int rebuild_value_indexes(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                          const DB_REGINFO& reg, bool adds) {
  // The query takes the bare table name without its owner. For registration 12 the adds side is
  // A12, the business side the registered table name.
  const Text table_part = adds ? u"A" + db_xml_number(reg.registration_id) : vyr::core::wstr(reg.table_name);
  const Text col = db_ascii_upper(vyr::core::wstr(column->column_name));
  // An unknown keyword refuses the change before any index is dropped.
  const DB_DBTUNE_KEYWORD* k = nullptr;
  if (index)
    if (int rc = db_xml_keyword(inst, reg.object_flags, column->config_keyword, &k)) return rc;
  // Type and width of the three parameters in the order they are bound below: owner, table,
  // column.
  const int32_t pairs[] = {DB_CT_NSTRING, 128, DB_CT_NSTRING, 160, DB_CT_NSTRING, 40};
  std::vector<Text> names;
  {
    // The names are collected in a block of their own, so the cursor is gone before the first DROP
    // INDEX changes what it reads.
    vyr::odbc::CliCursor st;
    int rc = st.openAndPrepareWithParams(inst, nullptr, kXmlValueIndexNamesQuery, 3, pairs, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = st.setWString(1, 0, inst->current_user);
    if (rc == 0) rc = st.setWString(2, 0, table_part.c_str());
    if (rc == 0) rc = st.setWString(3, 0, (kXmlValueIndexColumnPrefix + col).c_str());
    if (rc == 0) rc = st.execute();
    for (; rc == 0; rc = st.fetch()) {
      VYRWCHAR name[161] = {};
      int null = 0;
      if ((rc = st.getWString(1, &null, name, 161)) != 0) break;
      names.push_back(name);
    }
    // A list that could not be read to its end stops the call here, before an index is dropped.
    if (rc != QO_NO_MORE_ROWS) {
      db_instance_set_cursor_xerr(inst, st.lastError());
      return QO_DB_IO_ERROR;
    }
  }
  // The first name that cannot be put into a statement, or the first failed drop, ends the run,
  // and no index is made again after it.
  for (const Text& name : names) {
    const Text part = db_statement_part(name);
    if (part.empty()) return QO_INVALID_NAME;
    if (int rc = db_xml_ddl(inst, u"DROP INDEX " + part)) return rc;
  }
  // A null index asks for removal alone; DB_xml_alter_index passes it when the new definition has
  // no tags.
  if (!index) return 0;
  const Text table = adds ? db_xml_adds_table(reg) : db_xml_business_table(reg);
  // The keyword entry k was looked up before the drops and is handed on here.
  return db_xml_value_indexes(inst, index, reg, table, db_statement_part(col), 0, adds, k);
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                          DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index) {
  int rc = vyr::cli::db_xmlcolumn_get_info(info_policy(), inst, registration, column, out, index);
  // A native column's schema and indexes are the DBMS's to tell.
  if (rc == 0 && (out->xflags & DB_XML_NATIVE)) {
    // The strings built here may fail to allocate, and an exception must not leave a function with
    // C linkage.
    try {
      const std::u16string table = db_xml_business_table(*registration);
      rc = db_xmlcolumn_get_schema_name(inst, table.c_str(), out->column_name, out->schema, DB_XMLCOLUMN_SCHEMA_LEN);
      // Its value indexes described as one index record of their own.
      if (rc == 0 && index) {
        // Upper-cased because DB2 stores undelimited names that way, while out->column_name may
        // keep the client's case.
        const std::u16string col = db_ascii_upper(vyr::core::wstr(out->column_name));
        rc = db_xml_native_index_record(inst, table.c_str(), col.c_str(), index);
      }
    } catch (const std::bad_alloc&) {
      rc = QO_OUT_OF_MEMORY;
    }
  }
  // A native column the DBMS does not have.
  return rc == QO_TABLE_NOEXIST || rc == QO_COLUMN_NOEXIST ? int(QO_NOT_XML_COLUMN) : rc;
}

// The registration's flag, not the column's, chooses between the native and the engine path. The
// extended error is cleared first, so that what the caller finds there afterwards comes from this
// call.
int DB_xmlcolumn_delete(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO* registration) {
  if (!inst || !column || !registration) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    return (registration->object_flags & DB_REG_NATIVE_XML) ? delete_native_column(inst, column, *registration)
                                                            : delete_engine_column(inst, column, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Removes what hangs on the XML columns: keys, indexes, generators, text-search indexes, side
// tables, catalogue rows and index definitions. Unlike DB_xmlcolumn_delete it does not drop the
// columns from the business and adds tables.
int DB_xml_columns_delete_all(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    const DB_REGINFO& reg = *registration;
    std::vector<CatalogueColumn> columns;
    // The whole list is read before the loop, which deletes the very catalogue rows it comes from.
    if (int rc = read_columns(inst, reg, &columns)) return rc;
    FirstFailure first(inst);
    for (const CatalogueColumn& c : columns) {
      const Text num = db_xml_number(c.id);
      // The keys may be gone already: what matters is that they are gone.
      (void)db_xml_ddl(inst, u"ALTER TABLE " + db_xml_business_table(reg) + u" DROP CONSTRAINT vyr_xmlid_fk" + num);
      if (db_xml_versioned(reg))
        (void)db_xml_ddl(inst, u"ALTER TABLE " + db_xml_adds_table(reg) + u" DROP CONSTRAINT vyr_xmlid_afk" + num);
      // The two drops above may have left an error nobody wants. A failure noted for an earlier
      // column is not lost by this, since FirstFailure holds its own copy.
      db_instance_xerr_clear(inst);
      // Column 4 has vyr_xmlid_ix4 on the business table and vyr_xmlid_aix4 on the adds table. An
      // index that does not exist counts as dropped.
      int rc = DB_table_drop_index(inst, db_xml_business_table(reg).c_str(), (u"vyr_xmlid_ix" + num).c_str());
      first.note(rc == QO_INDEX_NOEXIST ? 0 : rc);
      if (db_xml_versioned(reg)) {
        rc = DB_table_drop_index(inst, db_xml_adds_table(reg).c_str(), (u"vyr_xmlid_aix" + num).c_str());
        first.note(rc == QO_INDEX_NOEXIST ? 0 : rc);
      }
      first.note(db_generator_delete(inst, kXmlDocumentIdType + c.id, db_xml_generator(reg)));
      // A text-search index that cannot be dropped stops everything: its table would
      // keep it.
      if ((rc = db_xml_text_index_drop(inst, u"XMLIX" + num + u"_TXT", true)) != 0) return rc;
      if ((rc = db_xml_text_index_drop(inst, u"XMLDOC" + num + u"_TXT", true)) != 0) return rc;
      // The index table goes before the document table because its foreign key refers to it.
      first.note(drop_table_if_there(inst, db_xml_idx_table(reg.owner, c.id)));
      first.note(drop_table_if_there(inst, db_xml_doc_table(reg.owner, c.id)));
      rc = db_xmlcols_delete(inst, c.id);
      first.note(rc == QO_NO_MORE_ROWS ? 0 : rc);
      // The index definition goes last, after the catalogue row that refers to it. Its result is
      // ignored, and the extended error is saved and put back around the call so that a failure
      // here does not replace an earlier one.
      if (!c.index_name.empty()) {
        const DB_XERR kept = inst->common.xerr;
        const Text qualified = vyr::core::wstr(inst->current_user) + u"." + c.index_name;
        (void)DB_xmlindex_delete(inst, qualified.c_str());
        inst->common.xerr = kept;
      }
    }
    return first.result();
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Empties one XML column: looks up its id, drops the foreign keys that point at the document
// table, truncates that table, sets the columns to NULL and adds the keys again. The keys have to
// go first because DB2 refuses to truncate the parent table of an enforced foreign key. A failure
// on the way returns at once, without adding back the keys already dropped.
int DB_xml_column_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    const DB_REGINFO& reg = *registration;
    const Text col = db_statement_part(db_ascii_upper(vyr::core::wstr(column)));
    if (col.empty()) return QO_INVALID_NAME;
    // The lookup has its own block, so its cursor is closed before the commit below.
    int32_t n = 0;
    {
      const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, DB_XMLCOLUMN_NAME_LEN};
      vyr::odbc::CliCursor st;
      int rc = st.prepareWithParams(inst, nullptr,
                                    u"SELECT column_id FROM " + xml_columns(inst) +
                                        u" WHERE registration_id = ? AND UPPER(column_name) = UPPER(?)",
                                    2, pairs);
      if (rc == 0) rc = st.setInt(1, 0, reg.registration_id);
      if (rc == 0) rc = st.setWString(2, 0, column);
      if (rc == 0) rc = st.execute();
      int null = 0;
      if (rc == 0) rc = st.getInt(1, &null, &n);
      // The name is not in the catalogue for this registration, so nothing has been changed yet.
      if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
      if (rc) {
        db_instance_set_cursor_xerr(inst, st.lastError());
        return rc;
      }
    }
    // TRUNCATE must open its unit of work; a user transaction is not ended for it.
    if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
    if (int rc = db_commit_ddlsql(inst)) return rc;
    const Text num = db_xml_number(n), doc = db_xml_doc_table(reg.owner, n), idx = db_xml_idx_table(reg.owner, n);
    const Text business = db_xml_business_table(reg), adds = db_xml_adds_table(reg);
    (void)db_xml_ddl(inst, u"TRUNCATE TABLE " + idx + kXmlTruncateTail);
    // The result of emptying the index table is ignored, so its error is cleared too and cannot be
    // taken for one of the steps that follow.
    db_instance_xerr_clear(inst);
    // Tells which results of a key drop let the work go on. QO_TABLE_NOEXIST passes in both cases,
    // while QO_CONSTRAINT_MISSING passes with adds_table true and is returned to the caller with
    // false.
    auto accepted = [](int rc, bool adds_table) {
      return rc == 0 || rc == QO_TABLE_NOEXIST || (adds_table && rc == QO_CONSTRAINT_MISSING);
    };
    int rc = db_xml_ddl(inst, u"ALTER TABLE " + idx + u" DROP CONSTRAINT xmlix" + num + u"_fk1");
    if (!accepted(rc, false)) return rc;
    rc = db_xml_ddl(inst, u"ALTER TABLE " + business + u" DROP CONSTRAINT vyr_xmlid_fk" + num);
    if (!accepted(rc, false)) return rc;
    if (db_xml_versioned(reg)) {
      rc = db_xml_ddl(inst, u"ALTER TABLE " + adds + u" DROP CONSTRAINT vyr_xmlid_afk" + num);
      if (!accepted(rc, true)) return rc;
    }
    rc = db_xml_ddl(inst, u"TRUNCATE TABLE " + doc + kXmlTruncateTail);
    // kDb2NoRow means there was nothing to remove, which is as good as success; the two updates
    // below are judged the same way.
    if (rc != 0 && rc != kDb2NoRow) return rc;
    // The rows keep no id of a document that is gone: else the keys could not come back.
    rc = db_xml_ddl(inst, u"UPDATE " + business + u" SET " + col + u" = NULL WHERE " + col + u" IS NOT NULL");
    // The adds table is updated only for a versioned registration and only once the business table
    // is done.
    if (rc == 0 || rc == kDb2NoRow) rc = db_xml_versioned(reg) ? db_xml_ddl(inst, u"UPDATE " + adds + u" SET " + col +
                                                                               u" = NULL WHERE " + col + u" IS NOT NULL")
                                                        : 0;
    if (rc != 0 && rc != kDb2NoRow) return rc;
    // With the cascade, deleting a document takes its index rows along. The keys of the business
    // and adds tables below have none, so a document that a row still refers to cannot be deleted.
    rc = db_xml_ddl(inst, u"ALTER TABLE " + idx + u" ADD CONSTRAINT xmlix" + num +
                              u"_fk1 FOREIGN KEY (vyr_xml_id) REFERENCES " + doc + u" (vyr_xml_id) ON DELETE CASCADE");
    // A column without an index table has no key to bring back here.
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    rc = db_xml_ddl(inst, u"ALTER TABLE " + business + u" ADD CONSTRAINT vyr_xmlid_fk" + num + u" FOREIGN KEY (" + col +
                              u") REFERENCES " + doc + u" (vyr_xml_id)");
    // The adds table's key is tried only after the business table's key is in place, so rc tells
    // of the first that failed.
    if (rc == 0 && db_xml_versioned(reg))
      rc = db_xml_ddl(inst, u"ALTER TABLE " + adds + u" ADD CONSTRAINT vyr_xmlid_afk" + num + u" FOREIGN KEY (" +
                                col + u") REFERENCES " + doc + u" (vyr_xml_id)");
    return rc == kDb2NoRow ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                       const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex,
                       const DB_REGINFO* registration) {
  // Set before the checks, so the caller reads 0 even when the call is refused.
  if (reindex) *reindex = 0;
  if (!inst || !column || !index || !reindex) return QO_INVALID_POINTER;
  try {
    if (column->xflags & DB_XML_NATIVE) {
      // Only the native path needs the registration, to find the tables; the engine path works
      // from the column and the index records.
      if (!registration) return QO_INVALID_POINTER;
      db_instance_xerr_clear(inst);
      // A definition without tags leaves nothing to index, so the old value indexes are dropped
      // and none are made.
      const DB_XMLINDEX_INFO* wanted = index->tag_count > 0 ? index : nullptr;
      // The business table comes first, and if it fails the adds table keeps its indexes. reindex
      // stays 0 on this path.
      if (int rc = rebuild_value_indexes(inst, column, wanted, *registration, false)) return rc;
      return db_xml_versioned(*registration) ? rebuild_value_indexes(inst, column, wanted, *registration, true) : 0;
    }
    db_instance_xerr_clear(inst);
    // Checked before the shared code is called, so a bad tag name is refused with the index still
    // as it was.
    if (int rc = db_xml_check_tag_names(inst, index)) return rc;
    return vyr::cli::db_xml_alter_index(db_xml_index_policy(), inst, column, index, old_index, redo, reindex);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
