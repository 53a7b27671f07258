// Fuzz target: any text through the expression compiler and evaluator, with
// and without compile-time binding, against a small record.  Garbage must end
// as a kBadInput, never as a crash, a hang or an endless allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xbase/expr.h"

namespace {

using zv::Date;
using zv::Decimal;
using zv::Status;
using zv::xbase::EvalContext;
using zv::xbase::FieldBinding;
using zv::xbase::Type;
using zv::xbase::Value;

struct Slot {
  std::string_view alias;
  std::string_view name;
  Value value;
};

class DummyRecord : public EvalContext {
 public:
  DummyRecord() {
    slots_[0] = {"", "HONAP", Value("03")};
    slots_[1] = {"", "SORSZ", Value("   12")};
    slots_[2] = {"", "DATUM", Value(*Date::FromYmd(2022, 3, 15))};
    slots_[3] = {"", "ERTEK", Value(Decimal::FromUnits(1250050, 2))};
    slots_[4] = {"", "LEZAR", Value(true)};
    slots_[5] = {"FKSZAM", "FOKNEV", Value("Bank              ")};
    slots_[6] = {"", "KIBDAT", Value(Date())};
  }
  bool bind = false;

  std::optional<FieldBinding> BindField(std::string_view alias, std::string_view name) override {
    if (!bind) return std::nullopt;
    for (int i = 0; i < kSlots; ++i) {
      if (slots_[i].alias == alias && slots_[i].name == name) {
        return FieldBinding{i, slots_[i].value.type()};
      }
    }
    return std::nullopt;
  }
  Status ReadField(const FieldBinding& f, Value* out) override {
    if (f.handle < 0 || f.handle >= kSlots) std::abort();  // a binding we never gave
    *out = slots_[f.handle].value;
    return Status::Ok();
  }
  Status Field(std::string_view alias, std::string_view name, Value* out) override {
    for (const Slot& s : slots_) {
      if (s.alias == alias && s.name == name) {
        *out = s.value;
        return Status::Ok();
      }
    }
    return zv::NotFound("no field");
  }
  Status Variable(std::string_view name, Value* out) override {
    if (name == "MUEV") {
      *out = Value("2022");
      return Status::Ok();
    }
    return zv::NotFound("no variable");
  }
  int64_t RecNo() override { return 3; }

 private:
  static constexpr int kSlots = 7;
  Slot slots_[kSlots];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static zv::xbase::FunctionTable* functions = [] {
    auto* t = new zv::xbase::FunctionTable();
    t->Register("SEQBAR", 1, 1, [](const zv::xbase::FunctionArgs& a, EvalContext&, Value* out) {
      *out = a[0];
      return Status::Ok();
    });
    return t;
  }();
  DummyRecord record;
  for (bool bind : {false, true}) {
    record.bind = bind;
    zv::xbase::CompileOptions options;
    options.binder = bind ? &record : nullptr;
    options.functions = functions;
    auto e = zv::xbase::Expr::Compile(text, options);
    if (!e.ok()) {
      if (e.status().code() != zv::Code::kBadInput) std::abort();
      continue;
    }
    for (int round = 0; round < 2; ++round) {  // the second reuses the scratch values
      Value v;
      Status s = e->Evaluate(record, &v);
      if (s.ok() && e->type() && v.type() != *e->type()) std::abort();  // the compiler's type was wrong
      if (s.ok() && v.is_char() && v.str().size() > zv::xbase::Expr::kMaxTextLength) std::abort();
      (void)e->Test(record);
    }
  }
  return 0;
}
