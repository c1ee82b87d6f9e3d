// Handlers of the spatial-reference, metadata and locator requests, and their part of the
// request table. Each reads all of its arguments before it answers.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <vyr/chan/catalog_codecs.h>
#include <vyr/backend/registration.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/coordref.h>

#include "catalog/svr_catalog.h"
#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "privilege/svr_privileges.h"
#include "table/svr_table.h"

namespace {

// Turns catalog requests into calls of the workers: a handler reads its arguments off the channel
// in wire order, passes them on and answers with a return code. Handlers without result data end
// in reply; those with data call send_return_code first and write the data only after a code that
// allows it. Records and texts read from the channel, and lists returned by the workers, belong to
// the handler, which releases them through small owner structs or an explicit free. The array at
// the end binds request codes to the handlers.
#define TABLE_LEN 227        // 226 characters and the terminator
#define LOCATOR_NAME_LEN 66  // owner.name: 65 and the terminator
#define VIEW_LEN 161         // 160 characters and the terminator

// ---- spatial references ----

// A record whose coordinate reference the channel fills; released on every exit.
struct SpatialRefArg {
  // Zeroed, so coordref is null until make() sets it; spatial_ref_record_release returns at once
  // on a null coordref.
  DB_SREFINFO rec{};
  // Must run before the record is filled, because the channel and the workers fill a coordinate
  // reference that exists already. Any failure to create it is answered as out of memory.
  int32_t make() { return KxCoordRefCreate(&rec.coordref) == 0 ? 0 : QO_OUT_OF_MEMORY; }
  ~SpatialRefArg() { spatial_ref_record_release(&rec); }
};

// Creates the coordinate reference, then reads into it. The code of the channel read is passed on
// unchanged, and the callers send whatever is not 0 with reply.
int32_t read_spatialref_arg(SVR_HANDLE* h, SpatialRefArg* a) {
  int32_t rc = a->make();
  if (rc == 0) rc = CH_read_spatialref(h->channel, &a->rec);
  return rc;
}

int32_t spatial_ref_alter(SVR_HANDLE* h, int32_t) {
  SpatialRefArg a;
  if (int32_t rc = read_spatialref_arg(h, &a)) return reply(h, rc);
  return reply(h, svr_spatial_ref_alter(h, &a.rec));
}

// The record that was read is also the one written back, after the worker had it through a
// non-const pointer. It follows the code for 0 and for QO_SPATIALREF_EXISTS; any other code
// travels alone.
int32_t spatial_ref_create(SVR_HANDLE* h, int32_t) {
  SpatialRefArg a;
  if (int32_t rc = read_spatialref_arg(h, &a)) return reply(h, rc);
  int32_t rc = svr_spatial_ref_create(h, &a.rec);
  // The client tells from the code whether a record follows, so the code has to go out first.
  send_return_code(h, rc);
  // -254 comes with the stored reference's srid.
  if (rc == 0 || rc == QO_SPATIALREF_EXISTS)
    if (int32_t w = CH_write_spatialref(h->channel, &a.rec)) return reply(h, w);
  return rc;
}

int32_t spatial_ref_delete(SVR_HANDLE* h, int32_t) {
  int32_t srid = 0;
  if (int32_t rc = CH_read_long(h->channel, &srid)) return reply(h, rc);
  return reply(h, svr_spatial_ref_delete(h, srid));
}

// The srid is read before the record is made, so a failed allocation leaves no argument unread on
// the channel. That failure is then sent in the same way as a code from the worker.
int32_t spatial_ref_get_info(SVR_HANDLE* h, int32_t) {
  int32_t srid = 0;
  READ_ARG(CH_read_long(h->channel, &srid));
  SpatialRefArg a;
  int32_t rc = a.make();
  if (rc == 0) rc = svr_spatial_ref_get_info(h, srid, &a.rec);
  send_return_code(h, rc);
  if (rc == 0)
    if (int32_t w = CH_write_spatialref(h->channel, &a.rec)) return reply(h, w);
  return rc;
}

// Answers the code, then the count, then the records. The worker resets list and count when it
// fails, so the list can be freed here on every path.
int32_t spatial_ref_get_list(SVR_HANDLE* h, int32_t) {
  DB_SREFINFO* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_spatial_ref_get_list(h, &list, &count);
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    if (CH_write_long(h->channel, count) != 0) {
      out = QO_NET_FAILURE;
    } else if (CH_write_spatialref_list(h->channel, count, list) != 0) {
      spatial_ref_list_free(list, count);
      return reply(h, QO_NET_FAILURE);
    }
  }
  spatial_ref_list_free(list, count);
  return out;
}

