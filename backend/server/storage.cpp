// Storage API (/storage/v1).
#include "app.h"

namespace qb {
void registerStorageRoutes(httplib::Server &, App &) {}
}  // namespace qb
