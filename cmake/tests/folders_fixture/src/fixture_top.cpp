// An export directly in src/, outside every folder.
struct DB_INSTANCE;

extern "C" int DB_fixture_at_top(DB_INSTANCE* inst) { return inst ? 0 : 1; }
