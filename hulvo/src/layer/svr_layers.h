// Layer workers: creation, alteration, removal and truncation, lookup and listing,
// envelopes and statistics, and the helpers they share (feature ids, view layers, the
// layer lock and transaction guards). Request handlers are in layer_requests.cpp.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>
#include <vyr/chan/layer_codecs.h>
#include <vyr/layer_record.h>
#include <vyr/reginfo.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// eflags bits the layer workers test.
#define LAYER_SHAPE_KINDS 0x4001F          // point, line, simple line, area, multipart, nil
#define LAYER_SHAPE_PROPERTIES 0x90000     // z values and measures: fixed once created
#define LAYER_EXISTING_STORAGE 0x20        // a DBMS spatial table registered as a layer
#define LAYER_HIGH_PRECISION 0x80
#define LAYER_LOAD_ONLY 0x100000
#define LAYER_ANNOTATION 0x200000
#define LAYER_FIXED_0x400000 0x400000
#define LAYER_STORAGE_SECOND_TYPE 0x800000
#define LAYER_STORAGE_BINARY_A 0x1000000
#define LAYER_STORAGE_BINARY_B 0x2000000
#define LAYER_STORAGE_BINARY_C 0x10000000
#define LAYER_STORAGE_BINARY (LAYER_STORAGE_BINARY_A | LAYER_STORAGE_BINARY_B | LAYER_STORAGE_BINARY_C)
#define LAYER_STORAGE_DBMS_TYPES 0x8008000
#define LAYER_STORAGE_MASK 0x1F808000
#define LAYER_OVER_VIEW 0x20000000
#define LAYER_NO_INDEX 0x40000000
// layer_mask bits.
#define LAYER_MASK_DEFAULT_PRECISION 0x4
#define LAYER_MASK_SECONDARY_REF 0x8
#define LAYER_MASK_INDEX_OPTION 0x20
// Coordinate-reference flag asking for the server's default precision.
#define LAYER_REF_DEFAULT_PRECISION 0x2

// The empty extent and ranges, and the marker of request 5 for "set empty".
#define LAYER_EMPTY_MIN 9.999e35
#define LAYER_EMPTY_MAX (-9.999e35)
#define LAYER_MARKER_MIN 2147483647.0
#define LAYER_MARKER_MAX (-2147483647.0)

// An update lock on a layer, released when the guard goes unless kept.
class LayerUpdateLock {
 public:
  explicit LayerUpdateLock(SVR_HANDLE* h) : h_(h) {}
  ~LayerUpdateLock() { release(); }
  LayerUpdateLock(const LayerUpdateLock&) = delete;
  LayerUpdateLock& operator=(const LayerUpdateLock&) = delete;
  int32_t take(int32_t layer_id);
  void release();
  bool held() const { return held_; }

 private:
  SVR_HANDLE* h_;
  int32_t layer_id_ = 0;
  bool held_ = false;
};

// The connection's update transaction for one worker: started unless the client has one
// open, rolled back when the guard goes without a commit.
class LayerTransaction {
 public:
  explicit LayerTransaction(SVR_HANDLE* h) : h_(h) {}
  ~LayerTransaction() { rollback(); }
  LayerTransaction(const LayerTransaction&) = delete;
  LayerTransaction& operator=(const LayerTransaction&) = delete;
  int32_t start();
  int32_t commit();
  void rollback();
  // A worker called next commits or undoes the transaction itself.
  void release_to_caller() { open_ = false; }
  bool open() const { return open_; }

 private:
  SVR_HANDLE* h_;
  bool open_ = false;
};

// ---- creation ----
int32_t layer_create(SVR_HANDLE* h, QO_LAYER* layer, int32_t size_a, int32_t size_b);
int32_t layer_create_storage(SVR_HANDLE* h, QO_LAYER* layer, int32_t size_a, int32_t size_b, int32_t versioned);
// The layer of an archiving multiversioned table repeated on its history table.
int32_t layer_create_for_history(SVR_HANDLE* h, const DB_REGINFO* business, const QO_LAYER* layer);

