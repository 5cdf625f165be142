/*
 * Raises the soft open-file limit to the hard one; a failure leaves it unchanged.
 */
#include "platform/openfilelimit.h"

#include <sys/resource.h>

void raiseOpenFileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}
