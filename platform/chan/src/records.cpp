// Field tables of the records on the channel and their read and write calls.
#include <vyr/chan/records.h>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "field_table.h"

using namespace vyr::chan;

namespace {

// Sends and receives plain records, singly or as arrays, each kind described by a field table of
// the members that travel. Both directions share the table: write_checked encodes all records into
// one local vector before it puts them on the channel, while read_records decodes one after
// another into the caller's array. The length of an array is an argument on both sides, and only
// column definitions also send it ahead of the records. Registrations get their tag after a
// successful read.
#define F(f) VYR_FIELD(RELEASE_RECORD, f)
const std::initializer_list<Field> kReleaseFields = {F(major), F(minor),   F(bugfix),
                                                     F(desc),  F(release), F(release_low)};
#undef F

#define F(f) VYR_FIELD(DB_SERVER_CONFIG, f)
// The reserved members travel too, so removing one would shift the fields behind it for a peer
// that still sends it.
const std::initializer_list<Field> kServerConfigFields = {
    F(connections),       F(reserved1),         F(reserved2),        F(reserved3),
    F(reserved4),         F(layer_cache_size),  F(reserved5),        F(reserved6),
    F(accept_timeout),    F(minbufsize),        F(maxbufsize),       F(minbufobjects),
    F(maxblobsize),       F(blobmem),           F(autocommit),       F(maxinitialfeats),
    F(maxdistinct),       F(reserved7),         F(streampoolsize),   F(shapeptsbufsize),
    F(attrbufsize),       F(reserved8),         F(rasterbufsize),    F(maxarraysize),
    F(maxarraybytes),     F(maxtimediff),       F(status),           F(statecaching),
    F(tcpkeepalive),      F(readonly),          F(defaultprecision), F(tlminterval),
    F(logfilepoolsize),   F(reserved9),         F(maxstandalonelogs), F(allowsessionlogfile),
    F(holdlogpooltables), F(stateautolocking),  F(logs),             F(temp),
    F(layerautolocking),  F(int64types),        F(largeidblock),     F(smallidblock),
    F(errlogmode),        F(procstats),         F(precision10),      F(detect8xnullshape),
    F(first_layer_check_off), F(disabledc),     F(trimlockingtype),  F(maxgridsperfeat)};
#undef F

#define F(f) VYR_FIELD(DB_COLUMN_DEF, f)
const std::initializer_list<Field> kColumnFields = {F(name), F(type), F(size), F(decimal_digits),
                                                    F(nullable), F(rowid_kind)};
#undef F

#define F(f) VYR_FIELD(DB_REGINFO, f)
const std::initializer_list<Field> kRegistrationFields = {
    F(registration_id), F(database_name), F(owner),      F(table_name),        F(rowid_column),
    F(description),     F(object_flags),  F(permissions), F(registration_date), F(config_keyword),
    F(minimum_id),      F(imv_view_name)};
#undef F

#define F(f) VYR_FIELD(DB_COLUMN_REGINFO, f)
const std::initializer_list<Field> kColumnRegFields = {
    F(database_name), F(owner),        F(table_name),   F(column_name), F(vyr_type),
    F(column_size),   F(decimal_digits), F(object_flags), F(description)};
#undef F

template <class R>
int32_t write_checked(VYR_CHANNEL* ch, const R* recs, size_t count,
                      std::initializer_list<Field> fields, bool with_count) {
  if (!usable(ch)) return QO_NET_FAILURE;
  // A null array is accepted only with a count of 0; otherwise the channel is failed although
  // nothing has been sent.
  if (count > 0 && !recs) return ch->fail();
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    // The cast loses nothing, because the one caller that asks for the count, CH_write_column_def,
    // has it as a non-negative int16_t.
    if (with_count) s.i16(int16_t(count));
    for (size_t i = 0; i < count; ++i)
      if (!encode_fields(s, &recs[i], fields)) return QO_INVALID_PARAM_VALUE;
    // The records go out in one put, so if the third of five cannot be encoded, the first two are
    // not sent either.
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}

template <class R>
int32_t read_records(VYR_CHANNEL* ch, R* recs, size_t count, std::initializer_list<Field> fields) {
  if (!usable(ch) || (count > 0 && !recs)) return ch ? ch->fail() : QO_NET_FAILURE;
  // Records decoded before a failure stay in the caller's array, so its contents are complete only
  // when the result is 0.
  for (size_t i = 0; i < count; ++i)
    if (!decode_fields(*ch, &recs[i], sizeof(R), fields)) return ch->fail();
  return 0;
}

}  // namespace

extern "C" {

int32_t CH_write_release(VYR_CHANNEL* ch, const RELEASE_RECORD* r) {
  return write_checked(ch, r, 1, kReleaseFields, false);
}
int32_t CH_read_release(VYR_CHANNEL* ch, RELEASE_RECORD* r) {
  return read_records(ch, r, 1, kReleaseFields);
}
int32_t CH_write_serverInfo(VYR_CHANNEL* ch, const DB_SERVER_CONFIG* c) {
  return write_checked(ch, c, 1, kServerConfigFields, false);
}
int32_t CH_read_serverInfo(VYR_CHANNEL* ch, DB_SERVER_CONFIG* c) {
  return read_records(ch, c, 1, kServerConfigFields);
}
int32_t CH_write_column_def(VYR_CHANNEL* ch, int16_t count, const DB_COLUMN_DEF* defs) {
  // The sign is tested before the cast, since size_t(-1) is the largest size_t value and the loop
  // would run far past the array.
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return write_checked(ch, defs, size_t(count), kColumnFields, true);
}
int32_t CH_read_column_def(VYR_CHANNEL* ch, int16_t count, DB_COLUMN_DEF* defs) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  // The count that CH_write_column_def puts ahead of the records is not read here; it must already
  // be off the channel and come in as the argument.
  return read_records(ch, defs, size_t(count), kColumnFields);
}


// The record's tag and the cache stamp stay on the side that made them.
int32_t CH_write_registration(VYR_CHANNEL* ch, const DB_REGINFO* r) {
  return write_checked(ch, r, 1, kRegistrationFields, false);
}
int32_t CH_read_registration(VYR_CHANNEL* ch, DB_REGINFO* r) {
  int32_t rc = read_records(ch, r, 1, kRegistrationFields);
  // The four bytes are three letters and the terminating zero; after a failed read they are not
  // set.
  if (rc == 0) std::memcpy(r->tag, "ReG", 4);
  return rc;
}
int32_t CH_write_registration_list(VYR_CHANNEL* ch, int32_t count, const DB_REGINFO* list) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return write_checked(ch, list, size_t(count), kRegistrationFields, false);
}
int32_t CH_read_registration_list(VYR_CHANNEL* ch, int32_t count, DB_REGINFO* list) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  int32_t rc = read_records(ch, list, size_t(count), kRegistrationFields);
  // With rc nonzero the loop body does not run, so no entry is tagged when one of them failed to
  // decode.
  for (int32_t i = 0; rc == 0 && i < count; ++i) std::memcpy(list[i].tag, "ReG", 4);
  return rc;
}
int32_t CH_write_registered_column_list(VYR_CHANNEL* ch, int16_t count, const DB_COLUMN_REGINFO* list) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  // No count goes ahead of this list, so the reading side must know it by other means before it
  // calls CH_read_registered_column_list.
  return write_checked(ch, list, size_t(count), kColumnRegFields, false);
}
int32_t CH_read_registered_column_list(VYR_CHANNEL* ch, int16_t count, DB_COLUMN_REGINFO* list) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_records(ch, list, size_t(count), kColumnRegFields);
}

}  // extern "C"
