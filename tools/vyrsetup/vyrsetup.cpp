// vyrsetup: installs or upgrades the engine's schema in a PostgreSQL database through the
// set-up driver of libvyrpg.so, then reports on the instance. Stands in for the
// administration programs that call the driver.
//
// The kwexstore keeps its geometry in PostGIS: the ST_Geometry type library is not part of
// this system, so the driver always gets the PostGIS flag.
//
// The password comes only from the environment (VYR_SETUP_PASSWORD, else PGPASSWORD) and is
// never printed; the server is found through PGHOST / PGPORT as libpq does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libpq-fe.h>

#include "vyr/backend_api.h"
#include "vyr/common/setup.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

const char kUsage[] =
    "usage: vyrsetup install|upgrade|report --home DIR [--database NAME] [--user NAME]\n"
    "                [--yes] [--log FILE]\n"
    "  The password is read from VYR_SETUP_PASSWORD (else PGPASSWORD); the server from\n"
    "  PGHOST and PGPORT. --yes answers the driver's confirmation prompt with Y.\n";

struct Options {
  std::string operation;
  std::string home;
  std::string database;
  std::string user;
  std::string log;
  bool yes = false;
};

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// 0, or 2 after printing the problem.
int parse(int argc, char** argv, Options* o) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  o->operation = argv[1];
  if (o->operation != "install" && o->operation != "upgrade" && o->operation != "report") {
    std::fprintf(stderr, "vyrsetup: unknown operation \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--home") ok = value(&o->home);
    else if (a == "--database") ok = value(&o->database);
    else if (a == "--user") ok = value(&o->user);
    else if (a == "--log") ok = value(&o->log);
    else if (a == "--yes") o->yes = true;
    else if (a.rfind("--password", 0) == 0) {
      // A password on the command line is visible to every user of the machine.
      std::fputs("vyrsetup: the password is read from VYR_SETUP_PASSWORD, never from the command line\n",
                 stderr);
      return 2;
    } else {
      std::fprintf(stderr, "vyrsetup: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "vyrsetup: %s needs a value\n", a.c_str());
      return 2;
    }
  }
  if (o->home.empty() && env("DIZUVEV")) o->home = env("DIZUVEV");
  if (o->home.empty()) {
    std::fputs("vyrsetup: --home (or DIZUVEV) names the installation home\n", stderr);
    return 2;
  }
  if (o->database.empty()) o->database = env("PGDATABASE") ? env("PGDATABASE") : "";
  if (o->database.empty()) {
    std::fputs("vyrsetup: --database (or PGDATABASE) names the database\n", stderr);
    return 2;
  }
  if (o->user.empty()) o->user = env("PGUSER") ? env("PGUSER") : "vyr";
  if (o->log.empty()) o->log = o->home + "/log/vyrsetup.log";
  return 0;
}

using vyr::core::narrow;
using vyr::core::widen;

// One number from the database through libpq, -1 when it cannot be read.
long long count(PGconn* c, const char* sql) {
  if (!c) return -1;
  PGresult* r = PQexec(c, sql);
  long long v = -1;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) v = std::atoll(PQgetvalue(r, 0, 0));
  PQclear(r);
  return v;
}

