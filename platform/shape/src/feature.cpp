// Compressed features: the transfer form of a shape (layout in docs/shape-formats.md).
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "vyr/core/varint.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "internal.h"

using namespace vyr::kx;

namespace {

// Packs a shape's arrays into one block of bytes and reads them back. After a fixed header come
// variable-length integers for the entity, the counts, the part and subpart lengths and the
// coordinate differences, then optional annotation text and CAD bytes. MUB_feature_compress writes
// this order into f->data and decode reads it, so a change to one needs the same change in the
// other. Uncompressing fills the record itself, while ActiveView and the annotation and CAD
// readers run decode on a temporary record that borrows the data pointer.
constexpr int32_t kOom = QO_CORE_OUT_OF_MEMORY;  // -999 of the core library

// Byte sink for the encoder: a scratch buffer of the thread sized once for the worst case,
// so that encoding a row allocates nothing once the buffer has grown.
struct Sink {
  // The buffer belongs to the thread, so two Sinks alive at once on one thread would overwrite
  // each other. Writing starts again at the front, over whatever an earlier row left there.
  explicit Sink(size_t most) : buf(scratch()) {
    if (buf.size() < most) buf.resize(most);
    p = buf.data();
  }
  ~Sink() {
    // A huge shape's worst case is not kept for the rows after it.
    if (buf.size() > kKeep) std::vector<uint8_t>().swap(buf);
  }
  void v64(int64_t v) { p = MUB_encode_varINT64(v, p, buf.data() + buf.size()); }
  // Raw writes have no bounds check: the size given to the constructor must already include every
  // byte written here and in bytes().
  void byte(uint8_t v) { *p++ = v; }
  void bytes(const uint8_t* b, size_t n) {
    if (n) std::memcpy(p, b, n);
    p += n;
  }
  size_t size() const { return static_cast<size_t>(p - buf.data()); }
  const uint8_t* data() const { return buf.data(); }

