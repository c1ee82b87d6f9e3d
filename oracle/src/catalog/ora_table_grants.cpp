/*
 * Reads the grants held on one table from Oracle's dictionary and issues them again on another
 * object. Both entry points check the target name, run a query sorted by grantee and pass the
 * cursor, with the result of its execute, to one shared row loop. That loop gathers a grantee's
 * privileges into a grantable and a plain list, and issues them when the grantee changes or the
 * rows end. GRANT is DDL and commits, so grants issued before a failure stay in place.
 */
#include "catalog/ora_table_grants.h"

#include <string>

#include "catalog/ora_names.h"
#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Compares whole comma-separated items, so part of a longer privilege name does not count as a
// match.
bool list_holds(const Text& list, std::u16string_view privilege) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u',', start);
    if (end == Text::npos) end = list.size();
    if (std::u16string_view(list).substr(start, end - start) == privilege) return true;
    start = end + 1;
  }
  return false;
}

// A grantee as the catalogue lists it: bare when SQL takes it so, else quoted.
Text grantee_sql(const Text& grantee) {
  // SCOTT and PUBLIC stay bare; a name with a lower-case letter, a space or a leading digit, such
  // as 1ABC, is quoted to keep its exact spelling.
  for (char16_t c : grantee)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#'))
      return db_quote_identifier(grantee);
  return grantee.empty() || (grantee[0] >= u'0' && grantee[0] <= u'9') ? db_quote_identifier(grantee) : grantee;
}

int copy_grant_to(DB_INSTANCE* inst, const Text& target, const Text& grantee, const Text& option_list, Text plain,
          bool add_for_update) {
  // The row loop starts with no grantee, so its first change of name, or a read without rows, ends
  // here with nothing granted.
  if (grantee.empty()) return 0;
  const Text who = grantee_sql(grantee);
  if (int rc = db_ddl_name_check(who)) return rc;
  if (!option_list.empty() &&
      db_execute_immediate(inst, (u"GRANT " + option_list + u" ON " + target + u" TO " + who + u" WITH GRANT OPTION").c_str(),
                           0, kExecEndsTransaction) != 0)
    return QO_DB_IO_ERROR;
  if (plain.empty()) return 0;
  // Only the plain list is widened: SELECT,UPDATE becomes SELECT,UPDATE, INSERT, DELETE. An UPDATE
  // held with grant option adds nothing.
  if (add_for_update && list_holds(plain, u"UPDATE")) {
    if (!list_holds(plain, u"INSERT")) plain += u", INSERT";
    if (!list_holds(plain, u"DELETE")) plain += u", DELETE";
  }
  return db_execute_immediate(inst, (u"GRANT " + plain + u" ON " + target + u" TO " + who).c_str(), 0,
                              kExecEndsTransaction) != 0
             ? QO_DB_IO_ERROR
             : 0;
}

void add_privilege(Text* list, const Text& privilege) {
  if (!list->empty()) *list += u",";
  *list += privilege;
}

}  // namespace

namespace {

// Walks the rows of an executed grant read (grantee, privilege, grantable; by grantee)
// and issues each grantee's grants on the target.
int copy_grant_rows(DB_INSTANCE* inst, OraCursor& c, int rc, const Text& target, bool add_for_update) {
  Text grantee, option_list, plain;
  // The execute already delivers the first row, so the body runs before the first fetch.
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[129] = {}, privilege[43] = {}, grantable[5] = {};
    int ind = 0;
    c.getWString(1, &ind, name, 129);
    c.getWString(2, &ind, privilege, 43);
    c.getWString(3, &ind, grantable, 5);
    const bool with_option = ind == 0 && vyr::core::wequal_nocase(grantable, u"YES");
    // Relies on the ORDER BY: a grantee's rows must be adjacent to end up in one pair of lists.
    if (Text(name) != grantee) {
      if (int g = copy_grant_to(inst, target, grantee, option_list, plain, add_for_update)) return g;
      grantee = name, option_list.clear(), plain.clear();
    }
    add_privilege(with_option ? &option_list : &plain, privilege);
  }
  // Also catches a failed prepare, bind or execute, handed in through rc.
  if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  // No further row follows the last grantee, so its lists are issued here.
  return copy_grant_to(inst, target, grantee, option_list, plain, add_for_update);
}

}  // namespace

int db_table_copy_grants(DB_INSTANCE* inst, const VYRWCHAR* source, const Text& target, bool add_for_update) {
  if (!inst || !source) return QO_INVALID_POINTER;
  if (int rc = db_ddl_name_check(target)) return rc;
  OraCursor c;
  // The source table's name is bound, never written into the text.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = "
                     u":table_name ORDER BY grantee");
  // The dictionary stores names without quotes, so they are removed before the comparison.
  if (rc == 0) rc = c.setWString(1, 0, db_strip_identifier_quotes(source).c_str());
  if (rc == 0) rc = c.execute();
  return copy_grant_rows(inst, c, rc, target, add_for_update);
}

int db_table_copy_grants_of(DB_INSTANCE* inst, const VYRWCHAR* grantor, const VYRWCHAR* source, const Text& target) {
  if (!inst || !grantor || !source) return QO_INVALID_POINTER;
  if (int rc = db_ddl_name_check(target)) return rc;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, kGrantListSql);
  if (rc == 0) rc = c.setWString(1, 0, grantor);
  if (rc == 0) rc = c.setWString(2, 0, source);
  if (rc == 0) rc = c.execute();
  return copy_grant_rows(inst, c, rc, target, false);
}

}  // namespace vyr::ora
