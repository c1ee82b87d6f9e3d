// XML columns of a registered table on Informix emptied or removed: a column's documents
// and tag rows deleted with the foreign keys that bind them lifted and laid again, and
// every XML column of a table taken away with its tables, keys, indexes, id generator,
// catalogue row and own index definition.
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "shared_state/ifx_generators.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/cli/xml/xml_column_info.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "xml/ifx_xml_column_admin.h"
#include "xml/ifx_xml_tables.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The native answers of a constraint or index that is not there.
constexpr int32_t kNoSuchConstraint = -623;
// Compared with the dbms_code that a failed statement leaves in the instance's extended error, not
// with the returned code.
constexpr int32_t kNoSuchIndex = -319;

// A statement whose object may already be gone: 0 then.
int ddl_tolerating_missing(DB_INSTANCE* inst, const Text& sql) {
  // Success and a missing table end here without a look at the native code, so a column that never
  // had an index table passes. Other failures are told apart by the native code below.
  const int rc = db_xml_ddl(inst, sql);
  if (rc == 0 || rc == QO_TABLE_NOEXIST) return 0;
  // The returned code is not specific enough to tell a missing constraint or index from another
  // failure. The native code has to be read before another statement on this instance can replace
  // it.
  const int32_t native = inst->common.xerr.dbms_code;
  return native == kNoSuchConstraint || native == kNoSuchIndex || native == -438 ? 0 : rc;
}

// Short local names for the shared XML table helpers, which the column creation uses too, so both
// sides arrive at the same table and index names.
Text business_table(const DB_REGINFO& reg) { return db_xml_business_table(reg); }
Text adds_table(DB_INSTANCE* inst, const DB_REGINFO& reg) { return db_xml_adds_table(inst, reg); }
bool multiversioned(const DB_REGINFO& reg) { return db_xml_multiversioned(reg); }
Text column_object(const DB_REGINFO& reg, const char16_t* stem, int32_t n) { return db_xml_column_object(reg, stem, n); }

// What remove_column needs to know of one column. An empty index_name means there is no index
// definition to delete.
struct ColumnRow {
  int32_t id = 0;
  Text name, index_name;
};

// The registration's XML columns with the names of their index definitions.
int column_rows(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<ColumnRow>* out) {
  // Rows are gathered in full and the cursor ends with this function, so no read of the catalogue
  // is open while the caller drops objects and deletes those same rows. The left join keeps
  // columns whose index_id matches no definition; an inner join would leave their tables behind.
  vyr::odbc::CliCursor c;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT col.column_id, col.column_name, idx.index_name FROM " +
                                   db_make_system_table_name(inst, u"vyr_xml_columns") + u" col LEFT JOIN " +
                                   db_make_system_table_name(inst, u"vyr_xml_indexes") +
                                   u" idx ON col.index_id = idx.index_id WHERE registration_id = ?",
                               1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, reg.registration_id);
  if (rc == 0) rc = c.executeQuery();
  // executeQuery already stands on the first row, so the body runs before the first fetch. An
  // empty result arrives as QO_NO_MORE_ROWS and skips the loop.
  for (; rc == 0; rc = c.fetch()) {
    ColumnRow row;
    int null = 0;
    bool text_null = false;
    if ((rc = c.getInt(1, &null, &row.id)) != 0) break;
    if ((rc = vyr::cli::db_cursor_text(c, 2, &text_null, &row.name)) != 0) break;
    if ((rc = vyr::cli::db_cursor_text(c, 3, &text_null, &row.index_name)) != 0) break;
    out->push_back(std::move(row));
  }
  // The normal end of the loop, also with no rows at all: the caller tells that case by the empty
  // vector.
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

