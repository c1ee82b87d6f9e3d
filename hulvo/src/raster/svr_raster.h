// Raster requests: request objects for raster columns (129-136), bands (137-141, 249)
// and rasters (142-146). Each entry builds its object on its own stack, the object reads
// its arguments, works through the back-end's raster exports and throws an int product
// code on failure; the entry turns the code into its result.
#pragma once

#include <cstdint>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/core/raster.h>
#include <vyr/raster_column_record.h>
#include <vyr/raster_records.h>
#include <vyr/reginfo.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// The channel side of a request object: typed reads and writes that throw their code.
class chObject {
 public:
  explicit chObject(VYR_CHANNEL* channel = nullptr) : channel_(channel) {}
  virtual ~chObject() = default;
  chObject(const chObject&) = delete;
  chObject& operator=(const chObject&) = delete;

  virtual void readRasterBand(QO_RASTERBAND* band);
  int32_t readLong();
  void readSafeString(VYRWCHAR* buffer, int32_t limit);
  void readRaster(QO_RASTER* raster);
  void readRasterColumn(QO_RASTERCOLUMN* column);
  void writeLong(int32_t value);
  // The length as a long, then that many bytes.
  void writeBlock(const void* data, int32_t length);
  void writeRaster(const QO_RASTER& raster);
  void writeRasterBand(const QO_RASTERBAND& band);
  void writeRasterBandList(const QO_RASTERBAND* bands, int32_t count);
  void writeRasterBandList(const std::vector<QoRasterBand>& bands);
  void writeRasterColumn(const QO_RASTERCOLUMN& column);
  void writeRasterColumnList(const QO_RASTERCOLUMN* columns, int32_t count);

 protected:
  VYR_CHANNEL* channel_;
};

// The definition writes of one raster or band request: committed at the end unless the
// user's transaction is open (which then holds them), rolled back when the request fails.
class RasterWrite {
 public:
  explicit RasterWrite(SVR_HANDLE* h) : h_(h) {}
  ~RasterWrite();
  RasterWrite(const RasterWrite&) = delete;
  RasterWrite& operator=(const RasterWrite&) = delete;
  // 0, or the failed commit's code (the writes rolled back).
  int32_t commit();

 private:
  SVR_HANDLE* h_;
  bool done_ = false;
};

// The checks every raster request object shares; each throws its code.
class svrObject : public chObject {
 public:
  explicit svrObject(SVR_HANDLE* h) : chObject(h->channel), instance(h->instance), server(h) {}

  void svr_object_check_readonly() const;
  void svr_object_check_identifier(const VYRWCHAR* name) const;
  // Every part of the name checked; a foreign owner refused (-96); the name becomes its
  // table part.
  void svr_object_check_table_name(VYRWCHAR* table, int32_t capacity) const;
  // Each part of a table name the client gave follows the identifier rule.
  void checkNameParts(const VYRWCHAR* table) const;
  // -432 for an archive's history table; the registration (or zeroes) into reg.
  void svr_object_check_history_table(const VYRWCHAR* table, DB_REGINFO* reg) const;
  // -289 for a protected table (0x200) without an id list on the connection: the
  // column's table looked up, or the registration at hand.
  void svr_raster_check_table(const QO_RASTERCOLUMN& column) const;
  void svr_rastercolumn_check_schema(const DB_REGINFO& registration) const;
  // Back-end failure: the detail goes to the connection's error record, then the throw.
  void fail(int32_t rc) const;
  void sendCode(int32_t rc) const { send_return_code(server, rc); }
  // The column of an id without its coordinate reference (the detail kept on failure).
  void columnById(int32_t rastercolumn_id, QO_RASTERCOLUMN* column) const;
  // A column a write request changes: not on a read-only connection, the user may update.
  void writableColumn(int32_t rastercolumn_id, QO_RASTERCOLUMN* column) const;
  // The user's privileges on the column's table hold `needed` (-25 otherwise).
  static void checkPrivilege(const QO_RASTERCOLUMN& column, int32_t needed);

