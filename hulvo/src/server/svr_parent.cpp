#include "server/svr_parent.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include <vyr/chan/parent.h>
#include <vyr/errors.h>

struct SvrParent {
  LO_CHANNEL* out = nullptr;  // the server writes here
  LO_CHANNEL* in = nullptr;   // and reads here
};

namespace {
bool parse_handle(const char* text, int64_t* v) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(text, &end, 10);
  if (errno || *end || n < 0) return false;
  *v = n;
  return true;
}
}  // namespace

int32_t parent_open(const char* write_name, const char* read_name, int32_t direct_connect,
                    SvrParent** out) {
  *out = nullptr;
  SvrParent* p = new (std::nothrow) SvrParent;
  if (!p) return QO_OUT_OF_MEMORY;
  int32_t rc;
  if (direct_connect) {
    int64_t w = -1, r = -1;
    rc = parse_handle(write_name, &w) && parse_handle(read_name, &r) ? 0 : QO_INVALID_PARAM_VALUE;
    if (rc == 0) rc = LO_open_handle(w, &p->out);
    if (rc == 0 && r == w) {
      p->in = p->out;  // one two-way socket for both directions
    } else if (rc == 0) {
      rc = LO_open_handle(r, &p->in);
    }
  } else {
    rc = LO_open_client(write_name, read_name, &p->out, &p->in);
  }
  if (rc != 0) {
    parent_close(p);
    return rc;
  }
  *out = p;
  return 0;
}

void parent_close(SvrParent* p) {
  if (!p) return;
  if (p->in && p->in != p->out) LO_close(p->in);
  if (p->out) LO_close(p->out);
  delete p;
}

int32_t parent_read_long(SvrParent* p, int32_t* v) { return LO_read_long(p->in, v); }
int32_t parent_read_string(SvrParent* p, char* buf, int32_t cap) {
  return LO_read_string(p->in, buf, cap);
}
int32_t parent_read_nstring(SvrParent* p, VYRWCHAR* buf, int32_t cap) {
  return LO_read_nstring(p->in, buf, cap);
}
int32_t parent_write_long(SvrParent* p, int32_t v) { return LO_write_long(p->out, v); }
int32_t parent_write_string(SvrParent* p, const char* s) { return LO_write_string(p->out, s); }
int32_t parent_write_nstring(SvrParent* p, const VYRWCHAR* s) {
  return LO_write_nstring(p->out, s);
}
