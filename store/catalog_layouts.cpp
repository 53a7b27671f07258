// The record layouts of every table, field by field, in file order.
//
// A field that exists only in some runs carries its condition; a field whose
// width changes is listed once per variant under exclusive conditions.
// Widths of the installed tables that the system only reads (param, prgok,
// AFAKOD, IRSZAM, KOZTERJ, mnb, fkey, the VAT-return row definitions and the
// bank parameter tables) are our choice; docs/tables.md lists them.

#include "store/catalog.h"

namespace zv::store {
namespace {

constexpr Condition kMGI = IfOn(kSwitchMGI);
constexpr Condition kFrom2016 = FromYear(2016);
constexpr Condition kBefore2016 = BeforeYear(2016);

// Company register.
constexpr FieldSpec kFOKCEG[] = {
    C("CEGNEV", 38),    C("KONYVTAR", 8),  C("CEGHELY", 30),  L("CEGYSZ"),        L("CMGI"),
    L("CELKTGN"),       L("CEGYS"),        L("CKETNYELV"),    L("CNSZ"),          C("CDEV", 3),
    L("CNYBE"),         L("CHEVES"),       L("CKEZI"),        L("CSZAM"),         C("CPBIZ", 1),
    L("CLHA"),          L("CPAT"),         C("CNEGYES", 8),   C("MLY", 1),        C("UTEV", 4),
    C("LOGIN", 15),     C("PASSWORD", 17), C("XMLKULCS", 32), C("TECHKULCS", 17), C("HDRV", 1),
    C("HDIR", 27),      C("UREK", 36),     C("CCW", 2),
};

// Chart of accounts with balances.
constexpr FieldSpec kFkszam[] = {
    C("FOKSZAM", 8),     C("FOKNEV", 50),     C("FOKNEV2", 50),  C("FKTIP", 1),
    N("NYTART", 14, 2),  N("NYKOV", 14, 2),   N("HAVITART", 14, 2), N("HAVIKOV", 14, 2),
    N("HALMTART", 14, 2), N("HALMKOV", 14, 2), N("HETART", 14, 2),  N("HEKOV", 14, 2),
    N("TERVTART", 14, 2), N("TERVKOV", 14, 2), N("BAZITART", 14, 2), N("BAZIKOV", 14, 2),
    C("TSORSZ", 5),      C("VADOSZAM", 14),   C("CSOPAZ", 8),    C("DKFOKSZ", 8),
    C("PFE", 1),         C("KISA", 1),        C("DVZ", 3),       N("DNYTART", 14, 2),
    N("DNYKOV", 14, 2),  N("DHALMTART", 14, 2), N("DHALMKOV", 14, 2),
};

// The voucher line: work file, posted lines, the sibling programs' posting
// files, the renumbering's safety copy.
constexpr FieldSpec kVoucher[] = {
    C("SORSZ", 5),       C("HONAP", 2),        C("BIZSZAM", 6),     C("JELL", 1),
    C("FOKSZAM", 8),     C("ELLENSZLA", 8),    C("KTGNEM", 8),      C("VON", 1),
    N("ERTEK", 14, 2),   C("SZOVEG", 30),      C("HOSSZUSZ", 24),   C("SZAMSZ", 6),
    D("DATUM"),          C("EGYSEG", 8),       C("BANKKISZ", 4),    C("GYUK", 3),
    N("MENNYI", 11, 3, kMGI), N("MGME", 7, 0, kMGI),
    C("SZT", 2),         C("AFAKULCS", 2),     C("ALAD", 3),        C("BSE", 3),
    C("BSM", 3),         C("PFE", 1),          C("AFAHO", 2),       C("VELO", 2),
    C("BERUH", 1),       D("TELJDAT"),         D("KIBDAT"),         D("ESEDAT"),
    C("VSZFOKSZ", 8),    C("VSZNEV", 40),      C("VADOSZAM", 14),   C("BT", 1),
    C("REND", 1),        C("NAPLO", 1),        C("RIP", 2),         C("DVZ", 3),
    N("DARF", 8, 4),     N("DEVERT", 12, 2),   N("MDARF", 8, 4),    C("KOR", 2),
    C("ELOZMSZ", 24),    C("F78", 1),          C("EUO", 2),         D("ROGZDAT"),
    L("LEZAR"),          C("SABLONN", 14, kFrom2016),
};

// Stored voucher templates (VELO is one character here).
constexpr FieldSpec kFksabl[] = {
    C("SABLONN", 14), C("SZOVEG", 30),  C("JELL", 1),      C("FOKSZAM", 8),  C("ELLENSZLA", 8),
    N("ERTEK", 14, 2), C("SZT", 2),     C("AFAKULCS", 2),  C("ALAD", 3),     C("BSE", 3),
    C("BSM", 3),      C("PFE", 1),      C("AFAHO", 2),     C("VELO", 1),     C("KTGNEM", 8),
    C("HONAP", 2),    C("EGYSEG", 8),   C("BANKKISZ", 4),  D("DATUM"),       D("TELJDAT"),
    D("KIBDAT"),      D("ESEDAT"),      C("SZAMSZ", 6),    C("HOSSZUSZ", 24), C("BIZSZAM", 6),
    C("SORSZ", 5),    C("VON", 1),      C("NAPLO", 1),
};

// Ledger postings, one line per account side.
constexpr FieldSpec kFkszfo[] = {
    C("BIZSZAM", 6),   C("FOKSZAM", 8),      C("ELLENSZLA", 8),  C("KTGNEM", 8),
    C("JELL", 1),      N("TARTOZIK", 14, 2), N("KOVETEL", 14, 2), C("EGYSEG", 8),
    C("SZOVEG", 30),   C("SZAMSZ", 6),       D("DATUM"),         C("SORSZ", 5),
    C("NAPLO", 1),     N("NAPLAP", 4, 0),    C("KSORSZ", 5),     C("DVZ", 3),
    N("DARF", 8, 4),   C("HONAP", 2),        C("RIP", 2),        D("ROGZDAT"),
    C("GYUK", 3),      N("MENNYI", 11, 3, kMGI), N("MGME", 7, 0, kMGI), L("OV"),
};

// Collector codes (3 wide) or unit codes (8 wide).
constexpr FieldSpec kFkgyuk[] = {
    C("GYUK", 8, IfOn(kSwitchEGYSES)),
    C("GYUK", 3, IfOff(kSwitchEGYSES)),
    C("GYUKNEV", 30),
};

// Journals with their turnovers.
constexpr FieldSpec kFknagy[] = {
    C("NAPLO", 1),          C("NAPLONEV", 11),      N("LAP", 4, 0),        C("HONAP", 2),
    N("TFORGHAVI", 14, 2),  N("KFORGHAVI", 14, 2),  N("TFORGEVI", 14, 2),  N("KFORGEVI", 14, 2),
    C("GYF1", 3),           C("GYF2", 3),           C("GYF3", 3),          C("GYF4", 3),
    C("GYF5", 3),
};

// Balance-sheet and profit-and-loss rows (one layout for both).
constexpr FieldSpec kStatementRows[] = {
    C("SOR", 6, kFrom2016),   C("SOR", 3, kBefore2016),
    C("MERNEV", 52),          N("ELOZOEV", 8, 0),       N("MODOSIT", 8, 0),   N("TARGYEV", 8, 0),
    N("ZAREGYEN", 11, 0),     C("EF", 1),               C("MERNEVOS", 26),
    C("ESOR", 6, kFrom2016),  C("ESOR", 3, kBefore2016),
    C("BSOR", 3),             C("OBON", 4),             C("MERNEVEO", 26),    C("MERALG", 168),
    C("MALGKIV", 64),         C("MALGREG", 168),        C("MERNEV2", 52),     C("MERNEVA", 110),
    C("MERNEVN", 110),        C("RN", 3),               C("RSOR", 3),
};

// Company constants, one record.
constexpr FieldSpec kKonst[] = {
    C("BFAFA", 8),      C("VIAFA", 8),      C("AFASZ1", 8),     C("AFASZ2", 8),     C("AFASZ3", 8),
    C("KTGVE1", 8),     C("KTGVE2", 8),     C("OT", 1),         C("HH", 1),         C("RBS", 1),
    C("BIEV", 4),       C("BIHO", 2),       C("FOSSZ", 1),      C("TKL", 1),        C("EKS", 1),
    C("BTMJ", 1),       C("EUEK", 2),       C("KFAR", 1),       C("PFES", 1),       C("PMER", 1),
    C("RDH", 1),        N("BP1", 2, 0),     N("BP2", 2, 0),     N("BP3", 2, 0),     N("BP4", 2, 0),
    N("BP5", 2, 0),     N("BP6", 2, 0),     C("ELLENSZLA1", 8), C("ELLENSZLA2", 8), C("KRFOKSZ", 8),
    N("VFKH", 1, 0),    C("DVZ1", 3),       C("DVZ2", 3),       C("DVZ3", 3),       C("DVZ4", 3),
    C("AFM", 1),        C("OSSAFAFK", 8),   C("CNEVT", 90),     C("CEGJEGYZ", 15),  C("ADOSZAM", 11),
    C("KSHSZAM", 17),   D("ALAPDAT"),
    // seat address
    C("IRSZAM", 8),     C("HELYSEG", 28),   C("UTCA", 25),      C("KOZTERJ", 15),   C("HAZSZAM", 10),
    C("EPUL", 4),       C("LEP", 4),        C("EMELET", 3),     C("AJTO", 4),
    // mailing address
    C("LIRSZAM", 8),    C("LHELYSEG", 28),  C("LUTCA", 25),     C("LKOZTERJ", 15),  C("LHAZSZAM", 10),
    C("LEPUL", 4),      C("LLEP", 4),       C("LEMELET", 3),    C("LAJTO", 4),
    // annual report
    C("BF", 2),         C("MERLT", 1),      C("ERKIM", 2),      D("MFNAP"),         D("BIKEZD"),
    D("BIVEG"),         D("BELFOG"),        C("HATSZAM", 20),   D("NYILD"),         C("EOHAS", 1),
    C("KVIK", 1),       C("VMNY", 1),       N("AKLET", 3, 0),   N("ELLET", 3, 0),   N("EELET", 3, 0),
    C("CNEVR", 30),     C("TKIEGMF", 76),   C("TERFELF", 76),   C("TKVIZSF", 76),
    // the person signing the annual report
    C("VEZNEV", 28),    C("VEZUNEV1", 14),  C("VEZUNEV2", 14),
    C("VIRSZAM", 6),    C("VHELYSEG", 30),  C("VUTCA", 20),     C("VKOZTERJ", 15),  C("VHAZSZAM", 10),
    C("VEPUL", 4),      C("VLEP", 4),       C("VEMELET", 3),    C("VAJTO", 4),
    C("VORSZAG", 30),   C("VADOAZON", 10),
    // the person submitting it
    C("BKNEV", 30),     C("BKUNEV1", 14),   C("BKUNEV2", 14),
    C("BIRSZAM", 6),    C("BHELYSEG", 28),  C("BUTCA", 20),     C("BKOZTERJ", 14),  C("BHAZSZAM", 14),
    C("BEPUL", 4),      C("BLEP", 4),       C("BEMELET", 3),    C("BAJTO", 4),
    C("BADOAZON", 10),  C("BKMIN", 1),      C("BKTIP", 1),
    // bookkeeper
    C("AKNEV", 30),     C("AKUNEV1", 14),   C("AKUNEV2", 14),
    C("AHELYSEG", 28),  C("AIRSZAM", 6),    C("AUTCA", 20),     C("AKOZTERJ", 15),  C("AHAZSZAM", 10),
    C("AEPUL", 4),      C("ALEP", 4),       C("AEMELET", 3),    C("AAJTO", 4),
    C("AREGISZT", 6),   C("AKTIP", 1),
    // auditor
    C("KVNEV", 30),     C("KVUNEV1", 14),   C("KVUNEV2", 14),
    C("KHELYSEG", 28),  C("KIRSZAM", 6),    C("KUTCA", 20),     C("KKOZTERJ", 15),  C("KHAZSZAM", 10),
    C("KEPUL", 4),      C("KLEP", 4),       C("KEMELET", 3),    C("KAJTO", 4),
    C("KREGISZT", 6),   C("LORSZAG", 30),
    // VAT return and bank
    C("AGYAK", 1),      C("ADOAZON", 10),   C("AKASZ", 1),      C("CSAA", 1),       C("UGYINT", 30),
    C("UGYTEL", 14),    C("BANKSZLA", 24),  C("BANKNEV", 40),
};

// Text constants offered by F2.
constexpr FieldSpec kSzoveg[] = {C("SZR", 3), C("SZOVEG", 30)};

// Texts of the function keys F3-F8 (width chosen: 40).
constexpr FieldSpec kFkey[] = {C("F3", 40), C("F4", 40), C("F5", 40), C("F6", 40), C("F7", 40), C("F8", 40)};

// Sign-on log.
constexpr FieldSpec kLog[] = {
    C("USER", 10), C("NUSER", 10), D("SDATE"),      C("STIME", 8), D("EDATE"),
    C("ETIME", 8), C("HVERZIO", 10), C("UPDBF", 8), N("POOL", 8, 0),
};

// VAT-return detail tables.
constexpr FieldSpec kM65e2[] = {
    C("SZAMLASZ", 24), C("TELJNAP", 8), N("ALAP", 9, 0), N("ADO", 9, 0),
    C("ADOSZ", 14),    C("VSZNEV", 40), L("V_SZ"),       C("BIZSZAM", 6),
};
constexpr FieldSpec kM65[] = {
    C("SZAMLASZ", 24), C("TELJDAT", 8), N("ALAP", 9, 0), N("ADO", 9, 0),
    C("VEGSZ", 3),     C("ADOSZ", 14),  C("VSZNEV", 40), L("V_SZ"),
};
constexpr FieldSpec kM65k2[] = {
    C("SZAMLASZ", 24), C("SZK", 2),     C("ELOZSZSZ", 24), C("KIBDAT", 8),  C("TELJDAT", 8),
    N("ALAP", 9, 0),   N("ADO", 9, 0),  C("ADOSZ", 14),    C("VSZNEV", 40), N("SRSZ", 4, 0),
    L("V_SZ"),
};
constexpr FieldSpec kA60[] = {
    C("OK", 2), C("KADOSZAM", 15), N("ELLENERT", 11, 0), C("HJ", 1), C("TU", 1), C("HELYES", 5),
};
constexpr FieldSpec kA657[] = {
    C("ADOSZ", 11),  C("TELJDAT", 8), C("VTSZ", 8),      N("KGMENNYI", 9, 0),
    C("VET", 1),     N("ALAP", 9, 0), C("SZAMSZAM", 8),
};

// VAT-return row definitions (widths chosen).  The return table bev65a
// copies some of these fields, so each is defined once here.
constexpr FieldSpec kMSOR = C("MSOR", 3);
constexpr FieldSpec kSZ1 = C("SZ1", 70);
constexpr FieldSpec kO0 = C("O0", 1);
constexpr FieldSpec kO1 = C("O1", 1);
constexpr FieldSpec kO2 = C("O2", 1);
constexpr FieldSpec kADATO0 = N("ADATO0", 15, 0);
constexpr FieldSpec kADATO1 = N("ADATO1", 15, 0);
constexpr FieldSpec kADATO2 = N("ADATO2", 15, 0);
constexpr FieldSpec kAFK = N("AFK", 3, 0);
constexpr FieldSpec kALG = C("ALG", 100);

constexpr FieldSpec kD65a[] = {
    C("TBE", 1), C("BS", 1), kMSOR, kSZ1, C("FL", 30), C("BL", 1), C("LAP", 2),
    kO0, kO1, kO2, kADATO0, kADATO1, kADATO2, kAFK, kALG,
};
constexpr FieldSpec kBev65a[] = {
    kMSOR, kSZ1, kADATO1, kADATO2, kADATO0, kO1, kO2, kO0, kAFK, kALG,
};

// Installed product-wide and program-common tables (widths chosen).
constexpr FieldSpec kParam[] = {
    C("US", 2),     C("AZON", 10),   C("KEPMER", 1), C("ANYK", 1), C("KODLAP", 3), C("NYPORT", 1),
    C("NYVEZER", 1), C("SZIN", 1),   C("DRV", 1),    C("KIEMEL", 1), C("SZINSZ", 1),
};
// The register's "U" + user code fields follow these; see UserRightsField.
constexpr FieldSpec kPrgok[] = {C("PRGNEV", 8), C("UVERZIO", 10)};
constexpr FieldSpec kAfakod[] = {C("MK", 2), C("LEIRAS", 30), C("VEGE", 4), C("HVK", 4), C("KF", 1)};
constexpr FieldSpec kIrszam[] = {C("IRSZAM", 4), C("HELYSEG", 28), C("TELEPR", 30)};
constexpr FieldSpec kKozterj[] = {C("KOZTERJ", 15)};
constexpr FieldSpec kMnb[] = {D("ADATUM"), N("DARF1", 8, 4), N("DARF2", 8, 4), N("DARF3", 8, 4), N("DARF4", 8, 4)};
// Bank-import parameters; the first field is the one the browse keeps fixed.
constexpr FieldSpec kKontb[] = {
    C("FORGTIPUS", 30), C("KOZLEM", 40), C("ELLENBSZ", 30), C("ASZOVEG", 30), C("FOKSZAM", 8),
};

constexpr LayoutSpec kLayouts[] = {
    {"FOKCEG", kFOKCEG},  {"fkszam", kFkszam},   {"fkforw", kVoucher}, {"fksabl", kFksabl},
    {"fkszfo", kFkszfo},  {"fkgyuk", kFkgyuk},   {"fknagy", kFknagy},  {"merl", kStatementRows},
    {"konst", kKonst},    {"szoveg", kSzoveg},   {"fkey", kFkey},      {"log", kLog},
    {"m65e2", kM65e2},    {"m65", kM65},         {"m65k2", kM65k2},    {"A60", kA60},
    {"A657", kA657},      {"d65a", kD65a},       {"bev65a", kBev65a},  {"param", kParam},
    {"prgok", kPrgok},    {"AFAKOD", kAfakod},   {"IRSZAM", kIrszam},  {"KOZTERJ", kKozterj},
    {"mnb", kMnb},        {"kontb", kKontb},
};

}  // namespace

std::span<const LayoutSpec> AllLayouts() { return kLayouts; }

}  // namespace zv::store
