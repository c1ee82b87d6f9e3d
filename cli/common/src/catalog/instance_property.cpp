/*
 * Sets one string-type flag in the connection's hooks from either of two property names.
 */
#include "vyr/cli/catalog/instance_property.h"

#include <string>

#include "vyr/core/wstring.h"

namespace vyr::cli {

int db_instance_set_property(CommonInstanceState* common, const VYRWCHAR* name, const VYRWCHAR* value) {
  if (!common || !name) return 0;
  const std::u16string n = vyr::core::wstr(name);
  // TRUE in any case gives 1, a null or other value 0; other names change nothing.
  if (vyr::core::wequal_nocase(n, u"QO_UNICODE_STRING_TYPE_ONLY") ||
      vyr::core::wequal_nocase(n, u"QO_GENERIC_DDL_STRING_TYPE"))
    common->hooks.unicode_string_types = value && vyr::core::wequal_nocase(vyr::core::wstr(value), u"TRUE") ? 1 : 0;
  return 0;
}

}  // namespace vyr::cli
