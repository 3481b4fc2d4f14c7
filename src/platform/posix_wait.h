// What the POSIX serial port and the POSIX sockets share: waiting for a
// descriptor.
#ifndef TAVRIX_PLATFORM_POSIX_WAIT_H
#define TAVRIX_PLATFORM_POSIX_WAIT_H

// Waits until the descriptor is ready for events, at most timeout_ms.
// Returns the events that came (0 when the time ran out); a hang-up or an
// error counts as one. An interrupted wait goes on.
short posix_wait_ready(int fd, short events, int timeout_ms);

#endif
