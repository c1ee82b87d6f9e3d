// Installs only the named function groups, in installation order, for tests of those
// groups on a fresh database.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "pg_install.h"

namespace vyr::pg::testing {

inline int install_groups(DB_INSTANCE* inst, std::initializer_list<const char*> names) {
  size_t n = 0;
  const PgFunctionGroup* all = db_function_groups(&n);
  std::vector<PgFunctionGroup> wanted;
  for (size_t i = 0; i < n; ++i)
    for (const char* g : names)
      if (std::string(all[i].name) == g) wanted.push_back(all[i]);
  if (wanted.size() != names.size()) return -1008;
  return db_install_function_groups(inst, wanted.data(), wanted.size());
}

}  // namespace vyr::pg::testing
