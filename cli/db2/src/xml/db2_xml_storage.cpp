// The storage kind of a new XML column, as its configuration keyword names it: native
// (DB2's XML type) without a keyword, else the keyword's XML_COLUMN_STORAGE.
#include <string>

#include "connection/db2_instance.h"
#include "vyr/backend/xml.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/db2_xml_names.h"

namespace {

constexpr int32_t kXmlColumnStorage = 51;

}  // namespace

extern "C" int DB_xml_get_default_storage_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t* flags) {
  if (!inst || !flags) return QO_INVALID_POINTER;
  if (!keyword || !keyword[0]) {
    *flags |= DB_XML_NATIVE;
    return 0;
  }
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, keyword, &k)) return rc;
    std::u16string storage = vyr::db2::db_xml_param(k, kXmlColumnStorage);
    for (char16_t& c : storage) c = vyr::core::ascii_upper(c);
    // Any other value (none included) leaves the choice to the caller's flags.
    if (storage == u"VYR_XML") *flags |= DB_XML_DOC_TABLE;
    else if (storage == u"DB_XML") *flags |= DB_XML_NATIVE;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