// Calls the back-end directly, without a worker in between, and so looks after the extended error
// itself: cleared before the call, taken from the instance after a failure. The text is wide in
// the back-end and goes to the client as UTF-8.
int32_t srtext_get(SVR_HANDLE* h, int32_t) {
  int32_t srid = 0;
  READ_ARG(CH_read_long(h->channel, &srid));
  last_xerr_clear(h);
  std::vector<VYRWCHAR> text(DB_SRTEXT_WIDE_LEN, 0);
  int32_t rc = DB_connection_get_srtext(h->instance, srid, text.data());
  if (rc != 0) last_xerr_from_instance(h);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // Ends the text in its last slot whatever the back-end wrote, since the two calls below are
  // given -1 for the length and run to the terminator.
  text.back() = 0;
  // One byte more than the reported size, zero-filled, so there is room for a terminator whether
  // or not the size counts it.
  std::vector<char> narrow(size_t(MUB_utf8_size(text.data(), -1)) + 1, 0);
  MUB_wstrtoUTF8(narrow.data(), int32_t(narrow.size()), text.data(), -1);
  WRITE_RESULT(CH_write_string(h->channel, narrow.data()));
  return 0;
}

// ---- metadata ----

// The count and that many items, grown as they arrive. A count below 1 answers -10 and
// reads nothing more; items that find no memory are read and dropped, so the channel
// stays in step.
template <class Item, class Read>
int32_t read_counted(SVR_HANDLE* h, int32_t* count, std::vector<Item>* out, Read read) {
  // A count of 0 is a broken request here and not an empty list; the workers behind these handlers
  // refuse a count below 1 with the same code.
  if (CH_read_long(h->channel, count) != 0 || *count < 1) return QO_NET_FAILURE;
  for (int32_t i = 0; i < *count; ++i) {
    // A new zeroed item on each pass, so nothing of the previous one can carry over.
    Item item{};
    if (read(&item) != 0) return QO_NET_FAILURE;
    try {
      out->push_back(item);
    } catch (...) {
      // Item i has been read already and only its storing failed, so the draining starts at the
      // next one. With a count of 5 and a failure at i = 2, items 3 and 4 are read and dropped.
      for (++i; i < *count; ++i)
        if (read(&item) != 0) return QO_NET_FAILURE;
      return QO_OUT_OF_MEMORY;
    }
  }
  return 0;
}

// A metadata record holds its texts in fixed arrays, so copying it into the vector is enough and
// no record needs a release of its own.
int32_t read_metadata_records(SVR_HANDLE* h, int32_t* count, std::vector<DB_METADATA_RECORD>* out) {
  return read_counted(h, count, out, [h](DB_METADATA_RECORD* r) { return CH_read_metadata(h->channel, r); });
}

int32_t read_metadata_ids(SVR_HANDLE* h, int32_t* count, std::vector<int32_t>* out) {
  return read_counted(h, count, out, [h](int32_t* id) { return CH_read_long(h->channel, id); });
}

