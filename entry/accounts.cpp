// The account form of the chart of accounts.
#include "entry/accounts.h"

#include "app/journals.h"
#include "store/master_checks.h"
#include "term/console.h"
#include "ui/form.h"
#include "ui/toolkit.h"
#include "util/cp852.h"
#include "util/picture.h"
#include "util/text.h"

namespace zv::entry {
namespace {

// A string comparison, so MUEV "2020" passes both From(run, "2013") and From(run, "2020").
bool From(const app::Run& run, std::string_view year) { return run.MUEV >= year; }

// Invoice and VAT data are kept (the company register's switch is off).
bool InvoiceHandling(const app::Run& run) { return !run.company.NSZAML; }

// Where a figure is shown, and the balance "T"/"K" sign.
void PutFigure(app::Run& run, int row, int col, Decimal value) {
  // Without a console nothing is drawn.
  if (!ConsoleUp()) return;
  Console::Get().screen().Put(row, col, Transform(value, run.pictures.PEZ112), StdAttr(run.screen.SZINTABLA));
}

// The chart-of-accounts record form: the Editor calls Labels and Fields, and Fields binds fields
// to X-prefixed image variables, adding a field only when the image has that variable. The When
// and Valid lambdas read the current account number from the image, so the partner fields follow
// whatever number is typed.
class AccountForm : public TableForm {
 public:
  void Labels(Editor& ed) override {
    app::Run& run = ed.run();
    Screen& scr = Console::Get().screen();
    const Attr attr = StdAttr(run.screen.SZINK);
    scr.Put(3, 2, Hu("Főkönyvi szám:"), attr);
    scr.Put(10, 2, Hu("Tipus:"), attr);
    if (run.company.DEVES) scr.Put(10, 28, Hu("dev:"), attr);
    scr.Put(12, 26, Hu("Tartozik             Követel            Egyenleg"), attr);
    scr.Put(14, 2, Hu("Nyitó:"), attr);
    if (run.company.HEVES) scr.Put(15, 2, Hu("Kezdő halm.:"), attr);
    scr.Put(16, 2, Hu("Tárgyhavi:"), attr);
    scr.Put(18, 2, Hu("Halmozott:"), attr);
    scr.Put(20, 2, Hu("Tervezett:"), attr);
    scr.Put(22, 2, Hu("Bázis:"), attr);
    ShowFigures(ed);
  }

