// A store that keeps the old shape: DBS_ functions its methods forward to.
#pragma once

struct DB_INSTANCE;

// Declarations are no definitions.
int DBS_fixture_declared(DB_INSTANCE* inst);
int DBS_fixture_free(DB_INSTANCE* inst);

class FixtureStore {
 public:
  int pinfo_delete(DB_INSTANCE* inst) { return DBS_fixture_declared(inst); }
  int DBS_fixture_inline(DB_INSTANCE* inst) const { return inst ? 1 : 0; }
  int DBS_fixture_method(DB_INSTANCE* inst, int id);
};