// ---- alteration (mode 1 the client's change, 0 the extent merge of a stream) ----
int32_t layer_change(SVR_HANDLE* h, QO_LAYER* layer, int32_t mode);
int32_t layer_alter(SVR_HANDLE* h, QO_LAYER* layer, int32_t mode, DB_REGINFO* registration,
                    LayerUpdateLock* lock, LayerTransaction* trans);
int32_t layer_alter_shape_kinds(SVR_HANDLE* h, const QO_LAYER* layer, int32_t current_eflags);
// On failure `restored` is 1 when the layer was put back (its old index, or load-only
// mode) and that state is to be committed.
int32_t layer_regenerate_spatial_index(SVR_HANDLE* h, const QO_LAYER* current, QO_LAYER* layer, int32_t* indexed,
                                       int32_t* restored);
int32_t layer_set_io_mode(SVR_HANDLE* h, QO_LAYER* layer, int32_t index_changed, int32_t load_only);

// ---- removal (mode 0 truncate, else delete) ----
int32_t layer_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode);
int32_t layer_delete_core(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode,
                          const DB_REGINFO* registration);
// After the table was dropped (mode 1) or truncated (mode 0).
int32_t layer_remove_for_table(SVR_HANDLE* h, const QO_LAYER* layer, int32_t mode);

// ---- lookup, listing, envelopes, statistics ----
// The records belong to the back-end's layer cache.
int32_t layer_get_by_id(SVR_HANDLE* h, int32_t layer_id, QO_LAYER** layer);
int32_t layer_get_by_name(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer);
// The list buffer: count + 1 slots of layer, coordinate reference and text, one
// allocation freed with layer_list_free.
int32_t layer_list(SVR_HANDLE* h, QO_LAYER** list, int32_t* count);
void layer_list_free(QO_LAYER* list, int32_t count);
int32_t svr_layer_get_stats(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, DB_LAYER_STATS* stats);
int32_t svr_layer_get_spatial_index_stats(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                          QO_SI_STATS* stats);
// The extent of a layer's rows that the search selects (minimum x, y, maximum x, y, then
// minimum and maximum z), in the default transaction, which stays open.
int32_t svr_layer_calculate_envelope(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t option,
                                     const DB_SQL_CONSTRUCT* search, double extent[6]);
// The same over the rows of a log file; the default transaction is committed.
int32_t svr_log_get_envelope(SVR_HANDLE* h, const VYRWCHAR* name, const DB_SQL_CONSTRUCT* search,
                             double extent[6]);
// Grants on the table of a layer the connection's user may read.
int32_t svr_layer_grant_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mask,
                               int32_t grant_option, const VYRWCHAR* user);
int32_t svr_layer_revoke_access(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mask,
                                const VYRWCHAR* user);

// ---- shared helpers ----
int64_t layer_fid_range(SVR_HANDLE* h, int32_t layer_id, int64_t n);
int64_t layer_fid_reset(SVR_HANDLE* h, int32_t layer_id);
// The feature-id start for a new sequence: minimum_id - 1.
int64_t fid_start_from_minimum(const QO_LAYER* layer);
// Every view layer built on the layer, directly or through other view layers,
// breadth-first; malloc'ed, null when none.
int32_t view_layer_ids_collect(SVR_HANDLE* h, int32_t layer_id, int32_t* count, int32_t** ids);
int32_t view_layers_drop(SVR_HANDLE* h, int32_t layer_id, int32_t unregister);
// The table's qualified name from a layer record's names.
void layer_qualified_name(const QO_LAYER* layer, VYRWCHAR* out);
bool layer_extent_inverted(const QO_LAYER* l);

// The layer requests (layer/layer_requests.cpp).
extern const SvrRequestEntry svr_layer_requests[];
extern const int32_t svr_layer_request_count;
