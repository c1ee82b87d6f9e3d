#include "catalog/ora_release.h"

#include <cstring>
#include <string>
#include <vector>

#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// The leading numbers of a dotted version.
std::vector<int32_t> parts(std::u16string_view v) {
  std::vector<int32_t> out;
  size_t i = 0;
  while (i < v.size() && out.size() < 5) {
    if (v[i] < u'0' || v[i] > u'9') break;
    int32_t n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
      if (n > 100000) return {};
      n = n * 10 + (v[i] - u'0');
    }
    out.push_back(n);
    if (i < v.size() && v[i] == u'.') ++i;
    else break;
  }
  return out;
}

}  // namespace

int32_t db_release_code(std::u16string_view version, int32_t* code) {
  *code = 0;
  const std::vector<int32_t> p = parts(version);
  if (p.size() < 2) return QO_DB_IO_ERROR;
  const int32_t major = p[0], minor = p[1], patch = p.size() > 2 ? p[2] : 0;
  int32_t c = 0;
  if (major > 12 || (major == 12 && minor >= 1)) {
    c = kNewestReleaseCode;
  } else if (major == 8 && minor == 0) {
    c = patch == 4 ? 1 : patch == 5 ? 2 : patch == 6 ? 3 : 0;
  } else if (major == 8 && minor == 1) {
    c = patch == 0 ? 4 : patch == 3 ? 5 : patch == 5 ? 6 : patch == 6 ? 7 : patch == 7 ? 8 : 0;
  } else if (major == 8 && minor == 2) {
    c = 9;
  } else if (major == 9 && minor <= 2) {
    c = 10 + minor;
  } else if (major == 10 && (minor == 1 || minor == 2)) {
    c = 12 + minor;
  } else if (major == 11 && (minor == 1 || minor == 2)) {
    c = 14 + minor;
  }
  if (c == 0) return QO_DB_IO_ERROR;
  *code = c;
  return 0;
}

int32_t db_get_dbms_release(DB_INSTANCE* inst, int32_t* code) {
  *code = 0;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  char16_t version[32] = {}, compatibility[32] = {};
  sb2 ind[2] = {};
  int32_t rc = db_vya_prepare_stmt(
      &vya, u"BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;");
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":version", version, sizeof version, SQLT_STR, &ind[0], nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(&vya, ":compatibility", compatibility, sizeof compatibility, SQLT_STR, &ind[1], nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
  }
  const int64_t rows = vya.row_count;
  db_vya_free(&vya);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (rows == 0 || ind[0] == -1) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_get_dbms_release:: Cannot determine DBMS release using dbms_utility.db_version function.\n");
    return QO_DB_IO_ERROR;
  }
  if (db_release_code(version, code) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_get_dbms_release:: Invalid Release (%U) Cannot determine DBMS release using "
                     "dbms_utility.db_version function.\n",
                     version);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace vyr::ora

extern "C" {

// The engine's release row of the admin schema, copied into the instance as well: the
// grid index and the upgrade questions read it from there.
int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  std::memset(release, 0, sizeof *release);
  if (!inst->system_tables) {
    release->release = -1;
    inst->release = *release;
    return 0;
  }
  using namespace vyr::ora;
  vyr_xerr_clear(&inst->common.xerr);
  RELEASE_RECORD got{};
  sb2 ind[6] = {};
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 6;
  const std::u16string sql =
      u"SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM " + inst->admin_schema + u".version";
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    const int32_t dbms = inst->common.xerr.dbms_code;
    db_vya_free(&vya);
    if (dbms == 942) return QO_RELEASE_TABLE_INVALID;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_get_release() OCI Parse Error(%d).\n", dbms);
    return QO_DB_IO_ERROR;
  }
  int32_t* numbers[] = {&got.major, &got.minor, &got.bugfix};
  for (int32_t i = 0; i < 3 && rc == 0; ++i)
    rc = db_vya_define_by_pos(&vya, i + 1, numbers[i], sizeof(int32_t), SQLT_INT, &ind[i], nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(&vya, 4, got.desc, sizeof got.desc, SQLT_STR, &ind[3], nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(&vya, 5, &got.release, sizeof(int32_t), SQLT_INT, &ind[4], nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_define_by_pos(&vya, 6, &got.release_low, sizeof(int32_t), SQLT_INT, &ind[5], nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  db_vya_free(&vya);
  if (rc == QO_NO_MORE_ROWS || rc == 1403) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_instance_get_release() Error fetching Release record. (%d)\n", 1403);
    return 1403;
  }
  if (rc != 0) return inst->common.xerr.dbms_code == 942 ? QO_RELEASE_TABLE_INVALID : QO_DB_IO_ERROR;
  // A NULL column reads 0, a NULL description an empty text.
  if (ind[3] == -1) got.desc[0] = 0;
  *release = got;
  inst->release = got;
  return 0;
}

}  // extern "C"

namespace vyr::ora {

int32_t db_release_row_bind_execute(DB_VYA* vya, const RELEASE_RECORD* rel) {
  RELEASE_RECORD r = *rel;
  VYRWCHAR description[96] = {};
  for (size_t i = 0; i + 1 < 96 && r.desc[i]; ++i) description[i] = r.desc[i];
  int32_t rc = db_vya_bind_by_name(vya, ":major", &r.major, sizeof r.major, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(vya, ":minor", &r.minor, sizeof r.minor, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(vya, ":bugfix", &r.bugfix, sizeof r.bugfix, SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(vya, ":description", description, sizeof description, SQLT_STR, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(vya, ":release", &r.release, sizeof r.release, SQLT_INT, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(vya, ":vyrsvr_rel_low", &r.release_low, sizeof r.release_low, SQLT_INT, nullptr,
                             nullptr);
  if (rc == 0) rc = db_vya_execute(vya, 1);
  return rc;
}

}  // namespace vyr::ora

extern "C" {

// The release row rewritten where it holds the old release; the caller commits. An old
// release that matches no row changes nothing.
int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  using namespace vyr::ora;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string sql = u"UPDATE " + inst->admin_schema +
                             u".version SET major = :major, minor = :minor, bugfix = :bugfix, description = "
                             u":description, release = :release, vyrsvr_rel_low = :vyrsvr_rel_low WHERE release = " +
                             vyr::core::widen(std::to_string(old_release).c_str());
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 6;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    const int32_t dbms = inst->common.xerr.dbms_code;
    db_vya_free(&vya);
    if (dbms == 942) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "db_update_release() OCI Parse Error (%d)\nRELEASE table does not exist.\n", dbms);
      return QO_RELEASE_TABLE_INVALID;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_update_release() OCI Parse Error(%d).\n", dbms);
    return QO_DB_IO_ERROR;
  }
  rc = db_release_row_bind_execute(&vya, rel);
  db_vya_free(&vya);
  // A missing table found only at the execution is the same -88.
  if (rc != 0) return inst->common.xerr.dbms_code == 942 ? QO_RELEASE_TABLE_INVALID : QO_DB_IO_ERROR;
  return 0;
}

}  // extern "C"
