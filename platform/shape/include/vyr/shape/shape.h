// Shapes of the shape library. One record serves as the working shape, the
// system-unit ("feature") shape and the core library's compressed feature: points are
// kept in 64-bit system units of the shape's coordinate reference; the transfer form
// (compressed bytes) travels in `data`.
#pragma once

#include <cstdint>

#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/types.h"

// Shape kinds (entity types).
#define KX_SHAPE_NIL 0
#define KX_SHAPE_POINT 1
#define KX_SHAPE_LINE 2
#define KX_SHAPE_SIMPLE_LINE 4
#define KX_SHAPE_AREA 8
#define KX_SHAPE_MULTIPART 256

// Shape-type flags of a layer (eflags) as the compression and allocation calls take them.
#define KX_TYPE_NIL_FLAG 0x1
#define KX_TYPE_POINT_FLAG 0x2
#define KX_TYPE_LINE_FLAG 0x4
#define KX_TYPE_SIMPLE_LINE_FLAG 0x8
#define KX_TYPE_AREA_FLAG 0x10
#define KX_TYPE_MULTIPART_FLAG 0x40000
#define KX_TYPE_Z_FLAG 0x10000
#define KX_TYPE_M_FLAG 0x80000
#define KX_TYPE_ANNO_FLAG 0x200000
#define KX_TYPE_CAD_FLAG 0x400000

// Shape record flags.
#define KX_SF_HAS_Z 0x10000
#define KX_SF_HAS_M 0x80000
#define KX_SF_ACTIVE 0x1          // uncompressed arrays hold the shape
#define KX_SF_EXTENT_VALID 0x2    // envelope fields are current
#define KX_SF_VERIFY 0x800        // client asks for verification before use
#define KX_SF_INCLUSIONS_ARE_RINGS 0x1000

#define MUB_ANNO_TEXT_LEN 255

// Annotation part of a shape: its text.
typedef struct MUB_ANNO {
  VYRWCHAR text[MUB_ANNO_TEXT_LEN + 1];
} MUB_ANNO;

// CAD part of a shape: opaque bytes, a CAD block begins with a var-int and 0x3a91dbac.
typedef struct MUB_CAD_DATA {
  int32_t size;
  int32_t capacity;
  uint8_t* data;
} MUB_CAD_DATA;

typedef struct COMPRESSED_FEATURE {
  int64_t fid;
  int32_t numofpts;
  int16_t entity;                 // shape kind
  int16_t pad_;
  int64_t minx, miny, maxx, maxy; // envelope, system units
  int64_t minz, maxz, minm, maxm; // z and m ranges, system units
  double area, len;               // plane units, valid while the flags say so
  uint8_t* data;                  // transfer form
  int32_t data_size;              // bytes of the transfer form
  int32_t data_capacity;
  MUB_ANNO* anno;                 // annotation part, or null
  MUB_CAD_DATA* cad;              // CAD part, or null
  int64_t derived[2];             // two values callers derive and keep with the shape
  int32_t length_flag;            // 1: len is current
  int32_t area_flag;              // 1: area is current
  // Uncompressed form.
  int32_t flags;                  // KX_SF_*
  int32_t numparts;               // components (a polygon with its holes is one)
  int32_t numsubparts;            // paths and rings
  int32_t pts_capacity;
  int32_t parts_capacity;
  int32_t* part_offsets;          // numparts + 1: first subpart of each part
  int32_t* subpart_offsets;       // numsubparts + 1: first point of each subpart
  int64_t* pts;                   // x, y pairs
  int64_t* zs;                    // or null
  int64_t* ms;                    // or null
  KxCoordRef* coordref;           // not owned
} COMPRESSED_FEATURE;

typedef COMPRESSED_FEATURE* KxShape;