// Shared body of the insert and update handlers. The table name is on the wire only when
// with_table is set; otherwise it stays empty and the lambdas of the instance handlers ignore it.
// The records live in a local vector, so the worker may use the pointer only during the call.
template <class Worker>
int32_t metadata_records_request(SVR_HANDLE* h, bool with_table, Worker work) {
  VYRWCHAR table[TABLE_LEN] = {};
  if (with_table) READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  int32_t count = 0;
  std::vector<DB_METADATA_RECORD> records;
  if (int32_t rc = read_metadata_records(h, &count, &records)) return reply(h, rc);
  return reply(h, work(table, count, records.data()));
}

// The counterpart for the two delete handlers, with a list of row ids in place of records.
template <class Worker>
int32_t metadata_ids_request(SVR_HANDLE* h, bool with_table, Worker work) {
  VYRWCHAR table[TABLE_LEN] = {};
  if (with_table) READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  int32_t count = 0;
  std::vector<int32_t> ids;
  if (int32_t rc = read_metadata_ids(h, &count, &ids)) return reply(h, rc);
  return reply(h, work(table, count, ids.data()));
}

// Takes over the list and frees it on every path, so callers must not use it afterwards. The count
// is sent even when it is 0, and no records follow it then. Code 0 has gone out before the writes,
// so a failing write only changes the value returned.
int32_t reply_metadata_list(SVR_HANDLE* h, int32_t rc, int32_t count, DB_METADATA_RECORD* list) {
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0 && (CH_write_long(h->channel, count) != 0 ||
                  (count > 0 && CH_write_metadata_list(h->channel, count, list) != 0)))
    out = QO_NET_FAILURE;
  std::free(list);
  return out;
}

int32_t metadata_update(SVR_HANDLE* h, int32_t) {
  return metadata_records_request(h, true, [h](const VYRWCHAR* t, int32_t n, DB_METADATA_RECORD* r) {
    return svr_metadata_update(h, t, n, r);
  });
}
int32_t metadata_insert(SVR_HANDLE* h, int32_t) {
  return metadata_records_request(h, true, [h](const VYRWCHAR* t, int32_t n, DB_METADATA_RECORD* r) {
    return svr_metadata_insert(h, t, n, r);
  });
}
int32_t metadata_delete(SVR_HANDLE* h, int32_t) {
  return metadata_ids_request(
      h, true, [h](const VYRWCHAR* t, int32_t n, const int32_t* ids) { return svr_metadata_delete(h, t, n, ids); });
}
// Concerns rows of the instance instead of a table, so no table name is on the wire and with_table
// is false. The same holds for metadata_update2 and metadata_delete2.
int32_t metadata_insert2(SVR_HANDLE* h, int32_t) {
  return metadata_records_request(h, false, [h](const VYRWCHAR*, int32_t n, DB_METADATA_RECORD* r) {
    return svr_metadata_insert2(h, n, r);
  });
}
int32_t metadata_update2(SVR_HANDLE* h, int32_t) {
  return metadata_records_request(h, false, [h](const VYRWCHAR*, int32_t n, DB_METADATA_RECORD* r) {
    return svr_metadata_update2(h, n, r);
  });
}
int32_t metadata_delete2(SVR_HANDLE* h, int32_t) {
  return metadata_ids_request(
      h, false, [h](const VYRWCHAR*, int32_t n, const int32_t* ids) { return svr_metadata_delete2(h, n, ids); });
}

// The condition is allocated by the channel and owned here; it is freed as soon as the worker is
// done with it. A null condition is passed on, and the worker skips its text check for it.
int32_t metadata_delete_by_where(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {};
  VYRWCHAR* where = nullptr;
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  READ_ARG(CH_read_dynamic_string(h->channel, &where));
  int32_t rc = svr_metadata_delete_by_where(h, table, where);
  std::free(where);
  return reply(h, rc);
}

int32_t metadata_get_list_by_table(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  DB_METADATA_RECORD* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_metadata_get_list_by_table(h, table, &list, &count);
  return reply_metadata_list(h, rc, count, list);
}

