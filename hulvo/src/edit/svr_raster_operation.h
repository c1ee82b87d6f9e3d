// Raster values that travel with the rows of a stream. An insert of a row with a raster
// value reads the raster column id and the raster attribute from the client, creates the
// raster and its bands, sends the band list, receives buffers of tiles, writes them on a
// writer thread and builds the pyramids. Everything it writes commits or rolls back with
// the row.
//
// Exchange after the row's values (request 60): the client sends a long raster column id
// and the attribute; the server answers a long band count and the band records (a
// negative count is a refusal: the request's code follows). The client then sends tile
// buffers: a long error code of its own (non-zero ends the raster), a long last flag, a
// long tile count, and per tile its band id, level, row and column as longs and its bytes
// as a block (long length, bytes). The server acknowledges each buffer that is not the
// last with a long 0, or answers a failure's code in its place; the request's code ends it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <vyr/core/raster_pyramid.h>
#include <vyr/core/raster_tile.h>

#include "raster/svr_raster.h"

struct SVR_STREAM;

class svrRasterOperation : public chObject {
 public:
  explicit svrRasterOperation(SVR_STREAM* s);
  ~svrRasterOperation() override;
  virtual void run() = 0;
  virtual void undo() {}
  virtual void finish() {}
  // Tells the client about a failure as far as the exchange lets it (see above).
  void raster_operation_report_error(int32_t code);
  // The first raster column of the row with a value, or -1.
  int32_t raster_operation_find_column() const;

  // 0 idle, 1 arguments read, 2 band list sent, 3 a buffer received, 4 waiting for one.
  int32_t channelState = 0;

 protected:
  void raster_operation_read_arguments();
  void raster_operation_send_bands();
  // Throws the code after keeping the server's own message in the stream's error.
  [[noreturn]] void raster_operation_fail_with(int32_t code, const char* message);

  SVR_STREAM* stream;
  SVR_HANDLE* server;
  QO_RASTERCOLUMN rasterColumn{};
  KxCoordRef* columnRef = nullptr;  // the column's coordinate reference, when it has one
  int32_t compressionQuality = 0;
  int32_t columnIndex = -1;
  int32_t rasterId = 0;
  QO_RASTERATTRIBUTE attribute{};
  std::vector<QO_RASTERBAND> bands;
  // Serialises the back-end calls the operation's threads make on the stream.
  std::mutex streamLock;
};

class svrRasterInsert : public svrRasterOperation {
 public:
  using svrRasterOperation::svrRasterOperation;
  void run() override;
  // The row failed: its new raster goes with its bands and tiles, where the back-end
  // committed them as they were written (the rollback took back the rest).
  void undo() override;

 protected:
  // The attribute's band count, size, tiling, pixel type, pyramid and origin, refused
  // before anything is made.
  void checkAttribute();
  void checkOrigin();
  QO_RASTERBAND bandShape() const;
  // The raster's definition, then its bands (createBands) for rasterId. Every id is
  // drawn before anything is written: a generator made at its first draw must not end
  // the transaction the raster's rows are in.
  void createRaster();
  // A GeoRaster value's bands are numbered 1, 2, ... within it (the back-end stores a
  // block under its band's number); other columns draw them from the generator.
  std::vector<int32_t> newBandIds();
  void createBands(const std::vector<int32_t>& bandIds);
  void setRowValue();
  struct ReceivedTile {
    int32_t band, level, row, column;
    std::vector<unsigned char> data;  // 4 bytes of room for the stored length, then the tile
  };
  // The client's tiles, written as they came on a writer thread.
  void receiveTiles();
  // One buffer of the client's (its own code thrown when it gave up), every tile read
  // whatever it holds so that the channel stays in step. mosaic: level 0 only, and a tile
  // may be empty (no bytes); changed, when given, grows by the level-0 positions.
  void receiveBuffer(std::vector<ReceivedTile>* tiles, bool* last, bool mosaic, IntEnvelope* changed);
  // The whole pyramid of every band, or with changed only its tiles above that region
  // (the stored ones there set aside first).
  void buildPyramids(const IntEnvelope* changed = nullptr);
  int32_t maxTileSize() const;
  // The pyramid levels band i had stored before this operation (its own highest level
  // unless keptLevels says otherwise).
  int32_t storedLevels(size_t band) const;

