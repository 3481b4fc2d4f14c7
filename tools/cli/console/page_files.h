// The page's files, built into the program from page/ (cmake/embed_files.cmake).
#ifndef TAVRIX_CONSOLE_PAGE_FILES_H
#define TAVRIX_CONSOLE_PAGE_FILES_H

#include <stddef.h>

namespace tavrix::console {

extern const char PAGE_INDEX_HTML[];  // "{{TOKEN}}" stands where the token goes
extern const size_t PAGE_INDEX_HTML_SIZE;
extern const char PAGE_CONSOLE_JS[];
extern const size_t PAGE_CONSOLE_JS_SIZE;
extern const char PAGE_CONSOLE_CSS[];
extern const size_t PAGE_CONSOLE_CSS_SIZE;

}  // namespace tavrix::console

#endif