// The worker joins the client's condition with one on the owner column, so a null condition is
// allowed here. The text is no longer needed once the list is built and is freed before the reply.
int32_t metadata_get_list(SVR_HANDLE* h, int32_t) {
  VYRWCHAR* where = nullptr;
  READ_ARG(CH_read_dynamic_string(h->channel, &where));
  DB_METADATA_RECORD* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_metadata_get_list(h, where, &list, &count);
  std::free(where);
  return reply_metadata_list(h, rc, count, list);
}

int32_t metadata_get_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_METADATA_RECORD r{};
  int32_t rc = svr_metadata_get_by_id(h, id, &r);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_metadata(h->channel, &r));
  return rc;
}

// ---- locators ----

struct LocatorArg {
  // Zeroed before the read, since the destructor releases the properties however far the read got.
  DB_LOCATOR_INFO rec{};
  ~LocatorArg() { CH_locator_properties_free(&rec); }
};

// Translates the channel library's out-of-memory code into the one the server answers with; other
// codes pass unchanged.
int32_t read_locator_arg(SVR_HANDLE* h, LocatorArg* a) {
  int32_t rc = CH_read_locator(h->channel, &a->rec);
  return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
}

int32_t locator_update(SVR_HANDLE* h, int32_t) {
  LocatorArg a;
  if (int32_t rc = read_locator_arg(h, &a)) return reply(h, rc);
  return reply(h, svr_locator_update(h, &a.rec));
}

// Only the code goes back. The id given to the new locator stays in the local record and is not
// sent.
int32_t locator_insert(SVR_HANDLE* h, int32_t) {
  LocatorArg a;
  if (int32_t rc = read_locator_arg(h, &a)) return reply(h, rc);
  return reply(h, svr_locator_insert(h, &a.rec));
}

int32_t locator_delete(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  return reply(h, svr_locator_delete(h, id));
}

// The found locator; a writer out of memory keeps the connection (-13).
int32_t reply_locator(SVR_HANDLE* h, int32_t rc, DB_LOCATOR_INFO* l) {
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    int32_t w = CH_write_locator(h->channel, l);
    if (w != 0) out = w == QO_CORE_OUT_OF_MEMORY ? QO_NO_CONVERTER : QO_NET_FAILURE;
  }
  // Runs after a failed worker too; both callers start from a zeroed record.
  CH_locator_properties_free(l);
  return out;
}

int32_t locator_get_info(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[LOCATOR_NAME_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, name, LOCATOR_NAME_LEN));
  DB_LOCATOR_INFO l{};
  // The worker's call is an argument and has filled l before reply_locator starts. reply_locator
  // then releases the properties of l.
  return reply_locator(h, svr_locator_get_info(h, name, &l), &l);
}

int32_t locator_get_by_id(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  READ_ARG(CH_read_long(h->channel, &id));
  DB_LOCATOR_INFO l{};
  return reply_locator(h, svr_locator_get_by_id(h, id, &l), &l);
}

// The list has two property arrays for each record, so it goes through locator_list_free instead
// of a plain free.
int32_t locator_get_list(SVR_HANDLE* h, int32_t) {
  VYRWCHAR* where = nullptr;
  READ_ARG(CH_read_dynamic_string(h->channel, &where));
  DB_LOCATOR_INFO* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_locator_get_list(h, where, &list, &count);
  std::free(where);
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    if (CH_write_long(h->channel, count) != 0) {
      out = QO_NET_FAILURE;
    } else if (count > 0) {
      int32_t w = CH_write_locator_list(h->channel, count, list);
      // The list keeps out of memory as its own code, where reply_locator returns QO_NO_CONVERTER
      // for the same failure of the writer.
      if (w != 0) out = w == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE;
    }
  }
  locator_list_free(list, count);
  return out;
}

// ---- locators of a registered table ----

int32_t table_set_locator(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  // The locator follows the table name on the wire. An id of 0 makes the worker create it; any
  // other id must name a stored locator.
  LocatorArg a;
  if (int32_t rc = read_locator_arg(h, &a)) return reply(h, rc);
  return reply(h, svr_table_set_locator(h, table, &a.rec));
}

