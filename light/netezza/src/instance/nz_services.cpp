// The Netezza build's root (the server's facts are the light family's). Like every light
// build it keeps no layers, registrations, XML or raster columns, and its shared-state store
// keeps nothing.
#include "vyr/backend_api.h"
#include "connection/nz_instance.h"
#include "instance/nz_services.h"
#include "vyr/common/backend.h"
#include "vyr/light/odbc/light_profile.h"
#include "vyr/light/light_services.h"
#include "connection/nz_dialect.h"

namespace {

vyr::light::LightServices root(vyr::light::light_facts(VYR_DBMS_NETEZZA, "Netezza", &vyr::netezza::nz_sql_dialect()),
                               u"INZA.SPATIAL_REF_SYS", {.rev_suffix = " for NETEZZA "});
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);
// The CLI cursor's profile: the build's SQLSTATE rules over the light family's.
const vyr::light::LightCliProfile cli_profile_object(vyr::netezza::sqlstate_rules());
const vyr::odbc::CliProfileRegistration cli_registration(cli_profile_object);

}  // namespace

namespace vyr::netezza {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::netezza