  void Fields(Editor& ed, Form& form) override {
    app::Run& run = ed.run();
    Image& image = ed.image();
    const std::string& money = run.pictures.PEZ112;  // "@ZE 99,999,999,999.99"

    // 1. The account number: unique in the chart; anything in a search.
    if (std::string* v = image.Text("XFOKSZAM")) {
      // When redraws the shown figures on entering the number; Valid lets the cursor leave only
      // when UniqueAccount agrees.
      form.Text(3, 17, "FOKSZAM", v, "99999999")
          .When([&ed](Form&, FormField&) {
            ShowFigures(ed);
            return true;
          })
          .Valid([&ed](Form&, FormField& f) { return UniqueAccount(ed, *f.text()); });
    }
    // 2. The name; leaving it writes the partner labels of a partner group.
    if (std::string* v = image.Text("XFOKNEV")) {
      // Valid always gives true; it only draws the partner labels.
      form.Text(3, 28, "FOKNEV", v).Valid([&ed](Form&, FormField&) {
        PartnerLabels(ed);
        return true;
      });
    }
    // 3. The name in the second language.
    if (run.company.KETNYELV) {
      if (std::string* v = image.Text("XFOKNEV2")) form.Text(4, 28, "FOKNEV2", v);
    }
    // 4. The partner data of customer and supplier accounts.
    if (From(run, "2013") && InvoiceHandling(run)) {
      if (std::string* v = image.Text("XVADOSZAM")) {
        // Enterable only for partner-group accounts; on leaving, blanks and hyphens are stripped
        // and the result padded to 14, so "12345678-2-42" becomes "12345678242" and three blanks.
        form.Text(5, 64, "VADOSZAM", v, "@!")
            .When([&ed](Form&, FormField&) { return IsPartnerGroup(ed); })
            .Valid([](Form&, FormField& f) {
              *f.text() = CleanTaxNumber(*f.text());
              return true;
            });
      }
      if (From(run, "2020")) {
        // PFE at column 49 and KISA at column 64 on row 7, enterable only for supplier accounts,
        // taking a blank or "I".
        for (auto [name, col] : {std::pair<const char*, int>{"PFE", 49}, {"KISA", 64}}) {
          std::string* v = image.Text(std::string("X") + name);
          if (v == nullptr) continue;
          form.Text(7, col, name, v, "!")
              .When([&ed](Form&, FormField&) { return IsSupplierGroup(ed); })
              .Valid([&ed](Form&, FormField& f) { return Anything(ed) || OneOf(*f.text(), {" ", "I"}); });
        }
        if (std::string* v = image.Text("XDKFOKSZ")) {
          // DKFOKSZ has no Valid check of its own.
          form.Text(9, 64, "DKFOKSZ", v, "99999999").When([&ed](Form&, FormField&) { return IsPartnerGroup(ed); });
        }
      }
    }
    // 5. The type: itemised (blank) or consolidation only ("O").
    if (std::string* v = image.Text("XFKTIP")) {
      form.Text(10, 17, "FKTIP", v, "!").Valid([&ed](Form&, FormField& f) {
        // A blank or "O" is accepted, or any value during a search or when leaving upward.
        return Anything(ed) || OneOf(*f.text(), {" ", "O"});
      });
    }
    // 6. The account's currency.
    if (run.company.DEVES) {
      if (std::string* v = image.Text("XDVZ")) {
        form.Text(10, 33, "DVZ", v, "@!").Valid([&ed](Form&, FormField& f) {
          // The blank entry is three blanks, so an empty DVZ passes once padded to three.
          return Anything(ed) || OneOf(*f.text(), {"   ", "EUR", "GBP", "USD", "CHF"});
        });
      }
    }
    // 7. The opening figures, typed when the company enters them on the
    // accounts; the last of them proposes the cumulative figures.
    if (run.company.NYBE) {
      // Opening pairs sit on rows 14 and 15, debit at column 19 and credit at column 39.
      std::vector<std::pair<const char*, std::pair<int, int>>> opening = {{"NYTART", {14, 19}},
                                                                          {"NYKOV", {14, 39}}};
      if (run.company.HEVES) {
        opening.push_back({"HETART", {15, 19}});
        opening.push_back({"HEKOV", {15, 39}});
      }
      FormField* last = nullptr;
      for (const auto& [name, at] : opening) {
        // `last` ends as the final field added: HEKOV with HEVES, else NYKOV.
        if (Decimal* v = image.Number(std::string("X") + name)) last = &form.Number(at.first, at.second, name, v, money);
      }
      if (last != nullptr) {
        last->Valid([&ed](Form&, FormField&) {
          // The proposal is made only when adding or modifying, not in a search.
          if (!ed.state().KERES && (ed.state().FELVITEL || ed.state().MODOS)) NYITOFEL(ed);
          return true;
        });
      }
    }
    // 8. The monthly and cumulative figures are shown only.
    ShowFigures(ed);
    // 9. The planned figures; leaving the planned credit shows the balances.
    if (Decimal* v = image.Number("XTERVTART")) form.Number(20, 19, "TERVTART", v, money);
    if (Decimal* v = image.Number("XTERVKOV")) {
      // Leaving the planned credit redraws the balances at column 59.
      form.Number(20, 39, "TERVKOV", v, money).Valid([&ed](Form&, FormField&) {
        ShowBalances(ed);
        return true;
      });
    }
    // 10. The base figures.
    if (Decimal* v = image.Number("XBAZITART")) form.Number(22, 19, "BAZITART", v, money);
    if (Decimal* v = image.Number("XBAZIKOV")) form.Number(22, 39, "BAZIKOV", v, money);
  }

