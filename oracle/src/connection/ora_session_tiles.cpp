// The session's buffered tiles as the layers below the raster folder reach them.
#include "connection/ora_instance.h"

namespace vyr::ora {

namespace {
OraSessionTiles g_session_tiles{};
}  // namespace

OraSessionTilesRegistration::OraSessionTilesRegistration(const OraSessionTiles& calls) { g_session_tiles = calls; }

int db_raster_send_session_tiles(DB_INSTANCE* inst) {
  return g_session_tiles.send ? g_session_tiles.send(inst) : 0;
}

void db_raster_drop_session_tiles(DB_INSTANCE* inst) {
  if (g_session_tiles.drop) g_session_tiles.drop(inst);
}

}  // namespace vyr::ora
