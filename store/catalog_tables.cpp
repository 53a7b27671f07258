// Every table of the system: class, file name, alias, work area, layout,
// indexes and who creates it.  The work areas are those maintenance opens
// the company year into; the exchange-rate table's area 10 is the one the
// rates browse uses.
#include "store/catalog.h"

namespace zv::store {
namespace {

using R = CreateRule;
constexpr auto kProduct = TableClass::kProductWide;
constexpr auto kCommon = TableClass::kProgramCommon;
constexpr auto kYear = TableClass::kCompanyYear;
constexpr auto kSibling = TableClass::kSibling;
constexpr auto kWholeRun = Residence::kWholeRun;
constexpr auto kPerUse = Residence::kPerUse;
constexpr auto kNotOpened = Residence::kNotOpened;

// Progress captions are code page 852 text.
constexpr std::string_view kForgalomIndexelese = "Forgalom indexel\x82se";
constexpr std::string_view kForgalomIndexelese2 = "Forgalom indexel\x82se 2";
constexpr std::string_view kFokonyviSzamokIndexelese = "F\x8bk\x94nyvi sz\xa0mok indexel\x82se";

constexpr IndexSpec kFkforwIdx[] = {
    {.tag = "fkfw1", .key = "honap+sorsz", .order = 1, .progress = kForgalomIndexelese},
    {.tag = "fkfw2", .key = "sorsz", .order = 2, .progress = kForgalomIndexelese2},
};
constexpr IndexSpec kFkszamIdx[] = {
    {.tag = "fksz1", .key = "fokszam", .order = 1, .progress = kFokonyviSzamokIndexelese},
};
constexpr IndexSpec kFkgyukIdx[] = {{.tag = "fkgy", .key = "gyuk", .order = 1}};
constexpr IndexSpec kFknagyIdx[] = {{.tag = "fkn", .key = "naplo", .order = 1}};
constexpr IndexSpec kFksablIdx[] = {
    {.tag = "fksab1", .key = "HUNGORD(sablonn)", .when = FromYear(2016), .order = 1},
    {.tag = "fksab1", .key = "HUNGORD(szoveg)", .when = BeforeYear(2016), .order = 1},
};
constexpr IndexSpec kMerlIdx[] = {{.tag = "fkm", .key = "If(muev>=\"2016\",rn,sor)", .order = 1}};
constexpr IndexSpec kErkiIdx[] = {{.tag = "fke", .key = "sor", .order = 1}};
constexpr IndexSpec kSzovegIdx[] = {{.tag = "szov1", .key = "szr", .order = 1}};

constexpr Condition kVatReturnYears = FromYear(2013);

constexpr TableSpec kTables[] = {
    // --- product-wide, in \KORVANT
    {.key = "param", .table_class = kProduct, .file = "param", .layout = "param",
     .contents = "workstation users: user code, name, screen, printer, colours"},
    {.key = "prgok", .table_class = kProduct, .file = "prgok", .layout = "prgok",
     .contents = "program register of the suite; \"U\" + user code holds a user's rights level"},
    {.key = "AFAKOD", .table_class = kProduct, .file = "AFAKOD", .layout = "AFAKOD",
     .contents = "VAT codes"},
    {.key = "IRSZAM", .table_class = kProduct, .file = "IRSZAM", .layout = "IRSZAM",
     .contents = "postcodes and settlements"},
    {.key = "KOZTERJ", .table_class = kProduct, .file = "KOZTERJ", .layout = "KOZTERJ",
     .contents = "street-type words"},

    // --- program-common, in \KORVANT\REZUZUR
    {.key = "FOKCEG", .table_class = kCommon, .file = "FOKCEG", .layout = "FOKCEG",
     .contents = "company register; record number = company number"},
    {.key = "fksabl_template", .table_class = kCommon, .file = "fksabl", .layout = "fksabl",
     .residence = kNotOpened, .contents = "voucher templates installed for new company years"},
    {.key = "merl_template", .table_class = kCommon, .file = "merl{MERLTPL}", .layout = "merl",
     .residence = kNotOpened, .contents = "balance-sheet rows and algorithms, installed"},
    {.key = "erki_template", .table_class = kCommon, .file = "erki{ERKITPL}", .layout = "merl",
     .residence = kNotOpened, .contents = "profit-and-loss rows and algorithms, installed"},
    {.key = "d65a", .table_class = kCommon, .file = "d{EV}65a", .layout = "d65a", .alias = "d65",
     .exists = kVatReturnYears,
     .creation = {.rule = R::kCopyOfPreviousYear, .note = "d + EEV + 65a"},
     .contents = "VAT return row definitions of the year"},
    {.key = "mnb", .table_class = kCommon, .file = "mnb", .layout = "mnb", .residence = kNotOpened,
     .contents = "central-bank exchange rates, installed empty; filled from mnb.csv",
     .network_common = true},
    {.key = "mnb_year", .table_class = kCommon, .file = "mnb{MUEV}", .layout = "mnb", .alias = "mnb",
     .work_area = 10,
     .creation = {.rule = R::kTemplateCopy, .source = "mnb", .note = "copied at start-up when missing"},
     .contents = "exchange rates of the year, one record per day", .network_common = true},

    // --- company year, HKOZ + name
    {.key = "fkforw", .table_class = kYear, .file = "fkforw{EV}", .layout = "fkforw", .alias = "fkforw",
     .work_area = 2, .residence = kWholeRun, .indexes = kFkforwIdx,
     .creation = {.rule = R::kYearChange, .note = "empty copy of the previous year's layout", .required = true},
     .contents = "work file: voucher lines entered and not yet posted"},
    {.key = "fkforg", .table_class = kYear, .file = "fkforg{EV}", .layout = "fkforw", .alias = "fkforg",
     .creation = {.rule = R::kEmptyCopyOfLayout, .source = "fkforw"},
     .contents = "posted voucher lines of the year; operations build temporary indexes"},
    {.key = "fkszam", .table_class = kYear, .file = "fkszam{EV}", .layout = "fkszam", .alias = "fkszam",
     .work_area = 1, .residence = kWholeRun, .indexes = kFkszamIdx,
     .creation = {.rule = R::kYearChange, .note = "copy of the previous year with balances cleared",
                  .required = true},
     .contents = "chart of accounts with balances"},
    {.key = "fkszfo", .table_class = kYear, .file = "fkszfo{EV}", .layout = "fkszfo", .alias = "fkszfo",
     .work_area = 3, .residence = kWholeRun,
     .creation = {.rule = R::kYearChange, .note = "created empty"},
     .contents = "ledger postings, one line per account side"},
    {.key = "fkgyuk", .table_class = kYear, .file = "fkgyuk{EV}", .layout = "fkgyuk", .alias = "fkgyuk",
     .work_area = 4, .residence = kWholeRun, .exists = IfAnyOn(kSwitchMGI | kSwitchEGYSES),
     .indexes = kFkgyukIdx, .creation = {.rule = R::kEmptyCopyThenCheck, .source = "fkszfo"},
     .contents = "collector or unit codes"},
    {.key = "fknagy", .table_class = kYear, .file = "fknagy{EV}", .layout = "fknagy", .alias = "fknagy",
     .work_area = 5, .residence = kWholeRun, .indexes = kFknagyIdx,
     .creation = {.rule = R::kYearChange, .note = "copy with pages, months and turnovers cleared"},
     .contents = "journals with their turnovers"},
    {.key = "merl", .table_class = kYear, .file = "merl{KMERLT}{EV}", .layout = "merl", .alias = "fkmerl",
     .work_area = 6, .residence = kWholeRun, .indexes = kMerlIdx,
     .creation = {.rule = R::kTemplateCopy, .source = "merl_template", .last_sor_prefix = "FORR"},
     .contents = "balance-sheet rows and algorithms"},
    {.key = "erki", .table_class = kYear, .file = "erki{KERKI}{EV}", .layout = "merl", .alias = "fkerki",
     .work_area = 7, .residence = kWholeRun, .indexes = kErkiIdx,
     .creation = {.rule = R::kTemplateCopy, .source = "erki_template", .last_sor_prefix = "D"},
     .contents = "profit-and-loss rows and algorithms"},
    {.key = "konst", .table_class = kYear, .file = "konst{EV}", .layout = "konst", .alias = "konst",
     .work_area = 8,
     .creation = {.rule = R::kCopyThenCheck, .source = "fkey", .note = "one blank record results"},
     .contents = "company constants, one record; open only while read or edited"},
    {.key = "fksabl", .table_class = kYear, .file = "fksabl{EV}", .layout = "fksabl", .alias = "fksablon",
     .work_area = 9, .residence = kWholeRun, .indexes = kFksablIdx,
     .creation = {.rule = R::kTemplateCopy, .source = "fksabl_template"},
     .contents = "stored voucher templates"},
    {.key = "szoveg", .table_class = kYear, .file = "szoveg", .layout = "szoveg", .alias = "szoveg",
     .indexes = kSzovegIdx, .creation = {.rule = R::kCopyThenCheck, .source = "fkey"},
     .contents = "text constants offered by F2"},
    {.key = "fkey", .table_class = kYear, .file = "fkey", .layout = "fkey",
     .creation = {.rule = R::kYearChange, .note = "copy of the previous year"},
     .contents = "texts of the function keys F3-F8, one record"},
    {.key = "log", .table_class = kYear, .file = "log", .layout = "log",
     .creation = {.rule = R::kYearChange, .note = "copy, emptied; its absence means there is no data here"},
     .contents = "sign-on log of the company year"},
    {.key = "m65e2", .table_class = kYear, .file = "m65e2", .layout = "m65e2", .alias = "m65e2",
     .exists = FromYear(2020), .creation = {.rule = R::kCreatedEmpty},
     .contents = "previous-invoice lists of invoice corrections"},
    {.key = "B65a", .table_class = kYear, .file = "B{EV}65a", .alias = "b65a", .exists = kVatReturnYears,
     .creation = {.rule = R::kVatReturnSetup, .note = "layout built from the row definitions"},
     .contents = "VAT return period records, one per gathered period"},
    {.key = "bev65a", .table_class = kYear, .file = "bev65a", .layout = "bev65a", .exists = kVatReturnYears,
     .creation = {.rule = R::kVatReturnSetup, .note = "rows of the definitions plus the period record"},
     .contents = "VAT return working rows"},
    {.key = "m65", .table_class = kYear, .file = "m65", .layout = "m65", .exists = kVatReturnYears,
     .creation = {.rule = R::kVatReturnSetup, .note = "template of the per-period annexes m651, m652"},
     .contents = "VAT return invoice annex template"},
    {.key = "m65k2", .table_class = kYear, .file = "m65k2", .layout = "m65k2", .exists = FromYear(2020),
     .creation = {.rule = R::kVatReturnSetup},
     .contents = "VAT return supplier-storno correction sheet template"},
    {.key = "A60", .table_class = kYear, .file = "A60", .layout = "A60", .exists = kVatReturnYears,
     .creation = {.rule = R::kVatReturnSetup, .note = "template of the per-period copies a601-a604"},
     .contents = "A60 return rows"},
    {.key = "A657", .table_class = kYear, .file = "A657", .layout = "A657", .exists = kVatReturnYears,
     .creation = {.rule = R::kVatReturnSetup}, .contents = "reverse-charge sales (sheet 07)"},
    {.key = "A658", .table_class = kYear, .file = "A658", .layout = "A657", .exists = kVatReturnYears,
     .creation = {.rule = R::kVatReturnSetup}, .contents = "reverse-charge purchases (sheet 08)"},
    {.key = "K_OTPX", .table_class = kYear, .file = "K_OTPX", .layout = "kontb",
     .creation = {.rule = R::kCopyOfCommonTemplate, .note = "when the bank is offered"},
     .contents = "bank-import parameters: OTP xml statements"},
    {.key = "K_OTPD", .table_class = kYear, .file = "K_OTPD", .layout = "kontb",
     .creation = {.rule = R::kCopyOfCommonTemplate, .note = "when the bank is offered"},
     .contents = "bank-import parameters: OTP csv history"},
    {.key = "K_RAID", .table_class = kYear, .file = "K_RAID", .layout = "kontb",
     .creation = {.rule = R::kCopyOfCommonTemplate, .note = "when the bank is offered"},
     .contents = "bank-import parameters: Raiffeisen csv history"},
    {.key = "K_RAIT", .table_class = kYear, .file = "K_RAIT", .layout = "kontb",
     .creation = {.rule = R::kCopyOfCommonTemplate, .note = "when the bank is offered"},
     .contents = "bank-import parameters: Raiffeisen terminal history"},
    {.key = "K_KHBD", .table_class = kYear, .file = "K_KHBD", .layout = "kontb",
     .creation = {.rule = R::kCopyOfCommonTemplate, .note = "when the bank is offered"},
     .contents = "bank-import parameters: KHB csv history"},
    {.key = "K_MKBD", .table_class = kYear, .file = "K_MKBD", .layout = "kontb",
     .creation = {.rule = R::kCopyOfCommonTemplate, .note = "when the bank is offered"},
     .contents = "bank-import parameters: MKB csv history"},
    {.key = "fkrs", .table_class = kYear, .file = "fkrs", .layout = "fkforw",
     .creation = {.rule = R::kSafetyCopy, .source = "fkforw", .note = "made by the account renumbering"},
     .contents = "safety copy of the work file"},

    // --- sibling programs, \KORVANT\<program>\<company directory>
    {.key = "fkfelad", .table_class = kSibling, .file = "fkfelad", .layout = "fkforw",
     .creation = {.rule = R::kSiblingProgram},
     .contents = "posting file of a sibling program, read by the analytic import"},
};

constexpr std::string_view kTemporaries[] = {
    "temp", "mtemp", "gtemp", "wtemp", "tvsz", "tesz.cdx", "sablon", "r65a", "tempg.cdx",
};

}  // namespace

std::span<const TableSpec> AllTables() { return kTables; }
std::span<const std::string_view> WorkstationTemporaries() { return kTemporaries; }

}  // namespace zv::store
