// Helpers shared by the shape library's sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "vyr/no_throw.h"
#include "vyr/shape/shape.h"

namespace vyr::kx {

// Measure value "not a number", kept in system units as this sentinel.
constexpr int64_t kMNan = std::numeric_limits<int64_t>::min();
// Largest system value: plane values stay exact in doubles below 2^53.
constexpr int64_t kMaxSystem = int64_t{1} << 53;
// Upper bound on points of one shape (keeps every count and offset in 32 bits).
constexpr int64_t kMaxPoints = 100'000'000;

// A shape in plane units while it is read from or written to a text or binary form.
struct PlaneShape {
  int32_t kind = KX_SHAPE_NIL;        // with KX_SHAPE_MULTIPART
  bool has_z = false, has_m = false;
  std::vector<int32_t> part_offsets;  // numparts + 1 (first subpart)
  std::vector<int32_t> subpart_offsets;  // numsubparts + 1 (first point)
  std::vector<double> xy, z, m;
  int32_t points() const { return static_cast<int32_t>(xy.size() / 2); }
  int32_t parts() const { return part_offsets.empty() ? 0 : static_cast<int32_t>(part_offsets.size()) - 1; }
  int32_t subparts() const {
    return subpart_offsets.empty() ? 0 : static_cast<int32_t>(subpart_offsets.size()) - 1;
  }
};

// A record the thread keeps from one shape to the next, so that a row allocates nothing
// once the record's arrays have grown, taken for a scope: at its end a record one huge
// shape grew (T::too_large()) is dropped, not kept for the shapes after it.
template <typename T>
class ThreadKept {
 public:
  ThreadKept() : s_(slot()) {}
  ~ThreadKept() {
    if (s_.too_large()) s_ = T{};
  }
  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;
  T& operator*() const { return s_; }
  T* operator->() const { return &s_; }

 private:
  static T& slot() {
    thread_local T s;
    return s;
  }
  T& s_;
};

// Grows the record's arrays (malloc family: the record is freed with free()).
int32_t reserve(COMPRESSED_FEATURE* s, int64_t points, int64_t subparts, int64_t parts,
                bool z, bool m);
// Empties the uncompressed form, keeping its buffers.
void clear_points(COMPRESSED_FEATURE* s);
// Record <- plane shape (checked for structure, converted to system units).
int32_t from_plane(const PlaneShape& p, COMPRESSED_FEATURE* s);
// Plane shape <- record.
int32_t to_plane(const COMPRESSED_FEATURE* s, PlaneShape* p);
// Structure checks of counts and offsets (not geometry).
int32_t check_structure(int32_t kind, int64_t npts, const std::vector<int32_t>& parts,
                        const std::vector<int32_t>& subparts);
// The same over the record's own arrays (sizes count the offsets, one more than the items).
int32_t check_structure(int32_t kind, int64_t npts, const int32_t* parts, size_t parts_size, const int32_t* subparts,
                        size_t subparts_size);
void compute_envelope(COMPRESSED_FEATURE* s);

// A shape as arrays: the shape itself when its arrays are current, else a decoded copy
// of its transfer form that lives as long as the view.
class ActiveView {
 public:
  explicit ActiveView(const COMPRESSED_FEATURE* s);
  ~ActiveView();
  ActiveView(const ActiveView&) = delete;
  ActiveView& operator=(const ActiveView&) = delete;
  const COMPRESSED_FEATURE* shape() const { return shape_; }
  int32_t rc() const { return rc_; }

 private:
  const COMPRESSED_FEATURE* shape_;
  // Set only when the view decodes: a view of a shape whose arrays are current, the
  // common case, costs no clearing of a record.
  COMPRESSED_FEATURE tmp_;
  bool owned_ = false;
  int32_t rc_ = KX_SUCCESS;
};

// Runs an export's body so that no exception leaves the library: running out of memory
// gives oom, anything else KX_FAILURE.
template <typename F>
int32_t guarded(int32_t oom, F&& body) noexcept {
  return vyr::no_throw(oom, KX_FAILURE, std::forward<F>(body));
}
// Rings (plane units) grouped into polygons: a ring covered by an earlier outer ring is
// its hole. verify: refuse an invalid result with its ring fault.
int32_t polygon_from_rings(int32_t count, int32_t ring_count, const int32_t* offsets,
                           const double* xy, const double* z, const double* m, bool verify,
                           COMPRESSED_FEATURE* shape);
int32_t base_kind(int32_t kind);
// True when an area's rings plainly pass every validity rule (area_check.cpp): a yes
// that GEOS's own check would give too; false is no verdict.
bool area_plainly_valid(const COMPRESSED_FEATURE* s);

}  // namespace vyr::kx
