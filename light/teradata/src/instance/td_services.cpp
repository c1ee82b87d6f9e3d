// The Teradata build's root (the server's facts are the light family's). The light build keeps no
// layers, registrations, XML or raster columns: the catalogue answers are "not
// supported" (the caches then hold nothing), and the names are the connection's; its
// shared-state store keeps nothing either.
#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "instance/td_services.h"
#include "vyr/common/backend.h"
#include "vyr/light/light_services.h"
#include "connection/td_dialect.h"
#include "vyr/light/odbc/light_profile.h"

namespace {

vyr::light::LightServices root(vyr::light::light_facts(VYR_DBMS_TERADATA, "Teradata", &vyr::teradata::td_sql_dialect()),
                               u"SYSSPATIAL.SPATIAL_REF_SYS", {.rev_suffix = " for Teradata "});
// Every instance the build allocates takes the root, so a program that opens one holds
// this.
const vyr::common::BackendRegistration registration(root);
// The CLI cursor's profile: the build's SQLSTATE rules over the light family's.
const vyr::light::LightCliProfile cli_profile_object(vyr::teradata::sqlstate_rules());
const vyr::odbc::CliProfileRegistration cli_registration(cli_profile_object);

}  // namespace

namespace vyr::teradata {

vyr::common::BackendServices* services() { return &root; }

}  // namespace vyr::teradata