  DB_INSTANCE* instance;
  SVR_HANDLE* server;
  bool checkRegistration = true;
};

class svrRaster : public svrObject {
 public:
  using svrObject::svrObject;
  void create();
  void remove();
  void getInfo();
  void attach(bool detach);
};

class svrRasterBand : public svrObject {
 public:
  explicit svrRasterBand(SVR_HANDLE* h);
  ~svrRasterBand() override;

  void alter();
  // What alter does to a band record after reading it: statistics computed when asked,
  // the objects stored, the definition written. Commits nothing.
  void band_definition_update(QO_RASTERBAND& band, const QO_RASTERCOLUMN& column);
  void create();
  void remove();
  void getInfo();
  void getList();
  void getSerializedObject();

  // The statistics of the band's pixels at `level` stored as its kind-2 object; the
  // tiles are decoded and counted on `workers` threads (-316 a compression the codecs
  // cannot read, -311 no valid pixel).
  void band_statistics_compute(const QO_RASTERBAND& band, int32_t level, int32_t workers);

  // The band's stored objects into the record, which owns them: all of them, or only
  // the statistics.
  void band_objects_load(QO_RASTERBAND* band);
  void band_statistics_load(QO_RASTERBAND* band);
  // The record's objects stored, each under its kind.
  void band_objects_store(const QO_RASTERBAND& band);
  // One stored object with the length its header gives; empty when none is stored or
  // the header claims more than was stored.
  std::vector<unsigned char> band_object_fetch(int32_t rastercolumn_id, int32_t raster_id, int32_t rasterband_id,
                                               int32_t kind);

  int32_t processorCount;

 private:
  void band_object_store(const QO_RASTERBAND& band, int32_t kind, const unsigned char* data, int32_t length);
  // Kinds 5-9 are stored behind a 4-byte length of their own.
  void band_object_store(const QO_RASTERBAND& band, int32_t kind, const SerializedObject& object, bool prefixed);
  bool band_object_load(const QO_RASTERBAND& band, int32_t kind, SerializedObject* target, bool drop_prefix);

  std::vector<QoRasterBand> bandList;
};

class svrRasterColumn : public svrObject {
 public:
  explicit svrRasterColumn(SVR_HANDLE* h);
  ~svrRasterColumn() override;

  void create();
  void alter();
  void remove();
  void getById();
  void getByName();
  void getList();
  // The table's raster column dropped (drop) or emptied; column null: the table's only one.
  void removeForTable(const VYRWCHAR* table, const VYRWCHAR* column, bool drop);
  // The business table's raster column repeated on its history table (the history
  // registration gets 0x40); a failure undoes this pass and is thrown.
  void rastercolumn_create_for_history(const DB_REGINFO& business, const DB_REGINFO& history);
  // The raster column of a history table whose archive was not switched on after all.
  void removeForHistory(const VYRWCHAR* history_table);
  // The raster column of a new view, over the base column `base_id`: views of its side
  // tables, registered on the view; a failure undoes it and is thrown.
  void createForView(const VYRWCHAR* view, const VYRWCHAR* column, int32_t base_id);

 private:
  // `given`: the registration the column's table has, in place of the one looked up.
  void createPass(const DB_REGINFO* given = nullptr);
  // views: the side tables are views of the base column's (no user-table change).
  void registerColumn(const DB_REGINFO* registration, bool views = false);
  void undoCreate(bool views = false);
  void alterOne(const QO_RASTERCOLUMN& request);
  void removeOne(const VYRWCHAR* table, const VYRWCHAR* column, bool drop);
  void readStored(const VYRWCHAR* table, const VYRWCHAR* column, QO_RASTERCOLUMN* out, KxCoordRef** coordref);

  QO_RASTERCOLUMN record{};
  DB_REGINFO registration{};
  bool tablesCreated = false;
  bool definitionInserted = false;
  bool passCommitted = false;
  bool multiversioned = false;
  QO_RASTERCOLUMN* columnList = nullptr;
  int32_t columnCount = 0;
};

