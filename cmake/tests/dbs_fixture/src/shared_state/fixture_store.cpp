// Free, qualified and multi-line DBS_ definitions beside calls and a comment.
#include "shared_state/fixture_store.h"

int DBS_fixture_free(DB_INSTANCE* inst) {
  // int DBS_fixture_comment(DB_INSTANCE* inst) {
  if (DBS_fixture_declared(inst)) {
    return DBS_fixture_export(inst);
  }
  return 0;
}

int FixtureStore::DBS_fixture_method(DB_INSTANCE* inst, int id) { return id + DBS_fixture_free(inst); }

static int DBS_fixture_multiline(DB_INSTANCE* inst, int (*each)(DB_INSTANCE*, int),
                                 int count) {
  return each(inst, count);
}

// The store's own spelling of a DBS_ name is no fault.
int fixture_store_vyr_id_get(DB_INSTANCE* inst) { return DBS_fixture_multiline(inst, nullptr, 0); }
