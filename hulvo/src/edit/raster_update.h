// The raster value of a row a stream updates, changed before the row itself
// (edit_workers.cpp runs it with the row).
#pragma once

#include <cstdint>

#include "edit/svr_raster_operation.h"

extern "C" {
// The update of a row's raster value before the row is updated: as raster_insert_begin;
// *no_row_update tells the worker the row itself need not be rewritten.
int32_t raster_update_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update);
int32_t raster_update_by_id_begin(SVR_STREAM* s, svrRasterOperation** op, int32_t* no_row_update);
// After the row's update: finish and free; or undo and free (before the rollback).
void raster_update_done(svrRasterOperation* op);
void raster_update_fail(svrRasterOperation* op);
}