 private:
  static constexpr size_t kKeep = size_t{1} << 20;
  static std::vector<uint8_t>& scratch() {
    thread_local std::vector<uint8_t> b;
    return b;
  }
  std::vector<uint8_t>& buf;
  uint8_t* p;
};

// Subtracts in unsigned arithmetic, where wrap-around is defined, so even values from opposite
// ends of the range give a difference that undelta reverses exactly. With prev starting at 0, the
// values 100, 103, 98 are stored as 100, 3, -5.
int64_t delta(int64_t cur, int64_t prev) {
  return static_cast<int64_t>(static_cast<uint64_t>(cur) - static_cast<uint64_t>(prev));
}
int64_t undelta(int64_t prev, int64_t d) {
  return static_cast<int64_t>(static_cast<uint64_t>(prev) + static_cast<uint64_t>(d));
}

// Bounded decoder over the body of a transfer form.
struct Source {
  const uint8_t* p;
  const uint8_t* end;
  // The position moves only after a successful read.
  bool v64(int64_t* v) {
    const uint8_t* n = MUB_decode_varINT64(p, end, v);
    if (!n) return false;
    p = n;
    return true;
  }
  // A count that the remaining bytes can hold at min_bytes per item.
  bool count(int64_t* v, int64_t min_bytes, int64_t limit) {
    if (!v64(v) || *v < 0 || *v > limit) return false;
    // Dividing the bytes left avoids an overflowing product and stops a tiny input from claiming a
    // huge array: with 9 bytes left at 2 per item, a count of 4 passes and 5 is refused.
    return min_bytes == 0 || *v <= (end - p) / min_bytes;
  }
};

// Makes room for size bytes but leaves data_size to the caller. The block never shrinks, and a
// failed realloc keeps the old block and its contents.
int32_t grow_data(COMPRESSED_FEATURE* f, int64_t size) {
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return KX_TOO_MANY_POINTS;
  if (size > f->data_capacity || !f->data) {
    // Asking for at least one byte keeps data non-null at size 0, where realloc may otherwise
    // return null.
    void* q = std::realloc(f->data, static_cast<size_t>(size > 0 ? size : 1));
    if (!q) return kOom;
    f->data = static_cast<uint8_t*>(q);
    f->data_capacity = static_cast<int32_t>(size);
  }
  return KX_SUCCESS;
}

// The cap ends the count for a text that fills all its units without a zero among them.
int32_t anno_length(const MUB_ANNO* a) {
  if (!a) return 0;
  int32_t n = 0;
  while (n < MUB_ANNO_TEXT_LEN && a->text[n]) ++n;
  return n;
}

// A non-zero result means there is no header to read and flags was not set; callers then fall back
// on the record or take the part as absent.
int32_t header_flags(const COMPRESSED_FEATURE* f, int32_t* flags) {
  if (!f || !f->data) return KX_NIL_SHAPE;
  const int64_t avail = f->data_size > 0 ? f->data_size : f->data_capacity;
  if (avail < MUB_COMP_HEADER_SIZE) return KX_TRUNCATED;
  *flags = f->data[4];
  return KX_SUCCESS;
}

// What decoding reads before it installs, kept by the thread (ThreadKept).
struct DecodeScratch {
  std::vector<int32_t> parts, subs;
  std::vector<int64_t> xy, zs, ms;
  // Two vectors are enough to test: zs and ms need at most half the entries of xy, and parts needs
  // no more than subs. For xy the limit of 131072 entries equals 65536 points.
  bool too_large() const {
    constexpr size_t keep = size_t{1} << 17;
    return xy.capacity() > keep || subs.capacity() > keep;
  }
};

// Decodes the transfer form into the record; nothing in the record changes on failure.
int32_t decode(COMPRESSED_FEATURE* f) {
  if (!f->data || f->data_size < MUB_COMP_HEADER_SIZE) return KX_TRUNCATED;
  int32_t n = 0;
  if (!MUB_decode_varLONG(f->data, f->data + f->data_size, &n)) return KX_TRUNCATED;
  if (n < 0) return KX_CORRUPT;
  // The sum is widened to 64 bits because n near the int32 limit would overflow it. Bytes after
  // the stated body are allowed and ignored.
  if (static_cast<int64_t>(n) + MUB_COMP_HEADER_SIZE > f->data_size) return KX_TRUNCATED;
  const uint8_t flags = f->data[4];
  // The flags are stored twice, in bytes 4 and 5, and must agree; bits above the low four are
  // refused. Version 0 counts as corrupt, while a version above the known one gets its own code
  // below.
  if (f->data[6] == 0 || f->data[7] != 0 || f->data[5] != flags || (flags & ~0x0f)) return KX_CORRUPT;
  if (f->data[6] > MUB_COMP_VERSION) return KX_VERSION_UNKNOWN;
  const bool z = flags & MUB_COMP_HDR_Z, m = flags & MUB_COMP_HDR_M;
  Source s{f->data + MUB_COMP_HEADER_SIZE, f->data + MUB_COMP_HEADER_SIZE + n};
  int64_t entity, npts, nparts, nsubs;
  if (!s.v64(&entity) || entity < 0 || entity > 0xffff) return KX_CORRUPT;
  // An encoded value takes at least one byte, so a point with Z needs 3 or more. The point count
  // is tested against this before any array is sized from it.
  const int64_t per_point = 2 + (z ? 1 : 0) + (m ? 1 : 0);
  if (!s.count(&npts, per_point, kMaxPoints) || !s.count(&nparts, 1, kMaxPoints) ||
      !s.count(&nsubs, 1, kMaxPoints))
    return KX_CORRUPT;
  // The arrays are read into the thread's scratch first: the record changes only once
  // everything has been read.
  ThreadKept<DecodeScratch> kept;
  DecodeScratch& sc = *kept;
  std::vector<int32_t>& parts = sc.parts;
  std::vector<int32_t>& subs = sc.subs;
  // Stored lengths become running offsets with a leading 0: subpart lengths 4 and 5 give 0, 4, 9,
  // so subpart i runs from entry i up to entry i + 1.
  parts.assign(1, 0);
  subs.assign(1, 0);
  for (int64_t i = 0; i < nparts; ++i) {
    int64_t d;
    if (!s.v64(&d) || d <= 0 || parts.back() + d > nsubs) return KX_CORRUPT;
    parts.push_back(static_cast<int32_t>(parts.back() + d));
  }
  for (int64_t i = 0; i < nsubs; ++i) {
    int64_t d;
    if (!s.v64(&d) || d <= 0 || subs.back() + d > npts) return KX_CORRUPT;
    subs.push_back(static_cast<int32_t>(subs.back() + d));
  }
  // Offsets are checked before any coordinate is read. A shape without points must have no parts,
  // no subparts and a nil entity, with or without the multipart bit.
  if (npts > 0) {
    int32_t rc = check_structure(static_cast<int32_t>(entity), npts, parts, subs);
    if (rc) return rc;
  } else if (nparts || nsubs || (entity & ~KX_SHAPE_MULTIPART) != KX_SHAPE_NIL) {
    return KX_CORRUPT;
  }
  std::vector<int64_t>& xy = sc.xy;
  std::vector<int64_t>& zs = sc.zs;
  std::vector<int64_t>& ms = sc.ms;
  xy.resize(size_t(2 * npts));
  zs.resize(size_t(z ? npts : 0));
  ms.resize(size_t(m ? npts : 0));
  // Running sums undo the encoder's differences; x and y each follow their own previous value.
  int64_t px = 0, py = 0;
  for (int64_t i = 0; i < npts; ++i) {
    int64_t dx, dy;
    if (!s.v64(&dx) || !s.v64(&dy)) return KX_TRUNCATED;
    xy[2 * i] = px = undelta(px, dx);
    xy[2 * i + 1] = py = undelta(py, dy);
  }
  // Heights come as one complete run, then measures, and each run restarts its sum at 0 just as
  // the encoder restarts prev.
  for (auto* arr : {z ? &zs : nullptr, m ? &ms : nullptr}) {
    if (!arr) continue;
    int64_t prev = 0;
    for (int64_t i = 0; i < npts; ++i) {
      int64_t d;
      if (!s.v64(&d)) return KX_TRUNCATED;
      (*arr)[i] = prev = undelta(prev, d);
    }
  }
  std::vector<VYRWCHAR> text;
  if (flags & MUB_COMP_HDR_ANNO) {
    int64_t len;
    // Each text unit takes two bytes, low byte first. The length limit also keeps the later memcpy
    // inside the annotation's text.
    if (!s.count(&len, 2, MUB_ANNO_TEXT_LEN)) return KX_CORRUPT;
    for (int64_t i = 0; i < len; ++i, s.p += 2)
      text.push_back(static_cast<VYRWCHAR>(s.p[0] | (s.p[1] << 8)));
  }
  const uint8_t* cad = nullptr;
  int64_t cad_len = 0;
  if (flags & MUB_COMP_HDR_CAD) {
    // A CAD flag with zero length is refused; the encoder sets the flag only for a size above 0.
    if (!s.count(&cad_len, 1, std::numeric_limits<int32_t>::max()) || cad_len == 0) return KX_CORRUPT;
    // This still points into f->data; the bytes are copied by MUB_set_cad_buffer during the
    // install.
    cad = s.p;
    s.p += cad_len;
  }
  // The body must be used up exactly; leftover bytes mean that its counts and its stated length
  // disagree.
  if (s.p != s.end) return KX_CORRUPT;

  // Everything read: install.
  int32_t rc = reserve(f, npts, nsubs, nparts, z, m);
  // reserve reports memory trouble with the shape code, while callers of these functions get the
  // core code.
  if (rc) return rc == KX_OUT_OF_MEMORY ? kOom : rc;
  if ((flags & MUB_COMP_HDR_ANNO) && !f->anno) {
    if (MUB_anno_create(&f->anno)) return kOom;
  }
  if (cad && MUB_set_cad_buffer(f, cad, static_cast<int32_t>(cad_len))) return kOom;
  if (npts) {
    std::memcpy(f->pts, xy.data(), xy.size() * sizeof(int64_t));
    if (z) std::memcpy(f->zs, zs.data(), zs.size() * sizeof(int64_t));
    if (m) std::memcpy(f->ms, ms.data(), ms.size() * sizeof(int64_t));
  }
  std::memcpy(f->part_offsets, parts.data(), parts.size() * sizeof(int32_t));
  std::memcpy(f->subpart_offsets, subs.data(), subs.size() * sizeof(int32_t));
  if (flags & MUB_COMP_HDR_ANNO) {
    // Clearing first removes an older, longer text and leaves a zero after the new one.
    MUB_initialize_anno(f->anno);
    if (!text.empty()) std::memcpy(f->anno->text, text.data(), text.size() * sizeof(VYRWCHAR));
  }
  f->numofpts = static_cast<int32_t>(npts);
  f->numparts = static_cast<int32_t>(nparts);
  f->numsubparts = static_cast<int32_t>(nsubs);
  f->entity = static_cast<int16_t>(entity);
  // Both bits are cleared first so that a reused record does not keep Z or M from its previous
  // shape.
  f->flags &= ~(KX_SF_HAS_Z | KX_SF_HAS_M);
  if (z) f->flags |= KX_SF_HAS_Z;
  if (m) f->flags |= KX_SF_HAS_M;
  compute_envelope(f);
  return KX_SUCCESS;
}

}  // namespace