PGconn* connect_libpq(const Options& o, const char* password) {
  const char* keys[] = {"dbname", "user", "password", "application_name", nullptr};
  const char* values[] = {o.database.c_str(), o.user.c_str(), password ? password : "", "vyrsetup", nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  if (PQstatus(c) != CONNECTION_OK) {
    PQfinish(c);
    return nullptr;
  }
  return c;
}

// The short report of the instance. 0 when the instance is complete and current.
int report(const Options& o, const char* password, VYR_ERRLOG* log) {
  std::u16string db = widen(o.database), user = widen(o.user), pw = widen(password ? password : ""),
                 home = widen(o.home);
  RELEASE_RECORD lib{}, inst{};
  int rc = DB_server_get_release(u"", "postgresql", u"", db.c_str(), u"vyr", user.c_str(), pw.c_str(),
                                 home.c_str(), log, &lib, &inst);
  std::printf("\nInstance report\n");
  std::printf("  database        %s (user %s, schema vyr)\n", o.database.c_str(), o.user.c_str());
  if (rc != 0) {
    std::printf("  release         unavailable (%d)\n", rc);
  } else if (inst.release <= 0) {
    std::printf("  release         none installed (library %d.%d.%d, %d)\n", lib.major, lib.minor,
                lib.bugfix, lib.release);
  } else {
    std::printf("  release         %d.%d.%d (%d), %s; library %d.%d.%d (%d)\n", inst.major, inst.minor,
                inst.bugfix, inst.release, narrow(inst.desc).c_str(), lib.major, lib.minor, lib.bugfix,
                lib.release);
  }

  int complete = rc == 0 && inst.release > 0 ? 0 : 1;
  DB_INSTANCE_HOOKS hooks{};
  hooks.default_database = db.c_str();
  DB_INSTANCE* h = nullptr;
  int orc = DB_instance_open(nullptr, u"vyr", db.c_str(), user.c_str(), pw.c_str(), &hooks, 0, &h, log);
  if (orc == 0 || orc == QO_CONNECTED_WITH_WARNING) {
    // As the driver set it up: no geometry-columns table of its own.
    DB_instance_set_property(h, u"QO_INSTALL_POSTGIS_KWX", u"TRUE");
    int32_t status = 0;
    int s = DB_instance_get_status(h, &status);
    if (s == 0) std::printf("  status          %d%s\n", status, status == 1 ? " (open)" : "");
    else std::printf("  status          unavailable (%d)\n", s);
    int t = DB_instance_system_tables_exists(h);
    int f = DB_instance_stored_procedures_exists(h, nullptr);
    PGconn* c = connect_libpq(o, password);
    long long tables = count(c,
                             "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                             "ON n.oid = c.relnamespace WHERE c.relkind IN ('r','p') AND "
                             "(n.nspname = 'vyr' OR (n.nspname = 'public' AND c.relname = 'vyr_spatial_references'))");
    long long functions = count(c,
                                "SELECT count(*) FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n "
                                "ON n.oid = p.pronamespace WHERE n.nspname = 'vyr'");
    PQfinish(c);
    // The counts are of the whole admin schema: they grow with the tables and functions
    // made there after the install (layers, versioned tables), while the verdicts are
    // about the engine's own.
    std::printf("  system tables   %s; %lld tables in schema vyr (the engine's and any made there since)\n",
                t == 0 ? "all present" : (t == -450 ? "some missing" : "cannot be checked"), tables);
    std::printf("  functions       %s; %lld functions in schema vyr (the engine's and any made there since)\n",
                f == 0 ? "current" : (f == 1 ? "missing or out of date" : "cannot be checked"), functions);
    if (t != 0 || f != 0) complete = 1;
    DB_instance_close(h);
  } else {
    std::printf("  connection      refused (%d)\n", orc);
    complete = 1;
  }
  std::printf("  error log       %s\n", o.log.c_str());
  return complete;
}

// The home's coordinate-system file, found as the back-end finds it.
std::string csys_file(const std::string& home) {
  struct stat st {};
  std::string resources = home + "/Resources/DatabaseSupport";
  std::string path = stat(resources.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? resources + "/gcspcs.cref"
                                                                             : home + "/lib/gcspcs.cref";
  if (access(path.c_str(), R_OK) != 0) path = home + "/etc/gcspcs.cref";
  return path;
}

// Systems in the file (the version record not counted) and its version text; -1 when the
// file cannot be read.
long long csys_file_count(const std::string& path, std::string* version) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  long long records = 0;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF || !line.empty();) {
    if (c != EOF && c != '\n') {
      if (c != '\r') line += char(c);
      continue;
    }
    if (!line.empty()) {
      // The version record: 0,?version?,?TULO?,?<version>?,??
      if (records++ == 0 && line.rfind("0,", 0) == 0) {
        size_t a = 0;
        for (int i = 0; i < 5 && a != std::string::npos; ++i) a = line.find('?', a + 1);
        size_t b = a == std::string::npos ? a : line.find('?', a + 1);
        if (b != std::string::npos) *version = line.substr(a + 1, b - a - 1);
      }
    }
    line.clear();
    if (c == EOF) break;
  }
  std::fclose(f);
  return records > 0 ? records - 1 : 0;
}

