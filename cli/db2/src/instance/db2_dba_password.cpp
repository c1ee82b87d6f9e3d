#include "instance/db2_dba_password.h"

#include <string>

#include "connection/db2_instance.h"
#include "vyr/common/secret_digest.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

namespace {

// The width of the password the check reads.
constexpr size_t kPasswordWidth = 256;

// The text digested: the password cut to the width and upper-cased (none reads as empty).
std::u16string folded(const VYRWCHAR* password) {
  std::u16string text = password ? vyr::core::wstr(password).substr(0, kPasswordWidth) : u"";
  for (char16_t& c : text) c = vyr::core::ascii_upper(c);
  return text;
}

}  // namespace

void db_dba_password_keep(DB_INSTANCE* inst, const VYRWCHAR* password) {
  Db2KeptSecret& kept = inst->dba_password;
  std::u16string text = folded(password);
  kept.set = vyr::common::secret_digest_keep(text.data(), text.size(), kept.salt, kept.digest);
  vyr::common::secret_wipe(text.data(), text.size() * sizeof(char16_t));
}

bool db_dba_password_matches(const DB_INSTANCE* inst, const VYRWCHAR* password) {
  const Db2KeptSecret& kept = inst->dba_password;
  if (!kept.set) return false;
  std::u16string text = folded(password);
  const bool same = vyr::common::secret_digest_matches(text.data(), text.size(), kept.salt, kept.digest);
  vyr::common::secret_wipe(text.data(), text.size() * sizeof(char16_t));
  return same;
}

}  // namespace vyr::db2
