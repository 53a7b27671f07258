// The VAT return's tables of a company year (BEVSORBE), prepared by every
// maintenance run of the year (KARBAN, store/karban.h) as one of its steps
// (app::Run::maintenance_steps, filled in by main/).
//
// From the row definitions of the year (d yy 65a in the program directory,
// copied from the previous year's when missing): the row lists KBSE and
// KBSM of the voucher line's return-row fields, the period table B yy 65a
// (created, or rebuilt with its rows kept when its layout is outdated), the
// working rows bev65a (rebuilt when outdated) and the annex templates m65,
// m65k2 (from 2020), A60, A657, A658.  Nothing before 2013, nor for a year
// without row definitions.
#pragma once

#include "app/run.h"
#include "util/status.h"
#include "xbase/netuse.h"

namespace zv::vat {

// BEVSORBE.  A table another workstation holds through every attempt gives
// kSharing with the program's message.
Status BEVSORBE(app::Run& run, xbase::Waiter* waiter = nullptr);

}  // namespace zv::vat
