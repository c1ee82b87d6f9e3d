#include "vyr/cli/tables/table_privileges.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// A row of a grant statement: grantee, privilege name and the grant-option number.
void read_grant_row(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, Text* grantee, Text* privilege,
                    int64_t* grantable) {
  bool null = false;
  calls.text(st, 1, &null, grantee);
  calls.text(st, 2, &null, privilege);
  calls.int64(st, 3, &null, grantable);
}

}  // namespace

int32_t db_privilege_bit(std::u16string_view name) {
  const Text n(name);
  if (vyr::core::wequal_nocase(n, u"SELECT")) return kPrivSelect;
  if (vyr::core::wequal_nocase(n, u"UPDATE")) return kPrivUpdate;
  if (vyr::core::wequal_nocase(n, u"INSERT")) return kPrivInsert;
  if (vyr::core::wequal_nocase(n, u"DELETE")) return kPrivDelete;
  return 0;
}

std::u16string db_privilege_list(int32_t mask, bool revoke) {
  struct Item {
    int32_t bit;
    const char16_t* name;
  };
  static constexpr Item grant_order[] = {
      {kPrivUpdate, u"UPDATE, "}, {kPrivInsert, u"INSERT, "}, {kPrivDelete, u"DELETE, "}, {kPrivSelect, u"SELECT, "}};
  static constexpr Item revoke_order[] = {
      {kPrivSelect, u"SELECT, "}, {kPrivUpdate, u"UPDATE, "}, {kPrivInsert, u"INSERT, "}, {kPrivDelete, u"DELETE, "}};
  Text list;
  for (const Item& item : revoke ? revoke_order : grant_order)
    if (mask & item.bit) list += item.name;
  // The last comma becomes a blank.
  if (!list.empty()) list[list.size() - 2] = u' ';
  return list;
}

int32_t db_grant_mask(int32_t mask) { return (mask & kPrivWrites) ? mask | kPrivSelect : mask; }

int db_table_revoke_access(const TableRevokePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                           const VYRWCHAR* grantee) {
  if (!inst || !table || !grantee) return QO_INVALID_POINTER;
  int32_t held = 0;
  if (int rc = p.grantee_privileges(inst, table, grantee, &held)) return rc;
  if (mask == 0) return 0;
  return db_table_revoke_held(p, inst, table, mask, grantee, held);
}

int db_table_revoke_held(const TableRevokePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask,
                         const VYRWCHAR* grantee, int32_t held) {
  if ((mask & kPrivSelect) && (held & kPrivWrites & ~mask)) mask &= ~kPrivSelect;
  if (mask == 0) return QO_NOTHING_TO_REVOKE;
  return p.revoke(inst, table, mask, grantee);
}

int db_table_grantinfo_list(const PrimaryCalls& calls, const GrantInfoPolicy& p, DB_INSTANCE* inst,
                            const VYRWCHAR* owner, const VYRWCHAR* table, DB_GRANTINFO** list,
                            int32_t* count) {
  *list = nullptr;
  *count = 0;
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, p.sql, p.params, false);
  if (rc == 0) rc = calls.set_text(st, 1, p.owner_value(vyr::core::wstr(owner)));
  if (rc == 0) rc = calls.set_text(st, 2, vyr::core::wstr(table));
  std::vector<DB_GRANTINFO> grants;
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    Text grantee, privilege;
    int64_t grantable = 0;
    read_grant_row(calls, st, &grantee, &privilege, &grantable);
    if (grantee.size() >= DB_GRANTEE_NAME_LEN) return QO_NAME_TOO_LONG;
    if (grants.empty() || vyr::core::wstr(grants.back().grantee) != grantee) {
      grants.push_back(DB_GRANTINFO{});
      vyr::core::wcopy(grants.back().grantee, DB_GRANTEE_NAME_LEN, grantee);
    }
    (grantable ? grants.back().with_grant_option : grants.back().without_grant_option) |= db_privilege_bit(privilege);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  // No grant at all: the answer says whether the table is there.
  if (grants.empty()) return p.probe_table(inst, owner, table);
  *list = static_cast<DB_GRANTINFO*>(std::malloc(grants.size() * sizeof(DB_GRANTINFO)));
  if (!*list) return QO_OUT_OF_MEMORY;
  std::copy(grants.begin(), grants.end(), *list);
  *count = static_cast<int32_t>(grants.size());
  return 0;
}

int db_table_copy_grants_run(const PrimaryCalls& calls, const CopyGrantsPolicy& p, DB_INSTANCE* inst,
                             vyr::odbc::CliCursor& st, const std::vector<std::u16string>& targets,
                             bool add_insert_delete, int32_t execute_mask) {
  int rc = st.execute();
  struct Group {
    Text grantee, list;
    int32_t bits = 0;
    bool grantable = false;
  } group;
  bool open = false;
  auto issue = [&]() -> int {
    if (!open) return 0;
    open = false;
    Text list = group.list;
    if (add_insert_delete && (group.bits & kPrivUpdate)) {
      if (!(group.bits & kPrivInsert)) list += u", INSERT";
      if (!(group.bits & kPrivDelete)) list += u", DELETE";
      group.bits |= kPrivInsert | kPrivDelete;
    }
    if (execute_mask != 0) {
      if ((group.bits & execute_mask) == 0) return 0;  // any privilege of the mask will do
      list = u"EXECUTE";
    }
    for (const Text& target : targets)
      if (int g = p.grant(inst, list, target, group.grantee, group.grantable)) return g;
    return 0;
  };
  for (; rc == 0; rc = st.fetch()) {
    Text grantee, privilege;
    int64_t grantable = 0;
    read_grant_row(calls, st, &grantee, &privilege, &grantable);
    if (open && (grantee != group.grantee || (grantable != 0) != group.grantable))
      if (int g = issue()) return g;
    if (!open) {
      group = Group{grantee, Text(), 0, grantable != 0};
      open = true;
    }
    group.list += (group.list.empty() ? u"" : u",") + privilege;
    group.bits |= db_privilege_bit(privilege);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  return issue();
}

}  // namespace vyr::cli
