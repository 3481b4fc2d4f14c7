// Card codes and keys given as "-" are read from standard input, so that
// they need not stand on the command line, where other users of the machine
// can see them in the process list.
#ifndef TAVRIX_CLI_SECRET_INPUT_H
#define TAVRIX_CLI_SECRET_INPUT_H

#include <string>
#include <vector>

namespace tavrix::cli {

// Replaces each value that is "-" by the next line of standard input, in
// the order given. On a terminal it prompts with the secret's name on stderr
// and does not echo what is typed.
void read_secrets_from_input(const std::vector<std::pair<std::string*, std::string>>& secrets);

}  // namespace tavrix::cli

#endif
