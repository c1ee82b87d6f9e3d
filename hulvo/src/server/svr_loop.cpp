// The request loop and the request table. The replies every handler sends sit below
// them, in core/svr_reply.cpp; the layers below reach the table and the end of a
// connection through the registration here (core/svr_top.h).
#include <array>
#include <cstdio>

#include <vyr/chan/channel.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include "archive/svr_archive.h"
#include "catalog/svr_catalog.h"
#include "config/svr_config.h"
#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_top.h"
#include "core/svr_workers.h"
#include "edit/svr_edit.h"
#include "layer/svr_layers.h"
#include "locks/svr_locks.h"
#include "logfile/svr_logfile.h"
#include "plugin/svr_plugin.h"
#include "query/svr_query.h"
#include "raster/svr_raster.h"
#include "registry/svr_registry.h"
#include "server/svr_exit.h"
#include "server/svr_loop.h"
#include "server/svr_requests.h"
#include "server/svr_unbuilt.h"
#include "stream_version/svr_stream_version.h"
#include "table/svr_table.h"
#include "version/svr_version.h"
#include "xml/svr_xml.h"

namespace {

// Built once on first use; C++ guarantees that threads arriving together wait for that one
// construction, and all connections of the process then share the table. The "not available"
// entries go in first and the family tables overwrite them, so for a code listed twice the later
// loop wins.
const std::array<SVR_REQUEST_FN, SVR_REQUEST_COUNT>& table() {
  static const std::array<SVR_REQUEST_FN, SVR_REQUEST_COUNT> t = [] {
    std::array<SVR_REQUEST_FN, SVR_REQUEST_COUNT> a{};
    // Every code has an entry: the areas not built yet answer "not available".
    svr_unbuilt_requests_install(a.data(), SVR_REQUEST_COUNT);
    // The code is used as an index without a check, here and in the loops below, so every code in
    // a family table must lie between 0 and SVR_REQUEST_COUNT - 1.
    for (int32_t i = 0; i < svr_served_request_count; ++i)
      a[svr_served_requests[i].code] = svr_served_requests[i].fn;
    for (int32_t i = 0; i < svr_registry_request_count; ++i)
      a[svr_registry_requests[i].code] = svr_registry_requests[i].fn;
    for (int32_t i = 0; i < svr_lock_request_count; ++i)
      a[svr_lock_requests[i].code] = svr_lock_requests[i].fn;
    for (int32_t i = 0; i < svr_edit_request_count; ++i)
      a[svr_edit_requests[i].code] = svr_edit_requests[i].fn;
    for (int32_t i = 0; i < svr_layer_request_count; ++i) a[svr_layer_requests[i].code] = svr_layer_requests[i].fn;
    for (int32_t i = 0; i < svr_table_request_count; ++i)
      a[svr_table_requests[i].code] = svr_table_requests[i].fn;
    for (int32_t i = 0; i < svr_catalog_request_count; ++i)
      a[svr_catalog_requests[i].code] = svr_catalog_requests[i].fn;
    for (int32_t i = 0; i < svr_logfile_request_count; ++i)
      a[svr_logfile_requests[i].code] = svr_logfile_requests[i].fn;
    for (int32_t i = 0; i < svr_config_request_count; ++i)
      a[svr_config_requests[i].code] = svr_config_requests[i].fn;
    for (int32_t i = 0; i < svr_version_request_count; ++i)
      a[svr_version_requests[i].code] = svr_version_requests[i].fn;
    for (int32_t i = 0; i < svr_query_request_count; ++i)
      a[svr_query_requests[i].code] = svr_query_requests[i].fn;
    for (int32_t i = 0; i < svr_query_stats_request_count; ++i)
      a[svr_query_stats_requests[i].code] = svr_query_stats_requests[i].fn;
    for (int32_t i = 0; i < svr_stream_setting_request_count; ++i)
      a[svr_stream_setting_requests[i].code] = svr_stream_setting_requests[i].fn;
    for (int32_t i = 0; i < svr_stream_version_request_count; ++i)
      a[svr_stream_version_requests[i].code] = svr_stream_version_requests[i].fn;
    for (int32_t i = 0; i < svr_archive_request_count; ++i) a[svr_archive_requests[i].code] = svr_archive_requests[i].fn;
    for (int32_t i = 0; i < svr_xml_request_count; ++i) a[svr_xml_requests[i].code] = svr_xml_requests[i].fn;
    for (int32_t i = 0; i < svr_raster_request_count; ++i) a[svr_raster_requests[i].code] = svr_raster_requests[i].fn;
    for (int32_t i = 0; i < svr_raster_query_request_count; ++i)
      a[svr_raster_query_requests[i].code] = svr_raster_query_requests[i].fn;
    for (int32_t i = 0; i < svr_plugin_request_count; ++i) a[svr_plugin_requests[i].code] = svr_plugin_requests[i].fn;
    return a;
  }();
  return t;
}

// The rollback has to come first: server_exit closes the instance, and without an instance
// rollback_open_transaction does nothing.
[[noreturn]] void connection_end(SVR_HANDLE* h, int32_t status) {
  rollback_open_transaction(h);
  server_exit(h, status);
}

// Constructing this object during static initialisation gives the lower layers the handler lookup
// and the connection end, so they need not call up into this file by name.
const SvrTopRegistration top_registration({svr_request_handler, connection_end});

}  // namespace

SVR_REQUEST_FN svr_request_handler(int32_t code) {
  if (code < 0 || code >= SVR_REQUEST_COUNT) return nullptr;
  return table()[code];
}

bool svr_request_is_served(int32_t code) {
  return svr_request_handler(code) != nullptr;
}

// Each pass reads a code, counts it in the process row, and runs either the reduced build's
// refusal or the handler. A failed read or an unknown code ends the process or thread from within.
// A normal return leaves rollback and closing to the caller.
void request_loop(SVR_HANDLE* h) {
  for (;;) {
    int32_t code = 0;
    if (request_read_code(h, &code) != 0) {
      rollback_open_transaction(h);
      server_exit(h, SVR_EXIT_CLIENT_IO);
    }
    // The check guards the unchecked table index further down. An unknown code also means the
    // length of its arguments is unknown, so the stream cannot be picked up again and the
    // connection ends.
    if (code < 0 || code >= SVR_REQUEST_COUNT) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "Unrecognized command code %d!  Probable client-server mismatch.\n", code);
      rollback_open_transaction(h);
      server_exit(h, SVR_EXIT_BAD_REQUEST);
    }
    h->request_code = code;
    // The row may be a shared one or the record's own copy, depending on how server_attach_shared
    // set it up; the count is raised in either.
    if (h->pinfo) {
      h->pinfo->opcount++;
      if (h->sm_handle) SM_pinfo_update(h->sm_handle, h->pinfo);
    }
    // The reduced build's refusals run no handler where the loop can read the arguments.
    const SvrReducedAnswer* refused = reduced_answer_now(h);
    // A refusal is answered here only if the loop can read that request's arguments. Otherwise the
    // normal handler still runs, even though a refusal was found.
    int32_t rc = refused && reduced_loop_reads(*refused) ? reduced_request_answer(h, *refused) : table()[code](h, code);
    std::fflush(stderr);
    std::fflush(stdout);
    // Other handler errors do not stop the loop: the session goes on with the next request. Only
    // the disconnect request and a network failure lead back to the caller.
    if (code == SVR_REQ_DISCONNECT || rc == QO_NET_FAILURE) return;
  }
}
