// The client connection and the ready report to the parent.
#pragma once

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

struct SvrParent;

// Where the ready report goes, and what ends the server when writing it fails.
struct ParentReport {
  SvrParent* parent;
  void (*fail)(void* ctx);  // never returns
  void* ctx;
};

// Status, (days until expiry for -1020), then for 0 and -1020 both ports and the pid.
void parent_report_status(SVR_HANDLE* h, const ParentReport& r, int32_t status, int32_t port1,
                          int32_t port2);
// 0, -10 (socket failure) or -11 (no client within the time-out).
int32_t client_connect(SVR_HANDLE* h, const ParentReport& r);