namespace vyr::kx {

// An active shape is used as it is, and so is a null one or one without a full header. Anything
// else is decoded into tmp_, which leaves the const source unchanged.
ActiveView::ActiveView(const COMPRESSED_FEATURE* s) : shape_(s) {
  if (!s || (s->flags & KX_SF_ACTIVE) || !s->data || s->data_size < MUB_COMP_HEADER_SIZE) return;
  std::memset(&tmp_, 0, sizeof tmp_);
  tmp_.coordref = s->coordref;
  tmp_.fid = s->fid;
  tmp_.data = s->data;
  tmp_.data_size = s->data_size;
  // Even after a failure the view points at tmp_, so rc_ has to be consulted before the points are
  // used.
  rc_ = decode(&tmp_);
  tmp_.data = nullptr;  // borrowed
  tmp_.data_size = 0;
  tmp_.flags |= KX_SF_ACTIVE;
  owned_ = true;
  shape_ = &tmp_;
}

ActiveView::~ActiveView() {
  // A shape that was passed through still belongs to the caller and is not freed.
  if (owned_) MUB_comp_feature_free(&tmp_);
}

}  // namespace vyr::kx

extern "C" {

int32_t MUB_comp_feature_alloc(COMPRESSED_FEATURE* f, int32_t point_count, int32_t flags,
                               int32_t) {
  if (!f || point_count < 0) return QO_INVALID_POINTER;
  // In the extreme each point is its own subpart and part, so point_count bounds all three arrays.
  int32_t rc = reserve(f, point_count, point_count, point_count, (flags & MUB_COMP_Z) != 0,
                       (flags & MUB_COMP_M) != 0);
  return rc == KX_OUT_OF_MEMORY ? kOom : rc;
}

int32_t MUB_comp_feature_alloc_by_size(COMPRESSED_FEATURE* f, int32_t, int32_t size) {
  if (!f || size < 0) return QO_INVALID_POINTER;
  int32_t rc = grow_data(f, size);
  if (rc) return rc;
  // The bytes of a newly grown block are not set here; the caller has to fill them before anything
  // decodes the record.
  f->data_size = size;
  return KX_SUCCESS;
}

int32_t MUB_comp_feature_alloc2(COMPRESSED_FEATURE* f, const COMPRESSED_FEATURE* src) {
  if (!f || !src) return QO_INVALID_POINTER;
  int32_t flags = ((src->flags & KX_SF_HAS_Z) ? MUB_COMP_Z : 0) | ((src->flags & KX_SF_HAS_M) ? MUB_COMP_M : 0);
  // One number sizes points, subparts and parts alike, so the larger count is taken. Only room is
  // made: no points are copied from src.
  int32_t n = src->numofpts > src->numsubparts ? src->numofpts : src->numsubparts;
  return MUB_comp_feature_alloc(f, n, flags, 1);
}

int32_t MUB_allocate_for_compression(COMPRESSED_FEATURE* f, int32_t point_count, int32_t flags) {
  if (!f || point_count < 0) return QO_INVALID_POINTER;
  // Worst case: every value at its longest encoding.
  const int64_t per_point = 2 + ((flags & MUB_COMP_Z) ? 1 : 0) + ((flags & MUB_COMP_M) ? 1 : 0);
  // Ten points with Z give 4 leading values, 20 part and subpart lengths and 30 coordinates, 54
  // values in all. Annotation and CAD bytes are not counted; MUB_feature_compress grows the block
  // itself if they need more.
  const int64_t size = MUB_COMP_HEADER_SIZE + MUB_VARINT64_MAX_SIZE * (4 + 2 * int64_t{point_count} +
                       per_point * point_count);
  return grow_data(f, size);
}

// Releases what the record owns but not the record itself. The data, anno and cad pointers are
// reset, so a repeated call does not free them twice.
void MUB_comp_feature_free(COMPRESSED_FEATURE* f) {
  if (!f) return;
  KxsShapeFree(f);
  std::free(f->data);
  f->data = nullptr;
  f->data_size = f->data_capacity = 0;
  MUB_anno_free(f->anno);
  f->anno = nullptr;
  if (f->cad) {
    std::free(f->cad->data);
    std::free(f->cad);
    f->cad = nullptr;
  }
}

// The whole body is checked and encoded into a Sink before f->data is touched, so a call that
// fails leaves the previous transfer form in place.
int32_t MUB_feature_compress(COMPRESSED_FEATURE* f, int32_t flags) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!f) return QO_INVALID_POINTER;
    const int32_t n = f->numofpts;
    if (n < 0) return KX_CORRUPT;
    // Zero points or a nil kind is written as a nil shape with all counts 0; annotation and CAD
    // bytes may still follow it.
    const bool nil = n == 0 || base_kind(f->entity) == KX_SHAPE_NIL;
    if (!nil && (!f->pts || !f->part_offsets || !f->subpart_offsets)) return KX_CORRUPT;
    // Z is written only if the caller asks for it and the record has it. Asking for it on a flat
    // shape is no error: the header bit just stays clear. M works the same way.
    const bool z = !nil && (flags & MUB_COMP_Z) && (f->flags & KX_SF_HAS_Z) && f->zs;
    const bool m = !nil && (flags & MUB_COMP_M) && (f->flags & KX_SF_HAS_M) && f->ms;
    const bool anno = (flags & MUB_COMP_ANNO_CAD) && f->anno;
    const bool cad = (flags & MUB_COMP_ANNO_CAD) && f->cad && f->cad->size > 0 && f->cad->data;
    if (!nil && (f->numparts < 0 || f->numsubparts < 0)) return KX_CORRUPT;
    if (!nil) {
      int32_t rc = check_structure(f->entity, n, f->part_offsets, size_t(f->numparts) + 1, f->subpart_offsets,
                                   size_t(f->numsubparts) + 1);
      if (rc) return rc;
    }
    const int32_t anno_len = anno ? anno_length(f->anno) : 0;
    // Worst case: every value at its longest encoding.
    const int64_t values = 4 + (nil ? 0
                                    : int64_t{f->numparts} + f->numsubparts +
                                          int64_t{n} * (2 + (z ? 1 : 0) + (m ? 1 : 0))) +
                           (anno ? 1 : 0) + (cad ? 1 : 0);
    // A five-point ring without extras needs 4 leading values, 1 part length, 1 subpart length and
    // 10 coordinates, so 16 values. Counting too few would let the Sink's raw writes run past its
    // buffer.
    Sink s(size_t(values) * MUB_VARINT64_MAX_SIZE + size_t(anno_len) * 2 + (cad ? size_t(f->cad->size) : 0));
    s.v64(nil ? KX_SHAPE_NIL : f->entity);
    s.v64(nil ? 0 : n);
    s.v64(nil ? 0 : f->numparts);
    s.v64(nil ? 0 : f->numsubparts);
    if (!nil) {
      // Only lengths are stored; the leading offset is left out, and decode starts from 0 by
      // itself.
      for (int32_t i = 1; i <= f->numparts; ++i) s.v64(f->part_offsets[i] - f->part_offsets[i - 1]);
      for (int32_t i = 1; i <= f->numsubparts; ++i)
        s.v64(f->subpart_offsets[i] - f->subpart_offsets[i - 1]);
      int64_t px = 0, py = 0;
      for (int32_t i = 0; i < n; ++i) {
        s.v64(delta(f->pts[2 * i], px));
        s.v64(delta(f->pts[2 * i + 1], py));
        px = f->pts[2 * i];
        py = f->pts[2 * i + 1];
      }
      for (const int64_t* arr : {z ? f->zs : nullptr, m ? f->ms : nullptr}) {
        if (!arr) continue;
        int64_t prev = 0;
        for (int32_t i = 0; i < n; ++i) {
          s.v64(delta(arr[i], prev));
          prev = arr[i];
        }
      }
    }
    if (anno) {
      // An empty annotation still writes a length of 0 and sets its header bit, so decoding gives
      // an annotation without text rather than none.
      s.v64(anno_len);
      for (int32_t i = 0; i < anno_len; ++i) {
        s.byte(static_cast<uint8_t>(f->anno->text[i] & 0xff));
        s.byte(static_cast<uint8_t>(f->anno->text[i] >> 8));
      }
    }
    if (cad) {
      s.v64(f->cad->size);
      s.bytes(f->cad->data, size_t(f->cad->size));
    }
    // Kept in 64 bits until the limit has been tested, because data_size and the stored length are
    // int32.
    const int64_t total = MUB_COMP_HEADER_SIZE + static_cast<int64_t>(s.size());
    if (total > std::numeric_limits<int32_t>::max()) return KX_TOO_MANY_POINTS;
    int32_t rc = grow_data(f, total);
    if (rc) return rc;
    const uint8_t hdr = static_cast<uint8_t>((z ? MUB_COMP_HDR_Z : 0) | (m ? MUB_COMP_HDR_M : 0) |
                                             (cad ? MUB_COMP_HDR_CAD : 0) |
                                             (anno ? MUB_COMP_HDR_ANNO : 0));
    // The stored length covers the body alone; MUB_compressed_size_from_bytes adds the header
    // again.
    MUB_encode_varLONG(static_cast<int32_t>(total - MUB_COMP_HEADER_SIZE), f->data, f->data + 4);
    f->data[4] = f->data[5] = hdr;
    f->data[6] = MUB_COMP_VERSION;
    f->data[7] = 0;
    if (s.size()) std::memcpy(f->data + MUB_COMP_HEADER_SIZE, s.data(), s.size());
    f->data_size = static_cast<int32_t>(total);
    // The record is matched to what was written, and only once nothing can fail any more.
    if (nil) f->entity = KX_SHAPE_NIL;
    return KX_SUCCESS;
  });
}

