// The download worker: one HTTP(S) GET of the request's URL on its own thread (libcurl),
// following at most one redirect and asking once for a password after a 401 (only over
// HTTPS). The body goes to a scratch file beside the output file and replaces it, or is
// appended to it, only when the transfer succeeded, so a failed or cancelled download never
// touches the file that was there. The worker alone writes the progress and error fields of
// the request; it reads the dialog's pause and cancel requests between blocks.
#pragma once

#include "fetchsky/download_request.h"

// The result of the transfer (a FetchErrorCode); sets the error text for every failure.
int download_worker(DownloadRequest& request);
// Thread entry: stores the worker's result as the request's error code and returns 0.
int download_thread_proc(DownloadRequest* request);
// Sets up libcurl for the process; called before the first worker starts.
void init_download_library();
