// Handlers of the archive requests. Each reads all of its arguments before any check,
// so a refusal never leaves bytes of the request on the channel.
#include <new>
#include <string>
#include <vector>

#include <vyr/archive_record.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "archive/svr_archive.h"
#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_workers.h"
#include "registry/svr_registry.h"

namespace {

// Size in VYRWCHAR units of each table-name buffer here, handed to the string read as its bound.
constexpr int32_t kTableBound = 226;
constexpr int32_t kArchiveOptionRelease = 89310;  // request 267 carries its option from here on

// An empty history table name is valid: archive_enable then archives in the business table itself,
// which it accepts only for a table that is not multiversioned.
int32_t archive_enable_request(SVR_HANDLE* h, int32_t) {
  DB_ARCHIVE_INFO archive{};
  READ_ARG(CH_read_archive(h->channel, &archive));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = 0;
  if (archive.history_table_name[0]) rc = table_name_check(h, archive.history_table_name);
  // Column names are optional, so empty ones are skipped; the first failing check keeps its code
  // and stops the later steps.
  for (const VYRWCHAR* column : {archive.from_date, archive.to_date, archive.history_rowid_column})
    if (rc == 0 && column[0]) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = table_edit_check(h, archive.table_name);
  if (rc == 0) rc = archive_enable(h, &archive);
  return reply(h, rc);
}

int32_t archive_disable_request(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTableBound] = {};
  int32_t option = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  // A client of release 89309 sends no option, so waiting for one would take bytes that are not
  // there; option then stays 0.
  if (h->client_release >= kArchiveOptionRelease) READ_ARG(CH_read_long(h->channel, &option));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = table_edit_check(h, table);
  if (rc == 0) rc = archive_disable(h, table, option);
  return reply(h, rc);
}

// Serves both info requests: the code decides whether the name is matched as the history table
// (SVR_REQ_ARCHIVE_GET_INFO2) or as the business table.
int32_t archive_find_request(SVR_HANDLE* h, int32_t code) {
  VYRWCHAR table[kTableBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  DB_ARCHIVE_INFO archive{};
  int32_t rc = archive_find(h, table, code == SVR_REQ_ARCHIVE_GET_INFO2, &archive);
  // The code goes first and the record follows only after 0, so a client must not wait for a
  // record after a failure.
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_archive(h->channel, &archive));
  return 0;
}

// The names arrive one by one, so a count that no names follow costs no memory.
int32_t archive_differences_init_request(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  READ_ARG(CH_read_long(h->channel, &count));
  std::vector<std::u16string> names;
  bool out_of_memory = false;
  // A zero or negative count reads no names, and the back-end is then called with 0 tables.
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR table[kTableBound] = {};
    READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
    if (out_of_memory) continue;
    try {
      names.emplace_back(table);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;  // the rest is read and dropped: the channel stays in step
      names.clear();
    }
  }
  if (out_of_memory) return reply(h, QO_OUT_OF_MEMORY);
  // These pointers lead into the strings of names, which must stay unchanged until the back-end
  // call returns.
  std::vector<const VYRWCHAR*> tables;
  int32_t rc = 0;
  try {
    for (const std::u16string& n : names) tables.push_back(n.c_str());
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  for (const VYRWCHAR* t : tables)
    if (rc == 0) rc = table_name_check(h, t);
  double moment = 0;
  if (rc == 0) rc = DB_archive_differences_init(h->instance, int32_t(tables.size()), tables.data(), &moment);
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_lfloat(h->channel, moment));
  return 0;
}

// Archives the changes after state low up to and including high: with low 10, high 20 and a
// lineage of 8, 10, 15, 20, states 15 and 20 count.
int32_t archive_table_request(SVR_HANDLE* h, int32_t) {
  int64_t low = 0, high = 0;
  READ_ARG(CH_read_int64(h->channel, &low));
  READ_ARG(CH_read_int64(h->channel, &high));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  if (h->read_only) return reply(h, h->read_only_code);
  int64_t when = 0;
  int32_t rc = archive_table(h, low, high, &when);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The moment is sent even when no archiving table changed, since archive_table fetches it before
  // looking for tables.
  WRITE_RESULT(CH_write_int64(h->channel, when));
  return 0;
}

}  // namespace

// Pairs each request code with its handler; a handler listed twice tells its requests apart by the
// code argument.
const SvrRequestEntry svr_archive_requests[] = {
    {SVR_REQ_ARCHIVE_ENABLE, archive_enable_request},
    {SVR_REQ_ARCHIVE_DISABLE, archive_disable_request},
    {SVR_REQ_ARCHIVE_GET_INFO, archive_find_request},
    {SVR_REQ_ARCHIVE_GET_INFO2, archive_find_request},
    {SVR_REQ_ARCHIVE_DIFFERENCES_INIT, archive_differences_init_request},
    {SVR_REQ_ARCHIVE_TABLE, archive_table_request},
};
// Derived from the array, so a new row is counted without a change here.
const int32_t svr_archive_request_count = sizeof svr_archive_requests / sizeof *svr_archive_requests;
