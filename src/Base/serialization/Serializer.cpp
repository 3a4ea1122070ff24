#include "Base/serialization/Serializer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/util/debug/ReportAssert.h"
#include "Base/util/file/File.h"

namespace {

bool Open(const File* file) { return file != nullptr && file->m_file != nullptr; }

// White space as the C locale's isspace sees it.
inline bool IsBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char* At(const Variable& value, unsigned int offset) {
  return static_cast<char*>(value.GetData()) + offset;
}

const char* TypeName(const Variable& value) {
  return value.GetTypeInfo() ? value.GetTypeInfo()->GetName().c_str() : "";
}

long Tell(File* file) { return std::ftell(file->m_file); }

void SeekTo(File* file, long position) {
  if (position >= 0) std::fseek(file->m_file, position, SEEK_SET);
}

// Whether the next token starts on a later line (or nothing follows): the
// blanks before it are passed over, the line end is left in the stream.
bool LineEndsNext(File* file) {
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c == ' ' || c == '\t') c = getc_unlocked(f);
  if (c == EOF) return true;
  std::ungetc(c, f);
  return c == '\n' || c == '\r';
}

}  // namespace

const char* NameOf(const File* file) {
  return file && !file->m_name.empty() ? file->m_name.c_str() : "(text)";
}

Serializer::MemberScope::MemberScope(const std::string& name, const char* separator)
    : m_length(Instance().m_memberPath.size()) {
  std::string& path = Instance().m_memberPath;
  if (!path.empty()) path += separator;
  path += name;
}

Serializer::MemberScope::~MemberScope() { Instance().m_memberPath.resize(m_length); }

void Serializer::ReportValue(File* file, const std::string& what) const {
  REPORT("%s: %s: %s; the member keeps its value.", NameOf(file),
         m_memberPath.empty() ? "a value" : m_memberPath.c_str(), what.c_str());
}

Serializer& Serializer::Instance() {
  static Serializer serializer;
  return serializer;
}

Serializer::Scope::Scope() {
  Serializer& s = Instance();
  if (s.m_calls++ == 0) s.m_depth = 0;
}

Serializer::Scope::~Scope() { --Instance().m_calls; }

// ---------------------------------------------------------------- tokens

bool Serializer::ReadToken(File* file, std::string& token) {
  token.clear();
  if (!Open(file)) return false;
  // Read without a lock per character: a space file is read a character at
  // a time, and only ever from the main thread.
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c != EOF && IsBlank(c)) c = getc_unlocked(f);
  if (c == EOF) return false;
  while (c != EOF && !IsBlank(c)) {
    token.push_back(static_cast<char>(c));
    c = getc_unlocked(f);
  }
  // Leave the blank for the next read, as the scanf family does.
  if (c != EOF) std::ungetc(c, f);
  return true;
}

bool Serializer::NextToken(File* file, std::string& token) {
  if (!ReadToken(file, token)) return false;
  if (token[0] == '"' && (token.size() == 1 || token.back() != '"')) {
    int c = std::fgetc(file->m_file);
    while (c != EOF && c != '"' && c != '\n') c = std::fgetc(file->m_file);
    if (c == '\n') std::ungetc(c, file->m_file);
  }
  return true;
}

// glibc keeps any number of pushed-back characters, so a look-ahead costs
// no seek.
bool Serializer::PushBack(File* file, const std::string& token) {
  if (!Open(file)) return false;
  for (auto it = token.rbegin(); it != token.rend(); ++it)
    if (std::ungetc(static_cast<unsigned char>(*it), file->m_file) == EOF) {
      REPORT("The data file could not be read back after a look-ahead.");
      return false;
    }
  return true;
}

bool Serializer::PeekToken(File* file, std::string& token) {
  return ReadToken(file, token) && PushBack(file, token);
}

long Serializer::SkipBlanks(File* file) {
  if (!Open(file)) return -1;
  std::FILE* f = file->m_file;
  int c = getc_unlocked(f);
  while (c != EOF && IsBlank(c)) c = getc_unlocked(f);
  if (c != EOF) std::ungetc(c, f);
  return std::ftell(f);
}

int Serializer::SkipOpenBlock(File* file) {
  std::string token;
  int depth = 1;
  while (depth > 0 && NextToken(file, token)) {
    if (token == "{")
      ++depth;
    else if (token == "}")
      --depth;
  }
  return depth;
}

void Serializer::SkipBlockIfAny(File* file) {
  std::string token;
  if (PeekToken(file, token) && token == "{") {
    NextToken(file, token);
    SkipOpenBlock(file);
  }
}