int32_t table_delete_locator(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {};
  int32_t id = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  READ_ARG(CH_read_long(h->channel, &id));
  return reply(h, svr_table_delete_locator(h, table, id));
}

// The ids are one flat array, released with a single free. A count of 0 is still sent, and the
// array is left out then.
int32_t table_get_locator(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  int32_t* ids = nullptr;
  int32_t count = 0;
  int32_t rc = svr_table_get_locator(h, table, &ids, &count);
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0 && (CH_write_long(h->channel, count) != 0 ||
                  (count > 0 && CH_write_long_array(h->channel, ids, count) != 0)))
    out = QO_NET_FAILURE;
  std::free(ids);
  return out;
}

// ---- multiversioned views ----

int32_t table_create_imv_view(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {}, view[VIEW_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  READ_ARG(CH_read_safe_string(h->channel, view, VIEW_LEN));
  if (int32_t rc = DB_check_identifier(h->instance, view)) return reply(h, rc);
  // When reduced_refused is true, the code it set is returned as it stands, without a call to
  // reply. table_delete_imv_view does the same.
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  return reply(h, svr_table_create_imv_view(h, table, view));
}

// ---- views ----

// Texts read from the channel, freed with the list.
struct TextList {
  // Owned pointers in wire order. An entry is null when the channel delivered a null text, which
  // free accepts.
  std::vector<VYRWCHAR*> items;
  bool missing = false;  // a null text or one the channel could not allocate
  ~TextList() {
    for (VYRWCHAR* t : items) std::free(t);
  }
};

// Reads `count` texts. -12 when memory runs out (every text is still read, so the
// channel stays in step); a failed read is the channel's and ends the request.
int32_t read_texts(SVR_HANDLE* h, int32_t count, TextList* out, int32_t* memory) {
  // Once the room is reserved, push_back below cannot throw. If reserving fails, memory is set and
  // each text is freed as it arrives, so push_back is not reached. A negative count reserves and
  // reads nothing; table_create_view refuses it after its reads.
  try {
    out->items.reserve(static_cast<size_t>(count > 0 ? count : 0));
  } catch (const std::bad_alloc&) {
    *memory = QO_OUT_OF_MEMORY;
  }
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* t = nullptr;
    int32_t rc = CH_read_dynamic_string(h->channel, &t);
    if (rc == QO_CORE_OUT_OF_MEMORY) {
      *memory = QO_OUT_OF_MEMORY;
      // table_create_view looks at memory before it looks at missing, so this case answers out of
      // memory and not an invalid name.
      out->missing = true;
      continue;
    }
    if (rc != 0) return QO_NET_FAILURE;
    if (!t) out->missing = true;
    if (*memory != 0) {
      std::free(t);
      continue;
    }
    out->items.push_back(t);
  }
  return 0;
}

