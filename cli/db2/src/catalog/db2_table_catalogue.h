// What the table code asks DB2's catalogue (SYSCAT, SYSIBMTS) about a table: the texts
// are all that differ between this catalogue and another build's. Each question binds
// the table's schema, then its name.
#pragma once

#include <string>
#include <string_view>

#include "vyr/cli/catalog/like_pattern.h"

namespace vyr::db2 {

// A table's text-search indexes and its triggers: schema and name of each.
constexpr const char16_t* kTextIndexListQuery =
    u"SELECT INDSCHEMA, INDNAME FROM SYSIBMTS.TSINDEXES WHERE TABSCHEMA = ? AND TABNAME = ?";
constexpr const char16_t* kTriggerListQuery =
    u"SELECT TRIGSCHEMA, TRIGNAME FROM SYSCAT.TRIGGERS WHERE TABSCHEMA = ? AND TABNAME = ?";
// A table's check constraints: name and condition; and their names alone.
constexpr const char16_t* kCheckCopyQuery =
    u"SELECT ch.constname, ch.text FROM syscat.checks ch WHERE ch.tabschema = ? AND ch.tabname = ? "
    u"AND ch.type = 'C'";
constexpr const char16_t* kCheckNamesQuery =
    u"SELECT ch.constname FROM SYSCAT.CHECKS ch WHERE ch.tabschema = ? AND ch.tabname = ? AND "
    u"ch.type = 'C'";
// The NOT NULL INTEGER key columns of a table, counted.
constexpr const char16_t* kIntegerKeyQuery =
    u"SELECT count(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA = ? AND TABNAME = ? AND NULLS = 'N' AND "
    u"TYPENAME = 'INTEGER' AND KEYSEQ > 0 ";
// Whether a name is a view (a count), and an object's type.
constexpr const char16_t* kViewCountQuery =
    u" SELECT COUNT(*)  FROM SYSCAT.TABLES st  WHERE st.TYPE = 'V'  AND st.TABSCHEMA = ?  AND st.TABNAME = ? ";
constexpr const char16_t* kObjectTypeQuery =
    u"SELECT t.TYPE FROM SYSCAT.TABLES t WHERE t.TABSCHEMA = ? AND t.TABNAME = ?";
// A view's text: its length (no row: no view), then the text, in one row or in as many
// as the catalogue splits it into, in order.
constexpr const char16_t* kViewLengthQuery = u"SELECT LENGTH(TEXT) FROM SYSCAT.VIEWS WHERE OWNER = ? AND VIEWNAME = ?";
constexpr const char16_t* kViewTextQuery = u"SELECT TEXT FROM SYSCAT.VIEWS WHERE OWNER = ? AND VIEWNAME = ?";
// Every grantee of a table but its owner, with its authority letters in one string.
constexpr const char16_t* kGrantInfoQuery =
    u"SELECT RTRIM(auth.grantee), auth.ALTERAUTH || auth.DELETEAUTH || auth.INDEXAUTH || "
    u"auth.INSERTAUTH || auth.SELECTAUTH || auth.REFAUTH || auth.UPDATEAUTH || auth.CONTROLAUTH "
    u"FROM syscat.tabauth auth WHERE auth.tabschema = ? AND auth.tabname = ? AND auth.grantee != "
    u"auth.tabschema ORDER BY GRANTEE";
// Whether a trigger is there, counted; whether a view is there (a row).
constexpr const char16_t* kTriggerCountQuery =
    u"SELECT COUNT(*) FROM SYSCAT.TRIGGERS WHERE TRIGSCHEMA = ? AND TRIGNAME = ?";
constexpr const char16_t* kViewExistsQuery = u"SELECT 1 FROM SYSCAT.VIEWS WHERE VIEWSCHEMA = ? AND VIEWNAME = ?";
// Whether the admin user holds DBADM, counted.
constexpr const char16_t* kAdminDbaQuery =
    u" SELECT COUNT ( * )  FROM SYSCAT.DBAUTH  WHERE DBADMAUTH = 'Y'  AND GRANTEE = 'VYR' ";
// A table's columns in order with their defaults as a DDL writes them.
constexpr const char16_t* kColumnDefaultsQuery =
    u"SELECT colname, default FROM syscat.columns WHERE tabschema = ? AND tabname = ? ORDER BY colno";
// The NOT NULL INTEGER columns of a table, its creator and name upper-cased.
constexpr const char16_t* kIntegerColumnsQuery =
    u"SELECT COLNAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA = UPPER(?)       AND TABNAME = UPPER(?) "
    u"AND NULLS = 'N' AND TYPENAME = 'INTEGER' ";
// Whether the admin schema (an ordinary name, written as a literal) has the versions'
// state index, counted.
inline std::u16string db_state_index_count_query(std::u16string_view schema) {
  return u"SELECT COUNT(*) FROM SYSCAT.INDEXES WHERE INDSCHEMA = '" + std::u16string(schema) +
         u"' AND INDNAME = 'VER_STATE_IX'";
}
// The tables of the admin schema (an ordinary name) whose names start with the prefix, its
// underscores literal.
inline std::u16string db_prefixed_tables_query(std::u16string_view schema, std::u16string_view prefix) {
  return u"SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = '" + std::u16string(schema) + u"' AND TABNAME LIKE " +
         vyr::cli::like_prefix(prefix);
}

}  // namespace vyr::db2
