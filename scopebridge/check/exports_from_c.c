/* The bridge's public header read by a C compiler, as a host written in C reads it: the build
   fails when the header stops being C. */
#include "scopebridge/scopebridge_exports.h"

#include <stddef.h>

/* Every shape of entry point and the ordinal table's row, used as a C host uses them. */
static const ScopeBridgeExport kFirst = {1, "InitDrivers"};

int scopebridge_header_is_c(void) {
    InitDriversFn init = NULL;
    SyncScopeFn sync = NULL;
    GetLastBridgeErrorFn last_error = NULL;
    ScopeBridgeExportNameFn name_of = NULL;
    uint32_t error = SCOPEBRIDGE_ERROR;
    (void)init;
    (void)sync;
    (void)last_error;
    (void)name_of;
    return kFirst.ordinal == 1 && error == 0xE100000Fu;
}
