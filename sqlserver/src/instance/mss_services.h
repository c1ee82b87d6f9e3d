// The build's root (instance/mss_services.cpp), which the instance's open hands to the
// common library; the folders below reach it through vyr::common::backend().
#pragma once

namespace vyr::common {
class BackendServices;
}

namespace vyr::sqlserver {

// The common library's view of this back-end.
vyr::common::BackendServices* services();

}  // namespace vyr::sqlserver
