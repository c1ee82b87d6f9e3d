/*
 * Reads an XML column's settings from its DBTUNE keyword and turns them into a full-text extension
 * and into text fit for DDL. The keyword lookup is the centre: it fetches the parameter record and
 * derives the extension from it, and the record it hands back is what the parameter text is then
 * read from.
 */
#include "xml/ifx_xml_fulltext.h"

#include <string>

#include "catalog/ifx_storage_clause.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

int db_xml_fulltext_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, XmlFullText* out) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  return db_xml_keyword(inst, keyword, &k, out);
}

// The text is stored in *out even when it is refused, so callers must check the code before using
// it.
int db_xml_dbtune_text(const DB_DBTUNE_KEYWORD* k, int32_t id, std::u16string* out) {
  *out = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, id));
  return db_storage_clause_ok(*out) ? 0 : int(QO_INVALID_PARAM_VALUE);
}

int db_xml_keyword(DB_INSTANCE* inst, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out, XmlFullText* type) {
  if (!inst || !out || !type) return QO_INVALID_POINTER;
  DB_DBTUNE_KEYWORD*& k = *out;
  // Nulled first, so a lookup that finds nothing leaves no stale record with the caller.
  k = nullptr;
  int rc = keyword && keyword[0] ? vyr::common::db_dbtune_get_defaults_keyword(inst, keyword, &k)
                                 : vyr::common::db_dbtune_get_keyword(inst, 0, nullptr, &k);
  // A lookup that succeeds without a record counts as not found too, which keeps the null record
  // from being read below.
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !k)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc) return rc;
  const std::u16string name = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kXmlFullTextTypeParam));
  if (vyr::core::wequal_nocase(name, u"bts")) {
    *type = XmlFullText::kBts;
    return 0;
  }
  if (vyr::core::wequal_nocase(name, u"etx")) {
    *type = XmlFullText::kEtx;
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "Error: QO_INVALID_DBTUNE_DATA \nThe DBTUNE parameter XML_IDX_FULLTEXT_TYPE has not been \n"
                   "configured properly.  Please confirm that the ETX or BTS \nDataBlade Module  has been registered "
                   "in the database and \nthat the DBTUNE parameters for XML have been configured as \ndescribed in "
                   "the product documentation.\n");
  // The record stays in *out here, while *type is left as it was.
  return QO_UNKNOWN_DBTUNE_PARAMETER;
}

std::u16string db_xml_number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

const char16_t* db_xml_fulltext_name(XmlFullText type) { return type == XmlFullText::kEtx ? u"etx" : u"bts"; }

}  // namespace vyr::informix