// A channel or back-end code thrown as it is.
inline void raster_must(int32_t rc) {
  if (rc != 0) throw int(rc);
}

// Storage kind of a raster column (mask bits 16-17): 2 GeoRaster, 3 ST_Raster, else the
// engine's block tables.
inline int32_t raster_storage_kind(const QO_RASTERCOLUMN& c) { return (c.rastercolumn_mask >> 16) & 3; }
constexpr int32_t kRasterStorageGeoRaster = 2;
constexpr int32_t kRasterStorageStRaster = 3;

// The highest raster or band id stored for the column (the id generators' start), or the
// back-end's code; `user` is the instance.
int32_t raster_highest_id(void* user, const QO_RASTERCOLUMN* column);
int32_t rasterband_highest_id(void* user, const QO_RASTERCOLUMN* column);

// New ids from the column's generators; -237 (raster) or -236 (band) for none.
int32_t raster_new_id(SVR_HANDLE* h, const QO_RASTERCOLUMN& column);
int32_t rasterband_new_id(SVR_HANDLE* h, const QO_RASTERCOLUMN& column);

// Runs `work`, sends its code and rethrows a failure: results follow only a 0.
template <class Work>
void raster_answer(const svrObject& o, Work work) {
  int32_t code = 0;
  try {
    work();
  } catch (int c) {
    code = c;
  }
  o.sendCode(code);
  if (code != 0) throw int(code);
}

// The extern entries of the request handlers; each answers 0 or the caught code.
extern "C" {
int32_t raster_create(SVR_HANDLE* h);
int32_t raster_delete(SVR_HANDLE* h);
int32_t raster_get_info(SVR_HANDLE* h);
int32_t rasterband_attach(SVR_HANDLE* h);
int32_t rasterband_detach(SVR_HANDLE* h);
int32_t rasterband_alter(SVR_HANDLE* h);
int32_t rasterband_create(SVR_HANDLE* h);
int32_t rasterband_delete(SVR_HANDLE* h);
int32_t rasterband_get_info(SVR_HANDLE* h);
int32_t rasterband_get_list(SVR_HANDLE* h);
int32_t rasterband_get_serialized_object(SVR_HANDLE* h);
int32_t rastercolumn_alter(SVR_HANDLE* h);
int32_t rastercolumn_create(SVR_HANDLE* h);
int32_t rastercolumn_delete(SVR_HANDLE* h);
int32_t rastercolumn_get_by_id(SVR_HANDLE* h);
int32_t rastercolumn_get_by_name(SVR_HANDLE* h);
int32_t rastercolumn_get_list(SVR_HANDLE* h);
int32_t rastercolumn_delete_for_table(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t drop);
int32_t rastercolumn_create_for_view(SVR_HANDLE* h, const VYRWCHAR* view, const VYRWCHAR* column, int32_t base_id);
}
// Requests 135 and 136 after the handler read their arguments.
int32_t rastercolumn_grant_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t privileges,
                                  int32_t grant, const VYRWCHAR* user);
int32_t rastercolumn_revoke_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t privileges,
                                   const VYRWCHAR* user);

// The raster column, band and raster requests (raster/raster_requests.cpp).
extern const SvrRequestEntry svr_raster_requests[];
extern const int32_t svr_raster_request_count;
// The tile query of a stream (raster/raster_query.cpp): request 149 after the stream id (the
// code for the handler to send), request 147 after the stream id (one buffer, no code),
// and its end with the stream's statement or the stream itself.
int32_t raster_query_start(SVR_STREAM* s);
int32_t raster_query_fetch(SVR_STREAM* s);
void raster_query_free(SVR_STREAM* s);
// The tile queries of a stream (raster/raster_query.cpp).
extern const SvrRequestEntry svr_raster_query_requests[];
extern const int32_t svr_raster_query_request_count;