extern "C" {

// --- working shapes ---------------------------------------------------------------
VYR_EXPORT int32_t KxShapeCreate(KxCoordRef* ref, KxShape* out);
VYR_EXPORT void KxShapeFree(KxShape shape);
// Copies the points and ranges of src (read from its transfer form when it holds only
// that) into dst; dst keeps its own fid, transfer form, annotation, CAD and coordinate
// reference (it takes src's reference when it has none). Every reader of a shape below
// accepts a shape held only in transfer form the same way.
VYR_EXPORT int32_t KxShapeDuplicate(const COMPRESSED_FEATURE* src, KxShape dst);
VYR_EXPORT int32_t KxShapeSetCoordRef(KxShape shape, KxCoordRef* ref);
VYR_EXPORT int32_t KxShapeMakeNil(KxShape shape);

VYR_EXPORT int32_t KxShapeGetType(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeIsNil(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeIs3D(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeIsMeasured(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeGetNumPoints(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeGetNumParts(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeGetNumSubParts(const COMPRESSED_FEATURE* shape);
// Any output may be null. part_offsets: numparts + 1 entries (first subpart of each
// part); subpart_offsets: numsubparts + 1 (first point); xy: 2 per point; plane units.
VYR_EXPORT int32_t KxShapeGetAllPoints(const COMPRESSED_FEATURE* shape, int32_t* part_offsets,
                                       int32_t* subpart_offsets, double* xy, double* z,
                                       double* m);
VYR_EXPORT int32_t KxShapeGetExtent(const COMPRESSED_FEATURE* shape, double env[4]);
VYR_EXPORT int32_t KxShapeGetZRange(const COMPRESSED_FEATURE* shape, double* minz, double* maxz);
VYR_EXPORT int32_t KxShapeGetMRange(const COMPRESSED_FEATURE* shape, double* minm, double* maxm);
VYR_EXPORT int32_t KxShapeGetArea(const COMPRESSED_FEATURE* shape, int32_t flags, double* area);
VYR_EXPORT int32_t KxShapeGetLength(const COMPRESSED_FEATURE* shape, int32_t flags, double* len);

// Builders from plane coordinates. z and m may be null. Point: count points (more
// than one gives a multipoint). SimpleLine: one path that must not cross itself.
// Line: part_count paths starting at part_offsets. Polygon: part_count rings; a ring
// inside an earlier outer ring is its hole. CleanPolygon repairs ring faults (closes,
// orients, resolves self-intersections).
VYR_EXPORT int32_t KxShapeGeneratePoint(int32_t count, const double* xy, const double* z,
                                        const double* m, KxShape shape);
VYR_EXPORT int32_t KxShapeGenerateSimpleLine(int32_t count, const double* xy, const double* z,
                                             const double* m, KxShape shape);
VYR_EXPORT int32_t KxShapeGenerateLine(int32_t count, int32_t part_count,
                                       const int32_t* part_offsets, const double* xy,
                                       const double* z, const double* m, KxShape shape);
VYR_EXPORT int32_t KxShapeGeneratePolygon(int32_t count, int32_t part_count,
                                          const int32_t* part_offsets, const double* xy,
                                          const double* z, const double* m, KxShape shape);
VYR_EXPORT int32_t KxShapeGenerateCleanPolygon(int32_t count, int32_t part_count,
                                               const int32_t* part_offsets, const double* xy,
                                               const double* z, const double* m, KxShape shape);
VYR_EXPORT int32_t KxShapeGenerateRectangle(const double env[4], KxShape shape);

// --- OGC well-known binary ----------------------------------------------------------
#define KX_WKB_Z 0x80000000u
#define KX_WKB_M 0x40000000u
#define KX_WKB_SRID 0x20000000u
VYR_EXPORT int32_t KxShapeGetWkbSize(const COMPRESSED_FEATURE* shape, int32_t* size);
// Writes little-endian WKB with the shape's own z/m; *length in: capacity, out: bytes.
VYR_EXPORT int32_t KxShapeToWkb(const COMPRESSED_FEATURE* shape, int32_t capacity,
                                int32_t* length, uint8_t* buffer);
// type_word: OGC type plus KX_WKB_Z/KX_WKB_M (0xFFFFFFFF: from the shape). option 2 writes
// ISO-compatible high-bit words; flag reserved (0).
VYR_EXPORT int32_t KxShapeToWkbEx(const COMPRESSED_FEATURE* shape, int32_t capacity,
                                  uint32_t type_word, int32_t option, int32_t flag,
                                  int32_t* size, uint8_t* buffer);
// Reads OGC WKB, ISO WKB (+1000/2000/3000) and EWKB (SRID flag) of at most length
// bytes. type_out (optional) gets the OGC type (1..7).
VYR_EXPORT int32_t KxShapeFromWkb(const uint8_t* wkb, int32_t length, int32_t* type_out,
                                  KxShape shape);

// --- OGC well-known text ------------------------------------------------------------
#define KX_TEXT_OGC 1
VYR_EXPORT int32_t KxShapeGetTextSize(const COMPRESSED_FEATURE* shape, int32_t* size);
// max: characters without terminator. KX_BUFFER_TOO_SMALL when it does not fit.
VYR_EXPORT int32_t KxShapeToText(const COMPRESSED_FEATURE* shape, int32_t text_type,
                                 int32_t max, char* buffer);
VYR_EXPORT int32_t KxShapeToTextEx(const COMPRESSED_FEATURE* shape, int32_t text_type,
                                   int32_t max, int32_t flag, char* buffer);
VYR_EXPORT int32_t KxShapeFromText(int32_t text_type, const char* text, int32_t* kind_out,
                                   KxShape shape);

// --- the library's own binary form -------------------------------------------------
VYR_EXPORT int32_t KxShapeGetBinarySize(const COMPRESSED_FEATURE* shape, int32_t* size);
// byte_order 1 little-endian, 0 big-endian.
VYR_EXPORT int32_t KxShapeToBinaryByteOrder(const COMPRESSED_FEATURE* shape, int32_t byte_order,
                                            int32_t capacity, int32_t* size, uint8_t* buffer);
// mode 0 verifies the shape, 1 keeps an invalid shape (invalid-shape mode).
VYR_EXPORT int32_t KxShapeFromBinaryByteOrder(const uint8_t* bytes, int32_t length,
                                              int32_t mode, KxShape shape);
VYR_EXPORT int32_t KxShapePolygonFromTrustedBinary(const uint8_t* bytes, int32_t length,
                                                   KxShape shape);

// --- SQL Server geometry and geography serialisation ----------------------------------
#define KX_SQLSERVER_GEOMETRY 1
#define KX_SQLSERVER_GEOGRAPHY 3   // points stored latitude (y) first
VYR_EXPORT int32_t KxShapeGetSqlServerSize(const COMPRESSED_FEATURE* shape, int32_t kind,
                                           int32_t* size);
VYR_EXPORT int32_t KxShapeToSqlServer(const COMPRESSED_FEATURE* shape, int32_t srid, int32_t kind,
                                      int32_t capacity, int32_t* size, uint8_t* buffer);
// Reads version 1 and 2 values without arcs; srid_out optional.
VYR_EXPORT int32_t KxShapeFromSqlServer(const uint8_t* bytes, int32_t length, int32_t kind,
                                        int32_t* srid_out, KxShape shape);

// --- byte-order helpers ------------------------------------------------------------
// byte_order 1 little-endian, 0 big-endian. Read or write count values at *cursor and
// advance it; KX_TRUNCATED when end would be passed.
VYR_EXPORT int32_t KxGetInteger(const uint8_t** cursor, const uint8_t* end, int32_t byte_order,
                                int32_t count, int32_t* values);
VYR_EXPORT int32_t KxGetDouble(const uint8_t** cursor, const uint8_t* end, int32_t byte_order,
                               int32_t count, double* values);
VYR_EXPORT int32_t KxPutInteger(uint8_t** cursor, const uint8_t* end, int32_t byte_order,
                                int32_t count, const int32_t* values);
VYR_EXPORT int32_t KxPutDouble(uint8_t** cursor, const uint8_t* end, int32_t byte_order,
                               int32_t count, const double* values);

// --- system-unit shapes ---------------------------------------------------------------
// Empties a caller-owned record (no allocation is kept) and attaches the reference.
VYR_EXPORT int32_t KxsShapeInit(KxCoordRef* ref, COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxsShapeAllocate(COMPRESSED_FEATURE* shape, int32_t points, int32_t subparts,
                                    int32_t flags);
VYR_EXPORT int32_t KxsShapeDuplicate(const COMPRESSED_FEATURE* src, COMPRESSED_FEATURE* dst);
// Copies the points of src into the arrays of feature (allocated by
// MUB_comp_feature_alloc); the feature keeps its fid, data, annotation and CAD.
VYR_EXPORT int32_t KxsShapeMemcpy(COMPRESSED_FEATURE* feature, const COMPRESSED_FEATURE* src);
// Marks the uncompressed arrays as the shape (uncompresses first when only the
// transfer form is there).
VYR_EXPORT int32_t KxsShapeSetActive(COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxsShapeIsActive(const COMPRESSED_FEATURE* shape);
// Frees the arrays of a record (not the record).
VYR_EXPORT void KxsShapeFree(COMPRESSED_FEATURE* shape);
VYR_EXPORT void KxsShapeSortStoreFree(COMPRESSED_FEATURE* shape);
VYR_EXPORT void KxsShapeSetAreaFlag(COMPRESSED_FEATURE* shape, int32_t on);
VYR_EXPORT void KxsShapeSetLengthFlag(COMPRESSED_FEATURE* shape, int32_t on);
VYR_EXPORT void KxsShapeSetExtentFlag(COMPRESSED_FEATURE* shape, int32_t on);
// Computes envelope and z/m ranges from the points.
VYR_EXPORT int32_t KxsNvelop(COMPRESSED_FEATURE* shape);
// 0 when the shape is valid for its kind, else the ring or shape fault.
VYR_EXPORT int32_t KxsShapeVerify(const COMPRESSED_FEATURE* shape);
// Repaired copy of an area shape into dst.
VYR_EXPORT int32_t KxsCleanArea(const COMPRESSED_FEATURE* src, COMPRESSED_FEATURE* dst);
VYR_EXPORT int32_t KxShapeSetInclusionsAreRings(COMPRESSED_FEATURE* shape, int32_t on);
VYR_EXPORT int32_t KxShapeHasJoinedRings(const COMPRESSED_FEATURE* shape);
VYR_EXPORT int32_t KxShapeInclusionsToRings(COMPRESSED_FEATURE* shape);
// Shapes here hold no parametric curves: nothing to densify.
VYR_EXPORT int32_t KxsShapeGenerateParametricPts(COMPRESSED_FEATURE* shape);

}  // extern "C"
