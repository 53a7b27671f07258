#include "term/console.h"

#include <cstdio>
#include <cstdlib>

namespace zv {

void HotKeys::Bind(KeyCode code, std::string operation, HotKeyHandler handler) {
  auto b = std::make_shared<Binding>();
  b->operation = std::move(operation);
  b->handler = std::move(handler);
  bindings_[code] = std::move(b);
}

void HotKeys::Unbind(KeyCode code) { bindings_.erase(code); }

std::string HotKeys::OperationOf(KeyCode code) const {
  auto it = bindings_.find(code);
  return it == bindings_.end() ? std::string() : it->second->operation;
}

HotKeys::Suspend::Suspend(HotKeys& keys, std::vector<KeyCode> codes) : keys_(keys) {
  for (KeyCode code : codes) {
    auto it = keys_.bindings_.find(code);
    saved_.emplace_back(code, it == keys_.bindings_.end() ? nullptr : it->second);
    if (it != keys_.bindings_.end()) keys_.bindings_.erase(it);
  }
}

HotKeys::Suspend::~Suspend() {
  for (auto& [code, binding] : saved_) {
    if (binding) {
      keys_.bindings_[code] = binding;
    } else {
      keys_.bindings_.erase(code);
    }
  }
}

Console& Console::Get() {
  static Console* console = new Console();  // lives until the process ends
  return *console;
}

Console::Console() : screen_(std::make_unique<Screen>(25, 80)) {}

Status Console::Install(std::unique_ptr<ConsoleBackend> backend, int rows, int cols) {
  Shutdown();
  screen_ = std::make_unique<Screen>(rows, cols);
  screen_->Clear(kAttrShadow);
  queue_.clear();
  hot_keys_.bindings_.clear();
  last_key_ = Key();
  screen_name_.clear();
  presented_generation_ = ~0ULL;
  if (backend) {
    ZV_RETURN_IF_ERROR(backend->Open(rows, cols));
  }
  backend_ = std::move(backend);
  return Status::Ok();
}

void Console::Shutdown() {
  if (backend_) backend_->Close();
  backend_.reset();
}

void Console::Refresh() {
  if (!backend_) return;
  backend_->Present(*screen_);
  presented_generation_ = screen_->generation();
}

void Console::PushText(std::string_view text) {
  for (char c : text) queue_.emplace_back(static_cast<uint8_t>(c));
}

void Console::ClearKeys() {
  queue_.clear();
  if (backend_) backend_->FlushTypeAhead();
}

std::optional<Key> Console::NextRaw(int timeout_ms) {
  if (!queue_.empty()) {
    Key k = queue_.front();
    queue_.pop_front();
    return k;
  }
  if (!backend_) {
    std::fprintf(stderr, "zarevov: a key was read before the console was set up (screen \"%s\")\n",
                 screen_name_.c_str());
    std::abort();
  }
  Refresh();
  return backend_->ReadKey(timeout_ms, screen_name_);
}

Key Console::WaitKey(const WaitOptions& options) {
  for (;;) {
    std::optional<Key> k = NextRaw(-1);
    if (!k) continue;
    if (k->IsMouse() && !options.accept_mouse) continue;
    if (options.hot_keys) {
      auto it = hot_keys_.bindings_.find(k->code);
      if (it != hot_keys_.bindings_.end() && !it->second->running) {
        std::shared_ptr<HotKeys::Binding> binding = it->second;  // survives an Unbind inside
        last_key_ = *k;
        // Not again while it runs, and free again however it ends.
        struct Running {
          HotKeys::Binding& b;
          explicit Running(HotKeys::Binding& binding) : b(binding) { b.running = true; }
          ~Running() { b.running = false; }
        } running(*binding);
        HotKeyContext ctx{*this, *k, options.target, screen_name_};
        binding->handler(ctx);
        if (options.stop && options.stop()) return Key();
        continue;
      }
    }
    last_key_ = *k;
    return *k;
  }
}

std::optional<Key> Console::Inkey(int timeout_ms) {
  std::optional<Key> k = NextRaw(timeout_ms < 0 ? 0 : timeout_ms);
  if (k) last_key_ = *k;
  return k;
}

void Console::Beep(int hz, int ms) {
  if (backend_) backend_->Beep(hz, ms);
}

void Console::SetTitle(std::string_view title) {
  if (backend_) backend_->SetTitle(title);
}

ScreenName::ScreenName(std::string name) : before_(Console::Get().screen_name()) {
  Console::Get().set_screen_name(std::move(name));
}

ScreenName::~ScreenName() { Console::Get().set_screen_name(before_); }

}  // namespace zv
