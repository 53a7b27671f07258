#include "xbase/table_ops.h"

#include <set>
#include <system_error>

#include "util/date.h"
#include "util/decimal.h"
#include "util/os_file.h"
#include "xbase/lock_scheme.h"

namespace zv::xbase {
namespace {

enum class Conversion {
  kBytes,   // same type and size: the bytes as they are
  kText,    // character to character of another width: cut or pad
  kNumber,  // numeric to numeric of another size: re-laid
  kOther,   // between types, through the text of the field
};

struct FieldMap {
  int target;
  int source;
  Conversion conversion;
};

std::string TrimSpaces(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

Result<std::string> ConvertThroughText(const FieldDef& target, std::string_view source_bytes) {
  const std::string text = TrimSpaces(source_bytes);
  Value v;
  switch (target.type) {
    case Type::kChar:
      v = Value(text);
      break;
    case Type::kNumeric: {
      auto d = Decimal::Parse(text);
      v = Value(d.ok() ? *d : Decimal::FromUnits(0, target.decimals));
      break;
    }
    case Type::kDate: {
      auto d = text.size() == 8 ? Date::ParseDtos(text) : Date::ParseDisplay(text);
      v = Value(d.ok() ? *d : Date());
      break;
    }
    case Type::kLogical:
      v = Value(!text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y'));
      break;
  }
  return EncodeField(target, v);
}

// Makes sure nobody has the table open, and keeps it that way while
// `holder` stays open.
Status TableInUse(const std::filesystem::path& path, OsFile* holder) {
  auto writable = OsFile::Open(path, /*writable=*/true);
  if (writable.ok()) {
    *holder = std::move(*writable);
    Status s = holder->TryLock(lock_scheme::kOpenModeOffset, 1, OsFile::LockKind::kWrite);
    if (s.code() == Code::kLocked) return SharingViolation(path.string() + ": in use by another user");
    return s;
  }
  if (writable.status().code() == Code::kNotFound) return writable.status();
  // A read-only file: we cannot lock it, but we can see whether others have.
  ZV_ASSIGN_OR_RETURN(*holder, OsFile::Open(path, /*writable=*/false));
  ZV_ASSIGN_OR_RETURN(bool busy, holder->Conflicts(lock_scheme::kOpenModeOffset, 1, OsFile::LockKind::kWrite));
  if (busy) return SharingViolation(path.string() + ": in use by another user");
  return Status::Ok();
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return NormalizeName(a) == NormalizeName(b);
}

}  // namespace

Result<uint32_t> AppendFrom(Table& target, Table& source, const CopyOptions& options) {
  if (&target == &source) return BadInput(target.name() + ": a table cannot be appended to itself");
  std::vector<FieldMap> maps;
  bool whole_record = target.fields().size() == source.fields().size();
  for (int ti = 0; ti < target.field_count(); ++ti) {
    const FieldDef& tf = target.field(ti);
    const int si = source.FieldIndex(tf.name);
    if (si < 0) {
      whole_record = false;
      continue;
    }
    const FieldDef& sf = source.field(si);
    Conversion c;
    if (tf.type == sf.type && tf.width == sf.width && tf.decimals == sf.decimals) {
      c = Conversion::kBytes;
    } else if (tf.type == Type::kChar && sf.type == Type::kChar) {
      c = Conversion::kText;
    } else if (tf.type == Type::kNumeric && sf.type == Type::kNumeric) {
      c = Conversion::kNumber;
    } else {
      c = Conversion::kOther;
    }
    if (c != Conversion::kBytes || tf.offset != sf.offset) whole_record = false;
    maps.push_back({ti, si, c});
  }

  const uint32_t saved = source.recno();
  const uint32_t count = source.RecCount();
  const std::string blank = BlankRecord(target.header().record_length);
  std::string out;
  uint32_t appended = 0;
  Status status;
  for (uint32_t r = 1; r <= count && status.ok(); ++r) {
    if (status = source.Scan(r); !status.ok()) break;
    const bool deleted = source.Deleted();
    if (deleted && options.deleted == DeletedRecords::kSkip) continue;
    if (options.condition) {
      auto take = options.condition(source);
      if (!take.ok()) {
        status = take.status();
        break;
      }
      if (!*take) continue;
    }
    const std::string_view in = source.RawRecord();
    if (whole_record) {
      out.assign(in);
    } else {
      out = blank;
      for (const FieldMap& m : maps) {
        const FieldDef& tf = target.field(m.target);
        const FieldDef& sf = source.field(m.source);
        const std::string_view bytes = in.substr(static_cast<size_t>(sf.offset), static_cast<size_t>(sf.width));
        std::string converted;
        switch (m.conversion) {
          case Conversion::kBytes:
            converted.assign(bytes);
            break;
          case Conversion::kText:
            converted = std::string(bytes.substr(0, static_cast<size_t>(tf.width)));
            converted.resize(static_cast<size_t>(tf.width), ' ');
            break;
          case Conversion::kNumber: {
            auto v = source.FieldValue(in, m.source);
            if (!v.ok()) {
              status = v.status();
              break;
            }
            auto e = EncodeField(tf, *v);
            if (!e.ok()) {
              status = Status(e.status().code(),
                              source.name() + ": record " + std::to_string(r) + ": " + e.status().message());
              break;
            }
            converted = std::move(*e);
            break;
          }
          case Conversion::kOther: {
            auto e = ConvertThroughText(tf, bytes);
            if (!e.ok()) {
              status = e.status();
              break;
            }
            converted = std::move(*e);
            break;
          }
        }
        if (!status.ok()) break;
        out.replace(static_cast<size_t>(tf.offset), static_cast<size_t>(tf.width), converted);
      }
      if (!status.ok()) break;
    }
    out[0] = deleted && options.deleted == DeletedRecords::kCopyMarked ? kDeletedFlag : kLiveFlag;
    if (status = target.Append(); !status.ok()) break;
    if (status = target.PutRaw(out); !status.ok()) break;
    if (!target.exclusive()) {
      if (status = target.UnlockRecord(target.recno()); !status.ok()) break;
    }
    ++appended;
  }
  Status committed = target.Commit();
  if (status.ok()) status = committed;
  Status back = source.Go(saved <= source.RecCount() ? saved : source.RecCount() + 1);
  if (status.ok()) status = back;
  if (!status.ok()) return status;
  return appended;
}

Result<uint32_t> CopyTo(Table& source, const std::filesystem::path& destination, const CopyOptions& options,
                        const std::vector<std::string>& fields) {
  std::vector<FieldDef> defs;
  if (fields.empty()) {
    defs = source.fields();
  } else {
    for (const auto& name : fields) {
      const int i = source.FieldIndex(name);
      if (i < 0) return NotFound(source.name() + ": no field named " + name);
      defs.push_back(source.field(i));
    }
  }
  ZV_ASSIGN_OR_RETURN(auto target, Table::Create(destination, defs, OpenOptions{.exclusive = true}));
  auto copied = AppendFrom(*target, source, options);
  Status closed = target->Close();
  if (!copied.ok()) return copied.status();
  ZV_RETURN_IF_ERROR(closed);
  return copied;
}

std::vector<std::filesystem::path> MemoFiles(const std::filesystem::path& table) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  const std::filesystem::path dir = table.has_parent_path() ? table.parent_path() : std::filesystem::path(".");
  const std::string stem = table.stem().string();
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto& p = entry.path();
    const std::string ext = NormalizeName(p.extension().string());
    if ((ext == ".DBT" || ext == ".FPT") && SameNameIgnoringCase(p.stem().string(), stem) &&
        entry.is_regular_file(ec)) {
      out.push_back(p);
    }
  }
  return out;
}

Status RenameTable(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) return AlreadyExists(to.string() + ": already exists");
  OsFile holder;
  ZV_RETURN_IF_ERROR(TableInUse(from, &holder));
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
  for (const auto& memo : MemoFiles(from)) {
    std::filesystem::path dest = to;
    dest.replace_extension(memo.extension());
    if (std::filesystem::exists(dest, ec)) return AlreadyExists(dest.string() + ": already exists");
    moves.emplace_back(memo, dest);
  }
  ZV_RETURN_IF_ERROR(RenamePath(from, to));
  for (size_t i = 0; i < moves.size(); ++i) {
    Status moved = RenamePath(moves[i].first, moves[i].second);
    if (!moved.ok()) {
      // Put back what was moved, so the table and its memo stay together.
      for (size_t j = 0; j < i; ++j) RenamePath(moves[j].second, moves[j].first).IgnoreError();
      RenamePath(to, from).IgnoreError();
      return moved;
    }
  }
  return Status::Ok();
}

Status DeleteTable(const std::filesystem::path& path) {
  OsFile holder;
  ZV_RETURN_IF_ERROR(TableInUse(path, &holder));
  for (const auto& memo : MemoFiles(path)) ZV_RETURN_IF_ERROR(RemovePath(memo));
  return RemovePath(path);
}

}  // namespace zv::xbase