  // Per band, the level a pyramid-only update builds from (-1: nothing to build); empty
  // for a whole build.
  std::vector<int32_t> rebuildFrom;
  int32_t pyramidsSetAside = 0;  // bands whose stored pyramid over the region is set aside
  // A mosaic's tile deletes the tile at its position instead of setting it aside (that
  // tile was written by this operation).
  bool dropReplaced = false;
  std::vector<int32_t> keptLevels;  // per band, when a mosaic grew the raster
};

// The raster value of a row a stream updates (requests 62 and 63), changed before the
// row itself: a new raster for a row that had none, new bands for the row's raster, or a
// mosaic of new tiles over the stored ones (growing the raster when they reach past it)
// with the pyramid rebuilt above them. Everything commits or rolls back with
// the row; the hooks cover what the rollback cannot.
class svrRasterUpdate : public svrRasterInsert {
 public:
  svrRasterUpdate(SVR_STREAM* s, bool by_id) : svrRasterInsert(s), byId(by_id) {}
  void run() override;
  void undo() override;
  void finish() override;

  bool noRowUpdate = false;  // the row itself need not be rewritten

 private:
  void newRaster();
  // GeoRaster: the pyramid is rebuilt by the back-end in the row's value; a replacement
  // writes a new value with its blocks and builds no pyramid.
  void geoRasterPyramid();
  void geoRasterReplace();
  // The row's raster keeps its id and takes new bands; the old ones go once the row is
  // updated, and come back attached on a failure.
  void replaceBands();
  // -303 with the reason when the new tiles cannot go over the stored bands.
  void checkMosaic();
  void mosaic();
  // A mosaic's tiles, on the request thread: each takes the place of the stored tile at
  // its position (set aside, or deleted with dropReplaced); one with a mask is merged into
  // the stored pixels under it first, an empty one changes nothing.
  void mergeTiles(IntEnvelope* changed);
  void mergeTile(ReceivedTile& tile);
  // The level-0 tiles of band b the attribute's extent covers.
  IntEnvelope newWindow(const QO_RASTERBAND& b) const;
  // Bands wider or higher than this many pixels are probed for stored tiles first.
  static constexpr int32_t kProbedBandPixels = 1999;
  std::vector<int32_t> noneStored;  // bands with no stored tile in the new window
  // A mosaic that reaches past the stored extent makes the bands larger; the cells the
  // bands grew by to the left and up.
  bool growBands(int32_t* left = nullptr, int32_t* up = nullptr);
  // A mosaic that grows left or up: the stored tiles are set aside and written again at
  // their new place on the grown grid; the whole pyramid is built again.
  void shiftedMosaic();
  void shiftStoredTiles(size_t band, int32_t left, int32_t up);
  void settleShifted(bool restore);
  // Over the set-aside tiles of a mosaic: live = restore them in place of the new ones,
  // else drop them.
  void settleSetAside(bool restore, const IntEnvelope& changed);
  // New pyramid levels, interpolation or skip flag for the stored bands: the levels that
  // stay are kept, the others set aside and built again from the stored tiles.
  void pyramidOnly();
  // New definitions for the stored bands, one band record each from the client.
  void bandDefinitions();
  // New objects and statistics for the stored bands, from the attribute.
  void bandObjects();
  void runKind();
  int32_t bandRecordsDue = 0;  // band records the client sends that are not read yet

  // ST_Raster: the row's value holds the bands, no band definitions are stored.
  bool valueKeepsBands() const { return raster_storage_kind(rasterColumn) == kRasterStorageStRaster; }

  bool byId;
  std::function<void()> failureHook, successHook;
  std::vector<QO_RASTERBAND> oldBands;
  size_t shiftedBands = 0;  // bands whose stored tiles a shifted mosaic set aside
  // Reused by the merges of one mosaic: the masks, the stored tile and the merged one.
  RasterBitmap mergeBitmap;
  std::vector<unsigned char> mergeStored, mergeCoded;
};
