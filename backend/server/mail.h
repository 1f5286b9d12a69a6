// Outgoing e-mail of the local backend. There is no mail transport: messages
// go to a sink under <data dir>/mail, which the development endpoint
// GET /dev/mail?email=<address> lists (only with --dev, only from this machine).
#pragma once

#include "app.h"

#include <string>
#include <vector>

namespace qb {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string text;
    std::vector<std::string> links;
};

void sendMail(const App& app, const MailMessage& message);
// Messages sent to an address, oldest first, as {to, subject, text, links}.
json mailFor(const App& app, const std::string& address);
void registerMailRoutes(httplib::Server& server, App& app);

}  // namespace qb