// The checks wait until all arguments are off the channel; an early answer would leave the rest to
// be taken for the next request. They then go from the general to the particular: memory, counts,
// missing texts, view name, column names.
int32_t table_create_view(SVR_HANDLE* h, int32_t) {
  VYRWCHAR view[VIEW_LEN] = {};
  // Both counts are 16-bit on the wire, which limits a list to 32767 texts and with it the
  // reservation in read_texts.
  int16_t view_column_count = 0, select_count = 0;
  READ_ARG(CH_read_safe_string(h->channel, view, VIEW_LEN));
  READ_ARG(CH_read_short(h->channel, &view_column_count));
  READ_ARG(CH_read_short(h->channel, &select_count));
  TextList names, selects;
  int32_t memory = 0;
  READ_ARG(read_texts(h, view_column_count, &names, &memory));
  READ_ARG(read_texts(h, select_count, &selects, &memory));
  ConstructArg construct_arg;
  DB_SQL_CONSTRUCT& construct = construct_arg.c;
  int32_t r = CH_read_construct(h->channel, &construct);
  // The construct is the last argument, so a failed allocation here leaves nothing unread and can
  // be answered like the ones before it.
  if (r == QO_CORE_OUT_OF_MEMORY) memory = QO_OUT_OF_MEMORY;
  else if (r != 0) return reply(h, QO_NET_FAILURE);
  if (memory != 0) return reply(h, memory);
  // Column names may be absent, but there must be something to select: counts of 0 and 1 pass, 0
  // and 0 are refused.
  if (view_column_count < 0 || select_count < 1) return reply(h, QO_INVALID_PARAM_VALUE);
  // A name the channel delivered as null is no name: the identifier check is not run on it.
  if (names.missing || selects.missing) return reply(h, QO_INVALID_NAME);
  if (int32_t rc = table_name_check(h, view)) return reply(h, rc);
  for (VYRWCHAR* n : names.items)
    if (int32_t rc = DB_check_identifier(h->instance, n)) return reply(h, rc);
  return reply(h, svr_table_create_view(h, view, view_column_count, select_count, names.items.data(),
                                        selects.items.data(), &construct));
}

int32_t table_delete_imv_view(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;
  return reply(h, svr_table_delete_imv_view(h, table));
}

// ---- table privileges ----

int32_t table_grant_access(SVR_HANDLE* h, int32_t) {
  // The privilege handlers take a table name one character shorter than the other handlers do: 226
  // slots, so 225 characters and the terminator. The length given to the reader has to match the
  // array.
  VYRWCHAR table[TABLE_LEN - 1] = {}, grantee[SVR_GRANTEE_LEN] = {};
  int32_t mask = 0;
  int16_t grant_option = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN - 1));
  READ_ARG(CH_read_long(h->channel, &mask));
  READ_ARG(CH_read_short(h->channel, &grant_option));
  READ_ARG(CH_read_safe_string(h->channel, grantee, SVR_GRANTEE_LEN));
  return reply(h, svr_table_grant_access(h, table, mask, grant_option, grantee));
}

// The wire order is table, mask, grantee; the grant option that table_grant_access reads before
// the grantee does not exist here.
int32_t table_revoke_access(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_LEN - 1] = {}, grantee[SVR_GRANTEE_LEN] = {};
  int32_t mask = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN - 1));
  READ_ARG(CH_read_long(h->channel, &mask));
  READ_ARG(CH_read_safe_string(h->channel, grantee, SVR_GRANTEE_LEN));
  return reply(h, svr_table_revoke_access(h, table, mask, grantee));
}

// A count of none is a broken request. The target names are held as they arrive, so a
// count that no names follow costs no memory; names that find no memory are still read,
// so the channel stays in step.
int32_t table_copy_grants(SVR_HANDLE* h, int32_t) {
  VYRWCHAR owner[SVR_GRANTEE_LEN] = {}, table[TABLE_LEN - 1] = {};
  int32_t count = 0;
  READ_ARG(CH_read_safe_string(h->channel, owner, SVR_GRANTEE_LEN));
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_LEN - 1));
  READ_ARG(CH_read_long(h->channel, &count));
  if (count <= 0) return reply(h, QO_NET_FAILURE);
  std::vector<VYRWCHAR*> names;
  // Empties the vector after freeing, so calling it again, for example when a later read fails,
  // frees nothing twice.
  auto free_names = [&] {
    for (VYRWCHAR* n : names) std::free(n);
    names.clear();
  };
  bool no_memory = false;
  for (int32_t i = 0; i < count; ++i) {
    VYRWCHAR* name = nullptr;
    int32_t read_rc = CH_read_dynamic_string(h->channel, &name);
    if (read_rc == QO_CORE_OUT_OF_MEMORY) {
      // The request can no longer succeed, so the names gathered so far are dropped at once;
      // no_memory keeps the loop reading and discarding.
      free_names();
      no_memory = true;
      continue;
    }
    if (read_rc != 0) {
      free_names();
      return reply(h, QO_NET_FAILURE);
    }
    if (no_memory) {
      std::free(name);
      continue;
    }
    try {
      names.push_back(name);
    } catch (const std::bad_alloc&) {
      // The name did not get into the vector, so free_names would miss it.
      std::free(name);
      free_names();
      no_memory = true;
    }
  }
  if (no_memory) return reply(h, QO_OUT_OF_MEMORY);
  // Const pointers to the same texts for the worker, while names stays the owner. With no_memory
  // false, one name was stored on each pass, so count is the exact length.
  std::vector<const VYRWCHAR*> targets(names.begin(), names.end());
  int32_t rc = svr_table_copy_grants(h, owner, table, count, targets.data());
  free_names();
  return reply(h, rc);
}

}  // namespace