int32_t MUB_feature_uncompress(int32_t mode, COMPRESSED_FEATURE* f, const QO_LAYER* layer) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!f) return QO_INVALID_POINTER;
    // A missing coordref is taken from the layer, an existing one is kept. The assignment stays
    // even if decoding then fails.
    if (!f->coordref && layer) f->coordref = layer->coordref;
    int32_t rc = decode(f);
    if (rc) return rc;
    // Any other mode leaves the active bit as it was.
    if (mode == 1) f->flags |= KX_SF_ACTIVE;
    // Area and length worked out earlier belong to the old points, so their flags are dropped.
    f->area_flag = f->length_flag = 0;
    return KX_SUCCESS;
  });
}

// The length prefix is enough, so a reader can learn the full size before it has the body. Sizes
// and error codes share the return value.
int32_t MUB_compressed_size_from_bytes(const uint8_t* bytes, int32_t length) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    int32_t n = 0;
    if (!bytes || length < 0 || !MUB_decode_varLONG(bytes, bytes + length, &n)) return KX_TRUNCATED;
    // Tested by subtraction, since adding the header first could overflow.
    if (n < 0 || n > std::numeric_limits<int32_t>::max() - MUB_COMP_HEADER_SIZE) return KX_CORRUPT;
    return n + MUB_COMP_HEADER_SIZE;
  });
}

