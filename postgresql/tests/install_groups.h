// Installs only the named function groups, in installation order, for tests of those
// groups on a fresh database; or makes a template database with them once per run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "instance/pg_install.h"
#include "systab_db.h"

namespace vyr::pg::testing {

// The named groups in installation order; fewer than asked when a name is unknown.
inline std::vector<PgFunctionGroup> function_groups_named(const std::vector<std::string>& names) {
  size_t n = 0;
  const PgFunctionGroup* all = db_function_groups(&n);
  std::vector<PgFunctionGroup> wanted;
  for (size_t i = 0; i < n; ++i)
    for (const auto& g : names)
      if (g == all[i].name) wanted.push_back(all[i]);
  return wanted;
}

inline int install_groups(DB_INSTANCE* inst, std::initializer_list<const char*> names) {
  std::vector<std::string> asked(names.begin(), names.end());
  std::vector<PgFunctionGroup> wanted = function_groups_named(asked);
  if (wanted.size() != asked.size()) return -1008;
  return db_install_function_groups(inst, wanted.data(), wanted.size());
}

// A template database with the engine's tables and the named function groups, built once
// per test run and shared by every test process, so a test copies it instead of
// installing; "" when it could not be built.
inline std::string groups_template(std::initializer_list<const char*> names) {
  std::vector<std::string> asked(names.begin(), names.end());
  std::string all = "tables";
  for (const auto& g : asked) all += "/" + g;
  uint32_t h = 2166136261u;  // FNV-1a: the same key in every process
  for (unsigned char c : all) h = (h ^ c) * 16777619u;
  char key[24];
  std::snprintf(key, sizeof key, "groups_%08x", h);
  return shared_template(key, [asked](const std::string& db) {
    Session s(db);
    if (!s.ok() || install_tables(s.get()) != 0) return false;
    std::vector<PgFunctionGroup> wanted = function_groups_named(asked);
    if (wanted.size() != asked.size()) return false;
    return wanted.empty() || db_install_function_groups(s.get(), wanted.data(), wanted.size()) == 0;
  });
}

}  // namespace vyr::pg::testing
