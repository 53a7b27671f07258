// The waits between the retries of opens, locks and appends (NETUSE,
// RECLOCK, FILLOCK, ADDREC take a waiter): the caller's, which tests give
// so that nothing sleeps, or a real sleep.
#pragma once

#include "xbase/netuse.h"

namespace zv::app {

// `given`, or a real sleep.
xbase::Waiter& WaiterOf(xbase::Waiter* given);

// `given`, or a real sleep that a key pressed on the console ends early:
// for the steps where the user watches the retries (start-up, maintenance,
// the chart of accounts).  The key is taken.
xbase::Waiter& InteractiveWaiterOf(xbase::Waiter* given);

}  // namespace zv::app