int32_t MUB_get_compressed_buffer_size(const COMPRESSED_FEATURE* f) {
  if (!f || !f->data) return 0;
  const int32_t avail = f->data_size > 0 ? f->data_size : f->data_capacity;
  int32_t size = MUB_compressed_size_from_bytes(f->data, avail);
  // Error codes also end up as 0, so callers cannot tell a damaged prefix from absent data.
  return size > 0 ? size : 0;
}

int32_t MUB_calc_notransmit_fields(COMPRESSED_FEATURE* f) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!f) return QO_INVALID_POINTER;
    if (!(f->flags & KX_SF_ACTIVE) && f->data) {
      int32_t rc = MUB_feature_uncompress(1, f, nullptr);
      if (rc) return rc;
    }
    compute_envelope(f);
    int32_t rc = KX_SUCCESS;
    // Without an active coordref the call still succeeds, with the envelope alone brought up to
    // date.
    if (KxsCoordRefIsActive(f->coordref)) {
      if ((rc = KxShapeGetArea(f, 0, &f->area)) || (rc = KxShapeGetLength(f, 0, &f->len))) return rc;
      // Both flags are set together, after area and length have both been worked out.
      f->area_flag = f->length_flag = 1;
    }
    return rc;
  });
}

int32_t MUB_comp_feature_has_3D(const COMPRESSED_FEATURE* f) {
  int32_t flags = 0;
  // A readable header decides, even where the record's flags differ; the record's bit counts only
  // when there is no header to read.
  if (!header_flags(f, &flags)) return (flags & MUB_COMP_HDR_Z) ? 1 : 0;
  return (f && (f->flags & KX_SF_HAS_Z)) ? 1 : 0;
}

