// The call to an outside modem time service: dial it, log the time lines it sends (echoing
// them once its marks start, as the service asks to measure the line delay), and hang up.
// The program's clock is not changed.
#pragma once

// The telephone number comes from TIME_SERVICE_NUMBER (no default: without it nothing is
// dialled). 0 done; -1 no port or no number; -4 no acknowledgment from the modem.
int dial_time_service(int port_number);
