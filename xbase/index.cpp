/*
 * Gives compiled key and FOR expressions access to a work area's records, and keeps each CDX tag
 * of the area current as an order. AreaContext resolves field names to packed area/field handles
 * and reads them from the current record, or from record bytes handed in by IndexOrder::KeyOf.
 * IndexOrder encodes keys through its own context, puts its tag on a record before stepping, seeks
 * by encoded keys, and moves keys when a record changes. AreaIndexes observes the table and
 * forwards each write to every order under the file lock, and rebuilds single-tag files after a
 * rewrite. BuildIndexFile scans all records into a builder, and the WorkArea methods open, create
 * and close index files and perform the soft seek.
 */
#include "xbase/index.h"

#include <unistd.h>

#include <cstring>

#include "util/os_file.h"
#include "util/text.h"
#include "xbase/cdx_key.h"
#include "xbase/dbf_format.h"
#include "xbase/workarea.h"

namespace zv::xbase {

namespace {

// FieldBinding handles: the work area number above, the field index below.
constexpr int kFieldBits = 16;

// The area number goes above bit 16 and the field index below it, so the index must stay under
// 65536 to come back intact; area 3, field 5 gives (3 << 16) | 5 = 196613.
int64_t Handle(int area, int field) { return (static_cast<int64_t>(area) << kFieldBits) | field; }
// Shifting back recovers the area: 196613 >> 16 = 3.
int HandleArea(int64_t handle) { return static_cast<int>(handle >> kFieldBits); }
// The low 16 bits give the field: 196613 & 0xFFFF = 5.
int HandleField(int64_t handle) { return static_cast<int>(handle & ((1 << kFieldBits) - 1)); }

// A field of a record's bytes.  Character fields are copied into the value's
// own text (no allocation once it has the capacity).
Status ReadRecordField(const FieldDef& field, std::string_view record, Value* out) {
  // Character fields are copied raw, padding included, after a bounds check; every other type is
  // decoded by DecodeField.
  if (field.type == Type::kChar) {
    const size_t from = static_cast<size_t>(field.offset);
    // Guards against a field definition that reaches past the bytes handed in, for example a
    // record view shorter than the header's record length.
    if (from + static_cast<size_t>(field.width) > record.size()) {
      return Corrupt("field " + field.name + " lies beyond the record");
    }
    out->mutable_str().assign(record.data() + from, static_cast<size_t>(field.width));
    return Status::Ok();
  }
  ZV_ASSIGN_OR_RETURN(*out, DecodeField(field, record));
  return Status::Ok();
}

// An explicit tag name wins; otherwise the file stem is used, so "orders.cdx" without a tag gives
// "ORDERS".
std::string TagOf(const std::filesystem::path& cdx, const IndexDef& def) {
  return def.tag.empty() ? Upper(cdx.stem().string()) : Upper(def.tag);
}

}  // namespace

// ---------------------------------------------------------------- AreaContext

AreaContext::AreaContext(WorkArea* area) : area_(area) {}

Table* AreaContext::OwnTable() const { return area_->table(); }

// An empty alias or FIELD binds to this area, and any other alias is looked up in the workspace.
// An unknown alias, an area without a table or an unknown field gives nullopt. The binding carries
// the handle and the field type, so a compiled expression resolves the name only once.
std::optional<FieldBinding> AreaContext::BindField(std::string_view alias, std::string_view name) {
  WorkArea* target = area_;
  // FIELD->name is a field of the current table, as other engines write it.
  if (!alias.empty() && alias != "FIELD") {
    target = area_->workspace()->Find(alias);
    if (!target) return std::nullopt;
  }
  Table* table = target->table();
  if (!table) return std::nullopt;
  const int index = table->FieldIndex(name);
  if (index < 0) return std::nullopt;
  return FieldBinding{Handle(target->number(), index), table->field(index).type};
}

Status AreaContext::ReadField(const FieldBinding& binding, Value* out) {
  const int number = HandleArea(binding.handle);
  const int index = HandleField(binding.handle);
  // Only this area honours the record handed in through set_record; without one it reads the
  // table's current raw record.
  if (number == area_->number()) {
    Table* table = OwnTable();
    if (!table) return NotFound("work area " + std::to_string(number) + " holds no table");
    const std::string_view record = record_.empty() ? table->RawRecord() : record_;
    return ReadRecordField(table->field(index), record, out);
  }
  // Other areas are always read at their own current record.
  WorkArea* other = area_->workspace()->Area(number);
  if (!other) return NotFound("work area " + std::to_string(number) + " holds no table");
  return ReadRecordField(other->table()->field(index), other->table()->RawRecord(), out);
}

// An unbound lookup binds and reads in one step, and reports NotFound by field name when binding
// fails.
Status AreaContext::Field(std::string_view alias, std::string_view name, Value* out) {
  std::optional<FieldBinding> binding = BindField(alias, name);
  if (!binding) return NotFound("no field " + std::string(name));
  return ReadField(*binding, out);
}

// With no resolver installed in the workspace, every variable is NotFound.
Status AreaContext::Variable(std::string_view name, Value* out) {
  const auto& resolver = area_->workspace()->variables();
  if (!resolver) return NotFound("no variable " + std::string(name));
  return resolver(name, out);
}

// While record bytes are handed in, the record number given with them is reported instead of the
// area's.
int64_t AreaContext::RecNo() { return record_.empty() ? area_->recno() : recno_; }

// With handed-in bytes, the deletion flag is their first byte.
bool AreaContext::Deleted() {
  if (record_.empty()) return area_->Deleted();
  return record_[0] == kDeletedFlag;
}

bool AreaContext::Exact() { return area_->workspace()->exact(); }

// ---------------------------------------------------------------- IndexOrder

IndexOrder::IndexOrder(WorkArea* area, std::shared_ptr<CdxFile> file, CdxTag* tag,
                       std::unique_ptr<AreaContext> context, Expr key, std::optional<Expr> condition)
    : area_(area),
      file_(std::move(file)),
      tag_(tag),
      context_(std::move(context)),
      key_(std::move(key)),
      condition_(std::move(condition)) {}

IndexOrder::~IndexOrder() = default;

std::string IndexOrder::name() const { return Upper(tag_->info().name); }

// Evaluates the FOR condition and the key over `record` through the order's own context. The key
// is then encoded to the tag's stored type and length.
Result<std::optional<std::string>> IndexOrder::KeyOf(std::string_view record, uint32_t recno,
                                                     bool ignore_condition) {
  context_->set_record(record, recno);
  // The destructor clears the handed-in view on every return, including the early error returns of
  // the macros below, so the context never keeps a view into bytes the caller may free.
  struct Reset {
    AreaContext* c;
    ~Reset() { c->set_record({}, 0); }
  } reset{context_.get()};
  if (condition_ && !ignore_condition) {
    ZV_ASSIGN_OR_RETURN(bool in, condition_->Test(*context_));
    if (!in) return std::optional<std::string>();
  }
  // scratch_ is reused across calls so character values keep their capacity.
  ZV_RETURN_IF_ERROR(key_.Evaluate(*context_, &scratch_));
  const CdxTagInfo& info = tag_->info();
  ZV_ASSIGN_OR_RETURN(std::string key, EncodeKey(scratch_, info.key_type, info.key_length));
  return std::optional<std::string>(std::move(key));
}

// With no table, or at end of file, there is no current key and nullopt is returned.
Result<std::optional<std::string>> IndexOrder::CurrentKey() {
  Table* table = area_->table();
  if (!table || table->at_end()) return std::optional<std::string>();
  return KeyOf(table->RawRecord(), table->recno());
}

// Moves the table onto `recno` when needed and computes the key without the FOR condition, so a
// record the condition leaves out still gets a place. If the tag already stands on that record
// with that key, no search is made; otherwise SeekNear finds the record or its neighbour.
Result<bool> IndexOrder::PositionOn(uint32_t recno) {
  Table* table = area_->table();
  if (table->recno() != recno || table->at_end()) ZV_RETURN_IF_ERROR(table->Go(recno));
  ZV_ASSIGN_OR_RETURN(std::optional<std::string> key, KeyOf(table->RawRecord(), recno, true));
  if (tag_->positioned() && tag_->recno() == recno && tag_->key() == *key) return true;
  return tag_->SeekNear(*key, recno);
}

// Here() turns an unpositioned tag (empty, or stepped off an end) into 0.
Result<uint32_t> IndexOrder::First() {
  ZV_RETURN_IF_ERROR(tag_->First().status());
  return Here();
}

Result<uint32_t> IndexOrder::Last() {
  ZV_RETURN_IF_ERROR(tag_->Last().status());
  return Here();
}

Result<uint32_t> IndexOrder::Next(uint32_t recno) {
  ZV_ASSIGN_OR_RETURN(bool on, PositionOn(recno));
  // Not held (left out by the FOR condition, or its key changed and is not
  // written yet): the tag already stands on what follows.
  if (on) ZV_RETURN_IF_ERROR(tag_->Next().status());
  return Here();
}

// Whether or not the tag holds `recno`, it is left on that record or on what follows it, so one
// step back reaches the predecessor.
Result<uint32_t> IndexOrder::Prev(uint32_t recno) {
  ZV_RETURN_IF_ERROR(PositionOn(recno).status());
  ZV_RETURN_IF_ERROR(tag_->Prev().status());
  return Here();
}

// A non-exact character search uses the raw text cut to the key length and left unpadded, so it
// works as a prefix: with key length 10, "AB" matches "ABCDEFGHIJ". An exact search is padded by
// EncodeKey, and other types are always encoded whole.
Result<std::string> IndexOrder::SearchKey(const Value& key, bool exact) const {
  const CdxTagInfo& info = tag_->info();
  if (info.key_type == Type::kChar && key.is_char()) {
    if (exact) return EncodeKey(key, info.key_type, info.key_length);
    const std::string& text = key.str();
    return text.substr(0, static_cast<size_t>(info.key_length));
  }
  return EncodeKey(key, info.key_type, info.key_length);
}

// Returns the matching record number, or 0 when nothing matches.
Result<uint32_t> IndexOrder::Seek(const Value& key, bool exact) {
  ZV_ASSIGN_OR_RETURN(std::string k, SearchKey(key, exact));
  const bool prefix = !exact && tag_->info().key_type == Type::kChar;
  ZV_ASSIGN_OR_RETURN(bool found, tag_->Seek(k, prefix ? CdxTag::Match::kPrefix : CdxTag::Match::kExact));
  return found ? tag_->recno() : 0u;
}

// The soft flag passed to the tag leaves it on the next key when there is no match, and Here()
// reports that record, or 0 past the last key.
Result<uint32_t> IndexOrder::SeekSoft(const Value& key, bool exact, bool* found) {
  ZV_ASSIGN_OR_RETURN(std::string k, SearchKey(key, exact));
  const bool prefix = !exact && tag_->info().key_type == Type::kChar;
  ZV_ASSIGN_OR_RETURN(*found, tag_->Seek(k, prefix ? CdxTag::Match::kPrefix : CdxTag::Match::kExact, true));
  return Here();
}

// A record the FOR condition leaves out has no current key, so it never matches. A prefix
// comparison is used only for non-exact character keys.
Result<bool> IndexOrder::KeyMatches(uint32_t recno, const Value& key, bool exact) {
  Table* table = area_->table();
  if (table->recno() != recno || table->at_end()) ZV_RETURN_IF_ERROR(table->Go(recno));
  ZV_ASSIGN_OR_RETURN(std::optional<std::string> have, CurrentKey());
  if (!have) return false;
  ZV_ASSIGN_OR_RETURN(std::string want, SearchKey(key, exact));
  if (exact || tag_->info().key_type != Type::kChar) return *have == want;
  return have->compare(0, want.size(), want) == 0;
}

// An empty `before` means an appended record, so there is only a key to insert. Both keys respect
// the FOR condition, and equal keys (both nullopt included) leave the tag untouched.
Status IndexOrder::RecordWritten(uint32_t recno, std::string_view before, std::string_view after) {
  std::optional<std::string> old_key;
  if (!before.empty()) {
    ZV_ASSIGN_OR_RETURN(old_key, KeyOf(before, recno));
  }
  ZV_ASSIGN_OR_RETURN(std::optional<std::string> new_key, KeyOf(after, recno));
  if (old_key == new_key) return Status::Ok();
  if (old_key) {
    Status s = tag_->Remove(*old_key, recno);
    // A UNIQUE tag holds only the first record of a key; a record whose key
    // did not enter is not there to remove.
    if (!s.ok() && s.code() != Code::kNotFound) return s;
  }
  if (new_key) ZV_RETURN_IF_ERROR(tag_->Insert(*new_key, recno).status());
  return Status::Ok();
}

// ---------------------------------------------------------------- AreaIndexes

AreaIndexes::~AreaIndexes() = default;

// The file is locked only when the table is shared, and a lock failure returns at once. A failing
// order does not stop the others from being updated; the first error is kept and returned after
// all of them ran.
Status AreaIndexes::OnRecordWritten(Table& table, uint32_t recno, std::string_view before,
                                    std::string_view after) {
  Status first;
  for (OpenFile& f : files_) {
    const bool lock = !table.exclusive();
    if (lock) ZV_RETURN_IF_ERROR(f.file->Lock());
    for (IndexOrder* order : f.orders) {
      Status s = order->RecordWritten(recno, before, after);
      if (first.ok() && !s.ok()) first = s;
    }
    // Unlocked even when one of its orders failed, since order errors are only recorded.
    if (lock) f.file->Unlock();
  }
  return first;
}

// Each file is rebuilt from its tag's stored definition, without progress reporting or syncing,
// then reopened with the table's current writable and shared settings. A file with several tags
// stops the loop, and files handled before it stay rebound.
Status AreaIndexes::OnTableRewritten(Table&) {
  // Record numbers changed: every file is built again from its definition.
  for (OpenFile& f : files_) {
    if (f.orders.size() != 1) {
      return Unsupported(f.path.string() + ": an index file of several tags cannot be rebuilt");
    }
    IndexOrder* order = f.orders[0];
    const CdxTagInfo info = order->info();
    IndexDef def{.key = info.key_expr,
                 .for_condition = info.for_expr,
                 .descending = info.descending,
                 .unique = info.unique,
                 .tag = info.name,
                 .progress = nullptr,
                 .sync = false};
    // Unix keeps the old file readable through the open handle until the
    // order is rebound.
    ZV_RETURN_IF_ERROR(BuildIndexFile(*area_, f.path, def));
    const bool exclusive = area_->table()->exclusive();
    ZV_ASSIGN_OR_RETURN(std::unique_ptr<CdxFile> file,
                        CdxFile::Open(f.path.string(), {.writable = !area_->table()->read_only(), .shared = !exclusive}));
    std::shared_ptr<CdxFile> shared(std::move(file));
    ZV_ASSIGN_OR_RETURN(CdxTag * tag, shared->FindTag(info.name));
    // The key type is carried over from the old tag, as OpenIndex set it.
    tag->set_key_type(info.key_type);
    order->Rebind(shared, tag);
    // The entry now owns the new file; the old one goes once no order holds it.
    f.file = std::move(shared);
  }
  return Status::Ok();
}

// ---------------------------------------------------------------- building

Status BuildIndexFile(WorkArea& area, const std::filesystem::path& cdx, const IndexDef& def) {
  Table* table = area.table();
  if (!table) return NotFound("no table is open in work area " + std::to_string(area.number()));
  AreaContext context(&area);
  const CompileOptions options{.binder = &context, .functions = area.workspace()->functions()};
  ZV_ASSIGN_OR_RETURN(Expr key, Expr::Compile(def.key, options));
  std::optional<Expr> condition;
  if (!def.for_condition.empty()) {
    ZV_ASSIGN_OR_RETURN(Expr c, Expr::Compile(def.for_condition, options));
    condition.emplace(std::move(c));
  }

  // Pending changes are committed first, so the scan reads what is stored.
  ZV_RETURN_IF_ERROR(table->Commit());
  const uint32_t here = table->recno();
  const bool was_at_end = table->at_end();
  const uint32_t count = table->RecCount();

  // The key's type and length: from the first record, or a blank one.
  Value value;
  {
    std::string blank;
    // The probe reads record 1 through the table's current record, or a blank record numbered 1
    // when the table is empty.
    if (count > 0) {
      ZV_RETURN_IF_ERROR(table->Scan(1));
    } else {
      blank = BlankRecord(static_cast<int>(table->header().record_length));
      context.set_record(blank, 1);
    }
    Status s = key.Evaluate(context, &value);
    // The handed-in blank is cleared before it goes out of scope, even when evaluation failed,
    // which is why the status is checked afterwards.
    context.set_record({}, 0);
    ZV_RETURN_IF_ERROR(s);
  }
  const Type type = value.type();
  int length = KeyLengthOf(value);
  if (type == Type::kChar && length == 0) {
    return BadInput("the key " + def.key + " of " + cdx.string() + " is empty");
  }
  if (type == Type::kChar && value.str().size() > static_cast<size_t>(kMaxKeyLength)) {
    return BadInput("the key " + def.key + " of " + cdx.string() + " is longer than " +
                    std::to_string(kMaxKeyLength) + " characters");
  }

  CdxCreateOptions create;
  create.tag_name = TagOf(cdx, def);
  create.key_length = length;
  create.key_type = type;
  create.key_expr = def.key;
  create.for_expr = def.for_condition;
  create.descending = def.descending;
  create.unique = def.unique;
  // The total is bound into the callback, so the caller's progress gets (done, count).
  create.expected_keys = count;
  create.sync = def.sync;
  if (def.progress) {
    auto progress = def.progress;
    create.progress = [progress, count](uint64_t done) { progress(done, count); };
  }
  ZV_ASSIGN_OR_RETURN(std::unique_ptr<CdxBuilder> builder, CdxBuilder::Start(cdx.string(), create));
  std::string encoded;
  // Every record is evaluated with the type and length taken from the probe. Records the FOR
  // condition leaves out are passed to the builder with Skip instead of Add.
  for (uint32_t r = 1; r <= count; ++r) {
    ZV_RETURN_IF_ERROR(table->Scan(r));
    if (condition) {
      ZV_ASSIGN_OR_RETURN(bool in, condition->Test(context));
      if (!in) {
        builder->Skip();
        continue;
      }
    }
    ZV_RETURN_IF_ERROR(key.Evaluate(context, &value));
    ZV_ASSIGN_OR_RETURN(encoded, EncodeKey(value, type, length));
    ZV_RETURN_IF_ERROR(builder->Add(encoded, r));
  }
  ZV_RETURN_IF_ERROR(builder->Finish());
  // A position at end, at 0 or beyond the count is restored as end of file by Go(count + 1); for
  // an empty table that is Go(1).
  if (was_at_end || here == 0 || here > count) return table->Go(count + 1);
  return table->Go(here);
}

// ---------------------------------------------------------------- WorkArea

Result<int> WorkArea::OpenIndex(const std::filesystem::path& cdx) {
  ZV_RETURN_IF_ERROR(RequireTable());
  const CdxOpenOptions open_options{.writable = !table_->read_only(), .shared = !table_->exclusive()};
  ZV_ASSIGN_OR_RETURN(std::unique_ptr<CdxFile> opened, CdxFile::Open(cdx.string(), open_options));
  std::shared_ptr<CdxFile> file(std::move(opened));

  // Compile every tag before adding any, so that a bad one leaves nothing.
  std::vector<std::unique_ptr<IndexOrder>> orders;
  // Each tag gets its own context, because it serves as the binder at compile time and as the
  // evaluation context afterwards.
  for (size_t i = 0; i < file->tag_count(); ++i) {
    CdxTag& tag = file->tag(i);
    auto context = std::make_unique<AreaContext>(this);
    const CompileOptions options{.binder = context.get(), .functions = workspace_->functions()};
    auto key = Expr::Compile(tag.info().key_expr, options);
    // A failing tag returns before orders_ or indexes_ change, and the file closes with the last
    // shared pointer.
    if (!key.ok()) {
      return BadInput(cdx.string() + ": tag " + tag.info().name + ": " + key.status().message());
    }
    std::optional<Expr> condition;
    if (!tag.info().for_expr.empty()) {
      auto c = Expr::Compile(tag.info().for_expr, options);
      if (!c.ok()) return BadInput(cdx.string() + ": tag " + tag.info().name + ": " + c.status().message());
      condition.emplace(std::move(*c));
    }
    if (std::optional<Type> type = key->type()) {
      tag.set_key_type(*type == Type::kDate ? Type::kDate : *type);
    }
    orders.push_back(std::make_unique<IndexOrder>(this, file, &tag, std::move(context), std::move(*key),
                                                  std::move(condition)));
  }
  // The observer is created and registered with the table only for the first index file.
  if (!indexes_) {
    indexes_ = std::make_unique<AreaIndexes>(this);
    table_->AddObserver(indexes_.get());
  }
  AreaIndexes::OpenFile entry{.file = file, .path = cdx, .orders = {}, .temporary = false};
  // The returned number is the slot of the file's first tag in orders_; with one order already
  // present, its tags take 1, 2, ...
  const int first = static_cast<int>(orders_.size());
  for (auto& order : orders) {
    entry.orders.push_back(order.get());
    orders_.push_back(std::move(order));
  }
  indexes_->files().push_back(std::move(entry));
  return first;
}

Result<int> WorkArea::CreateIndex(const std::filesystem::path& cdx, const IndexDef& def) {
  ZV_RETURN_IF_ERROR(RequireTable());
  // A file of that name already open in this area is closed first.
  if (indexes_) {
    for (const auto& f : indexes_->files()) {
      std::error_code ec;
      // The error_code form of equivalent yields false instead of throwing for a path that does
      // not exist yet. A match refuses the build rather than closing anything.
      if (std::filesystem::equivalent(f.path, cdx, ec)) {
        return AlreadyExists(cdx.string() + " is open in work area " + std::to_string(number_));
      }
    }
  }
  ZV_RETURN_IF_ERROR(BuildIndexFile(*this, cdx, def));
  return OpenIndex(cdx);
}

// Names follow Z + four hex digits of the process id + three of a counter + .CDX in the current
// directory; process 0x1234 with counter 1 gives Z1234001.CDX. After more than 4096 taken names it
// gives up.
Result<int> WorkArea::CreateTemporaryIndex(const IndexDef& def) {
  ZV_RETURN_IF_ERROR(RequireTable());
  std::filesystem::path path;
  for (int attempt = 0;; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "Z%04X%03X.CDX", static_cast<unsigned>(getpid()) & 0xFFFF,
                  static_cast<unsigned>(++temp_counter_) & 0xFFF);
    path = std::filesystem::current_path() / name;
    if (!std::filesystem::exists(path)) break;
    if (attempt > 4096) return IoError("no free name for a temporary index in " + std::filesystem::current_path().string());
  }
  IndexDef named = def;
  if (named.tag.empty()) named.tag = path.stem().string();
  Status built = BuildIndexFile(*this, path, named);
  if (!built.ok()) return built;
  auto number = OpenIndex(path);
  // A file that was built but could not be opened is removed again.
  if (!number.ok()) {
    RemovePath(path).IgnoreError();
    return number.status();
  }
  // OpenIndex appended this file's entry last, so back() is it.
  indexes_->files().back().temporary = true;
  return *number;
}