int32_t MUB_comp_feature_has_measure(const COMPRESSED_FEATURE* f) {
  int32_t flags = 0;
  if (!header_flags(f, &flags)) return (flags & MUB_COMP_HDR_M) ? 1 : 0;
  return (f && (f->flags & KX_SF_HAS_M)) ? 1 : 0;
}

int32_t MUB_comp_feature_entity_has_cad(const COMPRESSED_FEATURE* f) {
  // Bytes already held in the record are asked first and the header second, the reverse of the Z
  // and M tests.
  if (f && f->cad && f->cad->size > 0) return 1;
  int32_t flags = 0;
  return (!header_flags(f, &flags) && (flags & MUB_COMP_HDR_CAD)) ? 1 : 0;
}

// The first request on a packed record decodes the CAD bytes and keeps them in f->cad for later
// calls. The returned pointer belongs to f and is good only until those bytes are replaced or
// freed.
int32_t MUB_get_cad_buffer(COMPRESSED_FEATURE* f, const uint8_t** bytes, int32_t* length) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!f || !bytes || !length) return QO_INVALID_POINTER;
    *bytes = nullptr;
    *length = 0;
    if (!(f->cad && f->cad->size > 0) && MUB_comp_feature_entity_has_cad(f)) {
      // Read the CAD part out of the transfer form into a scratch record.
      COMPRESSED_FEATURE tmp;
      KxsShapeInit(f->coordref, &tmp);
      tmp.data = f->data;
      tmp.data_size = f->data_size;
      int32_t rc = decode(&tmp);
      if (!rc && tmp.cad) {
        // Swapping hands the bytes to f without a copy; an old cad struct of f moves to tmp and is
        // freed with it.
        std::swap(f->cad, tmp.cad);
      }
      // The buffer is borrowed: left in place, it would be freed with tmp and f->data would
      // dangle.
      tmp.data = nullptr;
      MUB_comp_feature_free(&tmp);
      if (rc) return rc;
    }
    if (f->cad && f->cad->size > 0) {
      *bytes = f->cad->data;
      *length = f->cad->size;
    }
    return KX_SUCCESS;
  });
}

