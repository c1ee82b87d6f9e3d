// What an administrator's open of a CLI back-end keeps and reads: the password given,
// kept for a later check and wiped when the instance goes, and the administration
// settings of the installation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/types.h"

namespace vyr::cli {

// The one copy of a password a later check compares with; wiped whichever way it goes.
class KeptSecret {
 public:
  KeptSecret() = default;
  KeptSecret(const KeptSecret&) = delete;
  KeptSecret& operator=(const KeptSecret&) = delete;
  ~KeptSecret() { wipe(); }

  void assign(std::u16string_view secret);
  // Every unit of the kept text is read whatever the given one holds, so the time taken
  // tells nothing of where they differ.
  bool matches(const VYRWCHAR* given) const;
  // The check of a password given again: 0 for the kept one, -93 for another, -1 when
  // none is kept.
  int check(const VYRWCHAR* given) const;
  void wipe();

 private:
  std::u16string text_;
  bool held_ = false;
};

// Wipes a text that held a password.
void wipe_text(std::u16string* text);

// A setting of the installation's administration (etc/pemvar.defs, the DBMS's section),
// or `fallback`.
std::u16string admin_setting(int32_t dbms_id, const char* name, const char* fallback);

}  // namespace vyr::cli
