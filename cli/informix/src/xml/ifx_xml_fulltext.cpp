#include "xml/ifx_xml_fulltext.h"

#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

int db_xml_fulltext_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, XmlFullText* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  DB_DBTUNE_KEYWORD* k = nullptr;
  int rc = keyword && keyword[0] ? vyr::common::db_dbtune_get_defaults_keyword(inst, keyword, &k)
                                 : vyr::common::db_dbtune_get_keyword(inst, 0, nullptr, &k);
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !k)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc) return rc;
  const std::u16string type = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kXmlFullTextTypeParam));
  if (vyr::core::wequal_nocase(type, u"bts")) {
    *out = XmlFullText::kBts;
    return 0;
  }
  if (vyr::core::wequal_nocase(type, u"etx")) {
    *out = XmlFullText::kEtx;
    return 0;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "Error: QO_INVALID_DBTUNE_DATA \nThe DBTUNE parameter XML_IDX_FULLTEXT_TYPE has not been \n"
                   "configured properly.  Please confirm that the ETX or BTS \nDataBlade Module  has been registered "
                   "in the database and \nthat the DBTUNE parameters for XML have been configured as \ndescribed in "
                   "the product documentation.\n");
  return QO_UNKNOWN_DBTUNE_PARAMETER;
}

const char16_t* db_xml_fulltext_name(XmlFullText type) { return type == XmlFullText::kEtx ? u"etx" : u"bts"; }

}  // namespace vyr::informix
