// Each operation's run: the library calls in the order the tool has always
// made them. They make no text and throw nothing.
#ifndef TAVRIX_CLI_OPERATIONS_RUN_CARD_H
#define TAVRIX_CLI_OPERATIONS_RUN_CARD_H

#include "operation.h"

namespace tavrix::cli {

// Card memory and security (run_card.cpp).
Result run_read(const Request& request, Session& session);
Result run_dump(const Request& request, Session& session);
Result run_write(const Request& request, Session& session);
Result run_restore(const Request& request, Session& session);
Result run_code_present(const Request& request, Session& session);
Result run_code_change(const Request& request, Session& session);
Result run_code_write(const Request& request, Session& session);
Result run_protect(const Request& request, Session& session);
Result run_security(const Request& request, Session& session);

// The reader, the guest card and the cipher (run_reader.cpp).
Result run_check(const Request& request, Session& session);
Result run_power(const Request& request, Session& session);
Result run_beep(const Request& request, Session& session);
Result run_eject(const Request& request, Session& session);
Result run_guest_read(const Request& request, Session& session);
Result run_guest_write(const Request& request, Session& session);
Result run_guest_format(const Request& request, Session& session);
Result run_cipher(const Request& request, Session& session);

}  // namespace tavrix::cli

#endif
