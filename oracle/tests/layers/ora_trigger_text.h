// The cascade-delete trigger of a layer (7 unless named) on <owner>.ROADS (unless named;
// column SHAPE) as the back-end writes it, for the cases that expect it.
#pragma once

#include <string>

#include "../statement/ora_test_instance.h"

namespace vyr::ora::testing {

inline std::string trigger(const char* owner, const char* f, const char* s, int layer_id = 7,
                           const char* table = "ROADS") {
  const std::string o = ":old.SHAPE", w = ":new.SHAPE";
  const std::string d = std::string("DELETE FROM ") + f + " WHERE " + f + ".fid = " + o + ";\n    DELETE FROM " + s +
                        " WHERE " + s + ".sp_fid = " + o + "\n;";
  return std::string("CREATE OR REPLACE TRIGGER ") + owner +
         ".SPCOL_DEL_CASCADE_" + std::to_string(layer_id) + "\n           AFTER DELETE OR UPDATE OF SHAPE ON " + owner +
         "." + table + "\n           FOR EACH ROW\n           \n           DECLARE\n             -- Wendal 9.2 --\n"
         "             inv_spatial_col1 EXCEPTION;\n           BEGIN\n           IF DELETING THEN\n           " +
         d + "\n           END IF;\n          IF UPDATING AND (" + w + " IS NULL AND " + o +
         " IS NOT NULL) THEN\n          " + d + "\n          END IF;\n\n           IF UPDATING AND (" + w + " != " + o +
         " AND " + o +
         " IS NOT NULL) THEN\n             RAISE inv_spatial_col1;\n           END IF;\n\n          EXCEPTION\n"
         "            WHEN inv_spatial_col1 THEN\n            raise_application_error (-20013,'Invalid VYR spatial "
         "column UPDATE. Cannot update spatial column value '||TO_CHAR(" +
         w + ")||' to non-NULL value.');END;";
}

// The grammar does not parse PL/SQL, and the check reads a text a line at a time: each
// line of a trigger text is left out of it (the golden checks the text whole).
inline void not_oracle_lines(const std::string& sql) {
  for (size_t at = 0; !sql.empty() && at != std::string::npos;) {
    const size_t end = sql.find('\n', at);
    not_oracle().insert(sql.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? end : end + 1;
  }
}

}  // namespace vyr::ora::testing