 private:
  // Search criteria and leaving a field upward take any value.
  static bool Anything(Editor& ed) { return ed.state().KERES || LeftUpward(); }

  // The value is padded to each allowed length before the compare, so one entry of "   " stands
  // for a blank code.
  static bool OneOf(const std::string& value, std::initializer_list<std::string_view> allowed) {
    for (std::string_view a : allowed) {
      if (PadRight(value, static_cast<int>(a.size())) == a) return true;
    }
    return false;
  }

  static std::string Account(Editor& ed) { return ed.image().TextOf("XFOKSZAM"); }
  static bool IsCustomerGroup(Editor& ed) { return app::IsCustomerAccount(ed.run(), Account(ed)); }
  static bool IsSupplierGroup(Editor& ed) { return app::IsSupplierAccount(ed.run(), Account(ed)); }
  static bool IsPartnerGroup(Editor& ed) { return IsCustomerGroup(ed) || IsSupplierGroup(ed); }

  // IDXJO on the chart of accounts: not empty, and on no other record.
  static bool UniqueAccount(Editor& ed, const std::string& number) {
    app::Run& run = ed.run();
    const int selected = run.ws->selected();
    if (run.ws->Find("fkszam") != nullptr) run.ws->Select("fkszam").IgnoreError();
    // The fkszam area is selected only for the IDXJO check; the caller's area is reselected
    // afterwards.
    const bool ok = store::IDXJO(run, xbase::Value(number), ed.state().KERES, ed.state().FELVITEL);
    run.ws->Select(selected).IgnoreError();
    return ok;
  }

  static void PartnerLabels(Editor& ed) {
    app::Run& run = ed.run();
    // Labels are drawn only with a console, from 2013 and with invoice handling.
    if (!ConsoleUp() || !From(run, "2013") || !InvoiceHandling(run)) return;
    const bool customer = IsCustomerGroup(ed);
    const bool supplier = IsSupplierGroup(ed);
    if (!customer && !supplier) return;
    Screen& scr = Console::Get().screen();
    const Attr attr = StdAttr(run.screen.SZINK);
    scr.Put(5, 55, Hu("adószám:"), attr);
    if (!From(run, "2020")) return;
    if (supplier) {
      scr.Put(7, 28, Hu("pénzforgalmi elszám:"), attr);
      scr.Put(7, 54, Hu("kisadózó:"), attr);
    }
    // When an account is both, the customer label is shown.
    scr.Put(9, 54, customer ? Hu("árbev sz:") : Hu("k.számla:"), attr);
  }

 public:
  // The figures the form shows but does not edit.
  static void ShowFigures(Editor& ed) {
    app::Run& run = ed.run();
    const Image& image = ed.image();
    auto show = [&](int row, const char* debit, const char* credit) {
      PutFigure(run, row, 19, image.NumberOf(debit));
      PutFigure(run, row, 39, image.NumberOf(credit));
    };
    // The opening figures are shown here only when NYBE is off; with NYBE on, Fields makes them
    // editable.
    if (!run.company.NYBE) {
      show(14, "XNYTART", "XNYKOV");
      if (run.company.HEVES) show(15, "XHETART", "XHEKOV");
    }
    show(16, "XHAVITART", "XHAVIKOV");
    show(18, "XHALMTART", "XHALMKOV");
    if (run.company.DEVES) show(19, "XDHALMTART", "XDHALMKOV");
  }