// One column taken away, every step tried: the first failure is answered.
int remove_column(DB_INSTANCE* inst, const DB_REGINFO& reg, const ColumnRow& row) {
  // Each later step may overwrite the instance's extended error, so the error belonging to the
  // first failure is copied at once and put back at the end. Code and extended error then describe
  // the same failure.
  int first = 0;
  DB_XERR kept{};
  auto step = [&](int rc) {
    if (rc && !first) first = rc, kept = inst->common.xerr;
  };
  const Text business = business_table(reg);
  const int32_t n = row.id;
  // The keys go first because they reference the document table dropped further down. Column 12
  // has vyr_xmlid_fk12 on the business table and, when multiversioned, vyr_xmlid_afk12 on the adds
  // table.
  step(db_xml_ddl(inst, u"ALTER TABLE " + business + u" DROP CONSTRAINT vyr_xmlid_fk" + db_xml_number(n)));
  if (multiversioned(reg))
    step(db_xml_ddl(inst, u"ALTER TABLE " + adds_table(inst, reg) + u" DROP CONSTRAINT vyr_xmlid_afk" + db_xml_number(n)));
  step(ddl_tolerating_missing(inst, u"DROP INDEX " + column_object(reg, u"vyr_xmlid_ix", n)));
  if (multiversioned(reg)) step(ddl_tolerating_missing(inst, u"DROP INDEX " + column_object(reg, u"vyr_xmlid_aix", n)));
  // Generator ids of XML columns are offset by 1000, as at creation: column 12 uses generator
  // 1012. Both places must keep the same offset.
  step(db_generator_clear_ids(inst, 1000 + n, &reg));
  DB_XMLCOLUMN_INFO column{};
  // Only the id is filled in, so the table names must follow from it and the registration alone.
  column.column_id = n;
  const XmlColumnTables t = db_xml_column_tables(inst, column, &reg);
  // The index table comes before the document table, since its rows refer to documents by foreign
  // key. A table already gone counts as done, which also covers columns without an index table.
  for (const Text& table : {t.idx, t.doc}) {
    const int rc = db_xml_ddl(inst, u"DROP TABLE " + table);
    step(rc == QO_TABLE_NOEXIST ? 0 : rc);
  }
  // The row refers to its index definition by index_id, so it goes before the definition does. A
  // row already deleted is no failure.
  const int rc = db_xml_procedure(inst, u"vyr_xmlcols_del", u"(?)", {routine_int(n)});
  step(rc == QO_NO_MORE_ROWS ? 0 : rc);
  // A shared definition stays for the columns that still use it.
  if (!row.index_name.empty()) {
    // When two columns share a definition, the first removal gets QO_XML_INDEX_SHARED, taken as
    // success.
    const int d = DB_xmlindex_delete(inst, row.index_name.c_str());
    step(d == QO_XML_INDEX_SHARED ? 0 : d);
  }
  if (first) inst->common.xerr = kept;
  return first;
}

// Built once, on first use. With named set the query takes two parameters, the registration and
// the column name; otherwise it takes the registration alone and lists the columns by id.
const vyr::cli::XmlColumnInfoPolicy& column_info_policy() {
  static const vyr::cli::XmlColumnInfoPolicy p{
      [](DB_INSTANCE* inst, bool named) {
        return u"SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
               db_make_system_table_name(inst, u"vyr_xml_columns") +
               (named ? u" WHERE registration_id = ? AND column_name = ?"
                      : u" WHERE registration_id = ? ORDER BY column_id");
      },
      // Informix keeps no XML type of its own: a registration never says it has one.
      [](const DB_REGINFO&, const VYRWCHAR*) { return Text(); },
      [](DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
        return vyr::cli::db_xmlindex_get_info_by_id(db_xml_index_policy(), inst, index_id, index);
      },
  };
  return p;
}

}  // namespace

// The column's name stays blank because remove_column works from the id and the index name only.
// The column itself remains in the business table: DB_xmlcolumn_delete drops it afterwards.
int db_xml_remove_column(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, const std::u16string& index_name) {
  return remove_column(inst, reg, {column_id, Text(), index_name});
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out,
                          DB_XMLINDEX_INFO** index) {
  return vyr::cli::db_xmlcolumn_get_info(column_info_policy(), inst, reg, column, out, index);
}