int32_t MUB_get_compressed_anno_cad(COMPRESSED_FEATURE* f, int32_t* has_anno, int32_t* has_cad,
                                    const uint8_t** bytes, int32_t* length) {
  if (!f) return QO_INVALID_POINTER;
  int32_t flags = 0;
  bool anno = (f->anno && anno_length(f->anno) > 0) ||
              (!header_flags(f, &flags) && (flags & MUB_COMP_HDR_ANNO));
  if (has_anno) *has_anno = anno ? 1 : 0;
  if (has_cad) *has_cad = MUB_comp_feature_entity_has_cad(f);
  const uint8_t* b = nullptr;
  int32_t n = 0;
  // Local variables take the result because MUB_get_cad_buffer refuses null outputs, while here
  // each output is optional.
  int32_t rc = MUB_get_cad_buffer(f, &b, &n);
  if (bytes) *bytes = b;
  if (length) *length = n;
  return rc;
}

int32_t MUB_set_cad_buffer(COMPRESSED_FEATURE* f, const uint8_t* bytes, int32_t length) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!f || length < 0 || (length > 0 && !bytes)) return QO_INVALID_POINTER;
    if (length == 0) {
      // The block is kept for reuse; readers go by the size, not by the pointer.
      if (f->cad) f->cad->size = 0;
      return KX_SUCCESS;
    }
    if (!f->cad) {
      f->cad = static_cast<MUB_CAD_DATA*>(std::calloc(1, sizeof(MUB_CAD_DATA)));
      if (!f->cad) return kOom;
    }
    if (f->cad->capacity < length || !f->cad->data) {
      // The result goes through q so that a failed realloc leaves the old bytes and capacity as
      // they were.
      void* q = std::realloc(f->cad->data, static_cast<size_t>(length));
      if (!q) return kOom;
      f->cad->data = static_cast<uint8_t*>(q);
      f->cad->capacity = length;
    }
    // memmove rather than memcpy, as bytes may lie in the record's own CAD buffer.
    std::memmove(f->cad->data, bytes, static_cast<size_t>(length));
    f->cad->size = length;
    return KX_SUCCESS;
  });
}

