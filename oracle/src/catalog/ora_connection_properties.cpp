// The client's connection properties this back-end heeds: the Unicode string types (a
// narrow text column widens as a national one only with it) and whether binary-storage
// layers may be made. Any other name changes nothing.
#include <string>

#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value) {
  if (!inst || !name) return QO_INVALID_POINTER;
  const std::u16string n = vyr::core::wstr(name);
  const std::u16string v = value ? vyr::core::wstr(value) : std::u16string();
  if (vyr::core::wequal_nocase(n, u"QO_UNICODE_STRING_TYPE_ONLY") ||
      vyr::core::wequal_nocase(n, u"QO_GENERIC_DDL_STRING_TYPE"))
    inst->common.hooks.unicode_string_types = vyr::core::wequal_nocase(v, u"TRUE") ? 1 : 0;
  else if (vyr::core::wequal_nocase(n, u"QO_ALLOW_VYRBINARY_TYPE_CREATE"))
    inst->allow_binary_storage = vyr::core::wequal_nocase(v, u"FALSE") ? 0 : 1;
  return 0;
}
