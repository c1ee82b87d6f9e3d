// Records the server writes to (and reads from) its client, field by field in a fixed order.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>

typedef struct VYR_CHANNEL VYR_CHANNEL;

// Instance status (request 243).
struct SVR_INSTANCE_STATUS {
  int32_t process_count;
  int32_t status;
  int32_t major, minor, bugfix;
  int32_t release;
  char revision[DB_REV_LEN];
};

// Process count, status, major, minor, bug-fix, release (longs), then the revision text.
int32_t svr_write_instance_status(VYR_CHANNEL* ch, const SVR_INSTANCE_STATUS* s);
int32_t svr_read_instance_status(VYR_CHANNEL* ch, SVR_INSTANCE_STATUS* s);
// count entries: name, schema (wide strings), id (long).
int32_t svr_write_instance_list(VYR_CHANNEL* ch, const DB_INSTANCE_INFO* list, int32_t count);
int32_t svr_read_instance_list(VYR_CHANNEL* ch, DB_INSTANCE_INFO* list, int32_t count);
