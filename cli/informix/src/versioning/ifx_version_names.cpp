// Version names: an owner and a name.
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/backend/locks.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

// Split at the last period outside double quotes; without one the owner is the
// connected user. No case is changed.
int DB_version_parse_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, VYRWCHAR* owner, VYRWCHAR* name) {
  constexpr size_t kOwnerLen = 32, kNameLen = 64;
  if (!inst || !qualified || !owner || !name) return QO_INVALID_POINTER;
  const std::u16string text = vyr::core::wstr(qualified);
  size_t split = std::u16string::npos;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    else if (text[i] == u'.' && !quoted) split = i;
  }
  std::u16string own, version;
  if (split == std::u16string::npos) {
    VYRWCHAR user[IFX_NAME_LEN] = {};
    if (int rc = DB_instance_get_current_user(inst, user)) return rc;
    own = vyr::core::wstr(user);
    version = text;
  } else {
    own = text.substr(0, split);
    version = text.substr(split + 1);
  }
  if (version.empty() || version.size() > kNameLen || own.size() > kOwnerLen) return QO_INVALID_VERSION_NAME;
  vyr::core::wcopy(owner, kOwnerLen + 1, own);
  vyr::core::wcopy(name, kNameLen + 1, version);
  return 0;
}

}  // extern "C"
