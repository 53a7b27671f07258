#include "app/waits.h"

#include "term/console.h"
#include "ui/toolkit.h"

namespace zv::app {

xbase::Waiter& WaiterOf(xbase::Waiter* given) {
  static xbase::SleepWaiter sleep;
  return given != nullptr ? *given : sleep;
}

xbase::Waiter& InteractiveWaiterOf(xbase::Waiter* given) {
  static xbase::SleepWaiter sleep([] { return ConsoleUp() && Console::Get().Inkey(0).has_value(); });
  return given != nullptr ? *given : sleep;
}

}  // namespace zv::app
