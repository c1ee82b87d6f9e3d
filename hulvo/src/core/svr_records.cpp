#include <vyr/hulvo/records.h>

#include <cstddef>
#include <cstring>

#include <vyr/chan/channel.h>

namespace {

int32_t write_ints(VYR_CHANNEL* ch, const int32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (int32_t rc = CH_write_long(ch, v[i])) return rc;
  return 0;
}

int32_t read_ints(VYR_CHANNEL* ch, int32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (int32_t rc = CH_read_long(ch, &v[i])) return rc;
  return 0;
}

}  // namespace

int32_t svr_write_instance_status(VYR_CHANNEL* ch, const SVR_INSTANCE_STATUS* s) {
  const int32_t v[6] = {s->process_count, s->status, s->major, s->minor, s->bugfix, s->release};
  if (int32_t rc = write_ints(ch, v, 6)) return rc;
  return CH_write_string(ch, s->revision);
}

int32_t svr_read_instance_status(VYR_CHANNEL* ch, SVR_INSTANCE_STATUS* s) {
  std::memset(s, 0, sizeof *s);
  int32_t v[6];
  if (int32_t rc = read_ints(ch, v, 6)) return rc;
  s->process_count = v[0], s->status = v[1], s->major = v[2], s->minor = v[3];
  s->bugfix = v[4], s->release = v[5];
  return CH_read_string(ch, s->revision, DB_REV_LEN);
}

int32_t svr_write_instance_list(VYR_CHANNEL* ch, const DB_INSTANCE_INFO* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (int32_t rc = CH_write_nstring(ch, list[i].name)) return rc;
    if (int32_t rc = CH_write_nstring(ch, list[i].schema)) return rc;
    if (int32_t rc = CH_write_long(ch, list[i].id)) return rc;
  }
  return 0;
}

int32_t svr_read_instance_list(VYR_CHANNEL* ch, DB_INSTANCE_INFO* list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    std::memset(&list[i], 0, sizeof list[i]);
    if (int32_t rc = CH_read_safe_string(ch, list[i].name, 66)) return rc;
    if (int32_t rc = CH_read_safe_string(ch, list[i].schema, 33)) return rc;
    if (int32_t rc = CH_read_long(ch, &list[i].id)) return rc;
  }
  return 0;
}
