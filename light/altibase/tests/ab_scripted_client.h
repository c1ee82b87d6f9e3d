// Every Altibase test program reaches the scripted driver's engine through the scripted
// Altibase client, named by the setting the build reads at connect.
#pragma once

#include <cstdlib>

#include "vyr/odbc/scripted.h"

namespace abtest {

inline void use_scripted_client() {
  setenv("ABCLIENTLIB", vyr::odbc::ScriptedOdbc::altibase_client(), 1);
}

// Set before the first test runs.
inline const bool kScriptedClientSet = (use_scripted_client(), true);

}  // namespace abtest
