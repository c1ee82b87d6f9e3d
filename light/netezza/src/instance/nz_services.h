// The build's root (made in instance/), which the instance's open hands to the common
// library.
#pragma once

namespace vyr::common {
class BackendServices;
}

namespace vyr::netezza {

vyr::common::BackendServices* services();

}  // namespace vyr::netezza