// Only handlers listed here can be reached, as the functions themselves are in the anonymous
// namespace. In C++ a const array like this has external linkage only when an extern declaration
// comes before it.
const SvrRequestEntry svr_catalog_requests[] = {
    {SVR_REQ_TABLE_GRANT_ACCESS, table_grant_access},
    {SVR_REQ_TABLE_REVOKE_ACCESS, table_revoke_access},
    {SVR_REQ_TABLE_COPY_GRANTS, table_copy_grants},
    {SVR_REQ_TABLE_CREATE_VIEW, table_create_view},
    {SVR_REQ_TABLE_CREATE_IMV_VIEW, table_create_imv_view},
    {SVR_REQ_TABLE_DELETE_IMV_VIEW, table_delete_imv_view},
    {SVR_REQ_TABLE_SET_LOCATOR, table_set_locator},
    {SVR_REQ_TABLE_DELETE_LOCATOR, table_delete_locator},
    {SVR_REQ_TABLE_GET_LOCATOR, table_get_locator},
    {SVR_REQ_SPATIAL_REF_ALTER, spatial_ref_alter},
    {SVR_REQ_SPATIAL_REF_CREATE, spatial_ref_create},
    {SVR_REQ_SPATIAL_REF_DELETE, spatial_ref_delete},
    {SVR_REQ_SPATIAL_REF_GET_INFO, spatial_ref_get_info},
    {SVR_REQ_SPATIAL_REF_GET_LIST, spatial_ref_get_list},
    {SVR_REQ_METADATA_UPDATE, metadata_update},
    {SVR_REQ_METADATA_INSERT, metadata_insert},
    {SVR_REQ_METADATA_DELETE, metadata_delete},
    {SVR_REQ_METADATA_DELETE_BY_WHERE, metadata_delete_by_where},
    {SVR_REQ_METADATA_GET_LIST_BY_TABLE, metadata_get_list_by_table},
    {SVR_REQ_METADATA_GET_BY_ID, metadata_get_by_id},
    {SVR_REQ_METADATA_GET_LIST, metadata_get_list},
    {SVR_REQ_LOCATOR_UPDATE, locator_update},
    {SVR_REQ_LOCATOR_INSERT, locator_insert},
    {SVR_REQ_LOCATOR_DELETE, locator_delete},
    {SVR_REQ_LOCATOR_GET_INFO, locator_get_info},
    {SVR_REQ_LOCATOR_GET_BY_ID, locator_get_by_id},
    {SVR_REQ_LOCATOR_GET_LIST, locator_get_list},
    {SVR_REQ_METADATA_INSERT2, metadata_insert2},
    {SVR_REQ_METADATA_UPDATE2, metadata_update2},
    {SVR_REQ_METADATA_DELETE2, metadata_delete2},
    {SVR_REQ_SRTEXT_GET, srtext_get},
};
// Derived from the array, so a new entry needs no second change here.
const int32_t svr_catalog_request_count =
    static_cast<int32_t>(sizeof svr_catalog_requests / sizeof svr_catalog_requests[0]);
