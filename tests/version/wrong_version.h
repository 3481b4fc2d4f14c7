/* A header whose version lines disagree with each other: version.header_check
 * runs the configure-time check on it against 2.5.0 and expects the patch
 * number to be refused. */
#define TAVRIX_VERSION_MAJOR 2
#define TAVRIX_VERSION_MINOR 5
#define TAVRIX_VERSION_PATCH 1
#define TAVRIX_VERSION_TEXT "2.5.0"
