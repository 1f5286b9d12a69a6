#pragma once

#include <stdexcept>
#include <string>

namespace qb::update {

// Every failure of a check, download, verification or installation. The
// message is shown to the user as it is.
struct UpdateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace qb::update
