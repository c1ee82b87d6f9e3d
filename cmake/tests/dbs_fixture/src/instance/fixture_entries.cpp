// A listed DBS_ export: the one kind of DBS_ function a back-end defines.
struct DB_INSTANCE;

extern "C" int DBS_fixture_export(DB_INSTANCE* inst) { return inst ? 0 : -1; }
