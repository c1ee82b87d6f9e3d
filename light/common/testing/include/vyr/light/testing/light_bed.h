// What the shared suites' beds of a light build over the scripted ODBC driver have in
// common: the driver registered in a private folder under the build's driver names. A
// build names its driver, its DBMS, its geometry kind, the session of an open and the
// scripts of its cases.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/odbc/scripted.h"

namespace lighttest {

using Script = std::function<void(vyr::odbc::ScriptedOdbc&)>;
// What an open asks of the session, answered as the given user.
using SessionScript = std::function<void(vyr::odbc::ScriptedOdbc&, const char* user)>;

// A private folder for the driver's files, removed with the bed.
struct BedFolder {
  std::string path;
  bool make(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    path = tmpl;
    return true;
  }
  ~BedFolder() {
    if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
  }
};

struct LightBed {
  const char* name;                       // in the reason of a case not scripted
  const char* folder_prefix;
  std::vector<std::string> driver_names;  // the driver names the build's connect uses
  int32_t dbms_id;
  int32_t geometry_kind;                  // the storage kind of the DBMS's geometry column
  bool search_as_text;                    // the search shape travels as text, else as WKB
};

}  // namespace lighttest
