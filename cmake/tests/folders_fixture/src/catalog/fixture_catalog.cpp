// An export outside its folder, one on the moves list, one whose parameters take two
// lines and a call that is no definition.
#include "catalog/fixture_catalog.h"

extern "C" {

int DB_fixture_astray(DB_INSTANCE* inst) { return DB_fixture_home(inst); }

int DB_fixture_pending(DB_INSTANCE* inst) { return inst ? 1 : 0; }

int DB_fixture_multiline(DB_INSTANCE* inst,
                         int n) {
  // DB_fixture_declared(inst) { is a comment
  return n + DB_fixture_home(inst);
}

int DB_fixture_declared(DB_INSTANCE* inst);

}  // extern "C"