// Has three outcomes: 1 for the mark, 0 for another value and KX_TRUNCATED for input that is null
// or too short. Callers should compare with 1 and not just test for non-zero.
int32_t MUB_is_cad_block(const uint8_t* bytes, int32_t length) {
  int32_t n = 0;
  if (!bytes || length < 8) return KX_TRUNCATED;
  const uint8_t* p = MUB_decode_varLONG(bytes, bytes + length, &n);
  if (!p) return KX_TRUNCATED;
  uint32_t mark = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return mark == MUB_CAD_BLOCK_MARK ? 1 : 0;
}

// calloc leaves the text empty from the start. The caller owns the result and releases it with
// MUB_anno_free.
int32_t MUB_anno_create(MUB_ANNO** out) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!out) return QO_INVALID_POINTER;
    *out = static_cast<MUB_ANNO*>(std::calloc(1, sizeof(MUB_ANNO)));
    return *out ? KX_SUCCESS : kOom;
  });
}

int32_t MUB_anno_copy(const MUB_ANNO* src, MUB_ANNO* dst) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!src || !dst) return QO_INVALID_POINTER;
    // Copying onto itself is skipped because memcpy does not allow overlap. The terminator is set
    // in either case, so dst ends properly even if the last unit of src is not zero.
    if (src != dst) std::memcpy(dst, src, sizeof *dst);
    dst->text[MUB_ANNO_TEXT_LEN] = 0;
    return KX_SUCCESS;
  });
}

void MUB_anno_free(MUB_ANNO* anno) { std::free(anno); }

void MUB_initialize_anno(MUB_ANNO* anno) {
  if (anno) std::memset(anno, 0, sizeof *anno);
}

int32_t MUB_uncompress_anno(const COMPRESSED_FEATURE* f, MUB_ANNO* anno) {
  return guarded(QO_CORE_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!f || !anno) return QO_INVALID_POINTER;
    MUB_initialize_anno(anno);
    int32_t flags = 0;
    // No annotation, or no header to read, counts as success and leaves anno cleared.
    if (header_flags(f, &flags) || !(flags & MUB_COMP_HDR_ANNO)) return KX_SUCCESS;
    COMPRESSED_FEATURE tmp;
    KxsShapeInit(f->coordref, &tmp);
    tmp.data = f->data;
    tmp.data_size = f->data_size;
    int32_t rc = decode(&tmp);
    if (!rc && tmp.anno) MUB_anno_copy(tmp.anno, anno);
    tmp.data = nullptr;
    MUB_comp_feature_free(&tmp);
    return rc;
  });
}

int32_t KxsShapeSetActive(COMPRESSED_FEATURE* s) {
  if (!s) return KX_NULL_ARGUMENT;
  if (s->flags & KX_SF_ACTIVE) return KX_SUCCESS;
  // Only a shape without arrays is read from its transfer form.
  if (!s->pts && s->data && s->data_size >= MUB_COMP_HEADER_SIZE)
    return MUB_feature_uncompress(1, s, nullptr);
  // A shape without points may become active with no arrays; one that claims points but has none
  // may not.
  if (s->numofpts > 0 && !s->pts) return KX_CORRUPT;
  s->flags |= KX_SF_ACTIVE;
  return KX_SUCCESS;
}

}  // extern "C"