// Says before the driver starts whether it will load the coordinate systems, the longest
// step (its progress follows): when the table lacks the file's version.
void announce_csys_load(const Options& o, const char* password) {
  std::string path = csys_file(o.home), version;
  long long systems = csys_file_count(path, &version);
  if (systems < 0) return;  // the driver reports a missing file itself
  PGconn* c = connect_libpq(o, password);
  std::string loaded;
  // The catalogue first: a query of a missing table would leave an error in the server log.
  if (c && count(c, "SELECT count(*) FROM pg_catalog.pg_class WHERE oid = "
                    "pg_catalog.to_regclass('vyr.vyr_coordinate_systems')") == 1) {
    PGresult* r = PQexec(c, "SELECT description FROM vyr.vyr_coordinate_systems WHERE id = 0");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) loaded = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  if (!loaded.empty() && loaded == version) {
    std::printf("vyrsetup: coordinate systems (%s) already loaded\n", version.c_str());
  } else {
    // Grouped as the load's progress lines group their counts.
    std::string count = std::to_string(systems);
    for (size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
    std::printf("vyrsetup: loading %s coordinate systems from %s\n", count.c_str(), path.c_str());
  }
}

void make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    std::fprintf(stderr, "vyrsetup: cannot create %s (%s)\n", path.c_str(), std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int rc = parse(argc, argv, &o)) return rc;
  const char* password = env("VYR_SETUP_PASSWORD") ? env("VYR_SETUP_PASSWORD") : env("PGPASSWORD");

  make_dir(o.home + "/log");
  VYR_ERRLOG* log = nullptr;
  if (MUB_errlog_open_path(o.log.c_str(), "a", &log) != 0) {
    std::fprintf(stderr, "vyrsetup: cannot open the error log %s\n", o.log.c_str());
    return 1;
  }

  int result = 0;
  if (o.operation != "report") {
    // --yes answers the driver's "Are you sure?" with Y; otherwise the terminal does.
    static char answer[] = "Y\n";
    FILE* in = o.yes ? fmemopen(answer, std::strlen(answer), "r") : nullptr;
    vyradm_set_console(in, stdout);
    std::u16string db = widen(o.database), user = widen(o.user), pw = widen(password ? password : ""),
                   home = widen(o.home);
    VYRWCHAR* message = nullptr;
    int op = o.operation == "install" ? VYR_SETUP_INSTALL : VYR_SETUP_UPGRADE;
    std::printf("vyrsetup: %s on database %s\n", o.operation.c_str(), o.database.c_str());
    announce_csys_load(o, password);
    std::fflush(stdout);
    int rc = DB_wendal_setup(u"", u"", "postgresql", db.c_str(), u"vyr", user.c_str(), pw.c_str(),
                             home.c_str(), op, VYR_SETUP_FLAG_POSTGIS, log, &message);
    vyradm_set_console(nullptr, nullptr);
    if (in) std::fclose(in);
    if (rc != 0) {
      std::fprintf(stderr, "vyrsetup: %s failed (%d)%s%s\n", o.operation.c_str(), rc,
                   message && message[0] ? ": " : "", narrow(message).c_str());
      std::fprintf(stderr, "vyrsetup: details in %s\n", o.log.c_str());
      result = 1;
    } else {
      std::printf("vyrsetup: %s completed\n", o.operation.c_str());
    }
    std::free(message);
  }
  int incomplete = report(o, password, log);
  MUB_errlog_close(log);
  if (result == 0 && incomplete) result = 1;
  return result;
}
