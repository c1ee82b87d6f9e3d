// A column's index values made again from its documents on Informix, through the CLI
// family's re-index body: the stored documents are smart large objects, read as their
// bytes through a bound result column, and each value goes into the index table with
// its long text as a large object of its own.
#include <sqlext.h>

#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_attrs.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_reindex.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_profile.h"
#include "xml/ifx_xml_documents.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The bound piece of a document; a longer one is read again whole.
constexpr SQLLEN kReindexPiece = 10240;

Text reindex_doc_table(const DB_REGINFO& reg, int32_t column_id) {
  return db_make_registration_object_name(u"vyr_xml_doc", column_id, reg.database_name, reg.owner);
}
Text reindex_idx_table(const DB_REGINFO& reg, int32_t column_id) {
  return db_make_registration_object_name(u"vyr_xml_idx", column_id, reg.database_name, reg.owner);
}

int reindex_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& c) {
  vyr::common::CursorError e;
  vyr::odbc::cli_read_error(SQL_HANDLE_STMT, c.statement(), inst->primary, &raw_statement_rules(), &e);
  db_cli_set_instance_xerr(inst, e);
  return e.code && e.code != QO_NO_MORE_ROWS ? e.code : int(QO_DB_IO_ERROR);
}

int reindex_read_documents(DB_INSTANCE* inst, std::u16string_view sql,
                   const std::function<int(int32_t, int32_t, const std::vector<uint8_t>&)>& each) {
  vyr::odbc::CliCursor c;
  int32_t id = 0, property = 0;
  SQLLEN id_ind = 0, property_ind = 0, doc_ind = 0;
  std::vector<uint8_t> piece(static_cast<size_t>(kReindexPiece)), stored;
  SQLRETURN r = c.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r))
    r = c.setStatementAttr(driver::kStmtAttrLoAutomatic, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(1)));
  if (SQL_SUCCEEDED(r)) r = c.bindColumnTo(1, SQL_C_SLONG, &id, 0, &id_ind);
  if (SQL_SUCCEEDED(r)) r = c.bindColumnTo(2, SQL_C_SLONG, &property, 0, &property_ind);
  if (SQL_SUCCEEDED(r)) r = c.bindColumnTo(3, SQL_C_BINARY, piece.data(), kReindexPiece, &doc_ind);
  if (SQL_SUCCEEDED(r)) r = c.executeBound();
  if (r == SQL_NO_DATA) return QO_NO_MORE_ROWS;
  if (!SQL_SUCCEEDED(r)) return reindex_failure(inst, c);
  for (;;) {
    r = c.fetchRow();
    if (r == SQL_NO_DATA) return QO_NO_MORE_ROWS;
    if (!SQL_SUCCEEDED(r)) return reindex_failure(inst, c);
    stored.clear();
    if (doc_ind == SQL_NO_TOTAL) return QO_DB_IO_ERROR;
    if (doc_ind > kReindexPiece) {
      // The rest of a long document: the driver says how much is left from where it
      // stands, the whole of it or what follows the bound piece.
      const size_t total = size_t(doc_ind);
      std::vector<uint8_t> rest(total);
      SQLLEN got = 0;
      r = c.getPiece(3, SQL_C_BINARY, rest.data(), SQLLEN(total), &got);
      if (!SQL_SUCCEEDED(r)) return reindex_failure(inst, c);
      if (got == SQLLEN(total)) {
        stored = std::move(rest);
      } else if (got == SQLLEN(total) - kReindexPiece) {
        stored.assign(piece.begin(), piece.end());
        stored.insert(stored.end(), rest.begin(), rest.begin() + got);
      } else {
        return QO_DB_IO_ERROR;
      }
    } else if (doc_ind > 0) {
      stored.assign(piece.begin(), piece.begin() + doc_ind);
    }
    if (int rc = each(id_ind == SQL_NULL_DATA ? 0 : id, property_ind == SQL_NULL_DATA ? 0 : property, stored)) return rc;
  }
}

int reindex_prepare_insert(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, vyr::odbc::CliCursor* insert) {
  XmlWriteColumn col;
  col.idx_table = reindex_idx_table(reg, column_id);
  SQLRETURN r = insert->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = insert->prepareStatementText(db_xml_tag_insert_sql(col));
  return SQL_SUCCEEDED(r) ? 0 : reindex_failure(inst, *insert);
}

int reindex_insert_value(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, vyr::odbc::CliCursor& insert,
                 int32_t doc_id, const DB_XMLINDEX_TAG& tag, const DB_XML_TAG_VALUE& value) {
  XmlMarkers markers;
  return db_xml_tag_row_insert(inst, insert, markers, reindex_idx_table(reg, column_id), doc_id, tag.tag_id, tag.data_type,
                               value);
}

int reindex_set_doc_property(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t column_id,
                     int32_t document_id, int32_t value) {
  return db_xml_doc_property_write(inst,
                                   db_make_registration_object_name(u"vyr_xml_doc", column_id, database, owner),
                                   document_id, value);
}

// Tags are found without regard to case, as the stream's writes find them.
int reindex_compare_names(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b)) ? 0 : 1;
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration) {
  static const vyr::cli::XmlReindexPolicy policy{
      [](const DB_REGINFO& reg, int32_t column_id) {
        return u"SELECT vyr_xml_id, doc_property, xml_doc FROM " + reindex_doc_table(reg, column_id);
      },
      reindex_prepare_insert,
      reindex_set_doc_property,
      reindex_compare_names,
      reindex_read_documents,
      reindex_insert_value,
      kXmlStringTagLimit};
  if (inst) vyr_xerr_clear(&inst->common.xerr);
  return vyr::cli::db_xml_index_values(policy, inst, column, index, registration);
}