long Serializer::PassEntry(File* file, const std::string& token) {
  if (!Open(file)) return -1;
  long end = Tell(file);
  bool block = token == "{";
  std::string next;
  while (!block && !LineEndsNext(file)) {
    const long before = Tell(file);
    if (!NextToken(file, next)) break;
    if (next == "}") {
      SeekTo(file, before);
      break;
    }
    end = Tell(file);
    block = next == "{";
  }
  if (!block) {
    const long lineEnd = Tell(file);
    block = NextToken(file, next) && next == "{";
    if (!block) SeekTo(file, lineEnd);
  }
  if (block) {
    SkipOpenBlock(file);
    end = Tell(file);
  }
  SeekTo(file, end);
  return end;
}

bool Serializer::ValueFollows(File* file, const Member& member) {
  std::string token;
  return member.m_type && PeekToken(file, token) && token == member.m_type->GetName();
}

bool Serializer::ReadQuoted(File* file, std::string& text, std::string::size_type maxLength) {
  if (!Open(file)) return false;
  std::FILE* f = file->m_file;
  int c = std::fgetc(f);
  while (c != EOF && c != '"') c = std::fgetc(f);
  if (c == EOF) return false;
  std::string read;
  bool tooLong = false;
  for (c = std::fgetc(f); c != EOF && c != '"'; c = std::fgetc(f)) {
    if (read.size() < maxLength)
      read.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (c == EOF || tooLong) return false;
  text.swap(read);
  return true;
}

// Reads on to the next token that is no brace, counting the braces passed;
// false at the end of the stream or when a "}" brings the depth back to
// start.
bool Serializer::ReadName(File* file, int start, std::string& token) {
  for (;;) {
    if (!ReadToken(file, token)) return false;
    if (token == "{") {
      ++m_depth;
      continue;
    }
    if (token == "}") {
      --m_depth;
      if (m_depth == start) return false;
      continue;
    }
    return true;
  }
}

const TypeInfo* Serializer::ReadType(File* file, int start) {
  std::string token;
  if (!ReadName(file, start, token) || !file->Validate()) return nullptr;
  return TypeRegistry::Instance().GetType(token.c_str());
}

bool Serializer::SkipType(File* file, int start) {
  std::string token;
  return ReadName(file, start, token) && file->Validate();
}

const Member* Serializer::ReadMember(File* file, const std::vector<Member>& members, int start) {
  std::string token;
  if (!ReadName(file, start, token)) return nullptr;
  for (const Member& member : members)
    if (token == member.m_name) return &member;
  return nullptr;
}

void Serializer::Indent(File* file, int count) {
  if (!Open(file)) return;
  // Two blanks a level, written in runs: indentation is most of the calls
  // when a large space file is saved.
  static const char kBlanks[] = "                                                                ";
  const int run = static_cast<int>(sizeof(kBlanks) - 1);
  for (int left = 2 * count; left > 0; left -= run)
    std::fwrite(kBlanks, 1, static_cast<size_t>(left < run ? left : run), file->m_file);
}

// Passes over one braced block, so nothing of it is read into a value of
// the wrong type. Blocks the stream's end left open stay counted in the
// depth, as with any read that stops early.
void Serializer::SkipBlock(File* file) {
  std::string token;
  if (!ReadToken(file, token) || token != "{") return;
  m_depth += SkipOpenBlock(file);
}

// ---------------------------------------------------------------- objects

void Serializer::Serialize(File* file, Variable value, const std::vector<std::string>* keptLines) {
  const TypeInfo* info = value.GetTypeInfo();
  if (!Open(file) || !info) return;
  file->Write("%s\n", info->GetName().c_str());
  const int d = m_depth;
  m_depth = d + 1;
  Indent(file, d);
  file->Write("{\n");
  for (const Member& member : info->GetMembers()) {
    Indent(file, m_depth);
    file->Write("%s ", member.m_name);
    member.m_type->Serialize(file, Variable(member.m_type, At(value, member.m_offset)));
  }
  if (keptLines)
    for (const std::string& line : *keptLines) {
      Indent(file, d + 1);
      std::fwrite(line.data(), 1, line.size(), file->m_file);
      file->Write("\n");
    }
  m_depth = d;
  Indent(file, d);
  file->Write("}\n");
}

void Serializer::Deserialize(File* file, Variable value) {
  const TypeInfo* target = value.GetTypeInfo();
  if (!Open(file) || !target) return;
  const TypeInfo* type = ReadType(file, 0);
  if (!type) return;
  if (type != target) {
    ReportAssert("type == value.GetTypeInfo()", __FILE__, __LINE__, "Invalid type found");
    SkipBlock(file);
    return;
  }
  const int start = m_depth;
  std::string token;
  do {
    if (!ReadName(file, start, token)) continue;
    const Member* member = type->GetMember(token.c_str());
    if (!member) {
      REPORT("%s: %s: unknown member \"%.64s\" is not read (a save leaves it out).", NameOf(file),
             m_memberPath.empty() ? type->GetName().c_str() : m_memberPath.c_str(), token.c_str());
      PassEntry(file, token);
      continue;
    }
    MemberScope scope(member->m_name);
    if (!ValueFollows(file, *member)) {
      std::string written;
      PeekToken(file, written);
      REPORT("%s: %s: the value is written as \"%.64s\", not %s; the member keeps its value.", NameOf(file),
             m_memberPath.c_str(), written.c_str(), member->m_type->GetName().c_str());
      PassEntry(file, token);
      continue;
    }
    member->m_type->Deserialize(file, Variable(member->m_type, At(value, member->m_offset)));
  } while (m_depth > start && file->Validate());
}

// ---------------------------------------------------------------- writer hooks

void SerializeInt(File* file, Variable value) {
  if (!Open(file)) return;
  file->Write("%s %d\n", TypeName(value), value.GetValue<int>());
}

void SerializeUnsigned(File* file, Variable value) {
  if (!Open(file)) return;
  file->Write("%s %u\n", TypeName(value), value.GetValue<unsigned int>());
}

void SerializeFloat(File* file, Variable value) {
  if (!Open(file)) return;
  file->Write("%s %f\n", TypeName(value), static_cast<double>(value.GetValue<float>()));
}

void SerializeBool(File* file, Variable value) {
  if (!Open(file)) return;
  // Any nonzero byte is true.
  bool set = *static_cast<const unsigned char*>(value.GetData()) != 0;
  file->Write("%s %s\n", TypeName(value), set ? "true" : "false");
}

namespace {

// Texts are written unescaped; one holding a double quote cannot be read
// back whole, which is worth a report.
void WriteQuoted(File* file, const char* type, const char* text, std::size_t length) {
  if (std::memchr(text, '"', length) != nullptr)
    ReportAssert("no double quote", __FILE__, __LINE__,
                 "Text holding a double quote will not read back whole");
  file->Write("%s \"", type);
  std::fwrite(text, 1, length, file->m_file);
  file->Write("\"\n");
}

}  // namespace

void SerializeCString(File* file, Variable value) {
  if (!Open(file)) return;
  const char* text = value.GetValue<const char*>();
  if (!text) text = "";
  WriteQuoted(file, TypeName(value), text, std::strlen(text));
}

void SerializeString(File* file, Variable value) {
  if (!Open(file)) return;
  const std::string& text = value.GetValue<std::string>();
  WriteQuoted(file, TypeName(value), text.data(), text.size());
}

void SerializeIntVector(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  const std::vector<int>& vec = value.GetValue<std::vector<int>>();
  file->Write("%s count = %d\n", TypeName(value), static_cast<int>(vec.size()));
  const int d = s.m_depth;
  s.Indent(file, d);
  file->Write("{\n");
  s.m_depth = d + 1;
  const TypeInfo* intType = GET_TYPE(int);
  for (int element : vec) {
    s.Indent(file, d + 1);
    intType->Serialize(file, Variable(intType, &element));
  }
  s.m_depth = d;
  s.Indent(file, d);
  file->Write("}\n");
}

// ---------------------------------------------------------------- reader hooks

namespace {

// Quoted for a report, cut to a length a report line can hold.
std::string Quoted(const std::string& text) { return "\"" + text.substr(0, 64) + "\""; }

// Reads the number that starts the next token as scanf would: the longest
// start of the token that reads as one, the rest of the token left in the
// stream. parse reads from the text and sets its end; accept says why the
// value read is refused (null when it fits). A refused number, or a token
// on the value's line that starts with no number at all, is consumed and
// reported; when the value's line ends first (or a brace stands there) the
// value is missing, said, and what follows is left as it is.
template <class T, class Parse, class Accept>
bool ReadNumber(File* file, T& out, Parse parse, Accept accept) {
  Serializer& s = Serializer::Instance();
  if (LineEndsNext(file)) {
    if (!std::feof(file->m_file)) s.ReportValue(file, "its value is missing");
    return false;
  }
  std::string token;
  if (!Serializer::ReadToken(file, token)) return false;
  const char* text = token.c_str();
  char* end = nullptr;
  errno = 0;
  const auto read = parse(text, &end);
  const int error = errno;
  if (end == text) {
    // A brace belongs to the block around the value, which is missing.
    const bool brace = token[0] == '{' || token[0] == '}';
    if (brace) Serializer::PushBack(file, token);
    s.ReportValue(file, brace ? std::string("its value is missing") : Quoted(token) + " is not a number");
    return false;
  }
  const std::string rest(end);
  const std::string number(text, static_cast<size_t>(end - text));
  if (!rest.empty()) Serializer::PushBack(file, rest);
  if (const char* why = accept(read, error)) {
    s.ReportValue(file, Quoted(number) + " " + why);
    return false;
  }
  out = static_cast<T>(read);
  return true;
}

bool ReadInt(File* file, int& out) {
  return ReadNumber(
      file, out, [](const char* text, char** end) { return std::strtoll(text, end, 10); },
      [](long long read, int error) -> const char* {
        return error == ERANGE || read < INT_MIN || read > INT_MAX ? "is out of the range of an int" : nullptr;
      });
}

}  // namespace

void DeserializeInt(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  int read = 0;
  if (ReadInt(file, read)) value.GetValue<int>() = read;
}

void DeserializeUnsigned(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  unsigned int read = 0;
  // Parsed signed, so that a minus sign is seen rather than wrapped.
  if (ReadNumber(
          file, read, [](const char* text, char** end) { return std::strtoll(text, end, 10); },
          [](long long number, int error) -> const char* {
            return error == ERANGE || number < 0 || number > static_cast<long long>(UINT_MAX)
                       ? "is out of the range of an unsigned int"
                       : nullptr;
          }))
    value.GetValue<unsigned int>() = read;
}

void DeserializeFloat(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  float read = 0.0f;
  // Too small a magnitude reads as (nearly) zero, as it was written.
  if (ReadNumber(
          file, read, [](const char* text, char** end) { return std::strtof(text, end); },
          [](float number, int) -> const char* {
            return std::isfinite(number) ? nullptr : "is not a finite number";
          }))
    value.GetValue<float>() = read;
}

void DeserializeBool(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  std::string token;
  if (Serializer::ReadToken(file, token)) value.GetValue<bool>() = token == "true";
}

void DeserializeCString(File* file, Variable value) {
  // A const char* has no storage of its own for the text: it is consumed and
  // the pointer is left as it was.
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  std::string ignored;
  Serializer::ReadQuoted(file, ignored);
}

void DeserializeString(File* file, Variable value) {
  if (!Open(file)) return;
  std::string text;
  if (Serializer::ReadQuoted(file, text)) value.GetValue<std::string>().swap(text);
}

void DeserializeIntVector(File* file, Variable value) {
  if (!Open(file)) return;
  Serializer& s = Serializer::Instance();
  s.SkipType(file, s.m_depth);
  int count = 0;
  if (file->Read("%*[^=]= %d", &count) != 1 || count < 0) count = 0;

  // Elements are appended only as they are read, and the block's "}" or the
  // end of the stream ends the read whatever the count said.
  std::vector<int>& vec = value.GetValue<std::vector<int>>();
  std::string token;
  bool opened = false;
  for (int i = 0; i < count;) {
    if (!Serializer::ReadToken(file, token)) break;
    if (token == "{") {
      ++s.m_depth;
      opened = true;
      continue;
    }
    if (token == "}") {
      --s.m_depth;
      return;
    }
    // The token is the element's type name; its value follows. A value that
    // is refused (reported) is left out and the next element read.
    int element = 0;
    if (!ReadInt(file, element)) continue;
    if (static_cast<std::size_t>(i) == vec.size())
      vec.push_back(element);
    else
      vec[static_cast<std::size_t>(i)] = element;
    ++i;
  }
  // The block's braces belong to the vector, whatever the count said (an
  // empty vector's block too): left in the stream, its "}" would close the
  // block around it.
  if (!opened && Serializer::PeekToken(file, token) && token == "{") {
    Serializer::ReadToken(file, token);
    ++s.m_depth;
    opened = true;
  }
  if (opened && Serializer::PeekToken(file, token) && token == "}") {
    Serializer::ReadToken(file, token);
    --s.m_depth;
  }
}