// The observer is removed even when the commit fails. In that case orders and indexes are dropped
// and the error is returned, leaving temporary files on disk.
Status WorkArea::CloseIndexes() {
  if (!indexes_) return Status::Ok();
  if (table_) {
    Status s = table_->Commit();  // the last change reaches the indexes first
    table_->RemoveObserver(indexes_.get());
    if (!s.ok()) {
      indexes_.reset();
      orders_.resize(1);
      active_order_ = 0;
      return s;
    }
  }
  std::vector<std::filesystem::path> temporary;
  for (const auto& f : indexes_->files()) {
    if (f.temporary) temporary.push_back(f.path);
  }
  if (!orders_.empty()) orders_.resize(1);
  active_order_ = 0;
  indexes_.reset();
  // Temporary files are removed only after their orders and entries are gone, so no handle of this
  // area still holds them.
  for (const auto& p : temporary) RemovePath(p).IgnoreError();
  return Status::Ok();
}

// A soft seek needs an index order and 0 from it means end of file. A match is first tried with
// the plain Seek; when all matches are hidden, the walk continues past every record with that key.
// The area then goes on to the next visible record, or to end of file.
Result<bool> WorkArea::SeekSoft(const Value& key, bool exact) {
  ZV_RETURN_IF_ERROR(RequireTable());
  bof_ = false;
  found_ = false;
  auto* index = dynamic_cast<IndexOrder*>(order());
  if (!index) return Unsupported(alias_ + ": a soft seek needs an index order");
  bool found = false;
  ZV_ASSIGN_OR_RETURN(uint32_t r, index->SeekSoft(key, exact, &found));
  if (r == 0) {
    ZV_RETURN_IF_ERROR(SetEnd());
    return false;
  }
  if (found) {
    // The first match may be hidden; the plain seek steps over those.
    ZV_ASSIGN_OR_RETURN(bool visible, Seek(key, exact));
    if (visible) return true;
    // All matches hidden: the next key follows them.
    ZV_ASSIGN_OR_RETURN(r, index->SeekSoft(key, exact, &found));
    while (r != 0) {
      ZV_ASSIGN_OR_RETURN(bool same, index->KeyMatches(r, key, exact));
      if (!same) break;
      ZV_ASSIGN_OR_RETURN(r, index->Next(r));
    }
    found_ = false;
  }
  ZV_ASSIGN_OR_RETURN(r, Visible(r, true));
  if (r == 0) ZV_RETURN_IF_ERROR(SetEnd());
  return false;
}

}  // namespace zv::xbase
