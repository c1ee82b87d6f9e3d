// An XML column's document and index tables on Informix: their names, the index table
// made or removed, the indexes a bulk load drops and normal mode builds again (the
// full-text ones through the text-search extension DBTUNE names), and the catalogue
// procedures those steps call on the secondary connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "vyr/cli/xml/xml_index_defs.h"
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

// The full-text index's parameters: name = 'value' (quotes doubled inside) or name =
// word, separated by commas; empty is none.
bool db_xml_fulltext_params_ok(std::u16string_view text);

// The full-text index <name> on <table> (<column> <type>_clob_ops) USING <type>, with
// the keyword's XML_IDX_FULLTEXT_PARAMS and XML_IDX_FULLTEXT_STORAGE; -66 for a
// parameter that is no storage clause.
int db_xml_fulltext_index_sql(const DB_DBTUNE_KEYWORD* k, XmlFullText type, std::u16string_view name,
                              std::u16string_view table, std::u16string_view column, std::u16string* out);

}  // namespace vyr::informix
