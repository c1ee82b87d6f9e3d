// An XML column's document and index tables on Informix: their names, the index table
// made or removed, the indexes a bulk load drops and normal mode builds again (the
// full-text ones through the text-search extension DBTUNE names), and the catalogue
// procedures those steps call on the secondary connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_xml_doc_names.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/cli/xml/xml_orphan_docs.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "vyr/xml_column_record.h"
#include "xml/ifx_xml_fulltext.h"

namespace vyr::informix {

// The column's document and index tables, "<database>:<owner>.vyr_xml_doc<n>" and
// "...vyr_xml_idx<n>", in the registration's database and owner (else those of the
// column's table name, the current ones standing in).
struct XmlColumnTables {
  std::u16string doc, idx;
};
XmlColumnTables db_xml_column_tables(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column, const DB_REGINFO* reg);

// Whether the registration is multiversioned, and an object of the column in the
// business table's owner ("vyr_xmlid_ix<n>", ...).
bool db_xml_multiversioned(const DB_REGINFO& reg);

// After rows of the registration went: the documents of its XML columns no row of the
// table (nor of its adds table, when multiversioned) refers to, their index rows with
// them (the index table's key cascades). 0, or the failure in the extended error.
int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg);
std::u16string db_xml_column_object(const DB_REGINFO& reg, const char16_t* stem, int32_t n);

// The cache's entry of the column taken out by its id (the common removal matches
// names, which this build leaves to the catalogue).
void db_xml_cache_drop(DB_INSTANCE* inst, int32_t column_id);

// Whether the column's index keeps an index table: an index of type 1 or 2 (a column the
// cache does not hold: any index).
bool db_xml_has_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column);

// Informix's texts and procedures for the shared index-definition bodies.
const vyr::cli::XmlIndexPolicy& db_xml_index_policy();

// A statement on the column's tables, inside the caller's transaction; a failure is the
// instance's extended error.
int db_xml_ddl(DB_INSTANCE* inst, const std::u16string& sql);

// A catalogue procedure of the engine ("{call <database>:vyr.<name> <markers>}") run on
// the secondary connection with its inputs: its answer 0 (or NULL) commits it, any other
// answer r is the product code r + 20000 (the instance's error) and rolls it back.
int db_xml_procedure(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view markers,
                     const std::vector<RoutineValue>& inputs);

// Catalogue procedures run as one unit of work on the secondary connection: each call
// through the unit's one cursor, none committed on its own; finish commits them all
// after a success and rolls them all back after a failure (the failure's extended error
// kept), so that a change of several calls never stands half-made.
class XmlCatalogueUnit {
 public:
  explicit XmlCatalogueUnit(DB_INSTANCE* inst) : inst_(inst) {}
  XmlCatalogueUnit(const XmlCatalogueUnit&) = delete;
  XmlCatalogueUnit& operator=(const XmlCatalogueUnit&) = delete;
  ~XmlCatalogueUnit() { (void)finish(QO_DB_IO_ERROR); }
  // As db_xml_procedure; with new_id the row is (new id, result code).
  int call(std::u16string_view name, std::u16string_view markers, const std::vector<RoutineValue>& inputs,
           int32_t* new_id = nullptr);
  // A statement of the change on the same connection; 100 (no row) is no failure.
  int statement(const std::u16string& sql, const std::vector<RoutineValue>& inputs);
  // rc 0: everything commits (a failed commit answers -51); else it is all undone and rc
  // answered.
  int finish(int rc);

 private:
  DB_INSTANCE* inst_;
  vyr::odbc::CliCursor cursor_;
  bool used_ = false, done_ = false;
};

// One catalogue procedure call on `cursor` (the secondary connection), neither committed
// nor rolled back: its answer 0 or NULL is 0, any other answer r the product code r +
// 20000; with new_id the row is (new id, result code).
int db_xml_procedure_on(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, std::u16string_view name,
                        std::u16string_view markers, const std::vector<RoutineValue>& inputs, int32_t* new_id);

// The full-text index's parameters: name = 'value' (quotes doubled inside) or name =
// word, separated by commas; empty is none.
bool db_xml_fulltext_params_ok(std::u16string_view text);

// The full-text index <name> on <table> (<column> <type>_clob_ops) USING <type>, with
// the keyword's XML_IDX_FULLTEXT_PARAMS and XML_IDX_FULLTEXT_STORAGE; -66 for a
// parameter that is no storage clause.
int db_xml_fulltext_index_sql(const DB_DBTUNE_KEYWORD* k, XmlFullText type, std::u16string_view name,
                              std::u16string_view table, std::u16string_view column, std::u16string* out);

}  // namespace vyr::informix
