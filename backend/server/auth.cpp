// Auth API (/auth/v1).
#include "app.h"

namespace qb {
void registerAuthRoutes(httplib::Server &, App &) {}
}  // namespace qb
