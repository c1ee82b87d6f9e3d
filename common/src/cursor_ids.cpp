#include "vyr/common/cursor_ids.h"

#include <cstdlib>

#include "vyr/errors.h"

namespace vyr::common {

namespace {

template <typename T>
int fetch_ids(Cursor& cursor, int rc, std::vector<T>* ids) {
  for (; rc == 0; rc = cursor.fetch()) {
    int ind = 0;
    T id = 0;
    // The column read in the id's own width: a DBMS client binds its buffer by it.
    if constexpr (sizeof(T) == sizeof(int64_t))
      cursor.getInt64(1, &ind, &id);
    else
      cursor.getInt(1, &ind, &id);
    ids->push_back(id);
  }
  return rc;
}

}  // namespace

int db_fetch_ids(Cursor& cursor, int rc, std::vector<int32_t>* ids) { return fetch_ids(cursor, rc, ids); }

int db_fetch_ids(Cursor& cursor, int rc, std::vector<int64_t>* ids) { return fetch_ids(cursor, rc, ids); }

int db_fetch_ids_into_array(Cursor& cursor, int* rc, int32_t** ids, int32_t* count, int32_t* room) {
  for (; *rc == 0; *rc = cursor.fetch()) {
    if (*count == *room) {
      void* grown = std::realloc(*ids, size_t(*room + 10) * sizeof(int32_t));
      if (!grown) return QO_OUT_OF_MEMORY;
      *ids = static_cast<int32_t*>(grown);
      *room += 10;
    }
    int ind = 0;
    int32_t id = 0;
    cursor.getInt(1, &ind, &id);
    (*ids)[(*count)++] = id;
  }
  return 0;
}

}  // namespace vyr::common
