// What the table code asks DB2 for z/OS's catalogue (SYSIBM, SYSIBMTS) about a table,
// binding the table's creator, then its name.
#pragma once

#include <string>
#include <string_view>

namespace vyr::db2 {

constexpr const char16_t* kTextIndexListQuery =
    u"SELECT INDEXSCHEMA, INDEXNAME FROM SYSIBMTS.SYSTEXTINDEXES WHERE INDEXSCHEMA = ? AND TABLENAME = ?";
constexpr const char16_t* kTriggerListQuery =
    u"SELECT SCHEMA, NAME FROM SYSIBM.SYSTRIGGERS WHERE TBOWNER = ? AND TBNAME = ?";
constexpr const char16_t* kCheckCopyQuery =
    u"SELECT ch.CHECKNAME, ch.CHECKCONDITION FROM SYSIBM.SYSCHECKS ch WHERE ch.TBOWNER = ? AND ch.TBNAME = ?";
constexpr const char16_t* kCheckNamesQuery =
    u"SELECT ch.CHECKNAME FROM SYSIBM.SYSCHECKS ch WHERE ch.TBOWNER = ? AND ch.TBNAME = ?";
constexpr const char16_t* kIntegerKeyQuery =
    u"SELECT COUNT(*) FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? AND TBNAME = ? AND NULLS = 'N' AND "
    u"TYPENAME = 'INTEGER' AND KEYSEQ > 0 ";
constexpr const char16_t* kViewCountQuery =
    u" SELECT COUNT(*)  FROM SYSIBM.SYSTABLES st  WHERE st.TYPE = 'V'  AND st.CREATOR = ?  AND st.NAME = ? ";
constexpr const char16_t* kObjectTypeQuery = u"SELECT TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?";
// SYSVIEWS keeps a view's text in rows of up to 1,500 characters: a bound of its length
// (0: no view), then the rows in their order.
constexpr const char16_t* kViewLengthQuery =
    u"SELECT 1500 * COUNT(SEQNO) FROM SYSIBM.SYSVIEWS WHERE CREATOR = ? AND NAME = ?";
constexpr const char16_t* kViewTextQuery =
    u"SELECT TEXT FROM SYSIBM.SYSVIEWS WHERE CREATOR = ? AND NAME = ? ORDER BY SEQNO ASC";
// Every user granted something on a table but its owner (no group or role), with its
// seven authority letters (ALTER to UPDATE), a blank read as N.
constexpr const char16_t* kGrantInfoQuery =
    u"SELECT DISTINCT auth.grantee, REPLACE(ALTERAUTH,' ','N') || REPLACE(DELETEAUTH,' ','N') || "
    u"REPLACE(INDEXAUTH,' ','N') || REPLACE(INSERTAUTH,' ','N') || REPLACE(SELECTAUTH,' ','N') || "
    u"REPLACE(REFERENCESAUTH,' ','N') || REPLACE(UPDATEAUTH,' ','N') FROM sysibm.systabauth auth WHERE "
    u"auth.tcreator = ? AND auth.ttname = ? AND auth.grantee != auth.tcreator AND auth.granteetype = ' ' "
    u"ORDER BY GRANTEE";
constexpr const char16_t* kTriggerCountQuery = u"SELECT COUNT(*) FROM SYSIBM.SYSTRIGGERS WHERE SCHEMA = ? AND NAME = ?";
constexpr const char16_t* kViewExistsQuery = u"SELECT 1 FROM SYSIBM.SYSVIEWS WHERE CREATOR = ? AND NAME = ?";
// DBADM held or grantable.
constexpr const char16_t* kAdminDbaQuery =
    u" SELECT COUNT ( * )  FROM SYSIBM.SYSDBAUTH  WHERE DBADMAUTH IN ('Y','G')  AND GRANTEE = 'VYR' ";
// SYSCOLUMNS keeps a character default unquoted: it is quoted here, its quotes doubled.
constexpr const char16_t* kColumnDefaultsQuery =
    u"SELECT NAME, CASE WHEN COLTYPE LIKE '%CHAR%' AND DEFAULTVALUE IS NOT NULL THEN '''' || "
    u"REPLACE(DEFAULTVALUE, '''', '''''') || '''' ELSE DEFAULTVALUE END FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? "
    u"AND TBNAME = ? ORDER BY COLNO ";
constexpr const char16_t* kIntegerColumnsQuery =
    u"SELECT NAME FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = UPPER(?) AND TBNAME = UPPER(?) AND NULLS = 'N' AND "
    u"TYPENAME = 'INTEGER' ";
inline std::u16string db_state_index_count_query(std::u16string_view schema) {
  return u"SELECT COUNT(*) FROM SYSIBM.SYSINDEXES WHERE CREATOR = '" + std::u16string(schema) +
         u"' AND NAME = 'VER_STATE_IX'";
}
// The prefix's underscores escaped: VYR_LOGPOOL_ names no VYRXLOGPOOL table.
inline std::u16string db_prefixed_tables_query(std::u16string_view schema, std::u16string_view prefix) {
  std::u16string pattern;
  for (char16_t c : prefix) {
    if (c == u'_' || c == u'%' || c == u'\\') pattern += u'\\';
    pattern += c;
  }
  return u"SELECT NAME FROM SYSIBM.SYSTABLES WHERE CREATOR = '" + std::u16string(schema) + u"' AND NAME LIKE '" +
         pattern + u"%' ESCAPE '\\'";
}

}  // namespace vyr::db2
