// A product root made by the installer (templates included) with one
// company's business year, and a run set up as start-up leaves it in local
// mode, for the tests of the company year's maintenance and what it calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/run.h"
#include "store/catalog.h"
#include "store/install.h"
#include "term/headless.h"
#include "tests/support/testing.h"
#include "tests/support/workstation.h"

namespace zv::testing {

class CompanyYearTest : public ::testing::Test {
 protected:
  // Installs the product and the company's year `year` (with the demo
  // lines of `demo_months` months when `demo`), works in its directory and
  // sets up the run; a headless console is up.
  void Install(int year, bool demo = true, int demo_months = 2) {
    year_ = year;
    store::ProductOptions product;
    product.root = tmp_ / "KORVANT";
    product.data_dir = std::filesystem::path(ZV_SOURCE_DIR) / "data";
    ASSERT_TRUE(store::InstallProduct(product).ok());
    store::CompanyOptions company;
    company.root = product.root;
    company.CEGNEV = "Minta Kft.";
    company.KONYVTAR = "MINTA";
    company.year = year;
    company.demo = demo;
    company.demo_options.months = demo_months;
    auto installed = store::InstallCompany(company);
    ASSERT_TRUE(installed.ok()) << installed.status().message();
    dir_ = installed->year_dir;
    demo_lines_ = installed->demo_lines;
    cwd_ = std::make_unique<ScopedCwd>(dir_);

    backend_ = InstallHeadlessConsole();
    run_.paths.SetDrive('C', tmp_.path());
    run_.paths.set_current_drive('C');
    const store::YearNames names = store::YearNamesOf(year);
    run_.MUEV = names.MUEV;
    run_.EV = names.EV;
    run_.ELEV = names.ELEV;
    run_.EEV = names.EEV;
    run_.CKONYVTAR = "MINTA";
    run_.HO = "01";
  }

  // A file of the year directory, and of the program directory.
  std::filesystem::path Year(const std::string& name) const { return dir_ / name; }
  std::filesystem::path Common(const std::string& name) const { return tmp_ / "KORVANT" / "REZUZUR" / name; }
  // The two digits of the year in table names ("26").
  std::string Suffix() const { return store::YearNamesOf(year_).EV; }

  TempDir tmp_;
  int year_ = 0;
  std::filesystem::path dir_;
  uint32_t demo_lines_ = 0;  // the demo's voucher lines in the work file
  std::unique_ptr<ScopedCwd> cwd_;
  app::Run run_;
  NoWait no_wait_;
  HeadlessBackend* backend_ = nullptr;
};

}  // namespace zv::testing
