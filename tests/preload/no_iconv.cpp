// Preloaded into a program by the tests (LD_PRELOAD), this takes the C
// library's character set conversion away: every iconv_open fails as it
// does on a host without conversion modules. Never installed.
#include <iconv.h>

#include <cerrno>

extern "C" iconv_t iconv_open(const char*, const char*) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}
