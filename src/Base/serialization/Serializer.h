#pragma once
// The indented text format every data file of the engine is written in.
//
//   Position
//   {
//     translation float4
//     {
//       x float 0.000000
//       ...
//     }
//     ...
//   }
//
// An object is its type name, "{", one line per member in registration order
// (name, then a nested block or the value's type name and value), "}"; two
// blanks of indent per level. Reading splits at white space and counts
// braces: members missing from the file keep their values.
//
// The one rule for reading: what cannot be read is said, once, naming the
// file and the member. A member the type lacks, or one whose value is
// written as another type, is reported and passed over whole (its line and
// any block it opens); a number that does not fit its member (not finite,
// out of range) is reported and leaves the member as it was, so a save
// never writes it back.
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"

class File;

class Serializer {
 public:
  static Serializer& Instance();

  // Writes the value as an object block at the current depth; the kept
  // lines (text a reader kept as read) go last inside the block, one level
  // deeper, as they are.
  void Serialize(File* file, Variable value, const std::vector<std::string>* keptLines = nullptr);
  // Reads an object block into the value. A block of another type is
  // reported ("Invalid type found"), skipped whole and leaves the value as
  // it was.
  void Deserialize(File* file, Variable value);

  // Consumes brace tokens and the next other token and returns the type of
  // that name, or null (unknown name, end of stream, or the depth back at
  // start).
  const TypeInfo* ReadType(File* file, int start);
  // As ReadType, without looking the name up: how a value's reader passes
  // over the type name its value starts with. False when ReadType would
  // return null for want of a token.
  bool SkipType(File* file, int start);
  // As ReadType, looking the token up in the member list.
  const Member* ReadMember(File* file, const std::vector<Member>& members, int start);
  // Writes two blanks count times.
  void Indent(File* file, int count);

  void SetUserData(void* data) { m_userData = data; }
  void* GetUserData() const { return m_userData; }

  // The token reader every hook builds on. A token is a run of non-blank
  // characters of any length; the blank after it is left in the stream.
  //   ReadToken       the next token (false at the end of the stream).
  //   NextToken       as ReadToken, and a token that opens a quoted text
  //                   without closing it is read on past the closing quote,
  //                   so braces inside texts are never counted; a quote
  //                   left open ends at the end of its line (the line end
  //                   stays in the stream), so it cannot take the lines of
  //                   the next entry.
  //   PeekToken       the next token, left in the stream.
  //   PushBack        puts a token that was read back into the stream (the
  //                   blanks before it are not); false after a report when
  //                   the stream refuses.
  //   SkipBlanks      passes over the blanks before the next token and
  //                   returns the stream position of that token.
  //   SkipOpenBlock   passes over the rest of a block whose "{" has been
  //                   read, by NextToken; returns how many blocks were still
  //                   open when the stream ended (0: the block closed).
  //   SkipBlockIfAny  passes over a block when the next token opens one.
  //   PassEntry       passes over the rest of an entry whose first token
  //                   has just been read: the rest of its line, and the
  //                   block that opens on that line or begins the next one.
  //                   A "}" on the entry's line closes the enclosing block
  //                   and is left in the stream. Returns the stream position
  //                   where the entry ends.
  //   ValueFollows    whether the next token is the name of the member's
  //                   type, as every written value starts.
  // ReadQuoted skips past the next double quote and reads up to the
  // following one, which it consumes; it fails (text unchanged) when either
  // quote is missing or the text is longer than maxLength.
  static bool ReadToken(File* file, std::string& token);
  static bool NextToken(File* file, std::string& token);
  static bool PeekToken(File* file, std::string& token);
  static bool PushBack(File* file, const std::string& token);
  static long SkipBlanks(File* file);
  static int SkipOpenBlock(File* file);
  static void SkipBlockIfAny(File* file);
  static long PassEntry(File* file, const std::string& token);
  static bool ValueFollows(File* file, const Member& member);
  static bool ReadQuoted(File* file, std::string& text,
                         std::string::size_type maxLength = std::string::npos);

  // Marks the outermost serializer call of a file: the depth is reset to 0
  // on entry, so a truncated file read before cannot shift this one. The
  // type records' Serialize and Deserialize open one of these themselves.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  // Names the member being read in reports while it lives: appended to the
  // path of the members around it after the separator.
  class MemberScope {
   public:
    explicit MemberScope(const std::string& name, const char* separator = ".");
    ~MemberScope();
    MemberScope(const MemberScope&) = delete;
    MemberScope& operator=(const MemberScope&) = delete;

   private:
    std::string::size_type m_length;
  };
  // The members being read, outermost first ("" outside any).
  const std::string& MemberPath() const { return m_memberPath; }
  // Reports a value of the member being read that was not taken: the file,
  // the member path and what is wrong with the value.
  void ReportValue(File* file, const std::string& what) const;

  int m_depth = 0;
  void* m_userData = nullptr;

 private:
  Serializer() = default;
  bool ReadName(File* file, int start, std::string& token);
  void SkipBlock(File* file);
  int m_calls = 0;
  std::string m_memberPath;
};

// The name a stream goes by in reports: its path, or what it was read from.
const char* NameOf(const File* file);

// Hooks of the primitive types, registered with those types.
void SerializeInt(File* file, Variable value);
void SerializeUnsigned(File* file, Variable value);
void SerializeFloat(File* file, Variable value);
void SerializeBool(File* file, Variable value);
void SerializeCString(File* file, Variable value);
void SerializeString(File* file, Variable value);
void SerializeIntVector(File* file, Variable value);
void DeserializeInt(File* file, Variable value);
void DeserializeUnsigned(File* file, Variable value);
void DeserializeFloat(File* file, Variable value);
void DeserializeBool(File* file, Variable value);
void DeserializeCString(File* file, Variable value);
void DeserializeString(File* file, Variable value);
void DeserializeIntVector(File* file, Variable value);
