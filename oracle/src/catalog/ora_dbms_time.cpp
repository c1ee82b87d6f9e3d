// The DBMS's clock, read once a connection and then kept as its difference from the
// local clock; whether the engine supports the release behind the connection.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "connection/ora_instance.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbms_clock.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kOffsetUnknown = 0x7FFFFFFF;

// SYSDATE, a local time of the DBMS, as seconds since 1970.
int read_sysdate(DB_INSTANCE* inst, int64_t* out) {
  using namespace vyr::ora;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  unsigned char date[7] = {};
  sb2 ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, u"SELECT SYSDATE FROM DUAL ");
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, date, sizeof date, SQLT_DAT, &ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  int32_t result = 0;
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    result = db_map_execute_error(inst, rc) == QO_DB_CONNECTION_LOST ? QO_DB_CONNECTION_LOST : QO_DB_IO_ERROR;
  } else if (rc < 0) {
    result = rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (result != 0) return result;
  // Century and year in it + 100, hour, minute and second + 1; a local time of the DBMS.
  std::tm t{};
  t.tm_year = (date[0] - 100) * 100 + (date[1] - 100) - 1900;
  t.tm_mon = date[2] - 1;
  t.tm_mday = date[3];
  t.tm_hour = date[4] - 1;
  t.tm_min = date[5] - 1;
  t.tm_sec = date[6] - 1;
  t.tm_isdst = -1;
  *out = int64_t(std::mktime(&t));
  return 0;
}

}  // namespace

extern "C" {

int DB_dbms_current_time(DB_INSTANCE* inst, int64_t* now) {
  if (!inst || !now) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->clock_offset != kOffsetUnknown) {
    *now = vyr::common::db_dbms_clock_now(inst->clock_offset);
    return 0;
  }
  // SYSDATE carries no fraction: a reading that straddles the end of a local second is
  // taken again.
  auto read = [inst](int64_t* seconds, int32_t* ms) {
    *ms = -1;
    return read_sysdate(inst, seconds);
  };
  int64_t offset = 0;
  if (int rc = vyr::common::db_measure_dbms_clock(read, &offset, now)) return rc;
  inst->clock_offset = int32_t(offset);
  return 0;
}

}  // extern "C"

namespace {

constexpr int32_t kFirst64BitCheckRelease = 13;  // 10.1
// 12.1 and later are 64-bit servers only, and from 18 on the banner no longer says so:
// asking would refuse every current Oracle.
constexpr int32_t kOnly64BitRelease = 17;

const char* release_text(int32_t code) {
  switch (code) {
    case 1: return "8.0.4.0.0";
    case 2: return "8.0.5.0.0";
    case 3: return "8.0.6.0.0";
    case 4: return "8.1.0.0.0";
    case 5: return "8.1.3.0.0";
    case 8: return "8.1.7.0.0";
    case 9: return "8.2.0.0.0";
    case 10: return "9.0.0.0.0";
    case 11: return "9.1.0.0.0";
    case 12: return "9.2.0.0.0";
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

// 0 supported; -494 for a release before 10.1 (logged) or a 32-bit server; -51.
int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const int32_t code = inst->dbms_release;
  if (code < kFirst64BitCheckRelease) {
    if (const char* text = release_text(code)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Oracle version %s not supported.\n", text);
    } else {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Oracle version not supported.\n");
    }
    return QO_DBMS_VERSION_UNSUPPORTED;
  }
  if (code >= kOnly64BitRelease || std::getenv("ALLOWKWX32BIT")) return 0;
  using namespace vyr::ora;
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.define_count = 1;
  int32_t count = 0;
  sb2 ind = 0;
  int32_t rc = db_vya_prepare_stmt(&vya, u"SELECT COUNT(*) FROM v$version WHERE banner LIKE '%64bi%'");
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, &count, sizeof count, SQLT_INT, &ind, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
  }
  db_vya_free(&vya);
  if (rc != 0) return QO_DB_IO_ERROR;
  return count > 0 ? 0 : QO_DBMS_VERSION_UNSUPPORTED;
}

}  // extern "C"
