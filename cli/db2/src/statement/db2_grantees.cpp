/*
 * Turns a user into the quoted names a catalogue query compares grantees with. The group lookup,
 * held in an atomic pointer so that it can be replaced, feeds db_user_grantee_names, and
 * db_user_grantee_list quotes and joins the result, keeping the list for the connection's own user
 * on the instance.
 */
#include "statement/db2_grantees.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// The groups the system gives the user, by its passwd entry.
int system_groups(const std::string& user, std::vector<std::string>* groups) {
  groups->clear();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An unknown user returns 0 with a null entry, so both are tested. The entry's strings live in
  // buffer, which must outlast it.
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return QO_INVALID_USER;
  // When 64 places are too few, getgrouplist fails and sets count to the number needed: with 70
  // groups the second pass has room for 70.
  int count = 64;
  std::vector<gid_t> ids(static_cast<size_t>(count));
  while (getgrouplist(user.c_str(), found->pw_gid, ids.data(), &count) < 0) ids.resize(size_t(count));
  ids.resize(size_t(count));
  std::vector<char> group_buffer(16384);
  for (gid_t id : ids) {
    group g{};
    group* named = nullptr;
    // A group id without a name is skipped. The name is copied at once, as the next pass reuses
    // the buffer.
    if (getgrgid_r(id, &g, group_buffer.data(), group_buffer.size(), &named) == 0 && named) groups->push_back(named->gr_name);
  }
  return 0;
}

std::atomic<Db2GroupLookup> g_lookup{system_groups};

// A name as a quoted literal, a quote in it doubled.
std::u16string literal(const std::u16string& name) {
  std::u16string out = u"'";
  for (char16_t c : name) out += c == u'\'' ? std::u16string(u"''") : std::u16string(1, c);
  return out + u"'";
}

}  // namespace

// A null lookup restores the system's.
Db2GroupLookup db_group_lookup_set(Db2GroupLookup lookup) { return g_lookup.exchange(lookup ? lookup : system_groups); }

int db_user_grantee_names(const VYRWCHAR* user, std::vector<std::u16string>* names) {
  names->clear();
  std::vector<std::string> groups;
  if (int rc = g_lookup.load()(vyr::core::narrow(user), &groups)) return rc;
  for (const std::string& g : groups) {
    // Only ASCII letters are raised; the user, added last, keeps its case.
    std::u16string upper = vyr::core::widen(g);
    for (char16_t& c : upper) c = vyr::core::ascii_upper(c);
    names->push_back(upper);
  }
  names->push_back(vyr::core::wstr(user));
  return 0;
}

int db_user_grantee_list(DB_INSTANCE* inst, const VYRWCHAR* user, std::u16string* list) {
  list->clear();
  const std::u16string name = vyr::core::wstr(user);
  const bool own = name == vyr::core::wstr(inst->current_user);
  // The kept list also has to match the user it was built for, so a changed current_user builds
  // anew. Group changes made meanwhile do not show.
  if (own && !inst->grantee_list.empty() && inst->grantee_list_user == name) {
    *list = inst->grantee_list;
    return 0;
  }
  std::vector<std::u16string> names;
  if (int rc = db_user_grantee_names(user, &names)) return rc;
  std::u16string built;
  // User ann in groups staff and db2 gives 'STAFF','DB2','ann'.
  for (const std::u16string& n : names) built += (built.empty() ? u"" : u",") + literal(n);
  if (own) {
    inst->grantee_list = built;
    inst->grantee_list_user = name;
  }
  *list = built;
  return 0;
}

}  // namespace vyr::db2

extern "C" vyr::db2::Db2GroupLookup vyr_db2_group_lookup_set(vyr::db2::Db2GroupLookup lookup) {
  return vyr::db2::db_group_lookup_set(lookup);
}
