// Spatial relations between a search shape and features (backed by GEOS prepared
// geometries: each search shape is prepared once, on first use).
#pragma once

#include <cstdint>

#include "vyr/shape/shape.h"

// Search methods of the in-memory tests (the shape library's numbering).
#define KX_SM_ENVELOPE 0          // envelopes intersect
#define KX_SM_ENVELOPE_BY_GRID 1  // same, results in grid order
#define KX_SM_TOUCHES 3
#define KX_SM_OVERLAPS 4
#define KX_SM_CROSSES 5
#define KX_SM_INTERSECTS 6        // any common point
#define KX_SM_WITHIN 7            // feature within the search shape
#define KX_SM_CONTAINS 8          // feature contains the search shape
#define KX_SM_RELATE 16           // DE-9IM matrix, refined by KxEvaluateRelation

#define KX_RESULT_HOLDS 0x8000

// KxsEnvSect answers.
#define KX_ENV_CANNOT_HOLD 0
#define KX_ENV_OPEN 1
#define KX_ENV_HOLDS 0x1000

// Relation buffer: DE-9IM of (feature, search shape), nine characters and a NUL.
#define KX_RELATION_BUFFER_SIZE 16

// One per spatial filter. Zero-filled, then `shape` set; `method` is the kx method
// plus one when the maker knows it (0: unknown, envelope answers then stay open).
typedef struct KxSearchRecord {
  const COMPRESSED_FEATURE* shape;
  void* prepared;                 // owned; released by KxsSearchRecordRelease
  int32_t method;
  uint8_t work[60];
} KxSearchRecord;

extern "C" {

// Compare shape (a feature) with the record's search shape by method:
// 0 holds, -1 does not, else a kx code. relation (optional, KX_RELATION_BUFFER_SIZE)
// receives the DE-9IM matrix when detail is non-zero or the method is KX_SM_RELATE.
// result (optional): KX_RESULT_HOLDS is added when the relation holds; what the caller
// recorded there before (an envelope stage's proof) is kept.
VYR_EXPORT int32_t KxsSrchComp(KxSearchRecord* rec, const COMPRESSED_FEATURE* shape,
                               int32_t method, int32_t* result, char* relation, int32_t detail);
// Candidate envelope (system units) against the search shape: KX_ENV_CANNOT_HOLD,
// KX_ENV_OPEN or KX_ENV_HOLDS for the record's method; negative on error.
VYR_EXPORT int32_t KxsEnvSect(KxSearchRecord* rec, const int64_t envelope[4]);
// 1 when the DE-9IM matrix in relation matches pattern (nine of T F 0 1 2 *), 0 when
// not, a kx code on a malformed pattern or matrix.
VYR_EXPORT int32_t KxEvaluateRelation(int32_t filter_type, int32_t feature_type, int32_t result,
                                      const char* relation, const char* pattern);
VYR_EXPORT void KxsSearchRecordRelease(KxSearchRecord* rec);

// Client filter method (0/1 envelope, 2 intersects, 3 touches, 4 overlaps, 5 crosses,
// 6 within, 7 contains, 8 DE-9IM) <-> kx method; -66 when there is none.
VYR_EXPORT int32_t KxsMethodFromClient(int32_t client_method);
VYR_EXPORT int32_t KxsMethodToClient(int32_t kx_method);

}  // extern "C"
