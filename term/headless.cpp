#include "term/headless.h"

namespace zv {

Status HeadlessBackend::Open(int rows, int cols) {
  last_ = std::make_unique<Screen>(rows, cols);
  return Status::Ok();
}

void HeadlessBackend::Present(const Screen& screen) {
  ++presents_;
  *last_ = screen;
}

std::optional<Key> HeadlessBackend::ReadKey(int timeout_ms, std::string_view screen_name) {
  if (timeout_ms >= 0) {
    if (!timed_.empty()) {
      Key k = timed_.front();
      timed_.pop_front();
      return k;
    }
    waited_ms_ += timeout_ms;
    return std::nullopt;
  }
  if (script_.empty()) {
    std::string msg = "the test's keys ran out while screen \"" + std::string(screen_name) +
                      "\" waited for a key; the screen was:\n";
    if (last_) msg += RenderScreen(*last_);
    throw KeysExhausted(msg);
  }
  Key k = script_.front();
  script_.pop_front();
  return k;
}

void HeadlessBackend::Beep(int hz, int ms) { beeps_.push_back({hz, ms}); }

HeadlessBackend* InstallHeadlessConsole(int rows, int cols) {
  auto backend = std::make_unique<HeadlessBackend>();
  HeadlessBackend* raw = backend.get();
  Status st = Console::Get().Install(std::move(backend), rows, cols);
  (void)st.ok();  // opening a headless backend cannot fail
  return raw;
}

}  // namespace zv