  // The balances at column 59: the amount, a blank and "T" (debit), "K"
  // (credit) or a blank.
  static void ShowBalances(Editor& ed) {
    app::Run& run = ed.run();
    if (!ConsoleUp()) return;
    const Image& image = ed.image();
    auto balance = [&](int row, const char* debit, const char* credit) {
      const Decimal d = image.NumberOf(debit) - image.NumberOf(credit);
      // For debit 100 and credit 250, d is -150, shown as 150 then "K"; a zero balance gets a
      // blank side.
      const std::string side = d.Sign() > 0 ? "T" : d.Sign() < 0 ? "K" : " ";
      Console::Get().screen().Put(row, 59, Transform(d.Abs(), run.pictures.PEZ112) + " " + side,
                                  StdAttr(run.screen.SZINTABLA));
    };
    balance(16, "XHAVITART", "XHAVIKOV");
    balance(18, "XHALMTART", "XHALMKOV");
    if (run.company.DEVES) balance(19, "XDHALMTART", "XDHALMKOV");
  }
};

}  // namespace

std::unique_ptr<TableForm> MakeAccountForm() { return std::make_unique<AccountForm>(); }

// Strips every blank and hyphen and pads the rest to 14 characters.
std::string CleanTaxNumber(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (c != ' ' && c != '-') out += c;
  }
  return PadRight(out, 14);
}

// Sets the cumulative figures to the opening ones, adding the HE figures when HEVES, and redraws
// them: with NYTART 1000 and HETART 200, XHALMTART becomes 1200. The currency cumulative figures
// take DNYTART and DNYKOV as they are.
void NYITOFEL(Editor& ed) {
  app::Run& run = ed.run();
  Image& image = ed.image();
  const bool heves = run.company.HEVES;
  auto opening = [&](const char* ny, const char* he) {
    return image.NumberOf(ny) + (heves ? image.NumberOf(he) : Decimal());
  };
  // The opening as the chart holds it, for an account being modified.
  bool unchanged_since_opening = false;
  // Only when modifying with the chart on a record; the compare uses the stored opening values, so
  // cumulative figures that have moved past the stored opening are kept.
  if (xbase::WorkArea* chart = run.ws->Find("fkszam"); chart != nullptr && ed.state().MODOS && !chart->Eof()) {
    auto stored = [&](const char* field) {
      Result<xbase::Value> v = chart->Get(field);
      return v.ok() && v->is_numeric() ? v->num() : Decimal();
    };
    const Decimal debit = stored("NYTART") + (heves ? stored("HETART") : Decimal());
    const Decimal credit = stored("NYKOV") + (heves ? stored("HEKOV") : Decimal());
    unchanged_since_opening =
        image.NumberOf("XHALMTART") == debit && image.NumberOf("XHALMKOV") == credit;
  }
  const bool new_account = ed.state().FELVITEL && !ed.state().MODOS;
  // A trimmed TSORSZ that atoi reads as 0, non-numeric text included, counts as no postings.
  const bool no_postings = std::atoi(AllTrim(image.TextOf("XTSORSZ")).c_str()) == 0;
  // Any one of a new record, no postings, or cumulative figures still at the stored opening allows
  // the proposal.
  if (!new_account && !no_postings && !unchanged_since_opening) return;

  // Only variables the image has are set.
  auto set = [&](const char* name, Decimal value) {
    if (Decimal* v = image.Number(name)) *v = value;
  };
  set("XHALMTART", opening("XNYTART", "XHETART"));
  set("XHALMKOV", opening("XNYKOV", "XHEKOV"));
  set("XDHALMTART", image.NumberOf("XDNYTART"));
  set("XDHALMKOV", image.NumberOf("XDNYKOV"));
  PutFigure(run, 18, 19, image.NumberOf("XHALMTART"));
  PutFigure(run, 18, 39, image.NumberOf("XHALMKOV"));
  // Row 19, the currency cumulative figures, is redrawn only with DEVES.
  if (run.company.DEVES) {
    PutFigure(run, 19, 19, image.NumberOf("XDHALMTART"));
    PutFigure(run, 19, 39, image.NumberOf("XDHALMKOV"));
  }
}

}  // namespace zv::entry