int DB_xml_columns_delete_all(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    std::vector<ColumnRow> rows;
    if (int rc = column_rows(inst, *reg, &rows)) return rc;
    if (rows.empty()) return QO_NOT_XML_COLUMN;
    int first = 0;
    DB_XERR kept{};
    // A column that fails does not stop the others. The first failing column's code and extended
    // error are the ones answered.
    for (const ColumnRow& row : rows) {
      const int rc = remove_column(inst, *reg, row);
      if (rc && !first) first = rc, kept = inst->common.xerr;
    }
    if (first) inst->common.xerr = kept;
    return first;
  } catch (const std::bad_alloc&) {
    // Building the names and statements allocates; the exception is turned into a code here so
    // that it does not leave a C function.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xml_column_truncate(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* column) {
  if (!inst || !reg || !column) return QO_INVALID_POINTER;
  try {
    // The column's name goes into the keys' text: a plain name only.
    const Text name = vyr::core::wstr(column);
    if (name.empty() || !db_plain_name(name)) return QO_INVALID_PARAM_VALUE;
    vyr::odbc::CliCursor c;
    // Type and length for each parameter, the name's length counting its terminator: a name of 5
    // characters gives 6.
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, int32_t(name.size() + 1)};
    int rc = c.prepareParamsKind(inst, nullptr,
                                 u"SELECT column_id FROM " + db_make_system_table_name(inst, u"vyr_xml_columns") +
                                     u" WHERE registration_id = ? AND column_name = ?",
                                 2, pairs, true, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setInt(1, 0, reg->registration_id);
    if (rc == 0) rc = c.setWString(2, 0, name.c_str());
    if (rc == 0) rc = c.executeQuery();
    int32_t n = 0;
    int null = 0;
    // No fetch is needed, as executeQuery stands on the first row; a missing column shows as
    // QO_NO_MORE_ROWS.
    if (rc == 0) rc = c.getInt(1, &null, &n);
    if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
    if (rc) {
      db_cli_set_instance_xerr(inst, c.lastError());
      return rc;
    }
    c.close();
    DB_XMLCOLUMN_INFO info{};
    info.column_id = n;
    const XmlColumnTables t = db_xml_column_tables(inst, info, reg);
    const Text k = db_xml_number(n), business = business_table(*reg);
    const bool mv = multiversioned(*reg);
    (void)db_xml_ddl(inst, u"DELETE FROM " + t.idx);
    // The keys that reference the document table are lifted before its rows are deleted: the index
    // table's, the business table's and, when multiversioned, the adds table's. One already
    // missing does not stop the call.
    if ((rc = ddl_tolerating_missing(inst, u"ALTER TABLE " + t.idx + u" DROP CONSTRAINT xmlix" + k + u"_fk1")) != 0)
      return rc;
    if ((rc = ddl_tolerating_missing(inst, u"ALTER TABLE " + business + u" DROP CONSTRAINT vyr_xmlid_fk" + k)) != 0)
      return rc;
    if (mv && (rc = ddl_tolerating_missing(inst, u"ALTER TABLE " + adds_table(inst, *reg) +
                                                     u" DROP CONSTRAINT vyr_xmlid_afk" + k)) != 0)
      return rc;
    rc = db_xml_ddl(inst, u"DELETE FROM " + t.doc);
    // Deleting from an empty document table touches no row, which is success here.
    if (rc && rc != kNoRowTouched) return rc;
    // Laid again under the names they were lifted by, which later removals rely on. The cascade
    // makes a deleted document take its tag rows along.
    rc = db_xml_ddl(inst, u"ALTER TABLE " + t.idx + u" ADD CONSTRAINT (FOREIGN KEY (vyr_xml_id) REFERENCES " + t.doc +
                       u" (vyr_xml_id) ON DELETE CASCADE CONSTRAINT xmlix" + k + u"_fk1)");
    // A column without an index table has no such key to lay again.
    if (rc && rc != QO_TABLE_NOEXIST) return rc;
    if ((rc = db_xml_ddl(inst, u"ALTER TABLE " + business + u" ADD CONSTRAINT (FOREIGN KEY (" + name + u") REFERENCES " +
                            t.doc + u" (vyr_xml_id) CONSTRAINT vyr_xmlid_fk" + k + u")")) != 0)
      return rc;
    if (mv)
      rc = db_xml_ddl(inst, u"ALTER TABLE " + adds_table(inst, *reg) + u" ADD CONSTRAINT (FOREIGN KEY (" + name +
                         u") REFERENCES " + t.doc + u" (vyr_xml_id) CONSTRAINT vyr_xmlid_afk" + k + u" )");
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
