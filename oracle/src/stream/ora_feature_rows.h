// Rows of a binary layer's feature table F<n>: the texts of their insert, update and
// points-locator select per storage kind (compressed feature in LONG RAW or BLOB, OGC
// WKB written through a locator), the row ids bound into the locator select's slots,
// and the stream's running envelope of written shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::ora {

// Layer flags of the storage kinds and the annotation text column.
constexpr int32_t kStorageBinary = 0x1000000;   // VYRBINARY: LONG RAW
constexpr int32_t kStorageLob = 0x10000000;     // VYRLOB: BLOB
constexpr int32_t kStorageWkb = 0x2000000;      // OGCWKB: BLOB through a locator
constexpr int32_t kLayerAnnotationText = 0x200000;
// Slots of the points-locator select of a batch update.
constexpr int32_t kLocatorBatchSlots = 100;

// The storage kind of layer flags: one of the three, or 0 for another storage.
int32_t db_feature_storage_kind(int32_t eflags);

// The statement texts on the qualified feature table; empty for a storage that is none
// of the three kinds (the callers answer -196).
// The insert of the insert stream (fid bound; OGCWKB inserts EMPTY_BLOB() and returns
// the row id).
std::u16string db_ora_insert_feature_sql(const std::u16string& table, int32_t eflags);
// The insert of a shape given to a row that had none.
std::u16string db_ora_insert_row_feature_sql(const std::u16string& table, int32_t eflags);
// The update of `count` rows by row id, :row0 to :row<count-1>.
std::u16string db_make_update_features_sql(const std::u16string& table, int32_t eflags, int32_t count);
// The update of one row by fid.
std::u16string db_make_update_feature_sql(const std::u16string& table, int32_t eflags);

// The select that locks the points locators of the rows just written, `slots` row-id
// placeholders :r0 on. Oracle takes FOR UPDATE after ORDER BY only.
std::u16string db_ora_locator_select_sql(const std::u16string& table, int32_t slots);

// One row-id bind of the locator select: its text and indicator (-1 NULL).
struct OraRowIdSlot {
  std::u16string rowid;
  int16_t indicator;
};
// The slots' values: the `count` row ids given, then NULL slots (18 blanks) up to
// `slots`. -66 when count exceeds slots.
int db_ora_locator_slots(const std::vector<std::u16string>& rowids, int32_t slots, std::vector<OraRowIdSlot>* out);

// The running envelope of written shapes: min x, min y, max x, max y, min z, min
// measure, max z, max measure (layer coordinates).
struct OraEditEnvelope {
  double v[8];
};
// Grows `env` by one feature's x/y envelope and z and measure ranges (min z, min m,
// max z, max m): an empty stream axis takes the feature's; a layer without z or
// measures keeps 0 and 0 there; measures NaN at both ends leave the range.
void db_stream_extend_edit_envelope(OraEditEnvelope* env, bool has_z, bool has_m, const double xy[4],
                                    const double zm[4]);

}  // namespace vyr::ora
