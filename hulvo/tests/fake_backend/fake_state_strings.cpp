// Fake id-list texts of lineage parts: each answers what the caller's formatter makes of
// the records, so the server's formatters are what a test sees. Settings: the function's
// name programs a failure.
#include <cstdlib>
#include <string>

#include <vyr/backend/state_tree.h>
#include <vyr/core/wstring.h>

#include "fake_internal.h"

using namespace fakebe;

namespace {

std::string utf8(const VYRWCHAR* w) {
  char buf[800] = {};
  MUB_wstrtoUTF8(buf, sizeof buf, w ? w : u"", -1);
  return buf;
}

int log_state_text_call(DB_INSTANCE* i, const char* fn, const std::string& args, VYRWCHAR** text) {
  *text = nullptr;
  record(std::string(fn) + " " + args);
  int rc = result(fn);
  if (rc != 0 && i) i->common.xerr.code = rc;
  return rc;
}

// The formatter's text goes to the log too, so a test can read what the server passed.
int formatted(const char* fn, int rc, VYRWCHAR** text) {
  record(std::string(fn) + " = " + (rc == 0 ? (*text ? utf8(*text) : "null") : std::to_string(rc)));
  return rc;
}

}  // namespace

VYR_EXPORT int DB_state_partial_lineage_string(DB_INSTANCE* i, const DB_STATE_INFO* s, int64_t start, void* formatter,
                                               VYRWCHAR** text) {
  if (int rc = log_state_text_call(i, "DB_state_partial_lineage_string", std::to_string(s->state_id) + " " + std::to_string(start),
                      text))
    return rc;
  int rc = reinterpret_cast<DB_LINEAGE_IDS_FORMATTER>(formatter)(s, start, 1, text);
  return formatted("DB_state_partial_lineage_string", rc, text);
}

VYR_EXPORT int DB_state_sublineage_string(DB_INSTANCE* i, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                          void* formatter, int32_t, int64_t*, VYRWCHAR** text, int32_t, int32_t kind) {
  if (int rc = log_state_text_call(i, "DB_state_sublineage_string",
                      std::to_string(a->state_id) + " " + std::to_string(b->state_id) + " " + std::to_string(kind), text))
    return rc;
  int rc = reinterpret_cast<DB_SUBLINEAGE_IDS_FORMATTER>(formatter)(a, b, text);
  return formatted("DB_state_sublineage_string", rc, text);
}

VYR_EXPORT int DB_state_past_sublineage_string(DB_INSTANCE* i, const DB_STATE_INFO* a, const DB_STATE_INFO* b,
                                               void* formatter, int32_t, int64_t*, VYRWCHAR** text) {
  if (int rc = log_state_text_call(i, "DB_state_past_sublineage_string",
                      std::to_string(a->state_id) + " " + std::to_string(b->state_id), text))
    return rc;
  int rc = reinterpret_cast<DB_SUBLINEAGE_IDS_FORMATTER>(formatter)(a, b, text);
  return formatted("DB_state_past_sublineage_string", rc, text);
}

VYR_EXPORT int DB_state_list_string(DB_INSTANCE* i, const int64_t* ids, int32_t count, void* formatter,
                                    VYRWCHAR** text) {
  if (int rc = log_state_text_call(i, "DB_state_list_string", std::to_string(count), text)) return rc;
  int rc = reinterpret_cast<DB_STATE_IDS_FORMATTER>(formatter)(ids, count, text);
  return formatted("DB_state_list_string", rc, text);
}

VYR_EXPORT int DB_state_list_string_free(DB_INSTANCE*, VYRWCHAR* text) {
  record("DB_state_list_string_free");
  std::free(text);
  return 0;
}
