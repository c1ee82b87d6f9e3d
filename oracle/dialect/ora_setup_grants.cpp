// The Oracle privileges the set-up asks for when the admin user or a user lacks them.
#include <cstddef>

#include "vyr/oracle/dialect.h"

namespace vyr::oracle {

namespace {

// Keeps five lists of Oracle system privilege names and hands them out by reference as one
// constant record. The lists differ by task (install, upgrade, convert) and, for the first two, by
// whether the admin or an ordinary user is meant. Each list ends in nullptr, so a new privilege
// goes before it.
const char* const kInstallAdmin[] = {
    "CREATE SESSION", "CREATE TABLE", "CREATE VIEW", "CREATE PROCEDURE", "CREATE SEQUENCE",
    "CREATE TRIGGER", "CREATE TYPE", "CREATE INDEXTYPE", "CREATE LIBRARY",
    "CREATE PUBLIC SYNONYM", "DROP PUBLIC SYNONYM", "ADMINISTER DATABASE TRIGGER",
    "CREATE OPERATOR", nullptr};
// The first seven entries of the admin list; objects such as libraries, operators and public
// synonyms stay with the admin.
const char* const kInstallUser[] = {"CREATE SESSION", "CREATE TABLE", "CREATE VIEW",
                                    "CREATE PROCEDURE", "CREATE SEQUENCE", "CREATE TRIGGER",
                                    "CREATE TYPE", nullptr};
// The ANY privileges reach into other users' schemas, while CREATE TABLE and CREATE TYPE cover
// only the grantee's own.
const char* const kUpgradeAdmin[] = {
    "CREATE ANY VIEW", "CREATE ANY TRIGGER", "CREATE ANY INDEX", "CREATE TYPE", "CREATE TABLE",
    "CREATE INDEXTYPE", "CREATE LIBRARY", "CREATE PUBLIC SYNONYM", "CREATE OPERATOR",
    "SELECT ANY TABLE", "DROP ANY VIEW", "DROP ANY INDEX", "DROP PUBLIC SYNONYM",
    "ALTER ANY INDEX", "ADMINISTER DATABASE TRIGGER", nullptr};
// A subset of the upgrade admin's list.
const char* const kUpgradeUser[] = {"CREATE ANY VIEW", "CREATE ANY TRIGGER", "CREATE ANY INDEX",
                                    "CREATE TYPE", "CREATE TABLE", "SELECT ANY TABLE",
                                    "DROP ANY VIEW", "DROP ANY INDEX", "ALTER ANY INDEX",
                                    nullptr};
// One list with no admin and user split; only this one asks for UNLIMITED TABLESPACE.
const char* const kConvert[] = {
    "CREATE SESSION", "CREATE TABLE", "CREATE PROCEDURE", "CREATE SEQUENCE", "CREATE TRIGGER",
    "UNLIMITED TABLESPACE", "CREATE TYPE", "CREATE LIBRARY", "CREATE PUBLIC SYNONYM",
    "DROP PUBLIC SYNONYM", "ALTER ANY INDEX", "CREATE ANY INDEX", "DROP ANY INDEX",
    "CREATE ANY TRIGGER", "CREATE ANY VIEW", "DROP ANY VIEW", "SELECT ANY TABLE",
    "CREATE OPERATOR", "ADMINISTER DATABASE TRIGGER", nullptr};

// Filled by position, so the order must match the record's fields.
const vyr::common::SetupGrantLists kGrants{kInstallAdmin, kInstallUser, kUpgradeAdmin, kUpgradeUser, kConvert};

}  // namespace

const vyr::common::SetupGrantLists& setup_grants() { return kGrants; }

}  // namespace vyr::oracle
