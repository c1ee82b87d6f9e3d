// The Oracle privileges the set-up asks for when the admin user lacks them, one GRANT line
// each, in the order the messages list them.
#include "setup_internal.h"
#include "vyr/core/format.h"

namespace vyr::setup {

namespace {

const char* const kInstallAdmin[] = {
    "CREATE SESSION", "CREATE TABLE", "CREATE VIEW", "CREATE PROCEDURE", "CREATE SEQUENCE",
    "CREATE TRIGGER", "CREATE TYPE", "CREATE INDEXTYPE", "CREATE LIBRARY",
    "CREATE PUBLIC SYNONYM", "DROP PUBLIC SYNONYM", "ADMINISTER DATABASE TRIGGER",
    "CREATE OPERATOR", nullptr};
const char* const kInstallUser[] = {"CREATE SESSION", "CREATE TABLE", "CREATE VIEW",
                                    "CREATE PROCEDURE", "CREATE SEQUENCE", "CREATE TRIGGER",
                                    "CREATE TYPE", nullptr};
const char* const kUpgradeAdmin[] = {
    "CREATE ANY VIEW", "CREATE ANY TRIGGER", "CREATE ANY INDEX", "CREATE TYPE", "CREATE TABLE",
    "CREATE INDEXTYPE", "CREATE LIBRARY", "CREATE PUBLIC SYNONYM", "CREATE OPERATOR",
    "SELECT ANY TABLE", "DROP ANY VIEW", "DROP ANY INDEX", "DROP PUBLIC SYNONYM",
    "ALTER ANY INDEX", "ADMINISTER DATABASE TRIGGER", nullptr};
const char* const kUpgradeUser[] = {"CREATE ANY VIEW", "CREATE ANY TRIGGER", "CREATE ANY INDEX",
                                    "CREATE TYPE", "CREATE TABLE", "SELECT ANY TABLE",
                                    "DROP ANY VIEW", "DROP ANY INDEX", "ALTER ANY INDEX",
                                    nullptr};
const char* const kConvert[] = {
    "CREATE SESSION", "CREATE TABLE", "CREATE PROCEDURE", "CREATE SEQUENCE", "CREATE TRIGGER",
    "UNLIMITED TABLESPACE", "CREATE TYPE", "CREATE LIBRARY", "CREATE PUBLIC SYNONYM",
    "DROP PUBLIC SYNONYM", "ALTER ANY INDEX", "CREATE ANY INDEX", "DROP ANY INDEX",
    "CREATE ANY TRIGGER", "CREATE ANY VIEW", "DROP ANY VIEW", "SELECT ANY TABLE",
    "CREATE OPERATOR", "ADMINISTER DATABASE TRIGGER", nullptr};

const char* const* list_of(GrantList list) {
  switch (list) {
    case GrantList::kInstallAdmin: return kInstallAdmin;
    case GrantList::kInstallUser: return kInstallUser;
    case GrantList::kUpgradeAdmin: return kUpgradeAdmin;
    case GrantList::kUpgradeUser: return kUpgradeUser;
    case GrantList::kConvert: return kConvert;
  }
  return kInstallUser;
}

}  // namespace

std::u16string oracle_grants(GrantList list, const std::u16string& user) {
  std::u16string out;
  for (const char* const* p = list_of(list); *p; ++p)
    vyr::core::wformat_append(out, "GRANT %s TO %U;\n", *p, user.c_str());
  return out;
}

}  // namespace vyr::setup
